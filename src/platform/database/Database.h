#pragma once

#include "platform/base/Status.h"

#include "platform/database/Dialect.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/History.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
class QSocketNotifier;

namespace tessaly::db {

class Dialect;
class PgConnection;
class RowStore;
class SqliteConnection;

// Where a clinic's shared database server is and who this workstation is on it. The password is
// read by the caller from a file only its owner may read; empty for a server that needs none.
struct ServerAddress {
    QString host;
    QString port;
    QString database;
    QString user;
    QByteArray password;
    // libpq's sslmode: "prefer" uses TLS whenever the server offers it.
    QString tlsMode = QStringLiteral("prefer");
};

// The one connection to the clinic's database: an encrypted database file, or a PostgreSQL
// server that several workstations share. Every statement of the program runs over it, on the
// user-interface thread, in autocommit unless a transaction is begun: a write that returns
// success is stored. Statements are written once for both engines; where the two speak
// differently the engine's Dialect writes the text (conditions, transactions, tables).
class Database : public QObject {
    Q_OBJECT
public:
    enum class Engine { File, Server };

    Database();
    ~Database() override;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing file with its password and proves the password right away with a read
    // (a wrong key is otherwise only noticed at the first statement). Never creates a file. On
    // failure the connection stays closed and remembers the text for every later operation.
    Status open(const QString &path, const QByteArray &password);
    void close();

    // Makes a new, empty encrypted file and leaves it open. Fails when anything is at path.
    Status create(const QString &path, const QByteArray &password);

    // Connects to a shared database server and listens for other workstations' changes. The
    // server is tried again at the next statement when it cannot be reached now, and whenever
    // the connection is lost (a server restarted, a network gone).
    Status openServer(const ServerAddress &address);
    // A libpq connection string ("host=... dbname=..."), for the command-line tools.
    Status openServer(const QString &connection);
    // After a server refused the connection for want of a password: the user it asked it of.
    std::optional<QString> serverPasswordAskedFor() const;

    Engine engine() const { return m_server ? Engine::Server : Engine::File; }
    // How the engine in use says what the two engines say differently.
    const Dialect &dialect() const;
    bool isServer() const { return m_server != nullptr; }
    bool isOpen() const;
    const QString &path() const { return m_path; }
    const QByteArray &password() const { return m_password; }
    // Why the connection is not open ("" when it is).
    QString notOpenReason() const;

    // Runs statements that return no rows (several may be separated by ';'); no user values here.
    Status execute(const QString &sql);
    // Runs one statement with bound values; returns the number of rows changed.
    Result<qint64> execute(const QString &sql, const std::vector<QVariant> &params);
    // Runs one query; describes its columns (with their tables, names and widths) and puts its
    // rows into rows.
    Status select(const QString &sql, const std::vector<QVariant> &params, std::vector<FieldInfo> &fields,
                  RowStore &rows);
    // The first value of the first row of a query (NULL when it gives no row): a count, a
    // largest number, one key.
    Result<QVariant> scalar(const QString &sql, const std::vector<QVariant> &params = {});
    // The key given to the last row inserted over this connection.
    Result<qint64> lastInsertId();
    // Runs one INSERT of one row and returns the key the row was given (keyColumn), whatever else
    // the insert made (a trigger's own rows).
    Result<qint64> insertRow(const QString &sql, const std::vector<QVariant> &params, const QString &keyColumn);

    // A transaction for a write and what must be decided with it: writers of the whole clinic
    // take their turns here, so a number taken inside stays unique.
    Status beginWrite();
    // A read-only transaction that sees the database as one moment, whatever others write.
    Status beginSnapshot();
    Status commit();
    void rollback();
    bool inTransaction() const;

    // A condition that holds where column matches the like pattern bound to each of its '?'
    // ('%text%' the same number of times), letter case aside; served by indexes on the server,
    // for one and two characters too.
    using Condition = Dialect::Condition;
    Condition containsCondition(const QString &column) const;
    // A condition with one '?' that holds where column still holds the bound value exactly:
    // NULL matches NULL, and text is compared letter for letter, case included.
    QString sameValueCondition(const QString &column, FieldKind kind) const;
    // After rows were inserted with their keys given: the next key of table follows the largest.
    Status followKeys(const QString &table, const QString &keyColumn);

    // The other sessions of the server database, each said so that a person knows which
    // computer or program it is ("电脑 前台 (192.168.1.20)"); condition narrows them (a where clause
    // over pg_stat_activity a, no user values). Empty for a file.
    Result<QStringList> otherSessions(const QString &condition = {});
    // How long a statement waits for a lock another session holds before it gives up (the write
    // turn, a table being restored), and how long the server lets a session sit inside a
    // transaction doing nothing (a workstation gone from the network in the middle of a save).
    static constexpr int kLockWaitSeconds = 5;
    static constexpr int kIdleInTransactionSeconds = 30;

    // Who writes over this connection, as the history records it: kept for the connection's
    // life, across a reconnect too. Until it is set the history records an empty user and the
    // computer's name.
    Status setWriter(const QString &user);
    const Writer &writer() const { return m_writer; }

    // Null for a server.
    sqlite3 *handle() const;
    // The library's text for the last failure on this connection.
    QString lastErrorText() const;

Q_SIGNALS:
    // Another workstation committed a change to table (a server only). Several changes may
    // arrive as one.
    void changedElsewhere(const QString &table);
    // The connection to the server was lost and made again: what others changed meanwhile was
    // not told.
    void reconnected();

private:
    // Makes server this connection (also when it could not connect yet) and listens for
    // changes elsewhere.
    Status takeServer(std::unique_ptr<PgConnection> server, const Status &opened);
    void watchServer();
    void takeNotifications();
    // Connects to the server again when the connection is not there; waits a few seconds at
    // most for a server that is restarting.
    Status serverReady();
    // Runs a statement on the server. A connection found lost is made again; the statement is
    // run again only where that cannot do anything twice (a read outside a transaction).
    template <typename Run>
    auto onServer(bool rerunnable, Run run) -> decltype(run());
    // Notifications that came in during a statement are told once the statement is over.
    void tellNotificationsLater();
    // The write turn refused after a wait: who holds it.
    Status writeTurnRefused(const Status &failure);
    // Runs run with the connection of the engine in use: on the server through onServer.
    template <typename Run>
    auto onEngine(bool rerunnable, Run run) -> decltype(run(std::declval<SqliteConnection &>()));

    std::unique_ptr<SqliteConnection> m_file;
    std::unique_ptr<PgConnection> m_server;
    QSocketNotifier *m_notifier = nullptr;
    bool m_notificationsQueued = false;
    bool m_lostSaid = false;
    bool m_serverTransaction = false; // begun over the server connection and not yet ended
    QString m_path;
    QByteArray m_password;
    Writer m_writer;
    QString m_openError;
};

// The text a date-time is stored as, and back. A stored date alone reads as midnight.
QString dateTimeText(const QDateTime &value);
QDateTime parseDateTime(const QString &text);

} // namespace tessaly::db
