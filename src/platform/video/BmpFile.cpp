/*
 * Builds a 24-bit uncompressed bitmap file in memory from a QImage and writes it to disk. encode
 * brings the image to 32-bit RGB, fills both headers through the little-endian helpers, then
 * copies scan lines bottom row first as blue, green and red bytes with zero padding; write wraps
 * encode and replaces the file, adding the path to every error.
 */
#include "platform/video/BmpFile.h"

#include "platform/base/FileWrite.h"

#include <cstring>

namespace tessaly::video::bmp {

namespace {

void put16(char *at, quint16 v)
{
    at[0] = char(v & 0xff);
    at[1] = char(v >> 8);
}

void put32(char *at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

QByteArray encode(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage source = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    const int width = source.width();
    const int height = source.height();
    // Rows round up to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3 gives
    // 16, so each row gets one pad byte.
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype pixelBytes = rowBytes * height;
    const qsizetype offset = kFileHeaderSize + kInfoHeaderSize;

    // Left uninitialized on purpose: the memset clears both headers and the loop below writes
    // every pixel and pad byte.
    QByteArray file(offset + pixelBytes, Qt::Uninitialized);
    char *data = file.data();
    std::memset(data, 0, offset);
    data[0] = 'B';
    data[1] = 'M';
    put32(data + 2, quint32(file.size()));
    put32(data + 10, quint32(offset));
    char *info = data + kFileHeaderSize;
    put32(info, kInfoHeaderSize);
    put32(info + 4, quint32(width));
    put32(info + 8, quint32(height)); // positive: bottom-up rows
    put16(info + 12, 1); // planes
    put16(info + 14, 24); // bits per pixel
    put32(info + 16, 0); // BI_RGB
    put32(info + 20, quint32(pixelBytes));
    // Resolution and palette fields stay 0, as capture drivers leave them.

    for (int y = 0; y < height; ++y) {
        // Output row y is source row height - 1 - y, because a positive height in the header
        // stores the bottom row first.
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(height - 1 - y));
        auto *out = reinterpret_cast<unsigned char *>(data + offset + rowBytes * y);
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            out[0] = static_cast<unsigned char>(qBlue(p));
            out[1] = static_cast<unsigned char>(qGreen(p));
            out[2] = static_cast<unsigned char>(qRed(p));
            out += 3;
        }
        for (qsizetype pad = qsizetype(width) * 3; pad < rowBytes; ++pad)
            *out++ = 0;
    }
    return file;
}

Status write(const QImage &image, const QString &path)
{
    const QByteArray bytes = encode(image);
    if (bytes.isEmpty())
        return Status::failure(QStringLiteral("没有可保存的图像: ") + path);
    if (Status s = replaceFile(path, bytes); !s)
        return Status::failure(s.error() + QStringLiteral(": ") + path);
    return {};
}

} // namespace tessaly::video::bmp
