/*
 * Database holds either a local SQLite file connection or a PostgreSQL server connection behind
 * one API, and picks the dialect by which one it holds. Every statement passes through onEngine;
 * on the server path, onServer reconnects a lost session, refuses to continue a transaction begun
 * before the loss, and reruns only statements marked rerunnable outside a transaction. Change
 * notifications arrive on a socket watched by a QSocketNotifier and are queued to
 * takeNotifications, which emits changedElsewhere once per table. m_openError keeps why nothing is
 * open, m_lostSaid shortens reconnect waits after the first miss, and m_serverTransaction tracks
 * transactions begun here on the server.
 */
#include "platform/database/Database.h"

#include "platform/database/Dialect.h"
#include "platform/database/PgConnection.h"
#include "platform/database/RowStore.h"
#include "platform/database/SqliteConnection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>

#include <utility>

namespace tessaly::db {

namespace {

// The dialects hold no state: one of each serves every connection.
const FileDialect kFileDialect;
const ServerDialect kServerDialect;

// The server's SQLSTATE for a lock not had within lock_timeout.
constexpr QLatin1StringView kLockNotAvailable("55P03");

QString notOpenText() { return QStringLiteral("database connection is not open"); }

} // namespace

// The host name goes into the writer statements each server session is given.
Database::Database() { m_writer.workstation = QSysInfo::machineHostName(); }

Database::~Database() { close(); }

namespace {

// The program's sessions name themselves "tessaly@<host>" to the server, so that a person is
// told which computer another session is.
constexpr QLatin1StringView kProgramName("tessaly@");

QString workstationName()
{
    const QString host = QSysInfo::machineHostName();
    // An empty host would leave application_name as the bare prefix, and otherSessions would then
    // show an empty computer name.
    return host.isEmpty() ? QStringLiteral("?") : host;
}

// What every session of the program asks of the server and of the network beneath it: a wait
// for a lock ends, a session left inside a transaction is ended by the server (its locks and the
// write turn freed), and a peer gone from the network is noticed within a minute.
PgConnection::Keywords connectionDefaults()
{
    // Keepalives start after 30 s idle, then 3 probes 10 s apart, so a dead peer is found after
    // about 30 + 3 × 10 = 60 s; tcp_user_timeout is in milliseconds, so 60000 is the same minute
    // for unacknowledged data.
    return {{"application_name", (QString(kProgramName) + workstationName()).toUtf8()},
            {"connect_timeout", "5"},
            {"keepalives", "1"},
            {"keepalives_idle", "30"},
            {"keepalives_interval", "10"},
            {"keepalives_count", "3"},
            {"tcp_user_timeout", "60000"}};
}

QString sessionStatements(const Writer &writer)
{
    // Given to the connection as its session statements; setWriter rebuilds them when the user
    // changes. The constants are seconds, so a value N becomes lock_timeout = 'Ns'.
    return QStringLiteral("set lock_timeout = '%1s'; set idle_in_transaction_session_timeout = '%2s'; "
                          "listen tessaly_changes; ")
               .arg(Database::kLockWaitSeconds)
               .arg(Database::kIdleInTransactionSeconds) +
           ServerDialect().writerStatements(writer.user, writer.workstation);
}

// A server being restarted refuses connections for a moment: tried again for this long.
constexpr int kReconnectMilliseconds = 5000;

QString lostText(const QString &reason)
{
    return QStringLiteral("与诊所数据库服务器的连接断开了,现在连接不上,刚才的操作没有完成。\n"
                          "请检查网络和数据库服务器,然后再试一次。\n(%1)")
        .arg(reason);
}

QString reconnectedText()
{
    return QStringLiteral("与诊所数据库服务器的连接曾经断开,现在已经重新连接。\n"
                          "刚才的操作可能没有完成,也可能已经完成,请核对后再做。");
}

} // namespace

Status Database::openServer(const ServerAddress &address)
{
    close();
    // Set before opening, so failure texts and close() name database@host even when the open
    // fails.
    m_path = address.database + u'@' + address.host;
    auto server = std::make_unique<PgConnection>();
    server->setSessionStatements(sessionStatements(m_writer));
    PgConnection::Keywords keywords = connectionDefaults();
    keywords.insert(keywords.end(), {{"host", address.host.toUtf8()},
                                     {"port", address.port.toUtf8()},
                                     {"dbname", address.database.toUtf8()},
                                     {"user", address.user.toUtf8()},
                                     {"password", address.password},
                                     {"sslmode", address.tlsMode.toUtf8()}});
    const Status opened = server->open(keywords);
    // takeServer keeps the connection even when opening failed, so serverPasswordAskedFor can
    // still read it afterwards.
    return takeServer(std::move(server), opened);
}

Status Database::openServer(const QString &connection)
{
    close();
    m_path = connection;
    auto server = std::make_unique<PgConnection>();
    server->setSessionStatements(sessionStatements(m_writer));
    const Status opened = server->open(connection, connectionDefaults());
    return takeServer(std::move(server), opened);
}

std::optional<QString> Database::serverPasswordAskedFor() const
{
    return m_server ? m_server->passwordAskedFor() : std::nullopt;
}

Status Database::takeServer(std::unique_ptr<PgConnection> server, const Status &opened)
{
    m_server = std::move(server);
    // A new connection starts with the full reconnect wait allowed again.
    m_lostSaid = false;
    if (!opened) {
        // Note that m_server is now held but not open: dialect() answers the server dialect, and
        // the next statement goes through onServer, which tries to reconnect.
        m_openError = opened.error();
        return opened;
    }
    m_openError.clear();
    watchServer();
    return {};
}

void Database::watchServer()
{
    // The old notifier is dropped first, since a reconnected session may have a different socket.
    delete m_notifier;
    m_notifier = nullptr;
    // A negative socket means there is nothing to watch.
    if (!m_server || m_server->socket() < 0)
        return;
    // Other workstations' changes are told on this socket (see the server's triggers).
    m_notifier = new QSocketNotifier(m_server->socket(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Database::takeNotifications);
}

bool Database::isOpen() const { return (m_file && m_file->isOpen()) || (m_server && m_server->isOpen()); }

const Dialect &Database::dialect() const
{
    // Chosen by which connection is held, not by whether it is open.
    if (m_server)
        return kServerDialect;
    return kFileDialect;
}

sqlite3 *Database::handle() const { return m_file ? m_file->handle() : nullptr; }

void Database::takeNotifications()
{
    // Cleared first, so a notification arriving while this runs can queue another call.
    m_notificationsQueued = false;
    if (!m_server)
        return;
    QStringList tables = m_server->takeNotifications();
    // A closed socket stays readable for ever: no more looking until the connection is made again.
    if (m_notifier && (m_server->isLost() || !m_server->isOpen()))
        m_notifier->setEnabled(false);
    // Many changed rows in one table can arrive as many notifications; each table is told once per
    // call.
    tables.removeDuplicates();
    for (const QString &table : tables)
        Q_EMIT changedElsewhere(table);
}

void Database::tellNotificationsLater()
{
    // At most one queued call at a time; without the flag every statement with pending
    // notifications would queue another.
    if (m_notificationsQueued || !m_server || !m_server->hasNotifications())
        return;
    m_notificationsQueued = true;
    // Queued rather than called, so changedElsewhere handlers run after the caller has its
    // statement's result instead of in the middle of it.
    QMetaObject::invokeMethod(this, &Database::takeNotifications, Qt::QueuedConnection);
}

Status Database::serverReady()
{
    if (m_server->isOpen() && !m_server->isLost())
        return {};
    // The first time the connection is missed, a restarting server is given a few seconds; after
    // that each statement tries once, so a window without its server does not hang at every step.
    QElapsedTimer waited;
    waited.start();
    Status connected;
    for (;;) {
        // When m_lostSaid is false, with 250 ms sleeps about twenty attempts fit in the 5000 ms
        // window; when it is true, the loop breaks after one attempt.
        connected = m_server->reconnect();
        if (connected || m_lostSaid || waited.elapsed() >= kReconnectMilliseconds)
            break;
        QThread::msleep(250);
    }
    if (!connected) {
        // From now on, each statement tries to reconnect once until one succeeds.
        m_lostSaid = true;
        m_openError = lostText(connected.error());
        return Status::failure(m_openError);
    }
    m_lostSaid = false;
    m_openError.clear();
    watchServer();
    // Emitted only after the notifier watches the new socket.
    Q_EMIT reconnected();
    return {};
}

template <typename Run>
auto Database::onServer(bool rerunnable, Run run) -> decltype(run())
{
    // Read before serverReady, which would otherwise hide that the session has just been replaced.
    const bool wasLost = !m_server->isOpen() || m_server->isLost();
    if (Status ready = serverReady(); !ready)
        return ready;
    // A transaction begun on the lost connection is gone: its rest must not run on its own.
    if (wasLost && std::exchange(m_serverTransaction, false))
        return Status::failure(reconnectedText());
    // Taken before running, since after a loss the new connection no longer knows a transaction
    // was open.
    const bool inTransaction = m_serverTransaction || m_server->inTransaction();
    auto result = run();
    if (!result.ok() && m_server->isLost()) {
        // Never run again what may have been stored, nor the rest of a transaction.
        m_serverTransaction = false;
        if (Status ready = serverReady(); !ready)
            return ready;
        // For example, a select outside a transaction runs again; an insert, or anything inside a
        // transaction, gets reconnectedText, since it may already have been applied.
        if (!rerunnable || inTransaction)
            return Status::failure(reconnectedText());
        result = run();
    }
    tellNotificationsLater();
    return result;
}

template <typename Run>
auto Database::onEngine(bool rerunnable, Run run) -> decltype(run(std::declval<SqliteConnection &>()))
{
    if (m_server)
        return onServer(rerunnable, [&] { return run(*m_server); });
    // With no connection at all, the reason kept from the last open or close is returned.
    if (!m_file)
        return Status::failure(notOpenReason());
    return run(*m_file);
}

Status Database::setWriter(const QString &user)
{
    m_writer.user = user;
    if (m_server) {
        // Rebuilt so any later reconnect brings the new user; an open session is told at once as
        // well.
        m_server->setSessionStatements(sessionStatements(m_writer));
        if (m_server->isOpen())
            return execute(dialect().writerStatements(m_writer.user, m_writer.workstation));
    }
    return {};
}

Status Database::open(const QString &path, const QByteArray &password)
{
    close();
    m_path = path;
    m_password = password;
    auto file = std::make_unique<SqliteConnection>();
    if (Status opened = file->open(path, password); !opened) {
        m_openError = opened.error();
        return opened;
    }
    // The functions get a pointer to m_writer, so a later setWriter changes what they record
    // without registering them again.
    addHistoryFunctions(file->handle(), &m_writer);
    // Only a connection that opened is kept; after a failure m_file stays empty.
    m_file = std::move(file);
    m_openError.clear();
    return {};
}

Status Database::create(const QString &path, const QByteArray &password)
{
    close();
    m_path = path;
    m_password = password;
    // Refused before anything is tried, and not remembered as why the connection is closed.
    if (QFile::exists(path))
        return Status::failure(QStringLiteral("file already exists: ") + path);
    auto file = std::make_unique<SqliteConnection>();
    if (Status made = file->create(path, password); !made) {
        m_openError = made.error();
        return made;
    }
    addHistoryFunctions(file->handle(), &m_writer);
    m_file = std::move(file);
    m_openError.clear();
    return {};
}

void Database::close()
{
    // Server state is torn down first; m_openError then names the closed path, so later calls
    // explain why they fail.
    if (m_server) {
        delete m_notifier;
        m_notifier = nullptr;
        m_notificationsQueued = false;
        m_serverTransaction = false;
        m_server.reset();
        m_openError = QStringLiteral("database connection is closed: ") + m_path;
        return;
    }
    // Closing nothing leaves m_openError as it was, e.g. the text of an open that just failed.
    if (!m_file)
        return;
    m_file.reset();
    m_openError = QStringLiteral("database connection is closed: ") + m_path;
}

QString Database::notOpenReason() const
{
    if (isOpen())
        return {};
    return m_openError.isEmpty() ? notOpenText() : m_openError;
}

Status Database::execute(const QString &sql)
{
    // Not rerunnable: a plain statement may have changed data, so it never runs twice after a lost
    // connection.
    return onEngine(false, [&](auto &connection) { return connection.execute(sql); });
}

Result<qint64> Database::execute(const QString &sql, const std::vector<QVariant> &params)
{
    return onEngine(false, [&](auto &connection) { return connection.execute(sql, params); });
}

Status Database::select(const QString &sql, const std::vector<QVariant> &params, std::vector<FieldInfo> &fields,
                        RowStore &rows)
{
    // Rerunnable: a select changes nothing, so it may run again on a new session.
    return onEngine(true, [&](auto &connection) { return connection.select(sql, params, fields, rows); });
}

Result<QVariant> Database::scalar(const QString &sql, const std::vector<QVariant> &params)
{
    std::vector<FieldInfo> fields;
    RowStore rows;
    if (Status s = select(sql, params, fields, rows); !s)
        return s;
    // No rows or no columns give a null QVariant, not a failure.
    if (rows.rowCount() == 0 || fields.empty())
        return QVariant();
    return rows.value(0, 0);
}

Result<qint64> Database::lastInsertId()
{
    // On the server, of this connection's own session: a new session has none to tell.
    return onEngine(false, [&](auto &connection) { return connection.lastInsertId(); });
}

Result<qint64> Database::insertRow(const QString &sql, const std::vector<QVariant> &params, const QString &keyColumn)
{
    // Where the dialect can rewrite the insert to return its key, one statement inserts and
    // answers; otherwise the insert and lastInsertId run as two statements.
    const std::optional<QString> returning = dialect().insertReturningKey(sql, keyColumn);
    if (!returning) {
        Result<qint64> inserted = execute(sql, params);
        if (!inserted)
            return inserted.status();
        return lastInsertId();
    }
    std::vector<FieldInfo> fields;
    RowStore rows;
    // Called through onEngine with rerunnable false, not through select(), because this statement
    // inserts.
    if (Status s = onEngine(false, [&](auto &connection) { return connection.select(*returning, params, fields, rows); }); !s)
        return s;
    if (rows.rowCount() != 1)
        return Status::failure(QStringLiteral("the insert gave no key"));
    return rows.value(0, 0).toLongLong();
}

Status Database::beginWrite()
{
    // The first statement opens the transaction and may be rerun; the rest run inside it and may
    // not.
    const QStringList turn = dialect().writeTurn();
    if (Status s = onEngine(true, [&](auto &connection) { return connection.execute(turn.first()); }); !s)
        return s;
    if (m_server)
        m_serverTransaction = true;
    for (qsizetype i = 1; i < turn.size(); ++i) {
        if (Status s = execute(turn[i]); !s) {
            // Read before rollback, which runs another statement and would replace the SQLSTATE.
            const bool waited = m_server && m_server->lastSqlState() == kLockNotAvailable;
            rollback();
            return waited ? writeTurnRefused(s) : s;
        }
    }
    return {};
}

Status Database::beginSnapshot()
{
    const QString begin = dialect().snapshotBegin();
    const Status s = onEngine(true, [&](auto &connection) { return connection.execute(begin); });
    // Set from the outcome, so a failed begin leaves no transaction assumed.
    if (m_server)
        m_serverTransaction = s.ok();
    return s;
}

Status Database::commit()
{
    const Status s = execute(QStringLiteral("commit"));
    // Cleared even when the commit fails.
    m_serverTransaction = false;
    return s;
}

void Database::rollback()
{
    // Only a live transaction is rolled back, and the rollback's own failure is ignored.
    if (inTransaction())
        (void)execute(QStringLiteral("rollback"));
    m_serverTransaction = false;
}

bool Database::inTransaction() const
{
    if (m_server)
        return m_server->inTransaction();
    return m_file && m_file->inTransaction();
}

Database::Condition Database::containsCondition(const QString &column) const
{
    return dialect().containsCondition(column);
}

QString Database::sameValueCondition(const QString &column, FieldKind kind) const
{
    return dialect().sameValueCondition(column, kind);
}

Status Database::followKeys(const QString &table, const QString &keyColumn)
{
    // A dialect with nothing to do gives nullopt, and this succeeds without running any statement.
    const std::optional<Dialect::Bound> follow = dialect().followKeys(table, keyColumn);
    if (!follow)
        return {};
    return execute(follow->sql, follow->params).status();
}

Result<QStringList> Database::otherSessions(const QString &condition)
{
    // A file database has no other sessions, so the list is empty.
    if (!m_server)
        return QStringList();
    std::vector<FieldInfo> fields;
    RowStore rows;
    QString sql = QStringLiteral(
        "select coalesce(a.application_name, ''), coalesce(host(a.client_addr), ''), a.usename "
        "from pg_stat_activity a where a.datname = current_database() and a.pid <> pg_backend_pid() "
        "and a.backend_type = 'client backend'");
    // condition is added as SQL text and may refer to the activity row through the alias a.
    if (!condition.isEmpty())
        sql += QStringLiteral(" and (%1)").arg(condition);
    if (Status s = select(sql, {}, fields, rows); !s)
        return s;
    QStringList sessions;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString application = rows.value(r, 0).toString();
        QString address = rows.value(r, 1).toString();
        if (address.isEmpty())
            address = QStringLiteral("服务器本机");
        // The program's own sessions are named by their computer; any other by its program and
        // its login.
        if (application.startsWith(kProgramName))
            sessions << QStringLiteral("电脑 %1 (%2)").arg(application.mid(kProgramName.size()), address);
        else
            sessions << QStringLiteral("程序 %1 (%2, 用户 %3)")
                            .arg(application.isEmpty() ? QStringLiteral("?") : application, address,
                                 rows.value(r, 2).toString());
    }
    // A computer with several sessions is listed once.
    sessions.removeDuplicates();
    return sessions;
}

Status Database::writeTurnRefused(const Status &failure)
{
    // The holders are the sessions granted the advisory lock numbered kWriteTurnLock.
    const Result<QStringList> holders = otherSessions(QStringLiteral(
        "a.pid in (select pid from pg_locks where locktype = 'advisory' and objid = %1 and granted)")
                                                      .arg(ServerDialect::kWriteTurnLock));
    // If the lookup fails or finds nobody, the holder is shown as "?".
    const QString who = holders && !holders->isEmpty() ? holders->join(QStringLiteral(", ")) : QStringLiteral("?");
    return Status::failure(QStringLiteral("另一台电脑正在保存,等了 %1 秒还没有完成,这次没有保存,您输入的内容仍然保留。\n"
                                          "请稍后再保存。如果一直这样,请检查那台电脑: %2\n(%3)")
                               .arg(kLockWaitSeconds)
                               .arg(who, failure.error()));
}

QString Database::lastErrorText() const
{
    // For a file this is the engine's last error; for a server, or with nothing open, it is the
    // reason notOpenReason keeps.
    return m_file && m_file->isOpen() ? m_file->lastErrorText() : notOpenReason();
}

QString dateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Tried from most to least precise: text with seconds parses first, text with only hours and
    // minutes on the second try, and otherwise the first ten characters are read as a date at
    // midnight, whatever follows them.
    QDateTime result = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!result.isValid())
        result = QDateTime::fromString(trimmed, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!result.isValid()) {
        const QDate date = QDate::fromString(trimmed.left(10), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            result = QDateTime(date, QTime(0, 0));
    }
    return result;
}

} // namespace tessaly::db
