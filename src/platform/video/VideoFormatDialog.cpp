/*
 * Lets the user choose a size and rate from the session device's formats, starting from the
 * session's current format. The size combo holds each size as QSize data, and the rate combo holds
 * each rate as a QSize of numerator by denominator; fillRates refills the rates each time the size
 * changes. chosenFormat maps the two back through pick, so the raw variant comes back where the
 * device offers both.
 */
#include "platform/video/VideoFormatDialog.h"

#include "platform/video/CaptureSession.h"
#include "platform/video/DialogButtons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tessaly::video {

VideoFormatDialog::VideoFormatDialog(const CaptureSession &session, QWidget *parent)
    : QDialog(parent), m_formats(session.device().formats), m_current(session.format())
{
    setWindowTitle(QStringLiteral("视频格式"));
    // A device that did not describe itself offers what it gives now.
    if (m_current.isValid() && ratesAt(m_formats, m_current.size).isEmpty())
        m_formats.append(m_current);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    m_sizeBox = new QComboBox;
    m_sizeBox->setObjectName(QStringLiteral("sizeBox"));
    m_rateBox = new QComboBox;
    m_rateBox->setObjectName(QStringLiteral("rateBox"));
    form->addRow(QStringLiteral("图像尺寸:"), m_sizeBox);
    form->addRow(QStringLiteral("帧率(帧/秒):"), m_rateBox);
    m_sizeBox->setAccessibleName(QStringLiteral("图像尺寸"));
    m_rateBox->setAccessibleName(QStringLiteral("帧率"));

    for (QSize size : sizesOf(m_formats))
        m_sizeBox->addItem(VideoFormat{size}.sizeText(), size);
    // A current size missing from the list gives -1, which is raised to the first entry.
    m_sizeBox->setCurrentIndex(std::max(0, m_sizeBox->findData(m_current.size)));
    // Runs once before the signal is connected; with the rate box still empty, it aims at the
    // session's current rate.
    fillRates();
    connect(m_sizeBox, &QComboBox::currentIndexChanged, this, &VideoFormatDialog::fillRates);

    layout->addWidget(okCancelButtons(*this));
}

namespace {

// The QSize holds numerator as width and denominator as height; a zero or missing denominator
// gives 0.
double framesPerSecond(const QVariant &rate)
{
    const QSize fraction = rate.toSize();
    return fraction.height() > 0 ? double(fraction.width()) / fraction.height() : 0.0;
}

} // namespace

void VideoFormatDialog::fillRates()
{
    // Keep the rate chosen before when the new size offers it, else the nearest one.
    const QSize size = m_sizeBox->currentData().toSize();
    // The rate shown before the refill is read first, because clear() discards it.
    const double wanted = m_rateBox->count() > 0 ? framesPerSecond(m_rateBox->currentData())
                                                 : m_current.framesPerSecond();
    m_rateBox->clear();
    int best = 0;
    double bestDistance = 1e9;
    for (const VideoFormat &rate : ratesAt(m_formats, size)) {
        m_rateBox->addItem(rate.rateText(), QSize(rate.rateNumerator, rate.rateDenominator));
        const double distance = std::abs(rate.framesPerSecond() - wanted);
        // Strict less-than keeps the first of equally near rates, the faster one given ratesAt's
        // order: wanting 20 between 25 and 15 selects 25.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m_rateBox->count() - 1;
        }
    }
    m_rateBox->setCurrentIndex(best);
}

VideoFormat VideoFormatDialog::chosenFormat() const
{
    const QSize size = m_sizeBox->currentData().toSize();
    const QSize rate = m_rateBox->currentData().toSize();
    // With either combo empty or unset, the session's current format is kept unchanged.
    if (!size.isValid() || rate.isEmpty())
        return m_current;
    // pick prefers the raw format at that size and rate.
    return pick(m_formats, size, rate.width(), rate.height());
}

} // namespace tessaly::video
