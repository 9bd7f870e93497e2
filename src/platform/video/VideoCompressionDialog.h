#pragma once

#include "platform/video/RecordingOptions.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

namespace tessaly::video {

// The codec and quality of recordings (object names "codecBox" and "qualityBox"); the caller
// takes options() when the dialog is accepted.
class VideoCompressionDialog final : public QDialog {
    Q_OBJECT

public:
    explicit VideoCompressionDialog(const RecordingOptions &options, QWidget *parent = nullptr);

    RecordingOptions options() const;

private:
    QComboBox *m_codecBox = nullptr;
    QSpinBox *m_qualityBox = nullptr;
};

} // namespace tessaly::video
