#include "platform/database/Database.h"

#include "platform/database/FileUse.h"
#include "platform/database/Statement.h"

#include <QDateTime>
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

Database::~Database() { close(); }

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
        m_openError = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))
                      + QStringLiteral(": ") + path;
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
    if (m_db)
        return {};
    return m_openError.isEmpty() ? QStringLiteral("database connection is not open") : m_openError;
}

Status Database::execute(const QString &sql)
{
    if (!m_db)
        return Status::failure(notOpenReason());
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return Status::failure(lastErrorText());
    return {};
}

Result<qint64> Database::execute(const QString &sql, const std::vector<QVariant> &params)
{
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

qint64 Database::lastInsertId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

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
