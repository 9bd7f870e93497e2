#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Device-independent bitmap files as capture drivers write them: BITMAPFILEHEADER and
// BITMAPINFOHEADER, 24 bits a pixel in blue-green-red order, no compression, rows bottom-up,
// each row padded to a multiple of 4 bytes.
namespace tessaly::video::bmp {

inline constexpr int kFileHeaderSize = 14;
inline constexpr int kInfoHeaderSize = 40;

// The whole file for the image; any format is accepted (transparency is dropped). A null image
// gives an empty array.
QByteArray encode(const QImage &image);

// Writes the file, replacing it only once it is whole; errors name the path.
Status write(const QImage &image, const QString &path);

} // namespace tessaly::video::bmp
