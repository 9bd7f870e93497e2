#include "capture/CameraArea.h"

#include "controls/PictureButton.h"
#include "platform/base/Clock.h"
#include "platform/base/FileWrite.h"
#include "platform/database/RecordSet.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/profile/IniFile.h"
#include "platform/processes/ProcessFunctions.h"
#include "platform/video/BmpFile.h"
#include "platform/video/ButtonWatcher.h"
#include "platform/video/VideoDevices.h"
#include "shell/AppContext.h"
#include "shell/MainForm.h"
#include "shell/MainShared.h"
#include "shell/publicfunction.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <future>

namespace tessaly {

namespace {

const QString kSettingsSection = QStringLiteral("camara");
// The video format chosen under 视频尺寸 is kept per camera, under this key followed by the
// camera's name, as "1280x720@30".
const QString kFormatKeyPrefix = QStringLiteral("videoformat:");
// Recordings were pre-allocated this many bytes; files here grow as needed.
constexpr qint64 kRecordingBytes = 1048576;
constexpr int kJpegQuality = 90;
// A test tick that finds more lines than this empties the list first: it never shows more than
// nine.
constexpr int kTestListLines = 8;

// Writes one of the snapshot's scratch files. They are overwritten at every snapshot and nothing
// reads them back, so they are not pushed to the disk.
Status writeSnapshotFile(const QString &path, const QByteArray &bytes)
{
    if (Status s = writeScratchFile(path, bytes); !s)
        return Status::failure(s.error() + QStringLiteral(": ") + QDir::toNativeSeparators(path));
    return {};
}

QString formatKey(const QString &deviceName)
{
    // A '=' would end the key early when the file is read.
    return kFormatKeyPrefix + QString(deviceName).replace(u'=', u'_').trimmed();
}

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

QStringList listedCameras()
{
    QStringList names;
    for (const video::VideoDeviceInfo &device : video::listDevices()) {
        if (device.kind == video::VideoDeviceInfo::Kind::V4L2)
            names.append(device.description);
    }
    return names;
}

} // namespace

CameraArea::CameraArea(MainShared &shared)
    : QObject(shared.window),
      Capture(shared.ui.pance, *shared.context.clock, shared.context.dialogs),
      cameraNames(listedCameras),
      m_shared(shared),
      m_shutter(*shared.context.clock),
      m_buttons(new video::ButtonWatcher(this))
{
    MainForm &ui = shared.ui;
    // Pointer presses over the video do nothing in this window.
    Capture.OnMouseDown = [](TCapture *, int, int, int) {};
    Capture.OnDblClick = [](TCapture *) {};
    Capture.OnError = [this](TCapture *, const QString &message) { deviceFailed(message); };

    connect(ui.sbStart, &QToolButton::clicked, this, &CameraArea::sbStartClick);
    connect(ui.sbStop, &QToolButton::clicked, this, &CameraArea::sbStopClick);
    connect(ui.ASActiveButton1, &PictureButton::clicked, this, [this] { ASActiveButton1Click(); });
    connect(ui.N1, &QAction::triggered, this, &CameraArea::N1Click);
    connect(ui.N2, &QAction::triggered, this, &CameraArea::N2Click);
    connect(ui.N5, &QAction::triggered, this, &CameraArea::N5Click);
    connect(ui.N6, &QAction::triggered, this, &CameraArea::N6Click);
    connect(ui.RzCheckBox1, &QCheckBox::clicked, this, &CameraArea::RzCheckBox1Click);
    connect(ui.SpeedButton1, &QToolButton::clicked, this, &CameraArea::SpeedButton1Click);
    connect(ui.SpeedButton2, &QToolButton::clicked, this, &CameraArea::SpeedButton2Click);
    connect(ui.LbSpeedButton1, &QToolButton::clicked, this, &CameraArea::LbSpeedButton1Click);
    connect(ui.ASActiveButton6, &PictureButton::clicked, this, &CameraArea::ASActiveButton6Click);
    connect(ui.ASActiveButton7, &PictureButton::clicked, this, &CameraArea::ASActiveButton7Click);
    connect(ui.CheckBox1, &QCheckBox::clicked, this, &CameraArea::CheckBox1Click);
    connect(ui.TimerPhoto, &QTimer::timeout, this, &CameraArea::TimerPhotoTimer);
    connect(ui.Timer1, &QTimer::timeout, this, &CameraArea::Timer1Timer);
    connect(ui.RzButton1, &QPushButton::clicked, this, &CameraArea::RzButton1Click);
    connect(ui.RzButton2, &QPushButton::clicked, this, &CameraArea::RzButton2Click);
    connect(ui.RzButton3, &QPushButton::clicked, this, &CameraArea::RzButton3Click);
    connect(ui.Button2, &QPushButton::clicked, this, &CameraArea::Button2Click);
    connect(ui.Button3, &QPushButton::clicked, this, &CameraArea::Button3Click);
    connect(ui.TimerJC, &QTimer::timeout, this, &CameraArea::TimerJCTimer);
    connect(m_buttons, &video::ButtonWatcher::pressed, this, &CameraArea::CameraButtonPressed);

    // Recordings are not on drive C here: the hint names the folder they go to.
    ui.SpeedButton1->setToolTip(QStringLiteral("录像 [ 保存在%1下面 ]")
                                    .arg(QDir::toNativeSeparators(shared.context.paths.homeDir)));
}

CameraArea::~CameraArea() = default;

QStringList CameraArea::EnumDrivers()
{
    QStringList drivers;
    Capture.EnumDrivers(drivers);
    return drivers;
}

void CameraArea::ReadCameraSettings()
{
    MainForm &ui = m_shared.ui;
    const IniFile settings = OpenSettingsFile(m_shared.context.paths);
    ui.eD->setText(settings.readString(kSettingsSection, QStringLiteral("low")));
    ui.eG->setText(settings.readString(kSettingsSection, QStringLiteral("hight")));
    ui.Edit4->setText(settings.readString(kSettingsSection, QStringLiteral("camfile")));
    if (settings.readString(kSettingsSection, QStringLiteral("driver")) == u"1")
        ui.rzRqd2->setChecked(true);
    else
        ui.rzRqd1->setChecked(true);
}

// ---- the device ------------------------------------------------------------------------------

void CameraArea::showDeviceState(DeviceState state)
{
    MainForm &ui = m_shared.ui;
    const bool stopped = state == DeviceState::Stopped;
    ui.sbStart->setEnabled(stopped);
    ui.sbStop->setEnabled(!stopped);
    ui.ASActiveButton1->setEnabled(!stopped);
    ui.sbSZ->setEnabled(!stopped);
    ui.SpeedButton1->setEnabled(state == DeviceState::Started);
    ui.SpeedButton2->setEnabled(state == DeviceState::Recording);
}

void CameraArea::sbStartClick()
{
    const ShutterDetector::OwnWork work(m_shutter);
    MainForm &ui = m_shared.ui;
    UserDialogs &dialogs = *m_shared.context.dialogs;
    const QString notEditing = QStringLiteral("  出现异常,请确认你目前是处于数据的添加或编辑状态下!   ");
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    const db::Field caseNumber = visits.fieldByName(u"病历号");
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
    const Status connected = Capture.Connect(0, [&](const QString &deviceName) {
        camera = deviceName;
        chosen = savedFormat(deviceName);
        return chosen;
    });
    if (!connected) {
        // No picture would ever come: say why and leave the device stopped.
        ui.RzPanel9->hide();
        ui.RzPanel10->hide();
        report(connected);
        return;
    }
    showDeviceState(DeviceState::Started);
    // Every start flips the stretch mode.
    Capture.SetScale(!Capture.Scale());
    if (chosen.isValid() && Capture.Format().size != chosen.size) {
        // Pictures would be taken at another size than chosen: say so rather than keep quiet.
        m_shared.context.dialogs->information(
            QStringLiteral("摄像头“%1”已不支持上次选择的视频尺寸%2,现改用%3!")
                .arg(camera, chosen.sizeText(), Capture.Format().sizeText()));
    }
}

video::VideoFormat CameraArea::savedFormat(const QString &deviceName) const
{
    const IniFile settings = OpenSettingsFile(m_shared.context.paths);
    return video::VideoFormat::fromText(settings.readString(kSettingsSection, formatKey(deviceName)));
}

void CameraArea::sbStopClick()
{
    const ShutterDetector::OwnWork work(m_shutter);
    MainForm &ui = m_shared.ui;
    ui.TimerPhoto->stop();
    const Status disconnected = Capture.Disconnect();
    const Status stopped = Capture.StopRecord();
    showDeviceState(DeviceState::Stopped);
    ui.RzPanel10->hide();
    ui.RzPanel9->hide();
    // A recording that could not be finished is worth knowing about.
    report(disconnected);
    report(stopped);
}

void CameraArea::ASActiveButton7Click() { sbStopClick(); }

void CameraArea::deviceFailed(const QString &message)
{
    const ShutterDetector::OwnWork work(m_shutter);
    if (Capture.Connected()) {
        // Only the recording failed (a full disk); the preview goes on.
        showDeviceState(DeviceState::Started);
    } else {
        sbStopClick();
    }
    m_shared.context.dialogs->error(message);
}

// ---- the video menu --------------------------------------------------------------------------

void CameraArea::N1Click() { Capture.DlgVideoSource(); }

void CameraArea::N2Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    bool accepted = false;
    const Status status = Capture.DlgVideoFormat(&accepted);
    if (!status && !Capture.Connected()) {
        // Neither the new format nor the old one could be had again.
        sbStopClick();
    }
    report(status);
    m_shared.ui.pance->resize(Capture.VideoWidth() + 8, Capture.VideoHeight() + 55);
    // The camera runs at the chosen format from now on: every start, after a recording and
    // after a restart, until another one is chosen. Choosing the one it runs at is a choice too:
    // it replaces a format the camera no longer offers.
    if (accepted && status && Capture.Connected()) {
        const IniFile settings = OpenSettingsFile(m_shared.context.paths);
        report(settings.writeString(kSettingsSection, formatKey(Capture.Device().description),
                                    Capture.Format().toText()));
    }
}

