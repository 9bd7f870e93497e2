#pragma once

#include "platform/base/Status.h"
#include "platform/database/FieldInfo.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

struct pg_conn;

namespace tessaly::db {

class RowStore;

// One connection to a PostgreSQL server over libpq, for a clinic whose workstations share one
// database. Statements are written as for the clinic file, values as '?' placeholders; every
// value is bound, never pasted. TLS is used when the server offers it (libpq's default).
class PgConnection {
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Connects with a libpq connection string ("host=... port=... dbname=... user=...").
    Status open(const QString &connection);
    // Connects with libpq's keywords and values, none of them parsed as a connection string.
    Status open(const std::vector<std::pair<QByteArray, QByteArray>> &keywords);
    void close();
    bool isOpen() const { return m_conn != nullptr; }

    // Runs statements that return no rows (several may be separated by ';'); no user values here.
    Status execute(const QString &sql);
    // Runs one statement with bound values; returns the number of rows it changed.
    Result<qint64> execute(const QString &sql, const std::vector<QVariant> &params);
    // Runs one query; describes its columns and appends its rows.
    Status select(const QString &sql, const std::vector<QVariant> &params, std::vector<FieldInfo> &fields,
                  RowStore &rows);

    // In a transaction begun and not yet ended (or failed inside one).
    bool inTransaction() const;
    // The connection's socket, readable when the server sent something unasked (a notification).
    int socket() const;
    // Reads what the server sent and returns the payloads of notifications that other
    // connections caused.
    QStringList takeNotifications();

    // '?' placeholders as $1, $2 ...; a '?' inside a quoted text or name stays as it is.
    static QString numberedPlaceholders(const QString &sql);

private:
    Status connected(pg_conn *conn);
    // The table, column and width of a result column taken from a table, looked up once.
    struct Origin {
        QString table;
        QString column;
        int width = 0;
    };
    Origin originOf(unsigned table, int column);

    pg_conn *m_conn = nullptr;
    QHash<QPair<unsigned, int>, Origin> m_origins;
};

} // namespace tessaly::db
