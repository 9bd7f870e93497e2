// BMP files on any bytes. A snapshot is written as 1.bmp by video::bmp and read back through
// QImage, whose BMP reader is Qt's own; our DIB decoder reads the same layout inside RTF. Both
// read every input, and where a file is of the plain kinds both understand they must agree.
// Then pictures made from the input go through bmp::encode and must come back unchanged.

#include "FuzzTarget.h"

#include "ByteReader.h"
#include "platform/richtext/DibDecoder.h"
#include "platform/video/BmpFile.h"

#include <QImage>
#include <QtEndian>

namespace tessaly::fuzz::bmp {

namespace {

namespace videobmp = tessaly::video::bmp;

quint32 u32(QByteArrayView d, qsizetype at) { return qFromLittleEndian<quint32>(d.data() + at); }
quint16 u16(QByteArrayView d, qsizetype at) { return qFromLittleEndian<quint16>(d.data() + at); }

// BITMAPINFOHEADER, no compression, 1 to 24 bits with a colour table that covers every index:
// the files both readers must read alike.
bool plainFile(QByteArrayView file)
{
    if (file.size() < videobmp::kFileHeaderSize + videobmp::kInfoHeaderSize)
        return false;
    const QByteArrayView info = file.sliced(videobmp::kFileHeaderSize);
    const quint16 bits = u16(info, 14);
    const quint32 colours = u32(info, 32);
    return u32(info, 0) == 40 && u16(info, 12) == 1 && u32(info, 16) == 0
           && (bits == 1 || bits == 4 || bits == 8 || bits == 24)
           && (bits == 24 ? colours == 0 : (colours == 0 || colours == (1u << bits)));
}

QImage opaque(const QImage &image) { return image.convertToFormat(QImage::Format_RGB32); }

} // namespace

std::string fuzzOne(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char *>(data), qsizetype(size));

    // Read back as the snapshot path does.
    const QImage viaQt = QImage::fromData(file, "BMP");

    // Our reader: the info block up to where the file header says the rows start.
    QImage ours;
    if (file.size() >= videobmp::kFileHeaderSize && file.startsWith("BM")) {
        const qsizetype rowsAt = qBound<qsizetype>(videobmp::kFileHeaderSize, u32(file, 10), file.size());
        ours = richtext::decodeDib(file.sliced(videobmp::kFileHeaderSize, rowsAt - videobmp::kFileHeaderSize),
                                   file.sliced(rowsAt));
        TESSALY_FUZZ_EXPECT(ours.isNull()
                            || qint64(ours.width()) * ours.height() <= richtext::kMaxPicturePixels);
        const QImage packed = richtext::decodeDib(file.sliced(videobmp::kFileHeaderSize));
        TESSALY_FUZZ_EXPECT(packed.isNull()
                            || qint64(packed.width()) * packed.height() <= richtext::kMaxPicturePixels);
    }
    if (!viaQt.isNull() && !ours.isNull() && plainFile(file)) {
        TESSALY_FUZZ_EXPECT(ours.size() == viaQt.size());
        TESSALY_FUZZ_EXPECT(opaque(ours) == opaque(viaQt));
    }

    // A frame made of the input's bytes, in the formats frames come in.
    ByteReader choices(data, size);
    const int width = 1 + choices.u8() % 64;
    const int height = 1 + choices.u8() % 64;
    const bool rgb888 = choices.u8() & 1;
    QImage frame(width, height, rgb888 ? QImage::Format_RGB888 : QImage::Format_RGB32);
    const QByteArrayView pixels = choices.rest();
    qsizetype next = 0;
    for (int y = 0; y < height; ++y) {
        uchar *line = frame.scanLine(y);
        const qsizetype bytes = qsizetype(width) * (rgb888 ? 3 : 4);
        for (qsizetype i = 0; i < bytes; ++i)
            line[i] = pixels.isEmpty() ? uchar(i) : uchar(pixels[next++ % pixels.size()]);
        if (!rgb888) {
            for (int x = 0; x < width; ++x)
                reinterpret_cast<QRgb *>(line)[x] |= 0xFF000000u;
        }
    }
    const QByteArray encoded = videobmp::encode(frame);
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    TESSALY_FUZZ_EXPECT(encoded.size() == videobmp::kFileHeaderSize + videobmp::kInfoHeaderSize + rowBytes * height);
    TESSALY_FUZZ_EXPECT(u32(encoded, 2) == quint32(encoded.size()));
    TESSALY_FUZZ_EXPECT(opaque(QImage::fromData(encoded, "BMP")) == opaque(frame));
    TESSALY_FUZZ_EXPECT(opaque(richtext::decodeDib(QByteArrayView(encoded).sliced(videobmp::kFileHeaderSize)))
                        == opaque(frame));
    return {};
}

} // namespace tessaly::fuzz::bmp
