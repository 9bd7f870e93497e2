#include "platform/database/Maintenance.h"

#include "platform/database/Database.h"
#include "platform/database/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tessaly::db {

namespace {

constexpr qint64 kChunk = qint64(4) << 20;
// The name the compacted copy is attached under while it is written.
constexpr const char *kExportSchema = "tessaly_export";

QString errorText(sqlite3 *db, int rc)
{
    return db ? errorReason(db) : QString::fromUtf8(sqlite3_errstr(rc));
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// One statement of a connection that is not wrapped by a Database.
class RawStatement {
public:
    RawStatement(sqlite3 *db, const QString &sql)
    {
        m_rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_statement, nullptr);
    }
    ~RawStatement() { sqlite3_finalize(m_statement); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    bool prepared() const { return m_rc == SQLITE_OK; }
    int step() { return m_rc = sqlite3_step(m_statement); }
    int rc() const { return m_rc; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QString text(int column) const
    {
        const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return chars ? QString::fromUtf8(chars) : QString();
    }

private:
    sqlite3_stmt *m_statement = nullptr;
    int m_rc = SQLITE_OK;
};

Result<TableRowCounts> countRows(sqlite3 *db, const QString &schema)
{
    QStringList tables;
    {
        RawStatement list(db, QStringLiteral("select name from %1.sqlite_master where type='table'")
                                  .arg(quoted(schema)));
        if (!list.prepared())
            return Status::failure(errorText(db, list.rc()));
        while (list.step() == SQLITE_ROW)
            tables.append(list.text(0));
        if (list.rc() != SQLITE_DONE)
            return Status::failure(errorText(db, list.rc()));
    }
    TableRowCounts counts;
    for (const QString &table : std::as_const(tables)) {
        RawStatement count(db, QStringLiteral("select count(*) from %1.%2").arg(quoted(schema), quoted(table)));
        if (!count.prepared() || count.step() != SQLITE_ROW)
            return Status::failure(errorText(db, count.rc()));
        counts.insert(table, count.integer(0));
    }
    return counts;
}

Status exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return {};
    // The connection's own account adds the system's reason to the message (a full disk).
    QString text = errorText(db, rc);
    if (text.isEmpty() && message)
        text = QString::fromUtf8(message);
    sqlite3_free(message);
    return Status::failure(text);
}

// Flushes a directory entry (a rename) to disk; best effort, as not every file system can.
void syncDirectoryOf(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

Status syncFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(file.errorString() + QStringLiteral(": ") + path);
    if (::fsync(file.handle()) != 0)
        return Status::failure(systemError(errno) + QStringLiteral(": ") + path);
    return {};
}

// Copies size bytes from one descriptor to another, in the kernel where it can (no trip through
// our memory), else through a buffer. Returns a failure text or an empty one.
QString copyBytes(int from, int to, qint64 size)
{
    bool inKernel = true;
    QByteArray buffer;
    for (qint64 done = 0; done < size;) {
        const qint64 length = std::min(size - done, kChunk * 16);
        if (inKernel) {
            loff_t in = done, out = done;
            const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(length), 0);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n == 0)
                return QStringLiteral("the file ended early");
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
                inKernel = false; // not between these file systems: copy it ourselves
                continue;
            }
            return systemError(errno);
        }
        if (buffer.isEmpty())
            buffer.resize(static_cast<qsizetype>(kChunk));
        const qint64 chunk = std::min<qint64>(length, buffer.size());
        const ssize_t got = ::pread(from, buffer.data(), static_cast<size_t>(chunk), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return systemError(errno);
        if (got == 0)
            return QStringLiteral("the file ended early");
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::pwrite(to, buffer.constData() + written, static_cast<size_t>(got - written),
                                       done + written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return systemError(errno);
            written += n;
        }
        done += got;
    }
    return {};
}

// Writes the first size bytes of the open file source to target under a temporary name beside
// it, flushes them to disk, checks the size and renames the temporary file over target.
Status writeReplacing(QFile &source, qint64 size, const QString &target)
{
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return Status::failure(out.errorString() + QStringLiteral(": ") + target);
    // The bytes go straight to the descriptor; nothing passes QSaveFile's own buffer.
    if (const QString failed = copyBytes(source.handle(), out.handle(), size); !failed.isEmpty()) {
        out.cancelWriting();
        return Status::failure(failed + QStringLiteral(": ") + target);
    }
    if (::fsync(out.handle()) != 0) {
        const QString text = systemError(errno) + QStringLiteral(": ") + target;
        out.cancelWriting();
        return Status::failure(text);
    }
    if (out.size() != size) {
        out.cancelWriting();
        return Status::failure(QStringLiteral("written %1 bytes instead of %2: %3")
                                   .arg(out.size()).arg(size).arg(target));
    }
    if (!out.commit())
        return Status::failure(out.errorString() + QStringLiteral(": ") + target);
    syncDirectoryOf(target);
    if (QFileInfo(target).size() != size)
        return Status::failure(QStringLiteral("the copy has the wrong size: ") + target);
    return {};
}

