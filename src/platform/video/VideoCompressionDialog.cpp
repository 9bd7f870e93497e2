/*
 * Builds a dialog that edits a RecordingOptions: a codec combo whose item data holds each Codec
 * value as an int, and a quality slider and spin box kept in step with each other. The quality row
 * is enabled only while Motion JPEG is chosen. options() rebuilds a RecordingOptions from the two
 * widgets on each call.
 */
#include "platform/video/VideoCompressionDialog.h"

#include "platform/video/DialogButtons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessaly::video {

VideoCompressionDialog::VideoCompressionDialog(const RecordingOptions &options, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("视频压缩"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    m_codecBox = new QComboBox;
    m_codecBox->setObjectName(QStringLiteral("codecBox"));
    m_codecBox->setAccessibleName(QStringLiteral("压缩方式"));
    m_codecBox->addItem(QStringLiteral("Motion JPEG"), int(RecordingOptions::Codec::MotionJpeg));
    m_codecBox->addItem(QStringLiteral("不压缩 (I420)"), int(RecordingOptions::Codec::Uncompressed));
    // The combo is matched on the enum's int value, the same value options() casts back.
    m_codecBox->setCurrentIndex(m_codecBox->findData(int(options.codec)));
    form->addRow(QStringLiteral("压缩方式:"), m_codecBox);

    auto *qualityRow = new QWidget;
    auto *rowLayout = new QHBoxLayout(qualityRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(1, 100);
    m_qualityBox = new QSpinBox;
    m_qualityBox->setObjectName(QStringLiteral("qualityBox"));
    m_qualityBox->setAccessibleName(QStringLiteral("压缩质量"));
    m_qualityBox->setRange(1, 100);
    // The two connections form a loop that ends because each setter emits valueChanged only when
    // the value really changes.
    connect(slider, &QSlider::valueChanged, m_qualityBox, &QSpinBox::setValue);
    connect(m_qualityBox, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    // Set after connecting so that the slider picks up the starting quality as well; the spin box
    // clamps a value outside 1..100.
    m_qualityBox->setValue(options.quality);
    rowLayout->addWidget(slider, 1);
    rowLayout->addWidget(m_qualityBox);
    form->addRow(QStringLiteral("压缩质量:"), qualityRow);

    const auto enableQuality = [this, qualityRow] {
        qualityRow->setEnabled(m_codecBox->currentData().toInt() == int(RecordingOptions::Codec::MotionJpeg));
    };
    // Also called once at once, so the row starts enabled or disabled to match the initial codec.
    connect(m_codecBox, &QComboBox::currentIndexChanged, this, enableQuality);
    enableQuality();

    layout->addWidget(okCancelButtons(*this));
}

RecordingOptions VideoCompressionDialog::options() const
{
    RecordingOptions options;
    // The cast depends on the item data being exactly the enum's int values added in the
    // constructor.
    options.codec = RecordingOptions::Codec(m_codecBox->currentData().toInt());
    options.quality = m_qualityBox->value();
    return options;
}

} // namespace tessaly::video
