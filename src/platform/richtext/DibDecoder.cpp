/*
 * Reads Windows device-independent bitmaps into QImage and pulls them out of WMF and EMF
 * metafiles. parseHeader checks the info block and reduces the header variants to one DibHeader:
 * size, row order, bit depth, channel masks and where the colour table lies. decodeDib then reads
 * the palette, checks that the pixel rows are long enough and converts each row, with Channel
 * scaling masked 16- and 32-bit values to 0..255. The packed form splits one buffer at infoBytes.
 * The metafile walkers step through records, pass each bitmap-bearing record's DIB to decodeDib
 * and keep the one with the most pixels through keepLarger.
 */
#include "platform/richtext/DibDecoder.h"

#include <QtEndian>

#include <bit>
#include <climits>
#include <cstring>
#include <optional>

namespace tessaly::richtext {

namespace {

// Unchecked little-endian reads: callers must make sure that at + 2 or at + 4 bytes lie inside the
// view.
quint16 u16(QByteArrayView d, qsizetype at) { return qFromLittleEndian<quint16>(d.data() + at); }
quint32 u32(QByteArrayView d, qsizetype at) { return qFromLittleEndian<quint32>(d.data() + at); }
qint32 i32(QByteArrayView d, qsizetype at) { return qFromLittleEndian<qint32>(d.data() + at); }

constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiBitFields = 3;
constexpr quint32 kBiAlphaBitFields = 6;

struct DibHeader {
    int width = 0;
    // Always positive after parsing. It is 64-bit so that negating a top-down height cannot
    // overflow.
    qint64 height = 0;
    bool topDown = false;
    int bitCount = 0;
    quint32 compression = kBiRgb;
    quint32 masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    qsizetype paletteAt = 0;         // where the colour table starts in the info block
    qint64 paletteCount = 0;         // entries stored there
    int paletteEntrySize = 4;
    qint64 infoBytes = 0;            // header, masks and colour table together
};

std::optional<DibHeader> parseHeader(QByteArrayView info)
{
    // 12 bytes covers the core header's fields. Longer headers are checked against info.size()
    // below.
    if (info.size() < 12)
        return std::nullopt;
    DibHeader h;
    const quint32 headerSize = u32(info, 0);
    quint32 colorsUsed = 0;
    if (headerSize == 12) {
        // The OS/2-era core header: 16-bit sizes, rows always bottom-up, RGB triples.
        h.width = u16(info, 4);
        h.height = u16(info, 6);
        h.bitCount = u16(info, 10);
        h.paletteEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= 1024 && headerSize <= info.size()) {
        h.width = i32(info, 4);
        const qint32 height = i32(info, 8);
        // INT_MIN cannot be negated in 32 bits, so it is refused. Any other negative height means
        // the rows are stored top-down.
        if (height == INT_MIN)
            return std::nullopt;
        h.topDown = height < 0;
        h.height = height < 0 ? -qint64(height) : qint64(height);
        h.bitCount = u16(info, 14);
        h.compression = u32(info, 16);
        colorsUsed = u32(info, 32);
    } else {
        return std::nullopt;
    }
    // The product is taken in 64 bits so that a huge width times height cannot wrap before the
    // comparison.
    if (h.width <= 0 || h.height <= 0 || qint64(h.width) * h.height > kMaxPicturePixels)
        return std::nullopt;
    switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
    }

    qsizetype pos = headerSize;
    if (h.compression == kBiBitFields || h.compression == kBiAlphaBitFields) {
        if (h.bitCount != 16 && h.bitCount != 32)
            return std::nullopt;
        // Headers of 52 bytes or more hold the masks at offset 40. Shorter ones are followed by
        // the masks, and pos moves past them, so the colour table starts after them.
        if (headerSize >= 52) {
            // V2 and later headers hold the masks themselves.
            for (int i = 0; i < 3; ++i)
                h.masks[i] = u32(info, 40 + 4 * i);
            if (headerSize >= 56)
                h.masks[3] = u32(info, 52);
        } else {
            const int count = h.compression == kBiAlphaBitFields ? 4 : 3;
            if (info.size() < pos + 4 * count)
                return std::nullopt;
            for (int i = 0; i < count; ++i)
                h.masks[i] = u32(info, pos + 4 * i);
            pos += 4 * count;
        }
    } else if (h.compression != kBiRgb) {
        return std::nullopt; // run-length and embedded PNG/JPEG bitmaps are not read
    } else if (h.bitCount == 16) {
        // The default 16-bit layout. With 0x7C00, Channel gets shift 10 and max 31, so a raw value
        // of 31 becomes 255.
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (h.bitCount == 32) {
        h.masks[0] = 0x00FF0000;
        h.masks[1] = 0x0000FF00;
        h.masks[2] = 0x000000FF; // the fourth byte is reserved, not alpha
    }

    h.paletteAt = pos;
    // A colorsUsed of zero means a full table for depths up to 8 bits, for example 16 entries at 4
    // bits. Above 8 bits a table exists only when colorsUsed says so, and it is skipped, not used.
    h.paletteCount = colorsUsed != 0 ? colorsUsed : (h.bitCount <= 8 ? (1 << h.bitCount) : 0);
    // Caps the count so that a damaged field cannot push infoBytes far out.
    if (h.paletteCount > 65536)
        return std::nullopt;
    h.infoBytes = pos + h.paletteCount * h.paletteEntrySize;
    return h;
}

// One colour channel of a 16- or 32-bit pixel, scaled to 0..255.
struct Channel {
    int shift = 0;
    quint32 max = 0;

