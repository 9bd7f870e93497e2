// The JPEG codec on any bytes: header size, full decode and reduced decodes for several
// thumbnail sizes chosen from the input must agree with each other. Then a picture made of the
// input's bytes is encoded and must decode undamaged at its own size.

#include "FuzzTarget.h"

#include "ByteReader.h"
#include "platform/jpeg/JpegCodec.h"

#include <QImage>

namespace tessaly::fuzz::jpeg {

namespace {

namespace codec = tessaly::jpeg;

// Decoding a picture of a hundred million pixels is allowed but takes seconds; beyond this the
// full decode is left out and only the 1/8 reduction runs, so that one input stays quick.
constexpr qint64 kFullDecodePixels = 4'000'000;

int reduced(int length, int denominator) { return (length + denominator - 1) / denominator; }

// A reduced decode is the full picture divided by 1, 2, 4 or 8, the largest divisor that keeps
// both sides at least the size asked for.
std::string checkScaled(QSize full, QSize atLeast, const QImage &image)
{
    const QSize wanted(qMax(0, atLeast.width()), qMax(0, atLeast.height()));
    int chosen = 0;
    for (int d : {8, 4, 2, 1}) {
        if (d == 1 || (reduced(full.width(), d) >= wanted.width() && reduced(full.height(), d) >= wanted.height())) {
            chosen = d;
            break;
        }
    }
    TESSALY_FUZZ_EXPECT(image.format() == QImage::Format_RGB32);
    TESSALY_FUZZ_EXPECT(image.size() == QSize(reduced(full.width(), chosen), reduced(full.height(), chosen)));
    return {};
}

} // namespace

std::string fuzzOne(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    // Thumbnail sizes from the last bytes, zero and negative sizes included.
    ByteReader tail(data + size - qMin<std::size_t>(size, 6), qMin<std::size_t>(size, 6));
    const QList<QSize> sizes{QSize(qint8(tail.u8()) * 4, qint8(tail.u8()) * 4),
                             QSize(tail.u8() * 16, tail.u8() * 16), QSize(tail.u8(), 1 + tail.u8() * 64)};

    const Result<QSize> header = codec::imageSize(input);
    const qint64 pixels = header ? qint64(header->width()) * header->height() : 0;
    if (header) {
        TESSALY_FUZZ_EXPECT(header->width() > 0 && header->height() > 0);
    }

    if (header && pixels > codec::kMaxPixels) {
        TESSALY_FUZZ_EXPECT(!codec::decode(input));
        TESSALY_FUZZ_EXPECT(!codec::decodeScaled(input, QSize(1, 1)));
    } else if (header && pixels > kFullDecodePixels) {
        const Result<QImage> eighth = codec::decodeScaled(input, QSize(1, 1));
        if (eighth) {
            if (const std::string failed = checkScaled(*header, QSize(1, 1), *eighth); !failed.empty())
                return failed;
        }
    } else {
        bool damaged = false;
        const Result<QImage> full = codec::decode(input, &damaged);
        TESSALY_FUZZ_EXPECT(!full || header);
        if (full) {
            TESSALY_FUZZ_EXPECT(full->size() == *header);
            TESSALY_FUZZ_EXPECT(full->format() == QImage::Format_RGB32);
        }
        for (const QSize &atLeast : sizes) {
            const Result<QImage> scaled = codec::decodeScaled(input, atLeast, &damaged);
            TESSALY_FUZZ_EXPECT(!scaled || header);
            if (scaled) {
                if (const std::string failed = checkScaled(*header, atLeast, *scaled); !failed.empty())
                    return failed;
            }
        }
    }

    // A picture of the input's bytes through the encoder and back.
    ByteReader choices(data, size);
    const int width = 1 + choices.u8() % 80;
    const int height = 1 + choices.u8() % 80;
    const int quality = choices.u8() % 101;
    QImage picture(width, height, QImage::Format_RGB32);
    const QByteArrayView bytes = choices.rest();
    qsizetype next = 0;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb p = 0;
            for (int i = 0; i < 3 && !bytes.isEmpty(); ++i)
                p = p << 8 | uchar(bytes[next++ % bytes.size()]);
            line[x] = 0xFF000000u | p;
        }
    }
    const Result<QByteArray> encoded = codec::encode(picture, quality);
    TESSALY_FUZZ_EXPECT(encoded);
    TESSALY_FUZZ_EXPECT(codec::imageSize(*encoded) && *codec::imageSize(*encoded) == picture.size());
    bool damaged = true;
    const Result<QImage> decoded = codec::decode(*encoded, &damaged);
    TESSALY_FUZZ_EXPECT(decoded && !damaged && decoded->size() == picture.size());
    return {};
}

} // namespace tessaly::fuzz::jpeg
