#include "platform/reporting/ReportCallbacks.h"

#include <QImageReader>

namespace tessaly::reporting {

Result<QImage> loadImageFile(const QString &path, QSize atLeast)
{
    QImageReader reader(path);
    const QSize full = reader.size();
    if (full.isValid() && atLeast.isValid() && !atLeast.isEmpty()) {
        // The largest power-of-two reduction that still covers what is asked for; the JPEG
        // reader then decodes at that scale instead of decoding everything and shrinking.
        int divisor = 1;
        while (divisor < 8 && full.width() / (divisor * 2) >= atLeast.width()
               && full.height() / (divisor * 2) >= atLeast.height())
            divisor *= 2;
        if (divisor > 1)
            reader.setScaledSize(QSize((full.width() + divisor - 1) / divisor,
                                       (full.height() + divisor - 1) / divisor));
    }
    QImage image = reader.read();
    if (image.isNull())
        return Status::failure(QStringLiteral("无法读取图片文件 %1: %2").arg(path, reader.errorString()));
    return image;
}

} // namespace tessaly::reporting
