#include "platform/database/Database.h"

#include "platform/base/FileRead.h"
#include "platform/database/FileUse.h"
#include "platform/database/PgConnection.h"
#include "platform/database/RowStore.h"
#include "platform/database/Statement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tessaly::db {

QString errorReason(sqlite3 *db)
{
    QString text = QString::fromUtf8(sqlite3_errmsg(db));
    const int code = sqlite3_extended_errcode(db);
    // The engine notices a file renamed, replaced or deleted under it and refuses to write into
    // the copy only it still sees, but calls that a read-only database.
    if (code == SQLITE_READONLY_DBMOVED)
        return text + QStringLiteral(" (the file was moved, replaced or deleted while the program was using it)");
    const int primary = code & 0xff;
    int error = 0;
    if (primary == SQLITE_IOERR || primary == SQLITE_FULL) {
        error = sqlite3_system_errno(db);
    } else if (primary == SQLITE_CANTOPEN) {
        // The engine's last system error is that of its last look for the file, not of the
        // refused creation; the folder tells why a file cannot be made in it.
        const char *file = sqlite3_db_filename(db, "main");
        const QByteArray folder = QFile::encodeName(QFileInfo(QString::fromUtf8(file ? file : "")).absolutePath());
        if (file && *file && ::access(folder.constData(), W_OK) != 0)
            error = errno;
    }
    if (error != 0)
        text += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) + u')';
    return text;
}

QString failureText(sqlite3 *db)
{
    const QString text = errorReason(db);
    const char *file = sqlite3_db_filename(db, "main");
    if (!file || !*file)
        return text;
    const QString path = QString::fromUtf8(file);
    switch (sqlite3_extended_errcode(db) & 0xff) {
    case SQLITE_CANTOPEN:
        // The database file itself is open: what could not be made is the journal beside it
        // (a folder that may not be written).
        return text + QStringLiteral(": ") + path + QStringLiteral("-journal");
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return text + QStringLiteral(": ") + path;
    default:
        return text;
    }
}

namespace {

// Reads the kind and width of a column from its declared type: "TEXT(20)", "INTEGER", "BLOB" ...
void parseDeclaredType(const char *declared, FieldInfo &info)
{
    if (!declared) {
        info.kind = FieldKind::Other;
        return;
    }
    const QString type = QString::fromUtf8(declared).trimmed().toUpper();
    if (type.startsWith(QLatin1String("INT")))
        info.kind = FieldKind::Integer;
    else if (type.startsWith(QLatin1String("DATE")))
        info.kind = FieldKind::DateTime;
    else if (type.startsWith(QLatin1String("BLOB")))
        info.kind = FieldKind::Bytes;
    else if (type.startsWith(QLatin1String("REAL")) || type.startsWith(QLatin1String("DOUBLE"))
             || type.startsWith(QLatin1String("FLOAT")))
        info.kind = FieldKind::Real;
    else if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT"))
             || type.contains(QLatin1String("CLOB")))
        info.kind = FieldKind::Text;
    else
        info.kind = FieldKind::Other;

    if (info.kind == FieldKind::Text) {
        const qsizetype open = type.indexOf(u'(');
        const qsizetype close = type.indexOf(u')', open + 1);
        if (open > 0 && close > open)
            info.width = type.mid(open + 1, close - open - 1).trimmed().toInt();
    }
}

// Every writer of a clinic on a server takes its turn under this lock, as writers of a clinic
// file do under the file's write lock.
constexpr const char *kWriteTurn = "select pg_advisory_xact_lock(7301)";

QString notOpenText() { return QStringLiteral("database connection is not open"); }

} // namespace

Database::Database() = default;

Database::~Database() { close(); }

QString Database::workstationName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("?") : host;
}

