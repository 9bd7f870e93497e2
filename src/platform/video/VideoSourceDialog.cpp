/*
 * Builds one editor per control the device reports when the dialog opens: a combo box, a check
 * box, or a slider paired with a spin box. Each change goes straight to the session through apply.
 * The controls read at construction are kept in m_original. reject compares them with the
 * session's present values and writes back only those that differ, so accepting simply leaves the
 * applied values in place.
 */
#include "platform/video/VideoSourceDialog.h"

#include "platform/video/CaptureSession.h"
#include "platform/video/DialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessaly::video {

VideoSourceDialog::VideoSourceDialog(CaptureSession &session, QWidget *parent)
    : QDialog(parent), m_session(session), m_original(session.controls())
{
    setWindowTitle(QStringLiteral("视频源"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    for (const VideoControl &control : std::as_const(m_original)) {
        const QString id = control.id;
        QWidget *editor = nullptr;
        switch (control.kind) {
        case VideoControl::Kind::Choice: {
            auto *box = new QComboBox;
            box->addItems(control.choices);
            // For a choice, the control's value is the index into its list of choices.
            box->setCurrentIndex(control.value);
            // The id is captured by value so each editor writes its own control.
            connect(box, &QComboBox::currentIndexChanged, this, [this, id](int index) { apply(id, index); });
            editor = box;
            break;
        }
        case VideoControl::Kind::Toggle: {
            auto *box = new QCheckBox;
            box->setChecked(control.value != 0);
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) { apply(id, on ? 1 : 0); });
            editor = box;
            break;
        }
        case VideoControl::Kind::Range: {
            auto *row = new QWidget;
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto *slider = new QSlider(Qt::Horizontal);
            auto *spin = new QSpinBox;
            slider->setRange(control.minimum, control.maximum);
            spin->setRange(control.minimum, control.maximum);
            slider->setValue(control.value);
            spin->setValue(control.value);
            // Slider and spin box mirror each other. Setting an equal value emits nothing, so the
            // pair does not loop.
            connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
            connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
            // Only the spin box calls apply, so a drag applies each value once, not twice.
            connect(spin, &QSpinBox::valueChanged, this, [this, id](int value) { apply(id, value); });
            rowLayout->addWidget(slider, 1);
            rowLayout->addWidget(spin);
            // The spin box, not the row holding it, carries the id and label. continue skips the
            // shared tail, which would otherwise name the row.
            spin->setObjectName(id);
            spin->setAccessibleName(control.label);
            form->addRow(control.label, row);
            continue;
        }
        }
        // Reached only for choice and toggle editors.
        editor->setObjectName(id);
        editor->setAccessibleName(control.label);
        form->addRow(control.label, editor);
    }
    if (m_original.isEmpty())
        layout->addWidget(new QLabel(QStringLiteral("这个设备没有可以调整的项目。")));

    layout->addWidget(okCancelButtons(*this));
}

void VideoSourceDialog::apply(const QString &id, int value)
{
    // A device that went away meanwhile just takes nothing; its loss is reported elsewhere.
    (void)m_session.setControl(id, value);
}

void VideoSourceDialog::reject()
{
    // The present values are read once, before anything is restored.
    const QList<VideoControl> now = m_session.controls();
    for (const VideoControl &control : std::as_const(m_original)) {
        // Controls are matched by id. One no longer reported is left alone.
        for (const VideoControl &current : now)
            if (current.id == control.id && current.value != control.value)
                apply(control.id, control.value);
    }
    QDialog::reject();
}

} // namespace tessaly::video
