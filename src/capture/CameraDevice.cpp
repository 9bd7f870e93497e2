/*
 * Connects and disconnects the camera and keeps the panel's buttons in step with the device's
 * state. start checks that a visit with a case number is open before connecting, and it asks the
 * settings file for the format last chosen for the camera. stop sets the buttons to Stopped, and
 * so does failed when the capture is no longer connected. Each entry point holds a
 * ShutterDetector::OwnWork, so the time spent here is not measured as a button press.
 */
#include "capture/CameraDevice.h"

#include "capture/CameraProfile.h"
#include "capture/ShutterDetector.h"
#include "capture/TCapture.h"
#include "controls/PictureButton.h"
#include "platform/database/RecordSet.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/panels/CameraPanel.h"

#include <QFrame>
#include <QTimer>
#include <QToolButton>

namespace tessaly {

CameraDevice::CameraDevice(MainShared &shared, CameraPanel &ui, TCapture &capture, ShutterDetector &shutter)
    : m_shared(shared), m_ui(ui), m_capture(capture), m_shutter(shutter)
{
}

// Stopped enables only sbStart. Started adds the snapshot, sbSZ and start recording. Recording
// swaps start recording for stop recording.
void CameraDevice::showState(State state)
{
    CameraPanel &ui = m_ui;
    const bool stopped = state == State::Stopped;
    ui.sbStart->setEnabled(stopped);
    ui.sbStop->setEnabled(!stopped);
    ui.ASActiveButton1->setEnabled(!stopped);
    ui.sbSZ->setEnabled(!stopped);
    ui.SpeedButton1->setEnabled(state == State::Started);
    ui.SpeedButton2->setEnabled(state == State::Recording);
}

void CameraDevice::start()
{
    const ShutterDetector::OwnWork work(m_shutter);
    CameraPanel &ui = m_ui;
    UserDialogs &dialogs = *m_shared.context.dialogs;
    const QString notEditing = QStringLiteral("  出现异常,请确认你目前是处于数据的添加或编辑状态下!   ");
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    const db::Field caseNumber = visits.fieldByName(u"病历号");
    // A missing record or field, or an empty case number, ends the call here, before the camera is
    // touched.
    if (!visits.isActive() || !caseNumber.exists()) {
        dialogs.information(notEditing);
        return;
    }
    if (caseNumber.asString().isEmpty()) {
        dialogs.information(QStringLiteral("请您在输入完姓名后敲回车键并填写完患者信息后进行该操作!"));
        dialogs.information(notEditing);
        return;
    }

    ui.RzPanel10->show();
    ui.RzPanel10->raise();
    ui.RzPanel9->show();
    ui.RzPanel9->raise();
    QString camera;
    video::VideoFormat chosen;
    // Connect calls back with the device's name and starts at the format returned; camera and
    // chosen keep both for the size check below.
    const Status connected = m_capture.Connect(0, [&](const QString &deviceName) {
        camera = deviceName;
        chosen = cameraprofile::savedFormat(m_shared.context.paths, deviceName);
        return chosen;
    });
    if (!connected) {
        // No picture would ever come: say why and leave the device stopped.
        ui.RzPanel9->hide();
        ui.RzPanel10->hide();
        m_shared.context.report(connected);
        return;
    }
    showState(State::Started);
    // Every start flips the stretch mode.
    m_capture.SetScale(!m_capture.Scale());
    // An invalid saved format means none was chosen, so nothing is shown. For example, 1280x720
    // saved while the camera now gives 640x480 shows both sizes.
    if (chosen.isValid() && m_capture.Format().size != chosen.size) {
        // Pictures would be taken at another size than chosen: say so rather than keep quiet.
        dialogs.information(QStringLiteral("摄像头“%1”已不支持上次选择的视频尺寸%2,现改用%3!")
                                .arg(camera, chosen.sizeText(), m_capture.Format().sizeText()));
    }
}

void CameraDevice::stop()
{
    const ShutterDetector::OwnWork work(m_shutter);
    CameraPanel &ui = m_ui;
    // The timing detector's timer is stopped first, so no snapshot is attempted while the device
    // goes down.
    ui.TimerPhoto->stop();
    // Both statuses are collected before either is reported, so a failed disconnect does not keep
    // the recording from being stopped.
    const Status disconnected = m_capture.Disconnect();
    const Status stopped = m_capture.StopRecord();
    showState(State::Stopped);
    ui.RzPanel10->hide();
    ui.RzPanel9->hide();
    // A recording that could not be finished is worth knowing about.
    m_shared.context.report(disconnected);
    m_shared.context.report(stopped);
}

void CameraDevice::failed(const QString &message)
{
    const ShutterDetector::OwnWork work(m_shutter);
    if (m_capture.Connected()) {
        // Only the recording failed (a full disk); the preview goes on.
        showState(State::Started);
    } else {
        stop();
    }
    m_shared.context.dialogs->error(message);
}

} // namespace tessaly
