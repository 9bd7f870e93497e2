#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace tessaly {

struct CameraPanel;

class MainShared;
class ShutterDetector;
class Snapshot;
namespace video {
class ButtonWatcher;
}

// The three ways the camera's own button takes a snapshot, switched on together by 按键拍摄:
// the timing detector for a camera without a driver of its own (无驱摄像头, TimerPhoto, with
// its test on Timer1), the watcher that ends the snapshot program a camera with its own driver
// starts (有驱摄像头, TimerJC), and the button's input device (KEY_CAMERA). The timers do nothing
// while work of our own holds up the thread.
class ShutterButtons {
public:
    // cameraNames: the cameras whose button devices are watched while the switch is on.
    ShutterButtons(MainShared &shared, CameraPanel &ui, ShutterDetector &shutter, Snapshot &snapshot,
                   video::ButtonWatcher &buttons, const std::function<QStringList()> &cameraNames);

    void CheckBox1Click(); // 按键拍摄开关
    // A press of the handpiece button reported by its input device.
    void CameraButtonPressed();

    void TimerPhotoTimer();
    void Timer1Timer();
    void RzButton1Click(); // 测试
    void RzButton2Click(); // 停止
    void RzButton3Click(); // 清除

    void Button2Click(); // 开始监听
    void Button3Click(); // 结束进程
    void TimerJCTimer();

private:
    MainShared &m_shared;
    CameraPanel &m_ui;
    ShutterDetector &m_shutter;
    Snapshot &m_snapshot;
    video::ButtonWatcher &m_buttons;
    const std::function<QStringList()> &m_cameraNames;
    // The camera buttons the user was told may not be read.
    QSet<QString> m_toldDenied;
};

} // namespace tessaly
