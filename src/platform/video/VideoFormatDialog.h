#pragma once

#include "platform/video/VideoFormat.h"

#include <QDialog>
#include <QList>

class QComboBox;

namespace tessaly::video {

class CaptureSession;

// Lets the user choose among the sizes and frame rates the connected device offers
// (object names "sizeBox" and "rateBox"); the current format is chosen on opening. It only
// chooses: the caller reconnects the device at chosenFormat() when the dialog is accepted.
class VideoFormatDialog final : public QDialog {
    Q_OBJECT

public:
    explicit VideoFormatDialog(const CaptureSession &session, QWidget *parent = nullptr);

    VideoFormat chosenFormat() const;

private:
    void fillRates();

    QList<VideoFormat> m_formats;
    VideoFormat m_current;
    QComboBox *m_sizeBox = nullptr;
    QComboBox *m_rateBox = nullptr;
};

} // namespace tessaly::video
