#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaly::db {

// The one connection to an encrypted database file. Every statement of the program runs over it,
// on the user-interface thread, in autocommit: a write that returns success is on disk.
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing file with its password and proves the password right away with a read
    // (a wrong key is otherwise only noticed at the first statement). Never creates a file. On
    // failure the connection stays closed and remembers the text for every later operation.
    Status open(const QString &path, const QByteArray &password);
    void close();

    // Makes a new, empty encrypted file and leaves it open. Fails when anything is at path.
    Status create(const QString &path, const QByteArray &password);

    bool isOpen() const { return m_db != nullptr; }
    const QString &path() const { return m_path; }
    const QByteArray &password() const { return m_password; }
    // Why the connection is not open ("" when it is).
    QString notOpenReason() const;

    // Runs statements that return no rows (several may be separated by ';'); no user values here.
    Status execute(const QString &sql);
    // Runs one statement with bound values; returns the number of rows changed.
    Result<qint64> execute(const QString &sql, const std::vector<QVariant> &params);
    qint64 lastInsertId() const;

    sqlite3 *handle() const { return m_db; }
    // The library's text for the last failure on this connection.
    QString lastErrorText() const;

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
    QByteArray m_password;
    QString m_openError;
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

// The text a date-time is stored as, and back. A stored date alone reads as midnight.
QString dateTimeText(const QDateTime &value);
QDateTime parseDateTime(const QString &text);

} // namespace tessaly::db
