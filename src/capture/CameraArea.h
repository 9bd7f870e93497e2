#pragma once

#include "capture/CameraDevice.h"
#include "capture/CameraRecording.h"
#include "capture/CameraSettingsPanel.h"
#include "capture/ShutterButtons.h"
#include "capture/ShutterDetector.h"
#include "capture/Snapshot.h"
#include "capture/TCapture.h"
#include "capture/VideoMenu.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace tessaly {

struct CameraPanel;

class MainShared;
namespace video {
class ButtonWatcher;
}

// The camera controls of the main window, each job in a part of its own: the device with its
// video window (CameraDevice), the video menu (VideoMenu), recording (CameraRecording), the
// snapshot that stores the current frame as a picture of the current visit (Snapshot), the
// camera-settings panel (CameraSettingsPanel), and the three ways the camera's own button takes
// a snapshot (ShutterButtons, on the timing rules of ShutterDetector). This class connects the
// controls to them.
//
// One snapshot at a time: while one runs (its boxes included) the timers and the button do
// nothing, and every snapshot renews the last tick when it ends, so neither its own duration
// nor a box left open counts as a press; nor does any other camera work that holds up the thread.
//
// The format chosen under 视频尺寸 is kept per camera (by its name) in the settings file and asked
// for at every start.
class CameraArea : public QObject {
    Q_OBJECT
public:
    explicit CameraArea(MainShared &shared, CameraPanel &ui);
    ~CameraArea() override;

    // The capture devices for the start-up's driver list, one entry per device.
    QStringList EnumDrivers();
    // Start-up: the camera settings from the settings file into their fields. A missing key
    // empties its field; "driver" 1 selects the camera with its own driver.
    void ReadCameraSettings();

    void sbStartClick();
    void sbStopClick();
    // The snapshot. True when a picture row was stored; false when it was refused or failed
    // (the reason has been shown) or another snapshot is running.
    bool ASActiveButton1Click();
    void N1Click(); // 视频调整
    void N2Click(); // 视频尺寸
    void N5Click(); // 视频压缩
    void N6Click(); // 支持拉伸
    void RzCheckBox1Click();
    void SpeedButton1Click(); // start recording
    void SpeedButton2Click(); // stop recording
    void LbSpeedButton1Click(); // 保存设置
    void ASActiveButton6Click(); // closes the settings panel
    void ASActiveButton7Click(); // closes the video window
    void CheckBox1Click(); // 按键拍摄开关
    void TimerPhotoTimer();
    void Timer1Timer();
    void RzButton1Click(); // 测试
    void RzButton2Click(); // 停止
    void RzButton3Click(); // 清除
    void Button2Click(); // 开始监听
    void Button3Click(); // 结束进程
    void TimerJCTimer();
    // A press of the handpiece button reported by its input device.
    void CameraButtonPressed();

    TCapture Capture;

    // The names of the cameras whose button devices are watched while the switch is on; by
    // default the cameras of the device list.
    std::function<QStringList()> cameraNames;
    video::ButtonWatcher &buttonWatcher() const { return *m_buttons; }
    ShutterDetector &shutter() { return m_shutter; }

private:
    MainShared &m_shared;
    CameraPanel &m_ui;
    ShutterDetector m_shutter;
    video::ButtonWatcher *m_buttons = nullptr;
    CameraDevice m_device;
    VideoMenu m_menu;
    CameraRecording m_recording;
    Snapshot m_snapshot;
    CameraSettingsPanel m_settings;
    ShutterButtons m_shutterButtons;
};

} // namespace tessaly