namespace {

// The program's sessions name themselves "tessaly@<host>" to the server.
constexpr QLatin1StringView kProgramName("tessaly@");

// What every session of the program asks of the server and of the network beneath it: a wait
// for a lock ends, a session left inside a transaction is ended by the server (its locks and the
// write turn freed), and a peer gone from the network is noticed within a minute.
PgConnection::Keywords connectionDefaults()
{
    return {{"application_name", (QString(kProgramName) + Database::workstationName()).toUtf8()},
            {"connect_timeout", "5"},
            {"keepalives", "1"},
            {"keepalives_idle", "30"},
            {"keepalives_interval", "10"},
            {"keepalives_count", "3"},
            {"tcp_user_timeout", "60000"}};
}

QString sessionStatements()
{
    return QStringLiteral("set lock_timeout = '%1s'; set idle_in_transaction_session_timeout = '%2s'; "
                          "listen tessaly_changes")
        .arg(Database::kLockWaitSeconds)
        .arg(Database::kIdleInTransactionSeconds);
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
    m_path = address.database + u'@' + address.host;
    auto server = std::make_unique<PgConnection>();
    server->setSessionStatements(sessionStatements());
    PgConnection::Keywords keywords = connectionDefaults();
    keywords.insert(keywords.end(), {{"host", address.host.toUtf8()},
                                     {"port", address.port.toUtf8()},
                                     {"dbname", address.database.toUtf8()},
                                     {"user", address.user.toUtf8()},
                                     {"password", address.password},
                                     {"sslmode", address.tlsMode.toUtf8()}});
    const Status opened = server->open(keywords);
    return takeServer(std::move(server), opened);
}

Status Database::openServer(const QString &connection)
{
    close();
    m_path = connection;
    auto server = std::make_unique<PgConnection>();
    server->setSessionStatements(sessionStatements());
    const Status opened = server->open(connection, connectionDefaults());
    return takeServer(std::move(server), opened);
}

Status Database::takeServer(std::unique_ptr<PgConnection> server, const Status &opened)
{
    m_server = std::move(server);
    m_lostSaid = false;
    if (!opened) {
        m_openError = opened.error();
        return opened;
    }
    m_openError.clear();
    watchServer();
    return {};
}

void Database::watchServer()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (!m_server || m_server->socket() < 0)
        return;
    // Other workstations' changes are told on this socket (see the server's triggers).
    m_notifier = new QSocketNotifier(m_server->socket(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Database::takeNotifications);
}

bool Database::isOpen() const { return m_db != nullptr || (m_server && m_server->isOpen()); }

void Database::takeNotifications()
{
    m_notificationsQueued = false;
    if (!m_server)
        return;
    QStringList tables = m_server->takeNotifications();
    // A closed socket stays readable for ever: no more looking until the connection is made again.
    if (m_notifier && (m_server->isLost() || !m_server->isOpen()))
        m_notifier->setEnabled(false);
    tables.removeDuplicates();
    for (const QString &table : tables)
        Q_EMIT changedElsewhere(table);
}

void Database::tellNotificationsLater()
{
    if (m_notificationsQueued || !m_server || !m_server->hasNotifications())
        return;
    m_notificationsQueued = true;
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
        connected = m_server->reconnect();
        if (connected || m_lostSaid || waited.elapsed() >= kReconnectMilliseconds)
            break;
        QThread::msleep(250);
    }
    if (!connected) {
        m_lostSaid = true;
        m_openError = lostText(connected.error());
        return Status::failure(m_openError);
    }
    m_lostSaid = false;
    m_openError.clear();
    watchServer();
    Q_EMIT reconnected();
    return {};
}

template <typename Run>
auto Database::onServer(bool rerunnable, Run run) -> decltype(run())
{
    const bool wasLost = !m_server->isOpen() || m_server->isLost();
    if (Status ready = serverReady(); !ready)
        return ready;
    // A transaction begun on the lost connection is gone: its rest must not run on its own.
    if (wasLost && std::exchange(m_serverTransaction, false))
        return Status::failure(reconnectedText());
    const bool inTransaction = m_serverTransaction || m_server->inTransaction();
    auto result = run();
    if (!result.ok() && m_server->isLost()) {
        // Never run again what may have been stored, nor the rest of a transaction.
        m_serverTransaction = false;
        if (Status ready = serverReady(); !ready)
            return ready;
        if (!rerunnable || inTransaction)
            return Status::failure(reconnectedText());
        result = run();
    }
    tellNotificationsLater();
    return result;
}

