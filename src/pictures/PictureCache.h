#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>

#include <list>

namespace tessaly {

// How a picture is laid into its view.
enum class PictureFit {
    Fit,       // as large as fits, keeping its proportions, centred
    Stretch,   // filling the whole view
    ActualSize // one picture pixel per screen pixel, centred
};

// Stored JPEG pictures decoded once and kept as they are shown, so scrolling and repainting the
// grids never decode again. Entries are found by the bytes themselves: the same bytes read again
// from the database (another visit and back) still find their pictures, and changed bytes never
// find the old ones. Each picture is decoded at the smallest reduction that serves the largest
// view it is shown in (see setDecodeBox), so the thumbnail of a picture costs no second decode.
class PictureCache {
public:
    explicit PictureCache(qint64 budgetBytes = 96LL * 1024 * 1024);
    PictureCache(const PictureCache &) = delete;
    PictureCache &operator=(const PictureCache &) = delete;

    // The picture in jpeg as it is drawn in a view of size box: already scaled, ready to paint.
    // Null for empty bytes and for bytes that are no picture.
    QImage shown(const QByteArray &jpeg, QSize box, PictureFit fit);

    // The largest box pictures are fitted into; decodes are made large enough for it.
    void setDecodeBox(QSize box) { m_decodeBox = box; }
    QSize decodeBox() const { return m_decodeBox; }

    void clear();
    // Pictures read so far, unreadable ones included (a check that repainting reads none).
    int decodeCount() const { return m_decodes; }
    qint64 usedBytes() const { return m_used; }

    // The size a picture of size full takes in a view of size box.
    static QSize shownSize(QSize full, QSize box, PictureFit fit);

private:
    struct Shown {
        QSize box;
        PictureFit fit;
        QImage image;
    };
    struct Entry {
        QByteArray bytes; // keeps the data alive, so its address names it uniquely
        size_t contentHash = 0;
        QSize fullSize;
        QImage source; // the decode, reduced by 1/1 to 1/8
        bool failed = false;
        std::list<Shown> shown;
        qint64 cost = 0;
    };
    using Entries = std::list<Entry>; // most recently used first

    Entries::iterator find(const QByteArray &jpeg);
    void forget(Entries::iterator entry);
    void account(Entry &entry);
    void trim();

    Entries m_entries;
    QHash<const char *, Entries::iterator> m_byAddress;
    QMultiHash<size_t, Entries::iterator> m_byContent;
    QSize m_decodeBox;
    qint64 m_budget;
    qint64 m_used = 0;
    int m_decodes = 0;
};

} // namespace tessaly
