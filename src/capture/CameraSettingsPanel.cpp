/*
 * Loads and saves the camera-settings panel's fields under the camera section of the settings
 * file. eD and eG hold the low and high pause bounds read by the timing detector's timer. Edit4
 * holds the program that TimerJC watches, and the two radio buttons hold the kind of camera.
 */
#include "capture/CameraSettingsPanel.h"

#include "capture/CameraProfile.h"
#include "capture/ShutterDetector.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/profile/IniFile.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/panels/CameraPanel.h"
#include "shell/publicfunction.h"

#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace tessaly {

CameraSettingsPanel::CameraSettingsPanel(MainShared &shared, CameraPanel &ui, ShutterDetector &shutter)
    : m_shared(shared), m_ui(ui), m_shutter(shutter)
{
}

void CameraSettingsPanel::ReadCameraSettings()
{
    CameraPanel &ui = m_ui;
    const QString &section = cameraprofile::kSection;
    const IniFile settings = OpenSettingsFile(m_shared.context.paths);
    ui.eD->setText(settings.readString(section, QStringLiteral("low")));
    ui.eG->setText(settings.readString(section, QStringLiteral("hight")));
    ui.Edit4->setText(settings.readString(section, QStringLiteral("camfile")));
    // Any value other than 1, a missing key included, selects rzRqd1.
    if (settings.readString(section, QStringLiteral("driver")) == u"1")
        ui.rzRqd2->setChecked(true);
    else
        ui.rzRqd1->setChecked(true);
}

void CameraSettingsPanel::LbSpeedButton1Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    CameraPanel &ui = m_ui;
    const IniFile settings = OpenSettingsFile(m_shared.context.paths);
    QList<std::pair<QString, QString>> values{{QStringLiteral("low"), ui.eD->text()},
                                              {QStringLiteral("hight"), ui.eG->text()},
                                              {QStringLiteral("camfile"), ui.Edit4->text()}};
    // With neither radio button checked, no driver key is written and the stored one stays.
    if (ui.rzRqd1->isChecked())
        values.append({QStringLiteral("driver"), QStringLiteral("0")});
    if (ui.rzRqd2->isChecked())
        values.append({QStringLiteral("driver"), QStringLiteral("1")});
    // Writing stops at the first failure and reports its status; keys already written stay
    // written, and the success message is not shown.
    for (const auto &[key, value] : std::as_const(values)) {
        if (const Status written = settings.writeString(cameraprofile::kSection, key, value); !written) {
            m_shared.context.report(written);
            return;
        }
    }
    m_shared.context.dialogs->information(QStringLiteral("    已经成功存储!       "));
}

void CameraSettingsPanel::ASActiveButton6Click()
{
    CameraPanel &ui = m_ui;
    ui.RzPanel14->hide();
    ui.RzPanel12->hide();
    // Closing the panel also stops the detector test on Timer1.
    ui.Timer1->stop();
}

} // namespace tessaly
