#pragma once

#include <QPointer>
#include <QWidget>

namespace tessaly::video {

class CaptureSession;

// Shows the latest frame of a capture session: at its own size from the top-left corner, or,
// with stretch on, scaled to fit the widget with its proportions kept. It repaints when the
// session says a frame arrived, so the user-interface thread never waits for the camera.
//
// Pointer activity over the picture is passed on as signals with widget coordinates. Every
// physical press is a press: the second press of a quick pair, which Qt delivers as a double
// click, is reported as a press too, so whoever listens times double presses itself.
class VideoPreview final : public QWidget {
    Q_OBJECT

public:
    explicit VideoPreview(QWidget *parent = nullptr);

    void setSession(CaptureSession *session);
    CaptureSession *session() const { return m_session; }

    void setStretch(bool stretch);
    bool stretch() const { return m_stretch; }

Q_SIGNALS:
    void pointerMoved(QPoint position);
    void pointerPressed(Qt::MouseButton button, QPoint position);
    void pointerReleased(Qt::MouseButton button, QPoint position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<CaptureSession> m_session;
    QMetaObject::Connection m_frameConnection;
    bool m_stretch = false;
};

} // namespace tessaly::video
