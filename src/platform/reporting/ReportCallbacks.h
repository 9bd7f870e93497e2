#pragma once

#include "platform/base/Status.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QTextDocument;

namespace tessaly::reporting {

// Fills the document from RTF bytes, replacing what it held. The engine has no RTF reader of its
// own: whoever prepares or designs a report hands one in. The document comes already set up for
// layout (paint device, default font); the reader only puts content in. Damaged RTF should still
// leave whatever could be read; the engine shows the document as it is afterwards.
using RichTextReader = std::function<void(QByteArrayView rtf, QTextDocument &document)>;

// Decodes a picture file. atLeast is the pixel size the picture needs to print sharply in its
// box (empty when it must be kept whole); a loader may return a smaller decode that still
// covers it, never an enlarged one. Errors carry the loader's own text and name the file.
using ImageLoader = std::function<Result<QImage>(const QString &path, QSize atLeast)>;

// The loader used when the caller gives none: Qt's image readers, with JPEG files decoded at a
// reduced scale when that still covers atLeast.
Result<QImage> loadImageFile(const QString &path, QSize atLeast);

} // namespace tessaly::reporting
