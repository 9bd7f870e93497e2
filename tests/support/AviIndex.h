#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tessaly::test {

// Whether the file is an AVI with a non-empty index chunk ("idx1"): a recording that was ended
// properly, which players can seek in.
inline bool hasAviIndex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (data.left(4) != "RIFF" || data.mid(8, 4) != "AVI ")
        return false;
    qsizetype at = 12;
    while (at + 8 <= data.size()) {
        const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + at + 4);
        const quint32 size = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        if (data.mid(at, 4) == "idx1")
            return size > 0;
        at += 8 + qsizetype(size) + (size & 1);
    }
    return false;
}

} // namespace tessaly::test
