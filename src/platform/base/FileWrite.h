#pragma once

#include "platform/base/Status.h"

#include <QByteArrayView>
#include <QString>

class QFileDevice;

namespace tessaly {

// Writing whole files. A write the system cuts short (a full disk, a file-size limit) is no
// error to QFileDevice: it reports the bytes that went and leaves its error text at "Unknown
// error", and a buffered QSaveFile even commits the shortened file as a success. These write
// unbuffered and offer the rest again until the system refuses with its own reason. A failure's
// text is that reason ("No space left on device"); the caller adds what it was writing.

// Writes all of bytes to an open file.
bool writeAll(QFileDevice &file, QByteArrayView bytes);

// Replaces the file at path with bytes, whole or not at all: written beside it, pushed to the
// disk and renamed over it. The file is either the old one or the new one after any failure.
Status replaceFile(const QString &path, QByteArrayView bytes);

// Writes bytes as a new file at path, without pushing it to the disk: for scratch files that are
// read back at once and worth nothing after a crash. Any file at path is removed first (replacing
// one by truncation or renaming makes the file system push it to the disk at once), and a file
// that could not be written whole is removed, so no older content stays behind under the name.
Status writeScratchFile(const QString &path, QByteArrayView bytes);

} // namespace tessaly
