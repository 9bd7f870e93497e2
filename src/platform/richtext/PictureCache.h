#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QMutex>

#include <optional>

namespace tessaly::richtext {

// Process-wide memory of picture encodings, so that a note is not re-encoded or re-decoded each
// time it moves between editor and database:
//  - encoded: a picture's PNG or JPEG bytes by the cache key of the QImage (or QPixmap) holding
//    it. A key names one unmodified image for the life of the process, so a hit is always right;
//    the reader enters the bytes it decoded, which also keeps foreign PNG and JPEG data unchanged.
//  - decoded: images by the digest of the RTF picture data they came from.
// Both are bounded by size; entries are dropped least recently used first.
class PictureCache {
public:
    struct Encoded {
        QByteArray data;
        bool jpeg = false;
    };

    static PictureCache &instance();

    std::optional<Encoded> encoded(qint64 imageKey) const;
    void insertEncoded(qint64 imageKey, Encoded encoded);

    QImage decoded(const QByteArray &digest) const;
    void insertDecoded(const QByteArray &digest, const QImage &image);

    // Forgets everything (for measurements of the uncached paths).
    void clear();

private:
    PictureCache();

    mutable QMutex m_mutex;
    QCache<qint64, Encoded> m_encoded;
    QCache<QByteArray, QImage> m_decoded;
};

} // namespace tessaly::richtext
