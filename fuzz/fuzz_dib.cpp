// The bitmap decoders behind RTF pictures on any bytes: a packed device-independent bitmap, a
// Windows metafile and an enhanced metafile. Each gives a bitmap of bounded size or none.

#include "FuzzTarget.h"

#include "platform/richtext/DibDecoder.h"

namespace tessaly::fuzz::dib {

namespace {

bool acceptable(const QImage &image)
{
    if (image.isNull())
        return true;
    return image.width() > 0 && image.height() > 0
           && qint64(image.width()) * image.height() <= richtext::kMaxPicturePixels
           && (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32);
}

} // namespace

std::string fuzzOne(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    TESSALY_FUZZ_EXPECT(acceptable(richtext::decodeDib(input)));
    TESSALY_FUZZ_EXPECT(acceptable(richtext::bitmapFromWmf(input)));
    TESSALY_FUZZ_EXPECT(acceptable(richtext::bitmapFromEmf(input)));

    // Header and rows apart, as enhanced metafiles hold them: the rows start where the header
    // says the header ends, give or take what the input's last byte says.
    if (size >= 4) {
        const qsizetype cut = qBound<qsizetype>(0, qsizetype(data[0] | data[1] << 8) + qint8(data[size - 1]),
                                               input.size());
        const QImage apart = richtext::decodeDib(input.first(cut), input.sliced(cut));
        TESSALY_FUZZ_EXPECT(acceptable(apart));
    }
    return {};
}

} // namespace tessaly::fuzz::dib
