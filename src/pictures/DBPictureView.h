#pragma once

#include "pictures/PictureCache.h"
#include "platform/base/Status.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace tessaly {

namespace db {
class RecordSet;
}

// A picture view bound to a long-binary field holding a JPEG file: it shows the picture of one
// row of the record set (a row of a repeated panel), fitted, stretched or at actual size.
//
// The view may hold a changed picture of its own (a picture turned in the large view). That
// pending change is written into the field, as a JPEG at the view's write quality, by
// updateRecord, which the set's before-post runs while the view shows the current row being
// edited or inserted. Whenever the row is read again (another row becomes current, the row is
// posted, cancelled or put into edit state, the field is written, the set is reopened) the
// pending change is dropped and the stored picture is shown again.
class DBPictureView : public QWidget {
    Q_OBJECT
public:
    DBPictureView(db::RecordSet &set, QString field, PictureCache &cache, QWidget *parent = nullptr);

    db::RecordSet &recordSet() const { return m_set; }
    const QString &field() const { return m_field; }

    void setFit(PictureFit fit);
    PictureFit fit() const { return m_fit; }
    // Drawn where the picture does not cover the view; invalid for none.
    void setBackground(const QColor &color);
    QColor background() const { return m_background; }
    void setWriteQuality(int quality) { m_writeQuality = quality; }
    int writeQuality() const { return m_writeQuality; }

    // The row shown: a row of the set (the row being inserted counts), or -1 for none.
    void setRow(int row);
    int row() const { return m_row; }

    // The bytes stored in the field of the row.
    QByteArray storedBytes() const;
    // The picture the view holds, at full size: the pending change, or else the stored picture.
    // A null image when the row has none; an error when the stored bytes cannot be read.
    Result<QImage> picture() const;
    // The picture as drawn now (scaled); null when the view is empty.
    QImage shownImage() const;

    void setPendingPicture(const QImage &picture);
    bool hasPendingPicture() const { return !m_pending.isNull(); }
    void dropPendingPicture();
    // Writes the pending change into the field when the view shows the current row and the set
    // is in edit or insert state; nothing otherwise.
    Status updateRecord();

Q_SIGNALS:
    void doubleClicked();
    void mouseEntered();
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void dataChanged(int field);
    void stateChanged();
    bool showsRow() const;

    db::RecordSet &m_set;
    QString m_field;
    PictureCache &m_cache;
    PictureFit m_fit = PictureFit::Fit;
    QColor m_background;
    int m_writeQuality = 100;
    int m_row = -1;
    int m_lastState = 0;
    QImage m_pending;
    mutable QImage m_pendingShown; // the pending picture scaled for the view
};

} // namespace tessaly
