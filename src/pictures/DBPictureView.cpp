/*
 * Draws the JPEG held in one field of one row. Stored bytes are scaled through the shared cache,
 * and a pending picture through its own kept copy. setRow chooses the row. The set's dataChanged
 * and stateChanged signals drop the pending picture whenever that row is read again, while
 * rowsReset only repaints. updateRecord encodes the pending picture and writes it into the field,
 * but only while the set is editing and the view shows the current row.
 */
#include "pictures/DBPictureView.h"

#include "platform/database/RecordSet.h"
#include "platform/jpeg/JpegCodec.h"

#include <QPainter>

namespace tessaly {

DBPictureView::DBPictureView(db::RecordSet &set, QString field, PictureCache &cache, QWidget *parent)
    : QWidget(parent), m_set(set), m_field(std::move(field)), m_cache(cache)
{
    // Kept as an int so that stateChanged can tell a transition apart from a mere new state.
    m_lastState = static_cast<int>(set.state());
    connect(&set, &db::RecordSet::dataChanged, this, &DBPictureView::dataChanged);
    connect(&set, &db::RecordSet::stateChanged, this, &DBPictureView::stateChanged);
    connect(&set, &db::RecordSet::rowsReset, this, qOverload<>(&QWidget::update));
}

void DBPictureView::setFit(PictureFit fit)
{
    if (m_fit == fit)
        return;
    m_fit = fit;
    // The scaled pending copy depends on the fit, so it has to be made again.
    m_pendingShown = QImage();
    update();
}

void DBPictureView::setBackground(const QColor &color)
{
    m_background = color;
    // A fully opaque colour covers every pixel, so Qt can skip painting what lies underneath. Any
    // other colour turns the attribute off again.
    setAttribute(Qt::WA_OpaquePaintEvent, color.isValid() && color.alpha() == 255);
    update();
}

void DBPictureView::setRow(int row)
{
    if (m_row == row)
        return;
    m_row = row;
    dropPendingPicture();
    update();
}

bool DBPictureView::showsRow() const { return m_row >= 0; }

QByteArray DBPictureView::storedBytes() const
{
    if (!showsRow())
        return {};
    return m_set.valueAt(m_row, m_set.fieldIndex(m_field)).toByteArray();
}

Result<QImage> DBPictureView::picture() const
{
    // A pending picture takes precedence over the stored bytes.
    if (!m_pending.isNull())
        return m_pending;
    const QByteArray bytes = storedBytes();
    // A row with no bytes gives a null image, not an error.
    if (bytes.isEmpty())
        return QImage();
    return jpeg::decode(bytes);
}

QImage DBPictureView::shownImage() const
{
    if (!m_pending.isNull()) {
        // The scaled copy is made once for each display size and reused until the size, the fit or
        // the picture changes. When the picture is already at the display size, it is used
        // unscaled.
        const QSize display = PictureCache::shownSize(m_pending.size(), size(), m_fit);
        if (display.isEmpty())
            return {};
        if (m_pendingShown.size() != display)
            m_pendingShown = m_pending.size() == display
                                 ? m_pending
                                 : m_pending.scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return m_pendingShown;
    }
    return m_cache.shown(storedBytes(), size(), m_fit);
}

void DBPictureView::setPendingPicture(const QImage &picture)
{
    m_pending = picture;
    m_pendingShown = QImage();
    update();
}

void DBPictureView::dropPendingPicture()
{
    if (m_pending.isNull())
        return;
    m_pending = QImage();
    m_pendingShown = QImage();
    update();
}

Status DBPictureView::updateRecord()
{
    // Having nothing to write counts as success. This covers no pending picture, a set that is not
    // editing, and the view showing a row other than the current one.
    if (m_pending.isNull() || !m_set.isEditing() || m_row != m_set.currentIndex())
        return {};
    Result<QByteArray> encoded = jpeg::encode(m_pending, m_writeQuality);
    if (!encoded)
        return encoded.status();
    // Writing the field reads the row again, which lets the pending picture go: it is stored now.
    return m_set.fieldByName(m_field).setBytes(*encoded);
}

void DBPictureView::dataChanged(int field)
{
    // The whole row read again (moved, posted, cancelled, reopened) or our own field written.
    if (field < 0 || field == m_set.fieldIndex(m_field)) {
        dropPendingPicture();
        update();
    }
}

void DBPictureView::stateChanged()
{
    const int state = static_cast<int>(m_set.state());
    // Putting a row into edit state reads it again.
    if (m_set.state() == db::RecordSet::State::Edit
        && m_lastState == static_cast<int>(db::RecordSet::State::Browse))
        dropPendingPicture();
    m_lastState = state;
}

void DBPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_background.isValid())
        painter.fillRect(rect(), m_background);
    const QImage image = shownImage();
    if (image.isNull())
        return;
    // Stretch draws from the top-left corner. Fit and actual size are centred, so an actual-size
    // picture larger than the view is cut off equally on opposite sides.
    QRect target(QPoint(), image.size());
    if (m_fit != PictureFit::Stretch)
        target.moveCenter(rect().center());
    painter.drawImage(target.topLeft(), image);
}

void DBPictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    Q_EMIT doubleClicked();
}

void DBPictureView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    Q_EMIT mouseEntered();
}

void DBPictureView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    Q_EMIT mouseLeft();
}

} // namespace tessaly