Status Database::open(const QString &path, const QByteArray &password)
{
    close();
    m_path = path;
    m_password = password;

    // The engine takes an empty file for an empty database and would fail only later, with "no
    // such table"; for us it is a file that lost its content.
    if (const QFileInfo info(path); info.isFile() && info.size() == 0) {
        m_openError = QStringLiteral("file is encrypted or is not a database (it is empty): ") + path;
        return Status::failure(m_openError);
    }
    // Others may use the file too; only not while it is being replaced.
    Result<QString> claimed = fileuse::claimShared(path);
    if (!claimed) {
        m_openError = claimed.error();
        return claimed.status();
    }
    sqlite3 *db = nullptr;
    const QByteArray utf8Path = path.toUtf8();
    // Read-write but never create: the supplied file is made by its own tool, never here.
    int rc = sqlite3_open_v2(utf8Path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // The engine says "unable to open database file" for a file it may not read as for one
        // that is not there.
        if (Status readable = readableIfPresent(path, QStringLiteral("数据库文件")); !readable)
            m_openError = readable.error();
        else
            m_openError = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + QStringLiteral(": ") + path;
        sqlite3_close(db);
        fileuse::releaseShared(*claimed);
        return Status::failure(m_openError);
    }
    rc = sqlite3_key(db, password.constData(), static_cast<int>(password.size()));
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_openError = QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(": ") + path;
        sqlite3_close(db);
        fileuse::releaseShared(*claimed);
        return Status::failure(m_openError);
    }
    m_claim = *claimed;
    // Another process (a copy, a second instance) may hold the file for a moment.
    sqlite3_busy_timeout(db, 3000);
    sqlite3_exec(db,
                 "PRAGMA cache_size=-32000; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF;",
                 nullptr, nullptr, nullptr);
    m_db = db;
    m_openError.clear();
    return {};
}

Status Database::create(const QString &path, const QByteArray &password)
{
    close();
    m_path = path;
    m_password = password;
    const QByteArray utf8Path = path.toUtf8();
    if (QFile::exists(path))
        return Status::failure(QStringLiteral("file already exists: ") + path);
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(utf8Path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(db, password.constData(), static_cast<int>(password.size()));
    // Writing the schema cookie makes the file and its encrypted first page real.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        m_openError = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))
                      + QStringLiteral(": ") + path;
        sqlite3_close(db);
        return Status::failure(m_openError);
    }
    sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    m_db = db;
    m_openError.clear();
    return {};
}

void Database::close()
{
    if (m_server) {
        delete m_notifier;
        m_notifier = nullptr;
        m_notificationsQueued = false;
        m_serverTransaction = false;
        m_server.reset();
        m_openError = QStringLiteral("database connection is closed: ") + m_path;
        return;
    }
    if (!m_db)
        return;
    // Statements still prepared by record sets are finalised by their owners; close_v2 defers.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (!m_claim.isEmpty())
        fileuse::releaseShared(m_claim);
    m_claim.clear();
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
    if (m_server)
        return onServer(false, [&] { return m_server->execute(sql); });
    if (!m_db)
        return Status::failure(notOpenReason());
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return Status::failure(lastErrorText());
    return {};
}

Result<qint64> Database::execute(const QString &sql, const std::vector<QVariant> &params)
{
    if (m_server)
        return onServer(false, [&] { return m_server->execute(sql, params); });
    if (!m_db)
        return Status::failure(notOpenReason());
    Statement statement;
    if (Status prepared = statement.prepare(m_db, sql); !prepared)
        return prepared;
    if (Status bound = statement.bind(params); !bound)
        return bound;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return Status::failure(lastErrorText());
    return static_cast<qint64>(sqlite3_changes(m_db));
}