void CameraArea::N5Click() { Capture.DlgVideoCompression(); }

void CameraArea::N6Click() { Capture.SetScale(!Capture.Scale()); }

void CameraArea::RzCheckBox1Click()
{
    if (m_shared.ui.RzCheckBox1->isChecked())
        N6Click();
}

// ---- recording -------------------------------------------------------------------------------

void CameraArea::SpeedButton1Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    const QString path = m_shared.context.paths.inHomeDir(QStringLiteral("1.avi"));
    m_shared.context.dialogs->information(QStringLiteral("保存位置") + QDir::toNativeSeparators(path));
    if (const Status started = Capture.StartRecord(path, kRecordingBytes); !started) {
        report(started);
        return;
    }
    showDeviceState(DeviceState::Recording);
}

void CameraArea::SpeedButton2Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    const Status disconnected = Capture.Disconnect();
    const Status stopped = Capture.StopRecord();
    sbStopClick();
    report(disconnected);
    report(stopped);
}

// ---- the snapshot ----------------------------------------------------------------------------

bool CameraArea::ASActiveButton1Click()
{
    if (m_inSnapshot)
        return false;
    // Neither the snapshot's time nor a box it left open counts as a delay of the detector.
    const ShutterDetector::OwnWork work(m_shutter);
    m_inSnapshot = true;
    const bool stored = takeSnapshot();
    m_inSnapshot = false;
    return stored;
}

