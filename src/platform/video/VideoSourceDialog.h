#pragma once

#include "platform/video/VideoControl.h"

#include <QDialog>
#include <QList>

namespace tessaly::video {

class CaptureSession;

// The device's adjustments (brightness, contrast, saturation, hue, gain ... of a camera; the
// pattern and its motion for the test pattern), each applied to the running device as it is
// changed so the preview shows the effect. Cancel puts back the values found on opening.
// Each editor's object name is its control's id.
class VideoSourceDialog final : public QDialog {
    Q_OBJECT

public:
    explicit VideoSourceDialog(CaptureSession &session, QWidget *parent = nullptr);

    void reject() override;

private:
    void apply(const QString &id, int value);

    CaptureSession &m_session;
    QList<VideoControl> m_original;
};

} // namespace tessaly::video
