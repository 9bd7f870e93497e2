/*
 * Keeps decoded JPEG pictures in a most-recently-used list under a byte budget, each entry holding
 * the bytes, one decode and up to four scaled renderings. find looks an entry up first by the
 * address of the byte data, then by a content hash compared byte for byte, and otherwise creates
 * one. shown uses it to return a stored rendering whose fit and box match, or else reads the
 * picture's size, decodes once large enough for this view and the decode box, scales, stores the
 * result and trims old entries. account keeps m_used equal to the sum of the entry costs, and
 * forget removes an entry from the list and from both indexes.
 */
#include "pictures/PictureCache.h"

#include "platform/jpeg/JpegCodec.h"

namespace tessaly {

namespace {

// Views of one picture in different sizes kept at once (a window being resized asks many).
constexpr size_t kShownPerPicture = 4;

} // namespace

PictureCache::PictureCache(qint64 budgetBytes) : m_budget(budgetBytes) {}

// Example: full 4000x3000 in a box of 200x200 gives 200x150 with Fit, 200x200 with Stretch and
// 4000x3000 with ActualSize.
QSize PictureCache::shownSize(QSize full, QSize box, PictureFit fit)
{
    if (full.isEmpty())
        return {};
    switch (fit) {
    case PictureFit::Fit:
        if (box.isEmpty())
            return {};
        // expandedTo keeps an extreme shape from reaching zero: 10000x1 in 100x100 scales to 100x0
        // and becomes 100x1.
        return full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    case PictureFit::Stretch:
        return box.isEmpty() ? QSize() : box;
    case PictureFit::ActualSize:
        return full;
    }
    // Reached only by a PictureFit value outside the three cases.
    return {};
}

PictureCache::Entries::iterator PictureCache::find(const QByteArray &jpeg)
{
    // The same bytes as last time: the record set hands out shared copies of what it read.
    if (const auto known = m_byAddress.constFind(jpeg.constData()); known != m_byAddress.cend()) {
        const Entries::iterator entry = known.value();
        // The size check guards that the buffer at this address is the one the entry stores.
        if (entry->bytes.size() == jpeg.size()) {
            // Splicing to the front keeps the list in use order, so trim takes from the back.
            m_entries.splice(m_entries.begin(), m_entries, entry);
            return entry;
        }
    }
    // The same picture read again into new memory: take the new copy as its name, letting the
    // old one go.
    const size_t hash = qHash(jpeg);
    for (auto it = m_byContent.constFind(hash); it != m_byContent.cend() && it.key() == hash; ++it) {
        const Entries::iterator entry = it.value();
        if (entry->bytes != jpeg)
            continue;
        // The old address is dropped only if it still names this entry.
        if (m_byAddress.value(entry->bytes.constData()) == entry)
            m_byAddress.remove(entry->bytes.constData());
        entry->bytes = jpeg;
        m_byAddress.insert(jpeg.constData(), entry);
        m_entries.splice(m_entries.begin(), m_entries, entry);
        return entry;
    }
    // A new entry costs its bytes at once; its decodes are added later by shown.
    m_entries.push_front(Entry{});
    const Entries::iterator entry = m_entries.begin();
    entry->bytes = jpeg;
    entry->contentHash = hash;
    m_byAddress.insert(jpeg.constData(), entry);
    m_byContent.insert(hash, entry);
    account(*entry);
    return entry;
}

QImage PictureCache::shown(const QByteArray &jpeg, QSize box, PictureFit fit)
{
    if (jpeg.isEmpty() || (fit != PictureFit::ActualSize && box.isEmpty()))
        return {};
    const Entries::iterator entry = find(jpeg);
    // A picture found unreadable before is never decoded again.
    if (entry->failed)
        return {};
    for (const Shown &s : entry->shown) {
        // ActualSize renderings match whatever the box, since the box does not change their size.
        if (s.fit == fit && (fit == PictureFit::ActualSize || s.box == box))
            return s.image;
    }

    if (!entry->fullSize.isValid()) {
        // Only the size is read here; an unreadable or empty size marks the entry failed and
        // counts as a decode.
        const Result<QSize> size = jpeg::imageSize(jpeg);
        if (!size || size->isEmpty()) {
            ++m_decodes;
            entry->failed = true;
            return {};
        }
        entry->fullSize = *size;
    }
    const QSize display = shownSize(entry->fullSize, box, fit);
    if (display.isEmpty())
        return {};

    const QSize have = entry->source.size();
    // Example: a source of 500x375 made for a thumbnail is too small for an 800x600 view and is
    // decoded again, unless 500x375 is already the full size, when it is scaled up instead.
    const bool sourceTooSmall = entry->source.isNull()
                                || ((have.width() < display.width() || have.height() < display.height())
                                    && have != entry->fullSize);
    if (sourceTooSmall) {
        // One decode for every view of the picture: large enough for the largest of them.
        QSize need = display;
        // Example: full 4000x3000, a thumbnail needing 100x75 and a decode box of 800x800 lead to
        // a decode of at least 800x600, which a later large view reuses.
        if (fit != PictureFit::ActualSize && m_decodeBox.isValid())
            need = need.expandedTo(shownSize(entry->fullSize, m_decodeBox, PictureFit::Fit));
        // When the needed width reaches the full width, a reduced decode would gain nothing, so
        // the whole picture is decoded.
        Result<QImage> decoded = fit == PictureFit::ActualSize || need.width() >= entry->fullSize.width()
                                         ? jpeg::decode(jpeg)
                                         : jpeg::decodeScaled(jpeg, need);
        ++m_decodes;
        if (!decoded) {
            // Damaged beyond reading: shown as an empty view, and not tried again.
            entry->failed = true;
            entry->source = QImage();
            entry->shown.clear();
            account(*entry);
            return {};
        }
        entry->source = std::move(decoded).value();
    }

    // A source of exactly the display size is used as it is, with no scaling.
    QImage image = entry->source.size() == display
                       ? entry->source
                       : entry->source.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    entry->shown.push_front(Shown{box, fit, image});
    // Renderings are kept newest first; a fifth one drops the oldest.
    if (entry->shown.size() > kShownPerPicture)
        entry->shown.pop_back();
    account(*entry);
    // This entry is at the front and trim always keeps at least one entry, so the image being
    // returned is never the one evicted.
    trim();
    return image;
}

void PictureCache::account(Entry &entry)
{
    // Example: bytes of 200000, a source of 1920000 and one rendering of 120000 cost 2240000; only
    // the difference from the last cost is added to m_used.
    qint64 cost = entry.bytes.size() + entry.source.sizeInBytes();
    for (const Shown &s : entry.shown)
        cost += s.image.sizeInBytes();
    m_used += cost - entry.cost;
    entry.cost = cost;
}

void PictureCache::forget(Entries::iterator entry)
{
    if (m_byAddress.value(entry->bytes.constData()) == entry)
        m_byAddress.remove(entry->bytes.constData());
    // Several entries may share a hash, so only the mapping to this very entry is erased.
    for (auto it = m_byContent.find(entry->contentHash); it != m_byContent.end() && it.key() == entry->contentHash;) {
        if (it.value() == entry)
            it = m_byContent.erase(it);
        else
            ++it;
    }
    m_used -= entry->cost;
    m_entries.erase(entry);
}

void PictureCache::trim()
{
    // The most recent picture stays even when it alone is over the budget.
    while (m_used > m_budget && m_entries.size() > 1)
        forget(std::prev(m_entries.end()));
}

// The decode count is left as it is; only the entries and the used bytes are reset.
void PictureCache::clear()
{
    m_byAddress.clear();
    m_byContent.clear();
    m_entries.clear();
    m_used = 0;
}

} // namespace tessaly
