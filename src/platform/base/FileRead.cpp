#include "platform/base/FileRead.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tessaly {

Status readableIfPresent(const QString &path, const QString &what)
{
    // Opened, not just looked at: only an open asks every permission a read needs. Never waits
    // on a pipe that has no writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return {};
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error == EACCES || error == EPERM)
        return Status::failure(QStringLiteral("没有权限读取%1: %2 (%3)").arg(what, path, reason));
    return Status::failure(QStringLiteral("不能读取%1: %2 (%3)").arg(what, path, reason));
}

} // namespace tessaly
