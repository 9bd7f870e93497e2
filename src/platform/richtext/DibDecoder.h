#pragma once

#include <QByteArrayView>
#include <QImage>

namespace tessaly::richtext {

// Pictures larger than this many pixels are refused: a damaged or hostile size field must not make
// us allocate gigabytes. A 64-megapixel photograph is far beyond anything a note holds.
inline constexpr qint64 kMaxPicturePixels = 64'000'000;

// Decodes a Windows device-independent bitmap: a BITMAPINFOHEADER (or the older core header or the
// V4/V5 headers), its colour table and the pixel rows, bottom-up unless the height is negative.
// 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or with bit-field masks. Returns a null image
// for anything else, for missing data and for sizes beyond kMaxPicturePixels.
QImage decodeDib(QByteArrayView packedDib);

// The same, with the header and colour table in one place and the pixel rows in another (as
// enhanced metafiles keep them).
QImage decodeDib(QByteArrayView info, QByteArrayView bits);

// The bitmap a Windows metafile draws (META_DIBSTRETCHBLT, META_STRETCHDIB, META_DIBBITBLT,
// META_SETDIBTODEV), the largest where there are several; null when it draws none. Rich-edit
// controls store pasted bitmaps this way.
QImage bitmapFromWmf(QByteArrayView wmf);

// The bitmap an enhanced metafile draws (EMR_STRETCHDIBITS, EMR_SETDIBITSTODEVICE, EMR_BITBLT,
// EMR_STRETCHBLT), the largest where there are several; null when it draws none.
QImage bitmapFromEmf(QByteArrayView emf);

} // namespace tessaly::richtext
