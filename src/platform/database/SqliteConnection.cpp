#include "platform/database/SqliteConnection.h"

#include "platform/base/FileRead.h"
#include "platform/database/Database.h"
#include "platform/database/FileUse.h"
#include "platform/database/RowStore.h"
#include "platform/database/Statement.h"

#include <QFile>
#include <QFileInfo>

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

// Appends the statement's current row, each cell in the form the engine holds it.
void appendRow(RowStore &rows, sqlite3_stmt *st)
{
    for (int c = 0; c < rows.columns(); ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            rows.appendInteger(sqlite3_column_int64(st, c));
            break;
        case SQLITE_FLOAT:
            rows.appendReal(sqlite3_column_double(st, c));
            break;
        case SQLITE_TEXT:
            rows.appendText(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            break;
        case SQLITE_BLOB:
            rows.appendBytes(
                QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c)));
            break;
        default:
            rows.appendNull();
            break;
        }
    }
}

QString notOpenText() { return QStringLiteral("database connection is not open"); }

} // namespace

SqliteConnection::~SqliteConnection() { close(); }

Status SqliteConnection::open(const QString &path, const QByteArray &password)
{
    close();
    // The engine takes an empty file for an empty database and would fail only later, with "no
    // such table"; for us it is a file that lost its content.
    if (const QFileInfo info(path); info.isFile() && info.size() == 0)
        return Status::failure(QStringLiteral("file is encrypted or is not a database (it is empty): ") + path);
    // Others may use the file too; only not while it is being replaced.
    Result<QString> claimed = fileuse::claimShared(path);
    if (!claimed)
        return claimed.status();
    sqlite3 *db = nullptr;
    const QByteArray utf8Path = path.toUtf8();
    // Read-write but never create: the supplied file is made by its own tool, never here.
    int rc = sqlite3_open_v2(utf8Path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // The engine says "unable to open database file" for a file it may not read as for one
        // that is not there.
        QString text;
        if (Status readable = readableIfPresent(path, QStringLiteral("数据库文件")); !readable)
            text = readable.error();
        else
            text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + QStringLiteral(": ") + path;
        sqlite3_close(db);
        fileuse::releaseShared(*claimed);
        return Status::failure(text);
    }
    rc = sqlite3_key(db, password.constData(), static_cast<int>(password.size()));
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(": ") + path;
        sqlite3_close(db);
        fileuse::releaseShared(*claimed);
        return Status::failure(text);
    }
    m_claim = *claimed;
    // Another process (a copy, a second instance) may hold the file for a moment.
    sqlite3_busy_timeout(db, 3000);
    sqlite3_exec(db,
                 "PRAGMA cache_size=-32000; PRAGMA synchronous=FULL; PRAGMA foreign_keys=OFF;",
                 nullptr, nullptr, nullptr);
    m_db = db;
    return {};
}

Status SqliteConnection::create(const QString &path, const QByteArray &password)
{
    close();
    if (QFile::exists(path))
        return Status::failure(QStringLiteral("file already exists: ") + path);
    sqlite3 *db = nullptr;
    const QByteArray utf8Path = path.toUtf8();
    int rc = sqlite3_open_v2(utf8Path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_key(db, password.constData(), static_cast<int>(password.size()));
    // Writing the schema cookie makes the file and its encrypted first page real.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + QStringLiteral(": ") + path;
        sqlite3_close(db);
        return Status::failure(text);
    }
    sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    m_db = db;
    return {};
}

void SqliteConnection::close()
{
    if (!m_db)
        return;
    // Statements still prepared by record sets are finalised by their owners; close_v2 defers.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (!m_claim.isEmpty())
        fileuse::releaseShared(m_claim);
    m_claim.clear();
}

Status SqliteConnection::execute(const QString &sql)
{
    if (!m_db)
        return Status::failure(notOpenText());
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return Status::failure(lastErrorText());
    return {};
}

Result<qint64> SqliteConnection::execute(const QString &sql, const std::vector<QVariant> &params)
{
    if (!m_db)
        return Status::failure(notOpenText());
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

Status SqliteConnection::select(const QString &sql, const std::vector<QVariant> &params,
                                std::vector<FieldInfo> &fields, RowStore &rows)
{
    if (!m_db)
        return Status::failure(notOpenText());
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
        appendRow(rows, st);
    if (rc != SQLITE_DONE)
        return Status::failure(lastErrorText());
    return {};
}

Result<qint64> SqliteConnection::lastInsertId() const
{
    if (!m_db)
        return Status::failure(notOpenText());
    return static_cast<qint64>(sqlite3_last_insert_rowid(m_db));
}

bool SqliteConnection::inTransaction() const { return m_db && !sqlite3_get_autocommit(m_db); }

QString SqliteConnection::lastErrorText() const { return m_db ? failureText(m_db) : notOpenText(); }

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

} // namespace tessaly::db