// A new empty file at path, which the engine takes for an empty database; never one that is there.
Status createEmptyFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::failure(systemError(errno) + QStringLiteral(": ") + path);
    ::close(fd);
    return {};
}

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a), second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

} // namespace

Result<TableRowCounts> tableRowCounts(Database &database)
{
    if (!database.isOpen())
        return Status::failure(database.notOpenReason());
    return countRows(database.handle(), QStringLiteral("main"));
}

Result<TableRowCounts> inspectDatabaseFile(const QString &path, const QByteArray &password, FileCheck check)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // close_v2: a statement still alive when a check fails is finalised later, and the
    // connection with it.
    const auto fail = [&](const QString &text) -> Result<TableRowCounts> {
        sqlite3_close_v2(db);
        return Status::failure(text + QStringLiteral(": ") + path);
    };
    if (rc != SQLITE_OK)
        return fail(errorText(db, rc));
    rc = sqlite3_key(db, password.constData(), static_cast<int>(password.size()));
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(errorText(db, rc));
    if (check != FileCheck::Key) {
        // quick_check walks every b-tree and overflow chain; integrity_check also reads every
        // index entry back against its row.
        RawStatement verdicts(db, check == FileCheck::Integrity ? QStringLiteral("PRAGMA integrity_check")
                                                                : QStringLiteral("PRAGMA quick_check"));
        if (!verdicts.prepared() || verdicts.step() != SQLITE_ROW)
            return fail(errorText(db, verdicts.rc()));
        if (const QString verdict = verdicts.text(0); verdict != QStringLiteral("ok"))
            return fail(verdict);
    }
    Result<TableRowCounts> counts = countRows(db, QStringLiteral("main"));
    if (!counts)
        return fail(counts.error());
    sqlite3_close_v2(db);
    return counts;
}

Result<TableRowCounts> exportDatabase(Database &source, const QString &destination,
                                      const QByteArray &password)
{
    if (!source.isOpen())
        return Status::failure(source.notOpenReason());
    sqlite3 *db = source.handle();
    if (!sqlite3_get_autocommit(db))
        return Status::failure(QStringLiteral("a transaction is open on the database"));
    // The connection may not create files, so the destination starts as an empty file of ours.
    if (Status s = createEmptyFile(destination); !s)
        return s;
    const auto removeDestination = [&] {
        QFile::remove(destination);
        QFile::remove(destination + QStringLiteral("-journal"));
    };

    Result<qint64> attached = source.execute(
        QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(QLatin1StringView(kExportSchema)),
        {QVariant(destination), QVariant(password)});
    if (!attached) {
        removeDestination();
        return Status::failure(attached.error() + QStringLiteral(": ") + destination);
    }

    // A scratch file: no journal and no syncing while it is written, one sync at the end. If
    // anything fails the whole file is thrown away.
    Status s = exec(db, "PRAGMA tessaly_export.journal_mode=OFF;"
                        "PRAGMA tessaly_export.synchronous=OFF;"
                        "PRAGMA tessaly_export.cache_size=-32000;");
    TableRowCounts counts;
    if (s)
        s = exec(db, "BEGIN");
    if (s) {
        // Counted inside the transaction that copies, so the counts describe the copy exactly.
        Result<TableRowCounts> counted = countRows(db, QStringLiteral("main"));
        if (counted)
            counts = *counted;
        else
            s = counted.status();
    }
    qint64 userVersion = 0;
    if (s) {
        RawStatement version(db, QStringLiteral("PRAGMA main.user_version"));
        if (version.prepared() && version.step() == SQLITE_ROW)
            userVersion = version.integer(0);
        else
            s = Status::failure(errorText(db, version.rc()));
    }
    if (s)
        s = exec(db, "SELECT sqlcipher_export('tessaly_export')");
    if (s)
        s = exec(db, QStringLiteral("PRAGMA tessaly_export.user_version=%1").arg(userVersion).toUtf8().constData());
    if (s)
        s = exec(db, "COMMIT");
    if (!sqlite3_get_autocommit(db))
        (void)exec(db, "ROLLBACK");
    const Status detached = exec(db, "DETACH DATABASE tessaly_export");
    if (s && !detached)
        s = detached;
    if (s)
        s = syncFile(destination);
    if (!s) {
        removeDestination();
        return Status::failure(s.error() + QStringLiteral(": ") + destination);
    }
    return counts;
}

