/*
 * A process-wide cache of picture data, kept in two QCache instances guarded by one mutex: encoded
 * entries keyed by a numeric image key, decoded images keyed by a digest. Each entry costs its
 * byte size plus one, against budgets of 16 MiB and 64 MiB. Lookups return copies, so callers
 * never hold pointers into a cache that may evict.
 */
#include "platform/richtext/PictureCache.h"

#include <QMutexLocker>

namespace tessaly::richtext {

namespace {
constexpr qsizetype kEncodedBytes = 16 * 1024 * 1024;
constexpr qsizetype kDecodedBytes = 64 * 1024 * 1024;
} // namespace

PictureCache &PictureCache::instance()
{
    static PictureCache cache;
    return cache;
}

PictureCache::PictureCache() : m_encoded(kEncodedBytes), m_decoded(kDecodedBytes) {}

std::optional<PictureCache::Encoded> PictureCache::encoded(qint64 imageKey) const
{
    QMutexLocker lock(&m_mutex);
    if (const Encoded *e = m_encoded.object(imageKey))
        return *e;
    return std::nullopt;
}

void PictureCache::insertEncoded(qint64 imageKey, Encoded encoded)
{
    // Plus one so that an empty entry still counts against the budget.
    const qsizetype cost = encoded.data.size() + 1;
    QMutexLocker lock(&m_mutex);
    m_encoded.insert(imageKey, new Encoded(std::move(encoded)), cost);
}

QImage PictureCache::decoded(const QByteArray &digest) const
{
    QMutexLocker lock(&m_mutex);
    if (const QImage *image = m_decoded.object(digest))
        return *image;
    return {};
}

void PictureCache::insertDecoded(const QByteArray &digest, const QImage &image)
{
    const qsizetype cost = image.sizeInBytes() + 1;
    QMutexLocker lock(&m_mutex);
    m_decoded.insert(digest, new QImage(image), cost);
}

void PictureCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_encoded.clear();
    m_decoded.clear();
}

} // namespace tessaly::richtext