bool CameraArea::takeSnapshot()
{
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    db::RecordSet &pictures = m_shared.ADOQueryPic;
    // Whatever is being written is kept first: the patient, the visit, and the picture being
    // captioned, marked or turned, whose set is opened afresh below.
    for (db::RecordSet *set : {&patients, &visits, &pictures}) {
        if (!set->isEditing())
            continue;
        if (const Status posted = set->post(); !posted) {
            report(posted);
            return false;
        }
    }

    const QString visit = visits.fieldByName(u"id").asString();
    if (visit.isEmpty()) {
        m_shared.context.dialogs->information(QStringLiteral("该功能需要在新增或修改状态下进行!"));
        return false;
    }
    pictures.setSql(QStringLiteral("select * from 诊断图 where 诊断ID=") + visit);
    if (const Status opened = pictures.open(); !opened) {
        report(opened);
        return false;
    }
    if (!m_shared.pictureGridAttached())
        m_shared.setPictureGridAttached(true);

    // The new row gets its visit from the picture set's new-row rule.
    if (const Status appended = pictures.append(); !appended) {
        report(appended);
        return false;
    }
    m_shared.ui.DBCtrlGrid1->repaint();

    if (const Status stored = storeFrame(pictures); !stored) {
        // No row without its picture, and never an older frame in its place.
        pictures.cancel();
        report(stored);
        return false;
    }
    return true;
}

