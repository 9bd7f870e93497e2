/*
 * Shows an image at a zoom percentage inside a scroll area. Along each axis where the scaled image
 * fits it is centred, and where it does not it scrolls. origin ties viewport and image coordinates
 * together, and painting, zoom anchoring and selection all rely on it. A left drag shows a rubber
 * band and, on release, keeps the selection in image pixels. updateRubberBand maps that selection
 * back onto the viewport after each scroll, zoom or resize, and Ctrl+wheel halves or doubles the
 * zoom.
 */
#include "pictures/ImageZoomView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollBar>
#include <QTransform>
#include <QWheelEvent>

#include <climits>
#include <cmath>

namespace tessaly {

namespace {

// Scroll ranges stay well inside int even at absurd zooms.
constexpr double kLargestRange = INT_MAX / 4;

// A fitted picture may overhang by a rounding error; that is no reason for a scroll bar.
int rangeFor(double content, int viewport)
{
    // Content 800.4 in a viewport of 800 gives ceil(-0.1), which is clamped to 0, so there is no
    // scroll range. Content 801 gives ceil(0.5) = 1.
    return static_cast<int>(std::clamp(std::ceil(content - viewport - 0.5), 0.0, kLargestRange));
}

} // namespace

ImageZoomView::ImageZoomView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // paintEvent fills the whole viewport every time, so nothing behind it needs painting.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_rubberBand = new QRubberBand(QRubberBand::Rectangle, viewport());
    m_rubberBand->hide();
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void ImageZoomView::setImage(const QImage &image)
{
    m_image = image;
    m_selection = QRect();
    updateScrollBars();
    updateRubberBand();
    viewport()->update();
}

QSizeF ImageZoomView::scaledSize() const { return QSizeF(m_image.size()) * (m_zoom / 100.0); }

QPointF ImageZoomView::origin() const
{
    const QSizeF s = scaledSize();
    const QSize v = viewport()->size();
    // Where the scaled image fits, it is centred and the scroll value is ignored; otherwise the
    // scroll value shifts it. An image 300 wide at zoom 50 in a viewport 400 wide gives x = (400 -
    // 150) / 2 = 125.
    const double x = s.width() <= v.width() ? (v.width() - s.width()) / 2 : -horizontalScrollBar()->value();
    const double y = s.height() <= v.height() ? (v.height() - s.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

QPointF ImageZoomView::toImage(const QPointF &viewportPoint) const
{
    return (viewportPoint - origin()) / (m_zoom / 100.0);
}

QPointF ImageZoomView::toViewport(const QPointF &imagePoint) const
{
    return imagePoint * (m_zoom / 100.0) + origin();
}

double ImageZoomView::fitZoom() const
{
    // The room without scroll bars: a fitted picture needs none.
    const QSize v = maximumViewportSize();
    if (m_image.isNull() || v.isEmpty())
        return 100;
    return std::min(double(v.width()) / m_image.width(), double(v.height()) / m_image.height()) * 100.0;
}

void ImageZoomView::setZoom(double percent)
{
    // Rejects zero, negative and infinite values; NaN also fails the comparison percent > 0.
    if (!(percent > 0) || !std::isfinite(percent))
        return;
    // The picture point in the middle of the view stays there.
    const QPointF middle(viewport()->width() / 2.0, viewport()->height() / 2.0);
    // The anchor is taken at the old zoom. The ranges are updated before setValue, so the new
    // value is not clamped to the old range.
    const QPointF anchor = toImage(middle);
    m_zoom = percent;
    updateScrollBars();
    // The scroll value that brings the anchor back to the middle. It is clamped at 0 here and to
    // the range by the scroll bar, and along an axis where the image fits the value is ignored.
    const QPointF shifted = anchor * (m_zoom / 100.0) - middle;
    horizontalScrollBar()->setValue(static_cast<int>(std::clamp(shifted.x(), 0.0, kLargestRange)));
    verticalScrollBar()->setValue(static_cast<int>(std::clamp(shifted.y(), 0.0, kLargestRange)));
    updateRubberBand();
    viewport()->update();
    Q_EMIT zoomChanged(m_zoom);
}

void ImageZoomView::turnRight()
{
    if (m_image.isNull())
        return;
    // A quarter turn is a pure rotation, which Qt carries out by moving pixels, not resampling.
    setImage(m_image.transformed(QTransform().rotate(90)));
}

void ImageZoomView::turnLeft()
{
    if (m_image.isNull())
        return;
    setImage(m_image.transformed(QTransform().rotate(-90)));
}

void ImageZoomView::setBackground(const QColor &color)
{
    m_background = color;
    viewport()->update();
}

void ImageZoomView::updateScrollBars()
{
    const QSizeF s = scaledSize();
    const QSize v = viewport()->size();
    horizontalScrollBar()->setRange(0, rangeFor(s.width(), v.width()));
    horizontalScrollBar()->setPageStep(v.width());
    verticalScrollBar()->setRange(0, rangeFor(s.height(), v.height()));
    verticalScrollBar()->setPageStep(v.height());
}

void ImageZoomView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_background);
    if (m_image.isNull())
        return;
    // Only the part on show is drawn, so a large zoom costs no more than a small one.
    const double scale = m_zoom / 100.0;
    const QRectF target(origin(), scaledSize());
    const QRectF visible = target.intersected(QRectF(viewport()->rect()));
    if (visible.isEmpty())
        return;
    // The part of the image that falls in the visible area, in image pixels, so only that part is
    // scaled.
    const QRectF source((visible.topLeft() - target.topLeft()) / scale, visible.size() / scale);
    // Smoothing is used only when shrinking; enlarged pixels stay sharp blocks.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1.0);
    painter.drawImage(visible, m_image, source);
}

void ImageZoomView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    updateRubberBand();
}

