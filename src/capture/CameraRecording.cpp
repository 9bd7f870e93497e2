/*
 * Starts and stops the recording of the running camera into a fixed file in the home folder,
 * moving CameraDevice's buttons between Started and Recording.
 */
#include "capture/CameraRecording.h"

#include "capture/CameraDevice.h"
#include "capture/CameraProfile.h"
#include "capture/ShutterDetector.h"
#include "capture/TCapture.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"

#include <QDir>

namespace tessaly {

namespace {

// Recordings were pre-allocated this many bytes; files here grow as needed.
constexpr qint64 kRecordingBytes = 1048576;

} // namespace

CameraRecording::CameraRecording(MainShared &shared, CameraPanel &ui, TCapture &capture, ShutterDetector &shutter,
                                 CameraDevice &device)
    : m_shared(shared), m_ui(ui), m_capture(capture), m_shutter(shutter), m_device(device)
{
}

void CameraRecording::SpeedButton1Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    UserDialogs &dialogs = *m_shared.context.dialogs;
    const QString path = m_shared.context.paths.inHomeDir(QStringLiteral("1.avi"));
    dialogs.information(QStringLiteral("保存位置") + QDir::toNativeSeparators(path));
    // On failure showState is not called, so the buttons stay as they were and stop recording
    // remains disabled.
    if (const Status started = m_capture.StartRecord(path, kRecordingBytes); !started) {
        m_shared.context.report(started);
        return;
    }
    m_device.showState(CameraDevice::State::Recording);
}

void CameraRecording::SpeedButton2Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    // Stopping the recording stops the whole device too: CameraDevice::stop sets the buttons to
    // Stopped and hides the video panels, and the statuses from here are reported after it.
    const Status disconnected = m_capture.Disconnect();
    const Status stopped = m_capture.StopRecord();
    m_device.stop();
    m_shared.context.report(disconnected);
    m_shared.context.report(stopped);
}

} // namespace tessaly