Status CameraArea::storeFrame(db::RecordSet &pictures)
{
    const Paths &paths = m_shared.context.paths;
    const QString bitmapPath = paths.inProgramDir(QStringLiteral("1.bmp"));
    const QString jpegPath = paths.inProgramDir(QStringLiteral("1.jpg"));

    // One frame for both files and the row: a newer one may arrive while we work.
    const QImage frame = Capture.CurrentFrame();
    if (frame.isNull()) {
        return Status::failure(QStringLiteral("视频设备没有开启,无法拍照!"));
    }
    // The bitmap is made and written on a second core while this one encodes the JPEG; the
    // snapshot waits for it, so it ends as it would on one thread, only sooner.
    std::future<Status> bitmap = std::async(std::launch::async, [frame, bitmapPath] {
        return writeSnapshotFile(bitmapPath, video::bmp::encode(frame));
    });
    const Result<QByteArray> encoded = jpeg::encode(frame, kJpegQuality);
    if (const Status written = bitmap.get(); !written)
        return written;
    if (!encoded)
        return encoded.status();
    if (const Status written = writeSnapshotFile(jpegPath, *encoded); !written)
        return written;
    // The row holds exactly the bytes of 1.jpg.
    if (const Status set = pictures.fieldByName(u"图像").setBytes(*encoded); !set)
        return set;
    return pictures.post();
}

// ---- the camera-settings panel ---------------------------------------------------------------

void CameraArea::LbSpeedButton1Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    MainForm &ui = m_shared.ui;
    const IniFile settings = OpenSettingsFile(m_shared.context.paths);
    QList<std::pair<QString, QString>> values{{QStringLiteral("low"), ui.eD->text()},
                                              {QStringLiteral("hight"), ui.eG->text()},
                                              {QStringLiteral("camfile"), ui.Edit4->text()}};
    if (ui.rzRqd1->isChecked())
        values.append({QStringLiteral("driver"), QStringLiteral("0")});
    if (ui.rzRqd2->isChecked())
        values.append({QStringLiteral("driver"), QStringLiteral("1")});
    for (const auto &[key, value] : std::as_const(values)) {
        if (const Status written = settings.writeString(kSettingsSection, key, value); !written) {
            report(written);
            return;
        }
    }
    m_shared.context.dialogs->information(QStringLiteral("    已经成功存储!       "));
}

void CameraArea::ASActiveButton6Click()
{
    MainForm &ui = m_shared.ui;
    ui.RzPanel14->hide();
    ui.RzPanel12->hide();
    ui.Timer1->stop();
}

// ---- the shutter button ----------------------------------------------------------------------