    explicit Channel(quint32 mask)
    {
        if (mask == 0)
            return;
        // shift is the position of the mask's lowest set bit and max is the mask shifted down:
        // 0x03E0 gives shift 5 and max 31.
        shift = std::countr_zero(mask);
        max = mask >> shift;
    }
    int operator()(quint32 pixel) const
    {
        if (max == 0)
            return 0;
        const quint32 v = (pixel >> shift) & max;
        if (max == 255)
            return int(v);
        // Rounds to the nearest value: a 5-bit value of 16 gives (16 * 255 + 15) / 31 = 132.
        return int((quint64(v) * 255 + max / 2) / max);
    }
};

} // namespace

QImage decodeDib(QByteArrayView info, QByteArrayView bits)
{
    const std::optional<DibHeader> parsed = parseHeader(info);
    if (!parsed)
        return {};
    const DibHeader &h = *parsed;

    QList<QRgb> palette;
    if (h.bitCount <= 8) {
        // At most 2^bitCount entries are read, even if colorsUsed claims more. Unread entries stay
        // black, so every index a pixel can hold maps to a colour.
        const qint64 count = std::min<qint64>(h.paletteCount, 1 << h.bitCount);
        if (info.size() < h.paletteAt + count * h.paletteEntrySize)
            return {};
        palette.resize(1 << h.bitCount, qRgb(0, 0, 0));
        for (qint64 i = 0; i < count; ++i) {
            const auto *e = reinterpret_cast<const uchar *>(info.data() + h.paletteAt + i * h.paletteEntrySize);
            // Table entries are stored blue, green, red; a fourth byte, where present, is ignored.
            palette[i] = qRgb(e[2], e[1], e[0]);
        }
    }

    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits take 30 bytes but are stored as
    // 32.
    const qint64 stride = ((qint64(h.width) * h.bitCount + 31) / 32) * 4;
    if (bits.size() < stride * h.height)
        return {};

    const bool hasAlpha = h.masks[3] != 0;
    // QImage is null when it cannot allocate the pixels, and that is returned as failure.
    QImage image(h.width, int(h.height), hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};

    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    bool anyAlpha = false;
    for (qint64 y = 0; y < h.height; ++y) {
        const auto *row = reinterpret_cast<const uchar *>(bits.data() + y * stride);
        // Unless topDown, source row y lands on scanline height - 1 - y.
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(h.topDown ? y : h.height - 1 - y)));
        switch (h.bitCount) {
        case 1:
            for (int x = 0; x < h.width; ++x)
                out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < h.width; ++x)
                out[x] = palette[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
            break;
        case 8:
            for (int x = 0; x < h.width; ++x)
                out[x] = palette[row[x]];
            break;
        case 24:
            for (int x = 0; x < h.width; ++x)
                out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            break;
        case 16:
        case 32:
            for (int x = 0; x < h.width; ++x) {
                const quint32 p = h.bitCount == 16 ? qFromLittleEndian<quint16>(row + 2 * x)
                                                   : qFromLittleEndian<quint32>(row + 4 * x);
                const int a = hasAlpha ? alpha(p) : 255;
                // Records whether any pixel had non-zero alpha, so that an alpha channel that was
                // never filled can be told apart.
                anyAlpha = anyAlpha || a != 0;
                out[x] = qRgba(red(p), green(p), blue(p), a);
            }
            break;
        }
    }
    if (hasAlpha && !anyAlpha) {
        // An alpha mask over all-zero alpha is a writer that never filled it: the picture is opaque.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xFF000000u;
        }
        // The same bytes, with alpha now forced to 255, are relabelled as opaque RGB32 without
        // copying.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return image;
}

QImage decodeDib(QByteArrayView packedDib)
{
    const std::optional<DibHeader> h = parseHeader(packedDib);
    // An infoBytes past the end means the colour table is cut off. The pixel rows are whatever
    // follows the info block.
    if (!h || h->infoBytes > packedDib.size())
        return {};
    return decodeDib(packedDib.first(h->infoBytes), packedDib.sliced(h->infoBytes));
}

