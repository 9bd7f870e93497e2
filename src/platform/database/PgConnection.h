#pragma once

#include "platform/base/Status.h"
#include "platform/database/FieldInfo.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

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

    using Keywords = std::vector<std::pair<QByteArray, QByteArray>>;

    // Connects with a libpq connection string ("host=... port=... dbname=... user=..."); what the
    // string says overrides the defaults given.
    Status open(const QString &connection, const Keywords &defaults = {});
    // Connects with libpq's keywords and values, none of them parsed as a connection string.
    Status open(const Keywords &keywords);
    void close();
    bool isOpen() const { return m_conn != nullptr; }
    // The connection was lost (a server restarted, a network gone): every statement fails until
    // reconnect() succeeds.
    bool isLost() const;
    // Connects again with what the last open was given, running the session's statements again.
    Status reconnect();
    // The user the server asked a password of that the connection was not given, when the last
    // connect failed for that alone (psql asks for a password only then too).
    const std::optional<QString> &passwordAskedFor() const { return m_passwordAskedFor; }
    // Statements run after every connect (listening for changes, say); no user values here.
    void setSessionStatements(const QString &sql) { m_sessionStatements = sql; }

    // Runs statements that return no rows (several may be separated by ';'); no user values here.
    Status execute(const QString &sql);
    // Runs one statement with bound values; returns the number of rows it changed.
    Result<qint64> execute(const QString &sql, const std::vector<QVariant> &params);
    // Runs one query; describes its columns and appends its rows.
    Status select(const QString &sql, const std::vector<QVariant> &params, std::vector<FieldInfo> &fields,
                  RowStore &rows);

    // The key the last counter moved by this session gave (a trigger's too); fails in a session
    // that moved none.
    Result<qint64> lastInsertId();

    // The SQLSTATE of the last statement's failure ("55P03" for a lock not had in time), or "".
    QString lastSqlState() const;

    // In a transaction begun and not yet ended (or failed inside one).
    bool inTransaction() const;
    // The connection's socket, readable when the server sent something unasked (a notification).
    int socket() const;
    // Reads what the server sent and returns the payloads of notifications that other
    // connections caused, those that arrived during this connection's own statements included.
    QStringList takeNotifications();
    // Notifications arrived during a statement and wait for takeNotifications.
    bool hasNotifications() const { return !m_notifications.isEmpty(); }

    // '?' placeholders as $1, $2 ...; a '?' inside a quoted text or name stays as it is.
    static QString numberedPlaceholders(const QString &sql);

private:
    Status connect();
    Status connected(pg_conn *conn);
    // libpq reads notifications in while it waits for a statement's result and keeps them
    // queued; the socket is quiet afterwards, so they are taken from the queue after every
    // statement.
    void gatherNotifications();
    // After every statement: its SQLSTATE kept, the notifications that came with it gathered.
    void finished(const pg_result *result);
    // The text of a failed statement; a lost connection is said in the user's words.
    QString failureText(const pg_result *result) const;
    // The table, column and width of a result column taken from a table, looked up once.
    struct Origin {
        QString table;
        QString column;
        int width = 0;
    };
    Origin originOf(unsigned table, int column);

    pg_conn *m_conn = nullptr;
    Keywords m_keywords;
    bool m_expandDatabase = false;
    QString m_sessionStatements;
    QStringList m_notifications;
    QString m_sqlState;
    std::optional<QString> m_passwordAskedFor;
    QHash<QPair<unsigned, int>, Origin> m_origins;
};

} // namespace tessaly::db
