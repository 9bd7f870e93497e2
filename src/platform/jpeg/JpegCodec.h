#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

// JPEG files of the clinic's pictures, on libjpeg-turbo.
//
// Encoding writes a baseline (sequential, not progressive) JFIF file in YCbCr colour with the
// standard tables scaled to the given quality. Below quality 100 the colour is subsampled
// 2 x 2 (4:2:0), the usual choice for photographs; at quality 100 it is kept at full
// resolution (4:4:4), because that quality is used for pictures written back after editing,
// and a full-resolution colour plane does not blur a little more with every round.
//
// Decoding gives QImage::Format_RGB32, the format Qt paints fastest. Damaged data are handled
// in two ways:
//  - data that cannot be read as a picture (empty, not a JPEG, broken headers, an image over
//    kMaxPixels, an unsupported kind of JPEG) give an error value with libjpeg's own text;
//  - data that break off or go wrong after the picture has begun (a file cut off while being
//    copied, corrupt bytes in the compressed data) still give the picture, with the part that
//    could not be read filled in by libjpeg (usually flat grey), and set *damaged when the
//    caller asks, so a view can show what is there and say that it is incomplete.
namespace tessaly::jpeg {

// Pictures larger than this are refused before any pixel memory is taken: a few bytes of
// header can claim 65535 x 65535 pixels.
inline constexpr qint64 kMaxPixels = 100'000'000;

// Encodes the image at the given quality (clamped to 1..100). Any format is accepted: RGB32,
// RGB888, BGR888 and RGBX8888 are read in place; images with transparency are first laid on
// white; every other format is converted. A null image is an error.
Result<QByteArray> encode(const QImage &image, int quality);

// Decodes the whole picture.
Result<QImage> decode(QByteArrayView data, bool *damaged = nullptr);

// Decodes the picture reduced by 1/2, 1/4 or 1/8 where that still leaves it at least
// atLeast in both directions (a dimension of 0 or less asks nothing), so a thumbnail never
// costs a full-size decode. A picture already smaller than atLeast comes back at full size;
// pictures are never enlarged. The reduced size is rounded up: 1001 pixels at 1/4 give 251.
Result<QImage> decodeScaled(QByteArrayView data, QSize atLeast, bool *damaged = nullptr);

// The size of the picture, from its headers only.
Result<QSize> imageSize(QByteArrayView data);

// Encodes into the file, replacing it only once the whole file is written, so a failure
// leaves an existing file as it was. Errors name the path.
Status encodeToFile(const QImage &image, int quality, const QString &path);

// Reads and decodes the file. Errors name the path.
Result<QImage> decodeFile(const QString &path, bool *damaged = nullptr);

} // namespace tessaly::jpeg
