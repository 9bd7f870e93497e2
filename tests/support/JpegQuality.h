#pragma once

#include <QByteArray>

namespace tessaly::test {

// The first value of a JPEG's first quantisation table, or -1 when there is none: 1 at quality
// 100, 3 at 90, 6 at 80 (the standard luminance table's 16 scaled by the quality).
inline int firstQuantValue(const QByteArray &jpegBytes)
{
    const auto *d = reinterpret_cast<const uchar *>(jpegBytes.constData());
    for (qsizetype i = 2; i + 5 < jpegBytes.size();) {
        if (d[i] != 0xFF)
            return -1;
        const int marker = d[i + 1];
        const int length = (d[i + 2] << 8) | d[i + 3];
        if (marker == 0xDB)
            return (d[i + 4] >> 4) == 0 ? d[i + 5] : ((d[i + 5] << 8) | d[i + 6]);
        i += 2 + length;
    }
    return -1;
}

} // namespace tessaly::test