void ImageZoomView::wheelEvent(QWheelEvent *event)
{
    // Ctrl+wheel zooms by a factor of two and consumes the event. The plain wheel scrolls as
    // usual.
    if (event->modifiers() & Qt::ControlModifier) {
        const int delta = event->angleDelta().y();
        if (delta > 0)
            setZoom(m_zoom * 2);
        else if (delta < 0)
            setZoom(m_zoom / 2);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ImageZoomView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_image.isNull()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragStart = event->position();
    m_selection = QRect();
    // The band starts with zero size at the press point.
    m_rubberBand->setGeometry(QRect(m_dragStart.toPoint(), QSize()));
    m_rubberBand->show();
}

void ImageZoomView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_rubberBand->setGeometry(QRect(m_dragStart.toPoint(), event->position().toPoint()).normalized());
}

void ImageZoomView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    // Both corners are converted to image coordinates. Cutting the selection to the image means a
    // drag entirely outside it leaves the selection empty and the band hidden.
    const QRectF picked = QRectF(toImage(m_dragStart), toImage(event->position())).normalized();
    m_selection = picked.toAlignedRect().intersected(m_image.rect());
    updateRubberBand();
}

void ImageZoomView::scrollContentsBy(int, int)
{
    // dx and dy go unused: paintEvent works everything out from origin, so the whole viewport is
    // repainted.
    viewport()->update();
    updateRubberBand();
}

void ImageZoomView::updateRubberBand()
{
    // While dragging, the band follows the mouse in viewport coordinates and must not be moved
    // here.
    if (m_dragging)
        return;
    if (m_selection.isEmpty()) {
        m_rubberBand->hide();
        return;
    }
    // A QRect's bottomRight lies inside the last pixel, so (1, 1) is added to reach the far edge
    // before scaling.
    const QRectF shown(toViewport(m_selection.topLeft()), toViewport(m_selection.bottomRight() + QPoint(1, 1)));
    m_rubberBand->setGeometry(shown.toAlignedRect().intersected(viewport()->rect()));
    m_rubberBand->show();
}

} // namespace tessaly
