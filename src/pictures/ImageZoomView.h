#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QRect>

class QRubberBand;

namespace tessaly {

// A picture at any zoom, with scroll bars when it is larger than the view and centred when it
// is smaller; quarter turns of the picture itself. Ctrl and the wheel zoom; dragging with the
// left button draws a selection rectangle.
class ImageZoomView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ImageZoomView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }

    // Percent: 100 is one picture pixel per screen pixel. A zoom of 0 or below is not applied.
    double zoom() const { return m_zoom; }
    void setZoom(double percent);
    // The zoom at which the whole picture fits in the view.
    double fitZoom() const;
    void fit() { setZoom(fitZoom()); }

    // Quarter turns, pixel for pixel.
    void turnRight();
    void turnLeft();

    void setBackground(const QColor &color);
    // The selection in picture coordinates; empty when there is none.
    QRect selection() const { return m_selection; }

Q_SIGNALS:
    void zoomChanged(double percent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF scaledSize() const;
    // Top left corner of the picture in viewport coordinates.
    QPointF origin() const;
    QPointF toImage(const QPointF &viewportPoint) const;
    QPointF toViewport(const QPointF &imagePoint) const;
    void updateScrollBars();
    void updateRubberBand();

    QImage m_image;
    double m_zoom = 100;
    QColor m_background{234, 243, 253};
    QRect m_selection;
    QPointF m_dragStart;
    bool m_dragging = false;
    QRubberBand *m_rubberBand = nullptr;
};

} // namespace tessaly
