#include "capture/ShutterButtons.h"

#include "capture/ShutterDetector.h"
#include "capture/Snapshot.h"
#include "controls/PictureButton.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/processes/ProcessFunctions.h"
#include "platform/video/ButtonWatcher.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/panels/CameraPanel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace tessaly {

namespace {

// A test tick that finds more lines than this empties the list first: it never shows more than
// nine.
constexpr int kTestListLines = 8;

// What a person needs to know about camera buttons this user may not read, and how to fix it.
QString deniedButtonsText(const QList<video::ButtonWatcher::DeniedButton> &denied)
{
    QStringList buttons;
    for (const video::ButtonWatcher::DeniedButton &button : denied)
        buttons.append(QStringLiteral("摄像头“%1”的按键(%2)").arg(button.name, button.path));
    return QStringLiteral("没有权限读取%1,按摄像头上的按键不能拍照!\n\n"
                          "解决办法(任选一种):\n"
                          "1. 把当前用户加入 input 组(此组可以读取所有键盘):\n"
                          "    sudo usermod -aG input $USER\n"
                          "   然后注销并重新登录。\n"
                          "2. 只允许读取摄像头的按键: 建立文件\n"
                          "    /etc/udev/rules.d/70-tessaly-camera-button.rules\n"
                          "   内容为\n"
                          "    SUBSYSTEM==\"input\", KERNEL==\"event*\", ATTRS{bInterfaceClass}==\"0e\", TAG+=\"uaccess\"\n"
                          "   然后执行\n"
                          "    sudo udevadm control --reload && sudo udevadm trigger\n"
                          "   并重新插上摄像头。")
        .arg(buttons.join(QStringLiteral("、")));
}

} // namespace

ShutterButtons::ShutterButtons(MainShared &shared, CameraPanel &ui, ShutterDetector &shutter, Snapshot &snapshot,
                               video::ButtonWatcher &buttons, const std::function<QStringList()> &cameraNames)
    : m_shared(shared), m_ui(ui), m_shutter(shutter), m_snapshot(snapshot), m_buttons(buttons), m_cameraNames(cameraNames)
{
}

// ---- the switch and the button's input device ------------------------------------------------

void ShutterButtons::CheckBox1Click()
{
    // Delays count from the end of this, not from a tick of some earlier run nor across the time
    // the cameras and their buttons take to be found.
    const ShutterDetector::OwnWork work(m_shutter);
    CameraPanel &ui = m_ui;
    if (ui.CheckBox1->isChecked()) {
        if (ui.rzRqd1->isChecked())
            ui.TimerPhoto->start();
        if (ui.rzRqd2->isChecked())
            ui.TimerJC->start();
        m_buttons.watchCameraButtons(m_cameraNames ? m_cameraNames() : QStringList());
        // A button that takes no pictures and nobody says why looks like a broken camera. Each
        // device is told of once: what fixes it needs a new login or a replugged camera.
        QList<video::ButtonWatcher::DeniedButton> denied;
        for (const video::ButtonWatcher::DeniedButton &button : m_buttons.deniedButtons()) {
            if (!m_toldDenied.contains(button.path)) {
                m_toldDenied.insert(button.path);
                denied.append(button);
            }
        }
        if (!denied.isEmpty())
            m_shared.context.dialogs->information(deniedButtonsText(denied));
    } else {
        ui.TimerPhoto->stop();
        ui.TimerJC->stop();
        m_buttons.stop();
    }
}

void ShutterButtons::CameraButtonPressed()
{
    CameraPanel &ui = m_ui;
    // The handpiece button does what the snapshot button does, while that one can be pressed.
    if (ui.CheckBox1->isChecked() && ui.ASActiveButton1->isEnabled())
        m_snapshot.take();
}

// ---- the timing detector and its test --------------------------------------------------------

void ShutterButtons::TimerPhotoTimer()
{
    if (m_shutter.busy())
        return;
    CameraPanel &ui = m_ui;
    if (m_shutter.pauseIsPress(ui.eD->text(), ui.eG->text()))
        m_snapshot.take();
    m_shutter.renew();
}

void ShutterButtons::Timer1Timer()
{
    if (m_shutter.busy())
        return;
    CameraPanel &ui = m_ui;
    if (ui.RzListBox1->count() > kTestListLines)
        ui.RzListBox1->clear();
    if (const auto pause = m_shutter.longPause(ui.Edit3->text()))
        ui.RzListBox1->addItem(QStringLiteral("%1-%2=%3").arg(pause->tick).arg(pause->last).arg(pause->length));
    m_shutter.renew();
}

void ShutterButtons::RzButton1Click()
{
    CameraPanel &ui = m_ui;
    if (ui.RzPanel9->isHidden()) {
        m_shared.context.dialogs->information(QStringLiteral("    你还没有开启设备!    "));
        return;
    }
    ui.Timer1->start();
    ui.RzButton2->setEnabled(true);
    ui.RzButton1->setEnabled(false);
}

void ShutterButtons::RzButton2Click()
{
    CameraPanel &ui = m_ui;
    ui.Timer1->stop();
    ui.RzButton1->setEnabled(true);
    ui.RzButton2->setEnabled(false);
}

void ShutterButtons::RzButton3Click() { m_ui.RzListBox1->clear(); }

// ---- the snapshot-program watcher ------------------------------------------------------------

void ShutterButtons::Button2Click() { m_ui.TimerJC->start(); }

void ShutterButtons::Button3Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    CameraPanel &ui = m_ui;
    const QString program = ui.Edit4->text();
    if (ProcessExists(program))
        (void)KillProcess(program);
    else
        ui.LaInfo->setText(QStringLiteral("进程不存在，监视中..."));
    ui.TimerJC->stop();
}

void ShutterButtons::TimerJCTimer()
{
    if (m_shutter.busy())
        return;
    CameraPanel &ui = m_ui;
    const QString program = ui.Edit4->text();
    if (!ProcessExists(program)) {
        ui.LaInfo->setText(QStringLiteral("进程不存在，监视中..."));
        return;
    }
    // A program we could not end would be found again at every tick: one picture per start,
    // and only for a start we ended.
    const ShutterDetector::OwnWork work(m_shutter);
    if (KillProcess(program) > 0 && !m_snapshot.take())
        return; // refused: its message was shown
    ui.LaInfo->setText(QStringLiteral("进程正在运行中..."));
}

} // namespace tessaly