Status Database::select(const QString &sql, const std::vector<QVariant> &params, std::vector<FieldInfo> &fields,
                        RowStore &rows)
{
    if (m_server)
        return onServer(true, [&] { return m_server->select(sql, params, fields, rows); });
    if (!m_db)
        return Status::failure(notOpenReason());
    Statement statement;
    if (Status s = statement.prepare(m_db, sql); !s)
        return s;
    if (Status s = statement.bind(params); !s)
        return s;
    sqlite3_stmt *st = statement.get();
    const int columns = sqlite3_column_count(st);
    fields.assign(static_cast<size_t>(columns), FieldInfo());
    for (int c = 0; c < columns; ++c) {
        FieldInfo &info = fields[static_cast<size_t>(c)];
        info.name = QString::fromUtf8(sqlite3_column_name(st, c));
        if (const char *t = sqlite3_column_table_name(st, c))
            info.table = QString::fromUtf8(t);
        if (const char *o = sqlite3_column_origin_name(st, c))
            info.column = QString::fromUtf8(o);
        parseDeclaredType(sqlite3_column_decltype(st, c), info);
    }
    rows.reset(columns);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        rows.appendFromStatement(st);
    if (rc != SQLITE_DONE)
        return Status::failure(lastErrorText());
    return {};
}

Result<QVariant> Database::scalar(const QString &sql, const std::vector<QVariant> &params)
{
    std::vector<FieldInfo> fields;
    RowStore rows;
    if (Status s = select(sql, params, fields, rows); !s)
        return s;
    if (rows.rowCount() == 0 || fields.empty())
        return QVariant();
    return rows.value(0, 0);
}

Result<qint64> Database::lastInsertId()
{
    if (m_server) {
        std::vector<FieldInfo> fields;
        RowStore rows;
        // Of this connection's own session: a new session has none to tell.
        if (Status s = onServer(false, [&] { return m_server->select(QStringLiteral("select lastval()"), {}, fields, rows); }); !s)
            return s;
        return rows.value(0, 0).toLongLong();
    }
    if (!m_db)
        return Status::failure(notOpenReason());
    return static_cast<qint64>(sqlite3_last_insert_rowid(m_db));
}

Result<qint64> Database::insertRow(const QString &sql, const std::vector<QVariant> &params, const QString &keyColumn)
{
    if (m_server) {
        // The server's lastval() is that of the last counter moved, a trigger's too.
        std::vector<FieldInfo> fields;
        RowStore rows;
        const QString returning = sql + QStringLiteral(" returning \"%1\"").arg(QString(keyColumn).replace(u'"', QLatin1String("\"\"")));
        if (Status s = onServer(false, [&] { return m_server->select(returning, params, fields, rows); }); !s)
            return s;
        if (rows.rowCount() != 1)
            return Status::failure(QStringLiteral("the insert gave no key"));
        return rows.value(0, 0).toLongLong();
    }
    Result<qint64> inserted = execute(sql, params);
    if (!inserted)
        return inserted.status();
    return lastInsertId();
}

Status Database::beginWrite()
{
    if (m_server) {
        if (Status s = onServer(true, [&] { return m_server->execute(QStringLiteral("begin")); }); !s)
            return s;
        m_serverTransaction = true;
        if (Status s = execute(QString::fromLatin1(kWriteTurn)); !s) {
            const bool waited = m_server->lastSqlState() == QLatin1String("55P03");
            rollback();
            return waited ? writeTurnRefused(s) : s;
        }
        return {};
    }
    return execute(QStringLiteral("begin immediate"));
}

Status Database::beginSnapshot()
{
    if (m_server) {
        const Status s = onServer(true, [&] {
            return m_server->execute(QStringLiteral("begin isolation level repeatable read read only"));
        });
        m_serverTransaction = s.ok();
        return s;
    }
    return execute(QStringLiteral("begin"));
}