namespace {

// Keeps the candidate only when it has strictly more pixels, so among equal sizes the first one
// found wins. A null best counts as zero pixels.
void keepLarger(QImage &best, QImage candidate)
{
    if (!candidate.isNull()
        && qint64(candidate.width()) * candidate.height() > qint64(best.width()) * best.height())
        best = std::move(candidate);
}

} // namespace

QImage bitmapFromWmf(QByteArrayView wmf)
{
    const qsizetype size = wmf.size();
    qsizetype pos = 0;
    // After this, pos points at the standard 18-byte header, whose type must be 1 or 2 and whose
    // header-size field must be 9 words.
    if (size >= 22 && u32(wmf, 0) == 0x9AC6CDD7u)
        pos = 22; // the "placeable" header some writers put first
    if (size < pos + 18)
        return {};
    const quint16 type = u16(wmf, pos);
    if ((type != 1 && type != 2) || u16(wmf, pos + 2) != 9)
        return {};
    pos += 18;

    QImage best;
    while (pos + 6 <= size) {
        // The record size is counted in 16-bit words, hence times 2. It is widened to 64 bits so
        // the product cannot overflow.
        const qint64 recordBytes = qint64(u32(wmf, pos)) * 2;
        const quint16 function = u16(wmf, pos + 4);
        if (function == 0x0000 || recordBytes < 6)
            break; // META_EOF, or a record that would not advance
        // A record that claims more bytes than remain is cut at the buffer end so its bitmap can
        // still be tried. The loop stops after it.
        const QByteArrayView record = wmf.sliced(pos, std::min<qint64>(recordBytes, size - pos));
        qsizetype dibAt = 0;
        switch (function) {
        case 0x0B41: // META_DIBSTRETCHBLT; 14 words is the variant without a bitmap
            // The DIB's byte offset within the record. A record no longer than the form without a
            // bitmap has nothing to decode, and 0 skips it.
            dibAt = recordBytes > 28 ? 26 : 0;
            break;
        case 0x0940: // META_DIBBITBLT; 12 words is the variant without a bitmap
            dibAt = recordBytes > 24 ? 22 : 0;
            break;
        case 0x0F43: // META_STRETCHDIB
            dibAt = 28;
            break;
        case 0x0D33: // META_SETDIBTODEV
            dibAt = 24;
            break;
        default:
            break;
        }
        // decodeDib receives everything from the DIB to the record's end, and must find the
        // header, table and rows there.
        if (dibAt > 0 && dibAt < record.size())
            keepLarger(best, decodeDib(record.sliced(dibAt)));
        if (recordBytes > size - pos)
            break;
        pos += recordBytes;
    }
    return best;
}

QImage bitmapFromEmf(QByteArrayView emf)
{
    const qsizetype size = emf.size();
    // Each record starts with a 32-bit type and a 32-bit byte size, and the first record must be
    // of type 1.
    if (size < 8 || u32(emf, 0) != 1) // EMR_HEADER comes first
        return {};
    QImage best;
    qsizetype pos = 0;
    while (pos + 8 <= size) {
        const quint32 type = u32(emf, pos);
        const quint32 recordBytes = u32(emf, pos + 4);
        // Sizes must be multiples of 4 and fit in the buffer, so the slice and the field reads
        // below stay inside it.
        if (recordBytes < 8 || recordBytes % 4 != 0 || recordBytes > size - pos || type == 14)
            break; // damaged, or EMR_EOF
        const QByteArrayView record = emf.sliced(pos, recordBytes);
        qsizetype fields = 0; // where offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc start
        switch (type) {
        case 80: // EMR_SETDIBITSTODEVICE
        case 81: // EMR_STRETCHDIBITS
            fields = 48;
            break;
        case 76: // EMR_BITBLT
        case 77: // EMR_STRETCHBLT
            fields = 84;
            break;
        default:
            break;
        }
        if (fields > 0 && record.size() >= fields + 16) {
            const quint32 infoAt = u32(record, fields), infoBytes = u32(record, fields + 4);
            const quint32 bitsAt = u32(record, fields + 8), bitsBytes = u32(record, fields + 12);
            // Offsets are relative to the record start. Comparing each size against recordBytes
            // minus its offset avoids the overflow that adding offset and size could cause.
            if (infoBytes > 0 && infoAt <= recordBytes && infoBytes <= recordBytes - infoAt
                && bitsAt <= recordBytes && bitsBytes <= recordBytes - bitsAt)
                keepLarger(best, decodeDib(record.sliced(infoAt, infoBytes), record.sliced(bitsAt, bitsBytes)));
        }
        pos += recordBytes;
    }
    return best;
}

} // namespace tessaly::richtext
