#include "platform/database/FileUse.h"

#include "platform/processes/ProcessList.h"
#include "platform/processes/ProcessName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::db {

namespace {

// One entry per clinic file this process has open. The flock is taken on a descriptor of our
// own, never on the engine's: the engine's fcntl locks and an flock do not meet on a local file.
struct Use {
    int fd = -1;
    int shared = 0;       // connections of this process that have the file open
    bool exclusive = false;
};

QHash<QString, Use> &uses()
{
    static QHash<QString, Use> table;
    return table;
}

QString keyOf(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool openLockDescriptor(Use &use, const QString &path)
{
    if (use.fd >= 0)
        return true;
    use.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    return use.fd >= 0;
}

void closeIfUnused(const QString &key)
{
    auto it = uses().find(key);
    if (it == uses().end() || it->shared > 0 || it->exclusive)
        return;
    if (it->fd >= 0)
        ::close(it->fd);
    uses().erase(it);
}

// The processes other than this one that have the file open, found through /proc (those of
// other users are not visible there; they take the flock like every window of the program).
QStringList otherProcessesWithFileOpen(const QString &path)
{
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return {};
    QStringList found;
    for (const processes::ProcessEntry &process : processes::list()) {
        if (process.pid == ::getpid())
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(process.pid);
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            struct stat opened {};
            if (::stat(QFile::encodeName(fdDir + u'/' + fd).constData(), &opened) == 0
                && opened.st_dev == target.st_dev && opened.st_ino == target.st_ino) {
                const QString program = processes::fileNamePart(
                    process.executablePath.isEmpty() ? process.argv0 : process.executablePath);
                found.append(QStringLiteral("%1 (%2)").arg(program).arg(process.pid));
                break;
            }
        }
    }
    return found;
}

} // namespace

namespace fileuse {

Result<QString> claimShared(const QString &path)
{
    const QString key = keyOf(path);
    Use &use = uses()[key];
    if (use.exclusive || use.shared > 0) {
        ++use.shared;
        return key;
    }
    // A file that cannot be opened here is left to the engine, which says why.
    if (openLockDescriptor(use, path) && ::flock(use.fd, LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        closeIfUnused(key);
        if (error == EWOULDBLOCK)
            return Status::failure(QStringLiteral("数据库正在被另一个窗口恢复或修复压缩,请稍后再打开: ") + path,
                                   Status::Kind::InUse);
        return Status::failure(QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + path);
    }
    ++use.shared;
    return key;
}

void releaseShared(const QString &key)
{
    auto it = uses().find(key);
    if (it == uses().end())
        return;
    if (it->shared > 0)
        --it->shared;
    if (it->shared == 0 && !it->exclusive && it->fd >= 0)
        ::flock(it->fd, LOCK_UN);
    closeIfUnused(key);
}

} // namespace fileuse

Status ExclusiveFileUse::acquire(const QString &path)
{
    release();
    const QString key = keyOf(path);
    Use &use = uses()[key];
    if (use.shared > 0)
        return Status::failure(QStringLiteral("另一个窗口正在使用这个数据库"), Status::Kind::InUse);
    if (!openLockDescriptor(use, path)) {
        const int error = errno;
        closeIfUnused(key);
        return Status::failure(QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(": ") + path);
    }
    // A window of the program elsewhere holds the flock, any other program only has the file
    // open: either way the user is told who, to close it, wherever /proc shows them. Nobody
    // shown while the flock is refused is a window of this process under another name of the
    // file, or of another user.
    const bool locked = ::flock(use.fd, LOCK_EX | LOCK_NB) == 0;
    const QStringList others = otherProcessesWithFileOpen(path);
    if (!locked || !others.isEmpty()) {
        if (locked)
            ::flock(use.fd, LOCK_UN);
        closeIfUnused(key);
        return Status::failure(others.isEmpty() ? QStringLiteral("另一个窗口正在使用这个数据库")
                                                : QStringLiteral("其他程序正在使用这个数据库: ")
                                                      + others.join(QStringLiteral(", ")),
                               Status::Kind::InUse);
    }
    use.exclusive = true;
    m_path = key;
    return {};
}

void ExclusiveFileUse::release()
{
    if (m_path.isEmpty())
        return;
    auto it = uses().find(m_path);
    if (it != uses().end()) {
        it->exclusive = false;
        if (it->fd >= 0)
            ::flock(it->fd, it->shared > 0 ? LOCK_SH : LOCK_UN);
        closeIfUnused(m_path);
    }
    m_path.clear();
}

} // namespace tessaly::db