Status copyDatabaseSnapshot(Database &source, const QString &destination, const std::function<Status()> &atMoment,
                            const std::function<bool(qint64, qint64)> &progress)
{
    if (!source.isOpen() || source.isServer())
        return Status::failure(source.isOpen() ? QStringLiteral("not a database file") : source.notOpenReason());
    sqlite3 *from = source.handle();
    if (!sqlite3_get_autocommit(from))
        return Status::failure(QStringLiteral("a transaction is open on the database"));
    if (Status s = createEmptyFile(destination); !s)
        return s;
    int pageSize = 1024;
    {
        RawStatement size(from, QStringLiteral("PRAGMA main.page_size"));
        if (size.prepared() && size.step() == SQLITE_ROW)
            pageSize = static_cast<int>(size.integer(0));
    }

    sqlite3 *to = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(destination).constData(), &to, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray &password = source.password();
    if (rc == SQLITE_OK)
        rc = sqlite3_key(to, password.constData(), static_cast<int>(password.size()));
    Status s = rc == SQLITE_OK ? Status() : Status::failure(errorText(to, rc));
    // A scratch file until it is whole: no journal, one flush at the end. The pages go over as
    // they are, so both files must cut them alike.
    if (s)
        s = exec(to, QStringLiteral("PRAGMA cipher_page_size=%1; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;")
                         .arg(pageSize)
                         .toUtf8()
                         .constData());
    sqlite3_backup *backup = s ? sqlite3_backup_init(to, "main", from, "main") : nullptr;
    if (s && !backup)
        s = Status::failure(errorText(to, sqlite3_errcode(to)));

    // About 2 MB a slice: a few milliseconds of work, the longest a writer waits for its turn.
    const int slice = std::max(16, (2 << 20) / std::max(pageSize, 512));
    bool whole = false;
    int waits = 0;
    if (s) {
        rc = sqlite3_backup_step(backup, 0); // learns the number of pages
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            s = Status::failure(errorText(to, rc));
    }
    while (s && !whole) {
        const int remaining = sqlite3_backup_remaining(backup);
        const int total = sqlite3_backup_pagecount(backup);
        if (progress && !progress(total - remaining, total)) {
            s = Status::aborted();
            break;
        }
        const bool last = remaining <= slice;
        if (last) {
            // The last slice with the moment held: nobody commits until atMoment has read it.
            // A commit since the slice before shows here and starts the copy over.
            s = exec(from, "BEGIN; SELECT count(*) FROM main.sqlite_master;");
            if (!s) {
                const int code = sqlite3_errcode(from) & 0xff;
                (void)exec(from, "ROLLBACK");
                // A writer kept its turn longer than the connection waits: it is let finish.
                if ((code == SQLITE_BUSY || code == SQLITE_LOCKED) && ++waits < 20) {
                    s = Status();
                    ::usleep(50000);
                    continue;
                }
                break;
            }
        }
        rc = sqlite3_backup_step(backup, slice);
        if (rc == SQLITE_DONE && last) {
            whole = true;
            if (atMoment)
                s = atMoment();
        } else if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // A writer has its turn: it is let finish.
            ::usleep(2000);
        } else if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            s = Status::failure(errorText(to, rc));
        }
        if (last)
            (void)exec(from, "ROLLBACK");
    }
    if (backup) {
        rc = sqlite3_backup_finish(backup);
        if (s && rc != SQLITE_OK)
            s = Status::failure(errorText(to, rc));
    }
    if (sqlite3_close_v2(to) != SQLITE_OK && s)
        s = Status::failure(QStringLiteral("the copy could not be closed"));
    if (s)
        s = syncFile(destination);
    if (!s) {
        QFile::remove(destination);
        QFile::remove(destination + QStringLiteral("-journal"));
        if (s.isAborted())
            return s;
        return Status::failure(s.error() + QStringLiteral(": ") + destination);
    }
    syncDirectoryOf(destination);
    return {};
}

Status copyDatabaseFile(Database &database, const QString &target)
{
    if (!database.isOpen())
        return Status::failure(database.notOpenReason());
    if (sameFile(database.path(), target))
        return Status::failure(QStringLiteral("cannot copy the database onto itself: ") + target);
    sqlite3 *db = database.handle();
    if (!sqlite3_get_autocommit(db))
        return Status::failure(QStringLiteral("a transaction is open on the database"));

    // A read transaction holds the shared lock: no writer, here or in another process, can
    // commit until the copy is done.
    if (Status s = exec(db, "BEGIN; SELECT count(*) FROM main.sqlite_master;"); !s) {
        (void)exec(db, "ROLLBACK");
        return s;
    }
    QFile in(database.path());
    Status s;
    if (!in.open(QIODevice::ReadOnly))
        s = Status::failure(in.errorString() + QStringLiteral(": ") + database.path());
    if (s)
        s = writeReplacing(in, in.size(), target);
    (void)exec(db, "COMMIT");
    // Closing a descriptor of the file drops every lock this process holds on it (POSIX locks
    // belong to the process), so ours is closed only now that the engine holds none.
    in.close();
    return s;
}

Status copyFileReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Status::failure(in.errorString() + QStringLiteral(": ") + source);
    return writeReplacing(in, in.size(), target);
}

Status moveFileReplacing(const QString &source, const QString &target)
{
    if (QFileInfo::exists(target))
        QFile::setPermissions(source, QFile::permissions(target));
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (std::rename(from.constData(), to.constData()) == 0) {
        syncDirectoryOf(target);
        return {};
    }
    const int error = errno;
    if (error != EXDEV)
        return Status::failure(systemError(error) + QStringLiteral(": ") + target);
    Status copied = copyFileReplacing(source, target);
    if (copied)
        QFile::remove(source);
    return copied;
}

} // namespace tessaly::db
