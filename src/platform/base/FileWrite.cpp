/*
 * Writes whole files through Qt file devices opened unbuffered. writeAll keeps offering the
 * remaining bytes until all have gone or a write refuses. replaceFile writes through QSaveFile and
 * commits only after writeAll succeeded, cancelling otherwise. writeScratchFile deletes any old
 * file, writes a plain QFile, and deletes the partial file on failure. Both return the device's
 * error text as the Status.
 */
#include "platform/base/FileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tessaly {

namespace {

QString reasonOf(const QFileDevice &file)
{
    // With no error recorded, errorString would carry nothing useful, so the fixed text is given
    // instead.
    return file.error() == QFileDevice::NoError ? QStringLiteral("Unknown error") : file.errorString();
}

} // namespace

bool writeAll(QFileDevice &file, QByteArrayView bytes)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        // Zero means no progress, and looping on it would never end, so it fails like -1.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

Status replaceFile(const QString &path, QByteArrayView bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::failure(file.errorString());
    if (!writeAll(file, bytes)) {
        // Read before cancelWriting so the text belongs to the write that failed.
        const QString reason = reasonOf(file);
        file.cancelWriting();
        return Status::failure(reason);
    }
    if (!file.commit())
        return Status::failure(file.errorString());
    return {};
}

Status writeScratchFile(const QString &path, QByteArrayView bytes)
{
    QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeAll(file, bytes)) {
        file.close();
        if (file.error() == QFileDevice::NoError)
            return {};
    }
    const QString reason = reasonOf(file);
    file.close();
    if (QFileInfo(path).isFile())
        QFile::remove(path);
    return Status::failure(reason);
}

} // namespace tessaly