void CameraArea::CheckBox1Click()
{
    // Delays count from the end of this, not from a tick of some earlier run nor across the time
    // the cameras and their buttons take to be found.
    const ShutterDetector::OwnWork work(m_shutter);
    MainForm &ui = m_shared.ui;
    if (ui.CheckBox1->isChecked()) {
        if (ui.rzRqd1->isChecked())
            ui.TimerPhoto->start();
        if (ui.rzRqd2->isChecked())
            ui.TimerJC->start();
        m_buttons->watchCameraButtons(cameraNames ? cameraNames() : QStringList());
        // A button that takes no pictures and nobody says why looks like a broken camera. Each
        // device is told of once: what fixes it needs a new login or a replugged camera.
        QList<video::ButtonWatcher::DeniedButton> denied;
        for (const video::ButtonWatcher::DeniedButton &button : m_buttons->deniedButtons()) {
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
        m_buttons->stop();
    }
}

void CameraArea::CameraButtonPressed()
{
    MainForm &ui = m_shared.ui;
    // The handpiece button does what the snapshot button does, while that one can be pressed.
    if (ui.CheckBox1->isChecked() && ui.ASActiveButton1->isEnabled())
        ASActiveButton1Click();
}

void CameraArea::TimerPhotoTimer()
{
    if (m_shutter.busy())
        return;
    MainForm &ui = m_shared.ui;
    if (m_shutter.pauseIsPress(ui.eD->text(), ui.eG->text()))
        ASActiveButton1Click();
    m_shutter.renew();
}

void CameraArea::Timer1Timer()
{
    if (m_shutter.busy())
        return;
    MainForm &ui = m_shared.ui;
    if (ui.RzListBox1->count() > kTestListLines)
        ui.RzListBox1->clear();
    if (const auto pause = m_shutter.longPause(ui.Edit3->text()))
        ui.RzListBox1->addItem(QStringLiteral("%1-%2=%3").arg(pause->tick).arg(pause->last).arg(pause->length));
    m_shutter.renew();
}

void CameraArea::RzButton1Click()
{
    MainForm &ui = m_shared.ui;
    if (ui.RzPanel9->isHidden()) {
        m_shared.context.dialogs->information(QStringLiteral("    你还没有开启设备!    "));
        return;
    }
    ui.Timer1->start();
    ui.RzButton2->setEnabled(true);
    ui.RzButton1->setEnabled(false);
}

void CameraArea::RzButton2Click()
{
    MainForm &ui = m_shared.ui;
    ui.Timer1->stop();
    ui.RzButton1->setEnabled(true);
    ui.RzButton2->setEnabled(false);
}

void CameraArea::RzButton3Click() { m_shared.ui.RzListBox1->clear(); }

// ---- the snapshot-program watcher ------------------------------------------------------------

void CameraArea::Button2Click() { m_shared.ui.TimerJC->start(); }

void CameraArea::Button3Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    MainForm &ui = m_shared.ui;
    const QString program = ui.Edit4->text();
    if (ProcessExists(program))
        (void)KillProcess(program);
    else
        ui.LaInfo->setText(QStringLiteral("进程不存在，监视中..."));
    ui.TimerJC->stop();
}

void CameraArea::TimerJCTimer()
{
    if (m_shutter.busy())
        return;
    MainForm &ui = m_shared.ui;
    const QString program = ui.Edit4->text();
    if (!ProcessExists(program)) {
        ui.LaInfo->setText(QStringLiteral("进程不存在，监视中..."));
        return;
    }
    // A program we could not end would be found again at every tick: one picture per start,
    // and only for a start we ended.
    const ShutterDetector::OwnWork work(m_shutter);
    if (KillProcess(program) > 0 && !ASActiveButton1Click())
        return; // refused: its message was shown
    ui.LaInfo->setText(QStringLiteral("进程正在运行中..."));
}

// ---- messages --------------------------------------------------------------------------------

void CameraArea::report(const Status &status)
{
    if (!status.ok() && !status.isAborted())
        m_shared.context.dialogs->error(status.error());
}

} // namespace tessaly
