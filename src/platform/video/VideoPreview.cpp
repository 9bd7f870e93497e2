/*
 * Paints the capture session's current frame and passes mouse activity on as signals. setSession
 * ties the session's frame-arrived signal to a repaint, so paintEvent pulls the latest frame
 * itself rather than being handed one. The frame goes unscaled at the top-left or, with stretch
 * on, scaled and centred, and only the area the picture leaves uncovered is blackened.
 */
#include "platform/video/VideoPreview.h"

#include "platform/video/CaptureSession.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessaly::video {

VideoPreview::VideoPreview(QWidget *parent) : QWidget(parent)
{
    // Every pixel is painted below, either picture or black bar, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would only be reported while a button is held.
    setMouseTracking(true);
}

void VideoPreview::setSession(CaptureSession *session)
{
    // Dropping the old connection first keeps the previous session's frames from still repainting
    // this widget.
    disconnect(m_frameConnection);
    m_session = session;
    if (session)
        m_frameConnection =
            connect(session, &CaptureSession::frameArrived, this, qOverload<>(&QWidget::update));
    // Repaints at once, so clearing the session shows black straight away.
    update();
}

void VideoPreview::setStretch(bool stretch)
{
    if (m_stretch == stretch)
        return;
    m_stretch = stretch;
    update();
}

void VideoPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage frame = m_session ? m_session->currentFrame() : QImage();
    if (frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    QRect target(QPoint(0, 0), frame.size());
    if (m_stretch) {
        // E.g. a 640×480 frame in an 800×800 widget scales to 800×600 and is centred at y
        // 100..700, leaving 100-pixel bars above and below.
        target.setSize(frame.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
    }
    // Only the bars around the picture need clearing.
    const QRegion bars = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect &bar : bars)
        painter.fillRect(bar, Qt::black);
    // With matching sizes, the frame is drawn without scaling.
    if (target.size() == frame.size())
        painter.drawImage(target.topLeft(), frame);
    else
        painter.drawImage(target, frame);
}

void VideoPreview::mouseMoveEvent(QMouseEvent *event)
{
    Q_EMIT pointerMoved(event->position().toPoint());
}

void VideoPreview::mousePressEvent(QMouseEvent *event)
{
    Q_EMIT pointerPressed(event->button(), event->position().toPoint());
}

void VideoPreview::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_EMIT pointerPressed(event->button(), event->position().toPoint());
}

void VideoPreview::mouseReleaseEvent(QMouseEvent *event)
{
    Q_EMIT pointerReleased(event->button(), event->position().toPoint());
}

} // namespace tessaly::video