Status Database::commit()
{
    const Status s = execute(QStringLiteral("commit"));
    m_serverTransaction = false;
    return s;
}

void Database::rollback()
{
    if (inTransaction())
        (void)execute(QStringLiteral("rollback"));
    m_serverTransaction = false;
}

bool Database::inTransaction() const
{
    if (m_server)
        return m_server->inTransaction();
    return m_db && !sqlite3_get_autocommit(m_db);
}

Database::Condition Database::containsCondition(const QString &column) const
{
    // On the server, indexes of the letters and letter pairs of the lower-case text find the
    // rows that hold every pair of the pattern (a name of two characters too), and trigram
    // indexes serve longer patterns; like then decides. A backslash is a letter, as in the file.
    if (m_server)
        return {QStringLiteral("字组(lower(%1::text)) @> 字组_模式(lower(?)) and lower(%1::text) like lower(?) escape ''")
                    .arg(column),
                2};
    return {column + QStringLiteral(" like ?"), 1};
}

QString Database::sameValueCondition(const QString &column, FieldKind kind) const
{
    if (m_server) {
        if (kind == FieldKind::Text)
            return QStringLiteral("%1::text is not distinct from ?::text").arg(column);
        return column + QStringLiteral(" is not distinct from ?");
    }
    return column + QStringLiteral(" collate binary is ?");
}

Status Database::followKeys(const QString &table, const QString &keyColumn)
{
    // The file's engine keeps its counter above every key inserted.
    if (!m_server)
        return {};
    return execute(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), coalesce(max(\"%1\"), 0) + 1, false) "
                                 "from \"%2\"")
                      .arg(keyColumn, table),
                   {QVariant(u'"' + table + u'"'), QVariant(keyColumn)})
        .status();
}

Result<QStringList> Database::otherSessions(const QString &condition)
{
    if (!m_server)
        return QStringList();
    std::vector<FieldInfo> fields;
    RowStore rows;
    QString sql = QStringLiteral(
        "select coalesce(a.application_name, ''), coalesce(host(a.client_addr), ''), a.usename "
        "from pg_stat_activity a where a.datname = current_database() and a.pid <> pg_backend_pid() "
        "and a.backend_type = 'client backend'");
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
    sessions.removeDuplicates();
    return sessions;
}

Status Database::writeTurnRefused(const Status &failure)
{
    const Result<QStringList> holders = otherSessions(QStringLiteral(
        "a.pid in (select pid from pg_locks where locktype = 'advisory' and objid = 7301 and granted)"));
    const QString who = holders && !holders->isEmpty() ? holders->join(QStringLiteral(", ")) : QStringLiteral("?");
    return Status::failure(QStringLiteral("另一台电脑正在保存,等了 %1 秒还没有完成,这次没有保存,您输入的内容仍然保留。\n"
                                          "请稍后再保存。如果一直这样,请检查那台电脑: %2\n(%3)")
                               .arg(kLockWaitSeconds)
                               .arg(who, failure.error()));
}

QString Database::lastErrorText() const
{
    return m_db ? failureText(m_db) : notOpenReason();
}

int bindValue(sqlite3_stmt *statement, int position, const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return sqlite3_bind_null(statement, position);
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (bytes.isEmpty())
            return sqlite3_bind_zeroblob(statement, position, 0);
        return sqlite3_bind_blob64(statement, position, bytes.constData(),
                                   static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return sqlite3_bind_int64(statement, position, value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return sqlite3_bind_int64(statement, position, static_cast<sqlite3_int64>(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, position, value.toDouble());
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const QByteArray text = dateTimeText(value.toDateTime()).toUtf8();
        return sqlite3_bind_text64(statement, position, text.constData(),
                                   static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, position, text.constData(),
                                   static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    }
}

QString dateTimeText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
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
