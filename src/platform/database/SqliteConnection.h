#pragma once

#include "platform/base/Status.h"
#include "platform/database/FieldInfo.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaly::db {

class RowStore;

// One connection to an encrypted clinic file (SQLCipher), shaped as PgConnection is, so that
// Database can hold either and hand every statement on. The file is shared with other processes
// through FileUse while it is open.
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Opens an existing file with its password and proves the password right away with a read
    // (a wrong key is otherwise only noticed at the first statement). Never creates a file.
    Status open(const QString &path, const QByteArray &password);
    // Makes a new, empty encrypted file and leaves it open. Fails when anything is at path.
    Status create(const QString &path, const QByteArray &password);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs statements that return no rows (several may be separated by ';'); no user values here.
    Status execute(const QString &sql);
    // Runs one statement with bound values; returns the number of rows it changed.
    Result<qint64> execute(const QString &sql, const std::vector<QVariant> &params);
    // Runs one query; describes its columns (tables, names, widths from the declared types) and
    // puts its rows into rows.
    Status select(const QString &sql, const std::vector<QVariant> &params, std::vector<FieldInfo> &fields,
                  RowStore &rows);
    // The key given to the last row inserted over this connection.
    Result<qint64> lastInsertId() const;

    // In a transaction begun and not yet ended.
    bool inTransaction() const;
    sqlite3 *handle() const { return m_db; }
    // The library's text for the last failure, with the file at fault (see failureText).
    QString lastErrorText() const;

private:
    sqlite3 *m_db = nullptr;
    QString m_claim; // this connection's share of the file (see FileUse.h), while open
};

// The library's text for the last failure of a connection, with the system's reason where a file
// operation failed ("disk I/O error (File too large)") and why a write was refused where the
// library's own words mislead.
QString errorReason(sqlite3 *db);
// The same followed by the file at fault where the failure is one of a file (I/O, full disk,
// a journal that cannot be made, a damaged or replaced file): the database file, or the journal
// beside it when that is what could not be opened.
QString failureText(sqlite3 *db);

// Binds a value to a parameter of a prepared statement (1-based), as the column would hold it:
// text as text, bytes as a blob (empty bytes as an empty blob, not NULL), dates as
// "yyyy-MM-dd HH:mm:ss" text, a null QVariant as NULL.
int bindValue(sqlite3_stmt *statement, int position, const QVariant &value);

} // namespace tessaly::db
