// The camera area of the main window on the test-pattern device: the device states, the
// snapshot into the current visit, recording, the video menu, the camera settings, the timing
// detector and its test list on a hand-moved clock, the snapshot-program watcher with real
// child processes, and the handpiece button through a pipe of input events.

#include "CameraFixture.h"

#include "controls/PictureButton.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/profile/IniFile.h"
#include "platform/video/ButtonWatcher.h"
#include "support/AviIndex.h"
#include "support/JpegQuality.h"
#include "support/NamedChild.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <linux/input.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace tessaly;

namespace {

// How long, in milliseconds, each QTRY check waits for frames, signals, child processes or dialogs
// that come through the event loop.
constexpr int kWait = 10000;

// The exact texts the camera area shows; tests compare whole messages, so the blanks inside them
// matter.
const QString kNotEditing = u"  出现异常,请确认你目前是处于数据的添加或编辑状态下!   "_s;
const QString kEnterPatient = u"请您在输入完姓名后敲回车键并填写完患者信息后进行该操作!"_s;
const QString kNoVisit = u"该功能需要在新增或修改状态下进行!"_s;
// kRunning and kWatching are the two texts the snapshot-program watcher writes to LaInfo: the
// first after it found and ended the program, the second when it found none.
const QString kRunning = u"进程正在运行中..."_s;
const QString kWatching = u"进程不存在，监视中..."_s;

// The enabled camera controls and the video window, in one line that reads well in a failure.
QString deviceControls(const MainForm &ui)
{
    // Each flag is 1 or 0; the window and shadow flags read the panels' hidden state, so they do
    // not depend on whether the main window itself is on screen.
    const auto flag = [](bool on) { return on ? u"1"_s : u"0"_s; };
    return u"start %1 stop %2 snap %3 menu %4 record %5 endrecord %6 window %7 shadow %8"_s
        .arg(flag(ui.sbStart->isEnabled()), flag(ui.sbStop->isEnabled()), flag(ui.ASActiveButton1->isEnabled()),
             flag(ui.sbSZ->isEnabled()), flag(ui.SpeedButton1->isEnabled()), flag(ui.SpeedButton2->isEnabled()),
             flag(!ui.RzPanel9->isHidden()), flag(!ui.RzPanel10->isHidden()));
}

// Stopped means only 开启设备 can be pressed and both panels are hidden; started enables everything
// but end-recording; recording swaps the record and end-recording buttons.
const QString kStopped = u"start 1 stop 0 snap 0 menu 0 record 0 endrecord 0 window 0 shadow 0"_s;
const QString kStarted = u"start 0 stop 1 snap 1 menu 1 record 1 endrecord 0 window 1 shadow 1"_s;
const QString kRecording = u"start 0 stop 1 snap 1 menu 1 record 0 endrecord 1 window 1 shadow 1"_s;

// Names unique to this run, so no other process is ever ended by a test.
QString snapName()
{
    // Process id 4321, for instance, gives "Snap4321.exe".
    return u"Snap%1.exe"_s.arg(QCoreApplication::applicationPid());
}

// A child that runs until it is ended, shown as argv0.
std::unique_ptr<QProcess> startSnapProgram(const QString &argv0) { return test::startNamedChild(argv0); }

// Lowers this process's file-size limit while it lives.
class FileSizeLimit {
public:
    // Lowers only the soft limit; SIGXFSZ is ignored first, so a write past the limit fails with
    // EFBIG instead of ending the test process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Puts back the limits read in the constructor, so later steps and tests write freely again.
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }
    // Not copyable, since two copies would each restore the limit.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
};

// A USB camera as the device list gives it, in one USB port or another. It shows the test
// pattern: what matters is which entry is started.
video::VideoDeviceInfo usbCamera(int port)
{
    // Starts from the test-pattern entry so frames still flow; only the description and the
    // version text, which carries the USB port, differ.
    video::VideoDeviceInfo camera = video::testPatternDevice();
    camera.description = u"USB Camera"_s;
    camera.version = u" (uvcvideo 6.1.0, usb-0000:00:14.0-%1)"_s.arg(port);
    return camera;
}

// The same camera as it was listed before it was pulled out: its device node is gone.
video::VideoDeviceInfo unpluggedCamera(const QString &node)
{
    // A V4L2 entry whose path is a node in a temporary folder that is never created, so opening it
    // fails as it would for a camera pulled out.
    video::VideoDeviceInfo camera = usbCamera(2);
    camera.kind = video::VideoDeviceInfo::Kind::V4L2;
    camera.path = node;
    return camera;
}

// sysfs's capabilities/key of an input device that reports KEY_CAMERA and nothing else, as the
// button device of a UVC camera does: hexadecimal longs, the most significant first.
QString cameraKeyOnly()
{
    // Same layout as the sysfs text: with 64-bit longs, KEY_CAMERA (212) lands at bit 20 of the
    // fourth word from the end, giving "100000 0 0 0".
    constexpr int bits = int(sizeof(unsigned long)) * 8;
    QStringList words{QString::number(1UL << (KEY_CAMERA % bits), 16)};
    for (int i = 0; i < KEY_CAMERA / bits; ++i)
        words.append(u"0"_s);
    return words.join(u' ');
}

void writeEvent(int fd, quint16 type, quint16 code, qint32 value)
{
    // One evdev record with a zero timestamp, written in a single call so the watcher never sees
    // it split.
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    QCOMPARE(::write(fd, &event, sizeof event), ssize_t(sizeof event));
}

} // namespace

class TestCamera : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startStopStart();
    void startRefused_data();
    void startRefused();
    void startWithoutDevice();
    void deviceLossStops();
    void stretchToggles_data();
    void stretchToggles();
    void videoSize_data();
    void videoSize();
    void videoSizeKept_data();
    void videoSizeKept();
    void savedVideoSize_data();
    void savedVideoSize();
    void cameraBackUnderAnotherNode_data();
    void cameraBackUnderAnotherNode();

    void snapshotSavesEditsAndAppendsOneRow();
    void snapshotRefused_data();
    void snapshotRefused();

    void recordThenStop();
    void recordingRefused();
    void recordingFailsAlone();

    void settingsSaved();
    void settingsSaveFails();
    void settingsRead_data();
    void settingsRead();

    void detectionDelays_data();
    void detectionDelays();
    void slowSnapshotIsNoPress();
    void oneDetectionOneSnapshot();
    void openMessageStartsNoSecondSnapshot();
    void testList_data();
    void testList();
    void testButtons();
    void switchStartsDetectors_data();
    void switchStartsDetectors();
    void ownWorkIsNoPress_data();
    void ownWorkIsNoPress();

    void watcherEndsProgramAndSnaps();
    void watcherEndsEveryInstanceOnce();
    void watcherRefusedSnapshot();
    void endProcessButton_data();
    void endProcessButton();

    void handpieceButton();
    void deniedCameraButton_data();
    void deniedCameraButton();

private:
    void start();
    // A new fixture for each test function and each data row, since QtTest runs init before every
    // one and cleanup after it.
    std::unique_ptr<test::CameraFixture> f;
};

void TestCamera::init() { f = std::make_unique<test::CameraFixture>(); }

void TestCamera::cleanup() { f.reset(); }

// Starts the device through its button handler and checks that it came up with the started
// controls; tests that need a running preview call it after showVisit.
void TestCamera::start()
{
    f->camera->sbStartClick();
    QVERIFY(f->camera->Capture.Connected());
    QCOMPARE(deviceControls(f->ui), kStarted);
}

// ---- the device ------------------------------------------------------------------------------

void TestCamera::startStopStart()
{
    MainForm &ui = f->ui;
    TCapture &capture = f->camera->Capture;
    QCOMPARE(deviceControls(ui), kStopped);
    // A current visit is needed, or 开启设备 refuses, as startRefused shows.
    f->showVisit();

    f->camera->sbStartClick();
    QVERIFY(capture.Connected());
    QCOMPARE(deviceControls(ui), kStarted);
    QVERIFY(capture.Scale()); // the first start stretches the preview to pance
    // When stretched, the preview widget takes pance's size.
    QCOMPARE(capture.Handle()->size(), ui.pance->size());

    ui.CheckBox1->setChecked(true);
    // setChecked does not run the click handler, so the handler is called directly to switch the
    // timing detector on.
    f->camera->CheckBox1Click();
    QVERIFY(ui.TimerPhoto->isActive());
    f->camera->sbStopClick();
    QVERIFY(!capture.Connected());
    QCOMPARE(deviceControls(ui), kStopped);
    QVERIFY(!ui.TimerPhoto->isActive()); // stopping the device stops the detector
    QVERIFY(ui.CheckBox1->isChecked());  // ... and leaves the switch ticked

    f->camera->sbStartClick();
    QVERIFY(!capture.Scale()); // the second shows the frame's own size
    // When not stretched, the widget has the test pattern's 640 x 480 frame size.
    QCOMPARE(capture.Handle()->size(), QSize(640, 480));

    f->camera->ASActiveButton7Click(); // the video window's close box stops the device
    QCOMPARE(deviceControls(ui), kStopped);
    // Stopping by either control shows no dialog.
    QVERIFY(f->dialogs.shown.isEmpty());
}

void TestCamera::startRefused_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("messages");
    // The three ways 开启设备 is refused, each with its information messages in the order they are
    // shown.
    QTest::newRow("visit without a case number")
        << u"empty case number"_s << QStringList{kEnterPatient, kNotEditing};
    QTest::newRow("patient without visits: nothing to read is empty")
        << u"no visit"_s << QStringList{kEnterPatient, kNotEditing};
    QTest::newRow("visit set closed: the case number cannot be read")
        << u"closed"_s << QStringList{kNotEditing};
}

void TestCamera::startRefused()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, messages);
    const qint64 patient = f->addPatient();
    // A null QString makes addVisit bind NULL as the case number.
    if (setup == u"empty case number")
        f->addVisit(patient, QString());
    // For "closed" the patient is never shown, so no visit set is open to read from and only the
    // editing message appears.
    if (setup != u"closed")
        f->showPatient(patient);

    f->camera->sbStartClick();
    QCOMPARE(f->dialogs.texts(u"information"_s), messages);
    QCOMPARE(deviceControls(f->ui), kStopped);
    QVERIFY(!f->camera->Capture.Connected());
}

void TestCamera::startWithoutDevice()
{
    // Drops the test pattern, leaving only real cameras; when one is present, the case without a
    // device cannot be reached.
    video::setTestPatternListed(false);
    if (!f->camera->EnumDrivers().isEmpty())
        QSKIP("this machine has a camera");
    f->showVisit();
    f->camera->sbStartClick();
    // One error says that no device is there, and the controls stay stopped.
    QCOMPARE(f->dialogs.texts(u"error"_s).size(), 1);
    QCOMPARE(deviceControls(f->ui), kStopped);
}

void TestCamera::deviceLossStops()
{
    f->showVisit();
    start();
    // Recording starts too, so the loss must end the recording as well as the preview.
    f->camera->SpeedButton1Click();
    QCOMPARE(deviceControls(f->ui), kRecording);
    f->camera->Capture.SimulateDeviceLoss();
    // The loss is reported through the event loop, so the check waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(f->dialogs.texts(u"error"_s).size(), 1, kWait);
    // The error names the lost device by its description.
    QVERIFY2(f->dialogs.texts(u"error"_s).first().contains(video::testPatternDevice().description),
             qPrintable(f->dialogs.texts(u"error"_s).first()));
    QCOMPARE(deviceControls(f->ui), kStopped);
    QVERIFY(!f->camera->Capture.Recording());
}

void TestCamera::stretchToggles_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("flips");
    QTest::newRow("支持拉伸 flips") << u"menu"_s << true;
    QTest::newRow("ticking 适合大小 flips") << u"tick"_s << true;
    QTest::newRow("unticking 适合大小 changes nothing") << u"untick"_s << false;
}

void TestCamera::stretchToggles()
{
    QFETCH(QString, how);
    QFETCH(bool, flips);
    f->showVisit();
    start();
    const bool before = f->camera->Capture.Scale();
    if (how == u"menu") {
        f->ui.N6->trigger();
    } else {
        // Sets the box to the opposite of the wanted end so the click lands there: "tick" starts
        // unticked and ends ticked, and "untick" does the reverse.
        f->ui.RzCheckBox1->setChecked(how == u"untick");
        f->ui.RzCheckBox1->click(); // clicking toggles it
    }
    // Only 支持拉伸 and ticking 适合大小 toggle the stretch; unticking leaves it as it was.
    QCOMPARE(f->camera->Capture.Scale(), flips ? !before : before);
}

void TestCamera::videoSize_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QSize>("pance");
    // pance's size follows the frame: both rows are the frame size plus 8 by 55.
    QTest::newRow("640 x 480 kept") << QString() << QSize(648, 535);
    QTest::newRow("320 x 240 chosen") << u"320 x 240"_s << QSize(328, 295);
}

void TestCamera::videoSize()
{
    QFETCH(QString, choice);
    QFETCH(QSize, pance);
    f->showVisit();
    start();
    // Answers the 视频尺寸 dialog; an empty choice or a missing size box rejects it, so the device
    // keeps 640 x 480.
    f->dialogs.modalActions.enqueue([choice](QDialog &dialog) {
        auto *sizes = dialog.findChild<QComboBox *>(u"sizeBox"_s);
        if (choice.isEmpty() || !sizes)
            return int(QDialog::Rejected);
        sizes->setCurrentIndex(sizes->findText(choice));
        return int(QDialog::Accepted);
    });
    f->ui.N2->trigger();
    QCOMPARE(f->ui.pance->size(), pance);
    // Changing the size reconnects the device without leaving it stopped or showing an error.
    QVERIFY(f->camera->Capture.Connected());
    QVERIFY(f->dialogs.texts(u"error"_s).isEmpty());
}

void TestCamera::videoSizeKept_data()
{
    // Whether the chosen size survives stopping, recording or a restart, for a test pattern with
    // raw frames and for an MJPEG one.
    QTest::addColumn<bool>("mjpeg");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("decoded"); // the frames come as JPEG and are decoded here

    QTest::newRow("320 x 240 after 停止设备 and 开启设备") << false << u"320 x 240"_s << u"stop"_s << false;
    QTest::newRow("320 x 240 after a recording") << false << u"320 x 240"_s << u"record"_s << false;
    QTest::newRow("1280 x 720 after a restart") << false << u"1280 x 720"_s << u"restart"_s << false;
    QTest::newRow("MJPEG camera: 1280 x 720 after 停止设备 and 开启设备")
        << true << u"1280 x 720"_s << u"stop"_s << true;
    QTest::newRow("MJPEG camera: 1280 x 720 after a restart") << true << u"1280 x 720"_s << u"restart"_s << true;
}

void TestCamera::videoSizeKept()
{
    QFETCH(bool, mjpeg);
    QFETCH(QString, size);
    QFETCH(QString, then);
    QFETCH(bool, decoded);
    const video::VideoDeviceInfo device = mjpeg ? video::mjpegTestDevice() : video::testPatternDevice();
    // Puts the MJPEG device at driver 0, ahead of the test pattern.
    if (mjpeg)
        f->listDevices([device] { return QList<video::VideoDeviceInfo>{device}; });
    f->showVisit();
    start();
    // Every device starts at 640 x 480 while no size is saved for it.
    QCOMPARE(f->camera->Capture.Format().sizeText(), u"640 x 480"_s);
    f->chooseVideoSize(size);
    f->ui.N2->trigger();
    QCOMPARE(f->camera->Capture.Format().sizeText(), size);

    if (then == u"stop") {
        f->ui.sbStop->click();
    } else if (then == u"record") {
        f->ui.SpeedButton1->click();
        QCOMPARE(deviceControls(f->ui), kRecording);
        f->ui.SpeedButton2->click(); // which stops the device
    } else {
        // Deletes the camera area and builds a new one over the same settings file.
        f->restart();
    }
    QCOMPARE(deviceControls(f->ui), kStopped);
    start();

    const TCapture &capture = f->camera->Capture;
    // After the new start the capture runs at the chosen size, not the default.
    QCOMPARE(u"%1 x %2"_s.arg(capture.VideoWidth()).arg(capture.VideoHeight()), size);
    // Only the MJPEG device's frames arrive as JPEG and are decoded.
    QCOMPARE(capture.Format().jpeg, decoded);
    // Pictures are taken at the chosen size.
    QVERIFY(f->camera->ASActiveButton1Click());
    const QSize taken = jpeg::imageSize(f->lastPicture()).valueOr(QSize());
    QCOMPARE(u"%1 x %2"_s.arg(taken.width()).arg(taken.height()), size);
    // 1.bmp beside the program has the same size as the stored JPEG.
    QCOMPARE(QImage(f->program.paths().inProgramDir(u"1.bmp"_s)).size(), taken);
    QVERIFY2(f->dialogs.texts(u"error"_s).isEmpty(), qPrintable(f->dialogs.texts(u"error"_s).join(u'\n')));
    // Kept under the camera's name, with its rate.
    const IniFile settings(f->program.settingsPath());
    // The saved value drops the blanks and adds the rate, so "1280 x 720" is written as
    // "1280x720@30".
    QCOMPARE(settings.readString(u"camara"_s, u"videoformat:"_s + device.description),
             QString(size).remove(u' ') + u"@30"_s);
}

void TestCamera::savedVideoSize_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("messages");

    // The settings key is "videoformat:" followed by the device's description.
    const QString pattern = u"videoformat:"_s + video::testPatternDevice().description;
    QTest::newRow("offered: used from the first start") << pattern << u"320x240@15"_s << QSize(320, 240) << QStringList();
    // The size is kept even though that rate is not offered; the nearest offered rate takes its
    // place.
    QTest::newRow("offered at other rates only: that size at the nearest rate")
        << pattern << u"1024x768@60"_s << QSize(1024, 768) << QStringList();
    QTest::newRow("no longer offered: the default, and says so")
        << pattern << u"2048x1536@30"_s << QSize(640, 480)
        << QStringList{u"摄像头“测试图像”已不支持上次选择的视频尺寸2048 x 1536,现改用640 x 480!"_s};
    // A value that is not in the WxH@rate form falls back to the default without a message.
    QTest::newRow("no format written there: the default") << pattern << u"big"_s << QSize(640, 480) << QStringList();
    // A key under another camera's description is not read for this camera.
    QTest::newRow("chosen for another camera: the default")
        << u"videoformat:USB Camera"_s << u"320x240@30"_s << QSize(640, 480) << QStringList();
}

void TestCamera::savedVideoSize()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QSize, size);
    QFETCH(QStringList, messages);
    // Written before the first start, as a choice saved by an earlier run.
    QVERIFY(IniFile(f->program.settingsPath()).writeString(u"camara"_s, key, value).ok());
    f->showVisit();
    f->ui.sbStart->click();
    QVERIFY(f->camera->Capture.Connected());
    // CurrentFrame shows the size the device actually runs at.
    QCOMPARE(f->camera->Capture.CurrentFrame().size(), size);
    QCOMPARE(f->dialogs.texts(u"information"_s), messages);
    QVERIFY(f->dialogs.texts(u"error"_s).isEmpty());

    // Choosing in 视频尺寸 the size it runs at keeps that one from then on, without a word.
    f->dialogs.shown.clear();
    // In the "no longer offered" row this chooses 640 x 480, which rewrites the saved value, so
    // the next start has nothing to report.
    f->chooseVideoSize(u"%1 x %2"_s.arg(size.width()).arg(size.height()));
    f->ui.N2->trigger();
    f->ui.sbStop->click();
    f->ui.sbStart->click();
    QCOMPARE(f->camera->Capture.CurrentFrame().size(), size);
    QCOMPARE(f->dialogs.texts(u"modal"_s).size(), 1);
    // The only dialog since clearing is 视频尺寸 itself; no size message follows the restart.
    QCOMPARE(f->dialogs.shown.size(), 1);
}

void TestCamera::cameraBackUnderAnotherNode_data()
{
    QTest::addColumn<QString>("story");
    QTest::newRow("plugged in again before 开启设备: its old node is gone") << u"replugged"_s;
    QTest::newRow("pulled out while previewing, back in another port") << u"pulled out"_s;
    QTest::newRow("not back at the first 开启设备: says why; back at the next") << u"late"_s;
}

void TestCamera::cameraBackUnderAnotherNode()
{
    QFETCH(QString, story);
    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    // In "pulled out" the listed camera starts in port 2; the other stories start with the entry
    // whose node is missing.
    QList<video::VideoDeviceInfo> present{story == u"pulled out" ? usbCamera(2) : unpluggedCamera(dev.filePath(u"video0"_s))};
    // The lambda reads present by reference, so reassigning it below changes what each later
    // listing finds.
    f->listDevices([&present] { return present; });
    f->showVisit();
    TCapture &capture = f->camera->Capture;

    if (story == u"pulled out") {
        start();
        // After the preview goes, the single error is cleared so that later checks see only what
        // follows.
        capture.SimulateDeviceLoss();
        QTRY_COMPARE_WITH_TIMEOUT(deviceControls(f->ui), kStopped, kWait);
        QCOMPARE(f->dialogs.texts(u"error"_s).size(), 1);
        f->dialogs.shown.clear();
    }
    if (story == u"late") {
        f->ui.sbStart->click();
        QCOMPARE(deviceControls(f->ui), kStopped);
        const QStringList errors = f->dialogs.texts(u"error"_s);
        QCOMPARE(errors.size(), 1);
        // The error names the camera that could not be found.
        QVERIFY2(errors.first().contains(u"USB Camera"_s), qPrintable(errors.first()));
        f->dialogs.shown.clear();
    }

    // The camera comes back in port 3 as a new entry.
    present = {usbCamera(3)};
    f->ui.sbStart->click();
    // This start finds the new entry and starts it without any dialog.
    QVERIFY2(f->dialogs.shown.isEmpty(), qPrintable(f->dialogs.shown.value(0).text));
    QCOMPARE(deviceControls(f->ui), kStarted);
    // listText includes the version text, which carries the port, so this proves the port-3 entry
    // was the one started.
    QCOMPARE(capture.Device().listText(), usbCamera(3).listText());
    // Snapshots work on the camera found again.
    QVERIFY(f->camera->ASActiveButton1Click());
}

// ---- the snapshot ----------------------------------------------------------------------------

void TestCamera::snapshotSavesEditsAndAppendsOneRow()
{
    const qint64 visit = f->showVisit();
    start();
    // Edits stay open on both patient and visit, so the snapshot has to post them first.
    QVERIFY(f->patients.edit().ok());
    QVERIFY(f->patients.fieldByName(u"年龄").setValue(41).ok());
    QVERIFY(f->visits.edit().ok());
    QVERIFY(f->visits.fieldByName(u"患者主述").setValue(u"左下牙痛"_s).ok());
    f->shared->setPictureGridAttached(false); // as while a new patient was being added
    // A known tick, so the check below can show that the snapshot renews the shutter's last tick.
    f->clock.setTickCount(123456);

    f->ui.ASActiveButton1->click();
    QVERIFY2(f->dialogs.shown.isEmpty(), qPrintable(f->dialogs.shown.value(0).text));
    // Patient and visit were saved first.
    QCOMPARE(f->patients.state(), db::RecordSet::State::Browse);
    QCOMPARE(f->visits.state(), db::RecordSet::State::Browse);
    // count returns the query's single value, here the saved age.
    QCOMPARE(f->count(u"select 年龄 from 患者信息"_s), 41);
    QCOMPARE(f->count(u"select count(*) from 诊断表 where 患者主述='左下牙痛'"_s), 1);
    // One picture row of this visit, holding exactly 1.jpg: a quality-90 JPEG of the frame.
    QCOMPARE(f->pictureCount(), 1);
    // The picture row's 诊断ID is the current visit, set by the fixture's new-row rule.
    QCOMPARE(f->count(u"select 诊断ID from 诊断图"_s), visit);
    QCOMPARE(f->pictures.state(), db::RecordSet::State::Browse);
    // The picture grid is attached again after the snapshot.
    QVERIFY(f->shared->pictureGridAttached());
    const QByteArray stored = f->lastPicture();
    // FF D8 opens every JPEG stream.
    QVERIFY(stored.startsWith("\xFF\xD8"));
    QCOMPARE(jpeg::imageSize(stored).valueOr(QSize()), QSize(640, 480));
    QCOMPARE(test::firstQuantValue(stored), 3);
    const Paths &paths = f->program.paths();
    QFile jpegFile(paths.inProgramDir(u"1.jpg"_s));
    QVERIFY(jpegFile.open(QIODevice::ReadOnly));
    // The stored blob and 1.jpg hold the same bytes.
    QCOMPARE(jpegFile.readAll(), stored);
    QCOMPARE(QImage(paths.inProgramDir(u"1.bmp"_s)).size(), QSize(640, 480));
    QCOMPARE(f->camera->shutter().lastTick(), qint64(123456)); // a snapshot renews the last tick

    // A second one overwrites both files and adds a second row.
    QVERIFY(QFile::remove(paths.inProgramDir(u"1.bmp"_s)));
    QVERIFY(QFile::remove(paths.inProgramDir(u"1.jpg"_s)));
    QVERIFY(f->camera->ASActiveButton1Click());
    QCOMPARE(f->pictureCount(), 2);
    // The picture set holds both rows, not just the new one.
    QCOMPARE(f->pictures.recordCount(), 2);
    QVERIFY(QFile::exists(paths.inProgramDir(u"1.bmp"_s)));
    QFile second(paths.inProgramDir(u"1.jpg"_s));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), f->lastPicture());
}

void TestCamera::snapshotRefused_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // Each row must end in exactly one dialog of the given kind whose text contains message, with
    // no picture row left behind.
    QTest::newRow("no current visit") << u"no visit"_s << u"information"_s << kNoVisit;
    QTest::newRow("device stopped: no frame, no row") << u"stopped"_s << u"error"_s << u"视频设备没有开启,无法拍照!"_s;
    // A write failure names the file that could not be written.
    QTest::newRow("1.bmp cannot be written: no row") << u"bmp blocked"_s << u"error"_s << u"1.bmp"_s;
    QTest::newRow("1.jpg cannot be written: no row") << u"jpg blocked"_s << u"error"_s << u"1.jpg"_s;
    QTest::newRow("disk full while writing 1.bmp: no row, no half file") << u"disk full"_s << u"error"_s << u"1.bmp"_s;
}

void TestCamera::snapshotRefused()
{
    QFETCH(QString, setup);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const Paths &paths = f->program.paths();
    if (setup == u"no visit") {
        f->showPatient(f->addPatient());
    } else {
        f->showVisit();
        // "stopped" has a visit but no running device, so there is no frame to take.
        if (setup != u"stopped")
            start();
    }
    // A directory in the file's place refuses the write, whoever we run as.
    if (setup == u"bmp blocked")
        QVERIFY(QDir().mkpath(paths.inProgramDir(u"1.bmp"_s)));
    if (setup == u"jpg blocked")
        QVERIFY(QDir().mkpath(paths.inProgramDir(u"1.jpg"_s)));
    // The refusal still renews the last tick, which is checked at the end.
    f->clock.setTickCount(777777);

    // A file-size limit stands for a full disk: writes past it fail with EFBIG.
    std::optional<FileSizeLimit> diskFull;
    if (setup == u"disk full") {
        // An older 1.bmp is put there first, so the check below shows that a failed write leaves
        // neither the old file nor a partial one.
        QFile old(paths.inProgramDir(u"1.bmp"_s));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older frame");
        old.close();
        // 200000 bytes is less than a 640 x 480 bitmap at 8 or more bits a pixel, so writing 1.bmp
        // passes the limit.
        diskFull.emplace(200000);
    }
    // ASActiveButton1Click returns false when no picture was stored.
    QVERIFY(!f->camera->ASActiveButton1Click());
    // The limit is restored before the file checks and the rest of the test.
    diskFull.reset();
    if (setup == u"disk full")
        QVERIFY(!QFile::exists(paths.inProgramDir(u"1.bmp"_s)));
    const QStringList shown = f->dialogs.texts(kind);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(message), qPrintable(shown.first()));
    // No dialog appeared besides that one.
    QCOMPARE(f->dialogs.shown.size(), 1);
    QCOMPARE(f->pictureCount(), 0);
    QVERIFY(!f->pictures.isEditing()); // the appended row was given up
    QCOMPARE(f->pictures.recordCount(), 0);
    QCOMPARE(f->camera->shutter().lastTick(), qint64(777777));
}

// ---- recording -------------------------------------------------------------------------------

void TestCamera::recordThenStop()
{
    f->showVisit();
    start();
    // The recording goes to 1.avi in the home folder.
    const QString path = f->program.paths().inHomeDir(u"1.avi"_s);
    // The hint names the folder the recording goes to, in the message's form of a path.
    QCOMPARE(f->ui.SpeedButton1->toolTip(),
             u"录像 [ 保存在%1下面 ]"_s.arg(QDir::toNativeSeparators(f->program.paths().homeDir)));
    f->ui.SpeedButton1->click();
    // Starting a recording shows where the file goes, with native separators.
    QCOMPARE(f->dialogs.texts(u"information"_s), QStringList{u"保存位置"_s + QDir::toNativeSeparators(path)});
    QCOMPARE(deviceControls(f->ui), kRecording);
    QVERIFY(f->camera->Capture.Recording());
    // Waits until frames have grown the file past 20000 bytes.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(path).size() > 20000, kWait);

    f->ui.SpeedButton2->click();
    QCOMPARE(deviceControls(f->ui), kStopped); // stopping a recording stops the device
    QVERIFY(!f->camera->Capture.Connected());
    QVERIFY(!f->camera->Capture.Recording());
    // Ending the recording finishes the AVI with its index.
    QVERIFY(test::hasAviIndex(path));
    QVERIFY(f->dialogs.texts(u"error"_s).isEmpty());
}

void TestCamera::recordingRefused()
{
    f->showVisit();
    start();
    // Without the home folder the recording file cannot be created.
    QVERIFY(QDir(f->program.paths().homeDir).removeRecursively());
    f->camera->SpeedButton1Click();
    QCOMPARE(f->dialogs.texts(u"error"_s).size(), 1);
    // The preview keeps running after the refusal.
    QCOMPARE(deviceControls(f->ui), kStarted);
    QVERIFY(!f->camera->Capture.Recording());
}

void TestCamera::recordingFailsAlone()
{
    // A recording that fails on its own (a full disk) ends it and reports, the preview going
    // on: what TCapture does then, done by hand.
    f->showVisit();
    start();
    f->camera->SpeedButton1Click();
    QCOMPARE(deviceControls(f->ui), kRecording);
    TCapture &capture = f->camera->Capture;
    // Ends the recording as TCapture would, then reports through the same error handler TCapture
    // calls.
    QVERIFY(capture.StopRecord().ok());
    capture.OnError(&capture, u"Could not write to resource."_s);
    QCOMPARE(f->dialogs.texts(u"error"_s), QStringList{u"Could not write to resource."_s});
    // A failure of the recording alone ends only the recording; the device stays started.
    QCOMPARE(deviceControls(f->ui), kStarted);
    // Snapshots still work after that failure.
    QVERIFY(f->camera->ASActiveButton1Click());
}

// ---- the camera settings ---------------------------------------------------------------------

void TestCamera::settingsSaved()
{
    // eD, eG and Edit4 are saved as low, hight and camfile under [camara]; rzRqd2 writes driver 1
    // and rzRqd1 writes driver 0.
    MainForm &ui = f->ui;
    ui.eD->setText(u"650"_s);
    ui.eG->setText(u"abc"_s); // written as typed
    ui.Edit4->setText(u"拍照.exe"_s);
    ui.rzRqd2->setChecked(true);
    ui.LbSpeedButton1->click();
    // The success message, padded with blanks as shown.
    QCOMPARE(f->dialogs.texts(u"information"_s), QStringList{u"    已经成功存储!       "_s});

    const IniFile settings(f->program.settingsPath());
    QCOMPARE(settings.readString(u"camara"_s, u"low"_s), u"650"_s);
    QCOMPARE(settings.readString(u"camara"_s, u"hight"_s), u"abc"_s);
    QCOMPARE(settings.readString(u"camara"_s, u"camfile"_s), u"拍照.exe"_s);
    QCOMPARE(settings.readString(u"camara"_s, u"driver"_s), u"1"_s);
    ui.rzRqd1->setChecked(true);
    f->camera->LbSpeedButton1Click();
    // The same settings object reads the result of the second save.
    QCOMPARE(settings.readString(u"camara"_s, u"driver"_s), u"0"_s);
}

void TestCamera::settingsSaveFails()
{
    // A directory where the settings file belongs cannot be written over.
    QVERIFY(QDir().mkpath(f->program.settingsPath()));
    f->camera->LbSpeedButton1Click();
    // The error names the settings path, and no success message follows.
    QCOMPARE(f->dialogs.texts(u"error"_s), QStringList{u"Unable to write to "_s + f->program.settingsPath()});
    QVERIFY(f->dialogs.texts(u"information"_s).isEmpty());
}

void TestCamera::settingsRead_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("fields"); // eD, eG, Edit4
    QTest::addColumn<bool>("ownDriver");
    // driver 1 ticks rzRqd2; driver 2, an empty value or a missing section tick rzRqd1.
    QTest::newRow("all keys, driver 1")
        << QByteArray("[camara]\r\nlow=650\r\nhight=1500\r\ncamfile=Snap.exe\r\ndriver=1\r\n")
        << QStringList{u"650"_s, u"1500"_s, u"Snap.exe"_s} << true;
    QTest::newRow("driver 2 is the driverless camera")
        << QByteArray("[camara]\r\nlow=700\r\nhight=1800\r\ndriver=2\r\n")
        << QStringList{u"700"_s, u"1800"_s, QString()} << false;
    QTest::newRow("empty driver is the driverless camera")
        << QByteArray("[camara]\r\ndriver=\r\n") << QStringList{QString(), QString(), QString()} << false;
    // Without the section every field is emptied, not left as it was.
    QTest::newRow("no camara section empties the fields")
        << QByteArray("[company]\r\nphone=1\r\n") << QStringList{QString(), QString(), QString()} << false;
}

void TestCamera::settingsRead()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, fields);
    QFETCH(bool, ownDriver);
    f->program.writeTemplate(file); // copied into the settings folder when first opened
    MainForm &ui = f->ui;
    ui.rzRqd2->setChecked(!ownDriver); // the opposite, to see it set
    ui.rzRqd1->setChecked(ownDriver);
    f->camera->ReadCameraSettings();
    QCOMPARE((QStringList{ui.eD->text(), ui.eG->text(), ui.Edit4->text()}), fields);
    QCOMPARE(ui.rzRqd2->isChecked(), ownDriver);
    QCOMPARE(ui.rzRqd1->isChecked(), !ownDriver);
}

// ---- the timing detector ---------------------------------------------------------------------

void TestCamera::detectionDelays_data()
{
    // The delay is the tick minus the last tick, and a snapshot is taken only when low ≤ delay ≤
    // high with both bounds whole numbers; for example 100700 − 100000 = 700 lies within 700 to
    // 1800.
    QTest::addColumn<qint64>("last");
    QTest::addColumn<quint32>("tick");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<bool>("snapshot");

    const QString low = u"700"_s;
    const QString high = u"1800"_s;
    QTest::newRow("699 ms is no press") << qint64(100000) << 100699u << low << high << false;
    QTest::newRow("700 ms is a press") << qint64(100000) << 100700u << low << high << true;
    QTest::newRow("1800 ms is a press") << qint64(100000) << 101800u << low << high << true;
    QTest::newRow("1801 ms is no press") << qint64(100000) << 101801u << low << high << false;
    QTest::newRow("a normal 10 ms tick is no press") << qint64(100000) << 100010u << low << high << false;
    // 5000000 − 9999999 is negative, so no press.
    QTest::newRow("start value 9999999 early after boot is negative")
        << qint64(9999999) << 5000000u << low << high << false;
    // 800 − 4294967000 is negative, which is below even a lower bound of 0.
    QTest::newRow("across the counter's wrap the delay is negative")
        << qint64(4294967000) << 800u << u"0"_s << high << false;
    // 3000000700 − 3000000000 = 700: ticks are read as unsigned, never as negative 32-bit numbers.
    QTest::newRow("ticks above 2^31 count like any other")
        << qint64(3000000000) << 3000000700u << low << high << true;
    QTest::newRow("blanks around the bounds are allowed")
        << qint64(100000) << 100700u << u" 700 "_s << u" 1800"_s << true;
    // A bound that is empty, text or a fraction turns detection off rather than falling back to a
    // default.
    QTest::newRow("empty lower bound tests nothing") << qint64(100000) << 100700u << QString() << high << false;
    QTest::newRow("text in the upper bound tests nothing") << qint64(100000) << 100700u << low << u"abc"_s << false;
    QTest::newRow("a fraction is no whole number") << qint64(100000) << 100700u << u"700.5"_s << high << false;
}

void TestCamera::detectionDelays()
{
    QFETCH(qint64, last);
    QFETCH(quint32, tick);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(bool, snapshot);
    f->showVisit();
    start();
    // Sets the previous tick directly instead of waiting for a real timer.
    f->camera->shutter().setLastTick(last);
    f->ui.eD->setText(low);
    f->ui.eG->setText(high);
    f->clock.setTickCount(tick);
    // Called by hand, so the detector's timer need not run.
    f->camera->TimerPhotoTimer();
    QCOMPARE(f->pictureCount(), snapshot ? 1 : 0);
    // Detection shows no dialog in any row.
    QVERIFY(f->dialogs.shown.isEmpty());
    QCOMPARE(f->camera->shutter().lastTick(), qint64(tick)); // renewed in every case
}

void TestCamera::slowSnapshotIsNoPress()
{
    f->showVisit();
    start();
    f->camera->shutter().setLastTick(100000);
    f->clock.setTickCount(100700);
    // The snapshot takes 2000 ms on the clock, from 100700 to 102700.
    f->duringSnapshot = [this] { f->clock.advance(2000); };
    f->camera->TimerPhotoTimer();
    QCOMPARE(f->pictureCount(), 1);
    QCOMPARE(f->camera->shutter().lastTick(), qint64(102700)); // taken after the snapshot finished
    f->duringSnapshot = nullptr;
    // 10 ms after the snapshot ended is no press.
    f->clock.advance(10);
    f->camera->TimerPhotoTimer();
    QCOMPARE(f->pictureCount(), 1);
}

void TestCamera::oneDetectionOneSnapshot()
{
    // Every trigger arriving while a snapshot runs is ignored.
    f->showVisit();
    start();
    // Ticked without running the handler; the triggers below are called directly.
    f->ui.CheckBox1->setChecked(true);
    f->camera->shutter().setLastTick(100000);
    f->clock.setTickCount(100700);
    f->duringSnapshot = [this] {
        // Cleared first, so any snapshot started from here does not run this block again.
        f->duringSnapshot = nullptr;
        // 800 ms after 100700 is inside 700 to 1800, so TimerPhotoTimer would otherwise detect a
        // press.
        f->clock.advance(800);
        f->camera->TimerPhotoTimer();
        f->camera->Timer1Timer();
        // Every way a snapshot can be started is tried while one runs: the detector's timer, the
        // test timer, the handpiece button and the snapshot button.
        f->camera->CameraButtonPressed();
        f->camera->ASActiveButton1Click();
    };
    f->camera->TimerPhotoTimer();
    QCOMPARE(f->pictureCount(), 1);
    // The test timer adds no line while a snapshot runs.
    QCOMPARE(f->ui.RzListBox1->count(), 0);
}

void TestCamera::openMessageStartsNoSecondSnapshot()
{
    // No visit: the detected press shows the snapshot's message; ticks arriving while it is open
    // start nothing, and the time it stayed open does not count as the next delay.
    f->showPatient(f->addPatient());
    f->camera->shutter().setLastTick(100000);
    // 700 ms after the last tick, which counts as a press.
    f->clock.setTickCount(100700);
    // Three ticks of 400 ms arrive while the message is open, 1200 ms in all.
    f->dialogs.whileShown = [this](const QString &) {
        for (int i = 0; i < 3; ++i) {
            f->clock.advance(400);
            f->camera->TimerPhotoTimer();
        }
    };
    f->camera->TimerPhotoTimer();
    QCOMPARE(f->dialogs.texts(u"information"_s), QStringList{kNoVisit});
    // 100700 + 1200 = 101900: the last tick is where the box closed, so the time it was open is
    // not the next delay.
    QCOMPARE(f->camera->shutter().lastTick(), qint64(101900));
    f->clock.advance(10);
    f->camera->TimerPhotoTimer();
    // 10 ms later is no press, so no second message appears.
    QCOMPARE(f->dialogs.shown.size(), 1);
}

void TestCamera::testList_data()
{
    QTest::addColumn<qint64>("last");
    QTest::addColumn<quint32>("tick");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QStringList>("lines");

    // Timer1Timer adds "tick-last=delay" only when the delay exceeds the threshold in Edit3.
    QTest::newRow("910 after 200 lists 910-200=710") << qint64(200) << 910u << u"300"_s << QStringList{u"910-200=710"_s};
    // 300 equals the threshold and adds nothing; only 301 and more count.
    QTest::newRow("300 ms adds nothing") << qint64(100000) << 100300u << u"300"_s << QStringList();
    QTest::newRow("301 ms adds a line") << qint64(100000) << 100301u << u"300"_s << QStringList{u"100301-100000=301"_s};
    QTest::newRow("negative from the start value adds nothing") << qint64(9999999) << 5000u << u"300"_s << QStringList();
    // The numbers are printed unsigned, not as negative 32-bit numbers.
    QTest::newRow("ticks above 2^31 print unsigned")
        << qint64(3000000000) << 3000000400u << u"300"_s << QStringList{u"3000000400-3000000000=400"_s};
    QTest::newRow("threshold not a number adds nothing") << qint64(100000) << 100400u << u"x"_s << QStringList();
}

void TestCamera::testList()
{
    QFETCH(qint64, last);
    QFETCH(quint32, tick);
    QFETCH(QString, threshold);
    QFETCH(QStringList, lines);
    MainForm &ui = f->ui;
    f->camera->shutter().setLastTick(last);
    ui.Edit3->setText(threshold);
    f->clock.setTickCount(tick);
    f->camera->Timer1Timer();
    QStringList shown;
    for (int i = 0; i < ui.RzListBox1->count(); ++i)
        shown.append(ui.RzListBox1->item(i)->text());
    QCOMPARE(shown, lines);
    // The test timer renews the last tick, as the detector does.
    QCOMPARE(f->camera->shutter().lastTick(), qint64(tick));
}

void TestCamera::testButtons()
{
    MainForm &ui = f->ui;
    // Nine lines at most: the tick that finds nine empties the list before adding.
    f->camera->shutter().setLastTick(100000);
    // Each tick 400 ms after the last adds one line.
    for (int i = 1; i <= 9; ++i) {
        f->clock.advance(400);
        f->camera->Timer1Timer();
        QCOMPARE(ui.RzListBox1->count(), i);
    }
    f->clock.advance(10);
    f->camera->Timer1Timer(); // a short tick still empties the full list
    QCOMPARE(ui.RzListBox1->count(), 0);
    f->clock.advance(400);
    f->camera->Timer1Timer();
    QCOMPARE(ui.RzListBox1->count(), 1);
    // RzButton3 empties the list.
    ui.RzButton3->click();
    QCOMPARE(ui.RzListBox1->count(), 0);

    // 测试 needs the video window.
    ui.RzButton1->click();
    // Without a running device, 测试 only shows this message and its timer stays off.
    QCOMPARE(f->dialogs.texts(u"information"_s), QStringList{u"    你还没有开启设备!    "_s});
    QVERIFY(!ui.Timer1->isActive());
    QVERIFY(ui.RzButton1->isEnabled());

    f->showVisit();
    start();
    ui.RzButton1->click();
    QVERIFY(ui.Timer1->isActive());
    // 测试 and 停止 enable each other in turn.
    QVERIFY(!ui.RzButton1->isEnabled());
    QVERIFY(ui.RzButton2->isEnabled());
    ui.RzButton2->click();
    QVERIFY(!ui.Timer1->isActive());
    QVERIFY(ui.RzButton1->isEnabled());
    QVERIFY(!ui.RzButton2->isEnabled());

    // Closing the settings panel stops the test and leaves its buttons as they were.
    ui.RzPanel14->show();
    ui.RzPanel12->show();
    ui.RzButton1->click();
    // ASActiveButton6 closes the settings panel.
    ui.ASActiveButton6->click();
    QVERIFY(ui.RzPanel14->isHidden());
    QVERIFY(ui.RzPanel12->isHidden());
    QVERIFY(!ui.Timer1->isActive());
    // The buttons keep their running-test state although the timer stopped.
    QVERIFY(!ui.RzButton1->isEnabled());
    QVERIFY(ui.RzButton2->isEnabled());
}

void TestCamera::switchStartsDetectors_data()
{
    QTest::addColumn<bool>("ownDriver");
    QTest::newRow("driverless camera: the timing detector") << false;
    QTest::newRow("camera with its own driver: the watcher") << true;
}

void TestCamera::switchStartsDetectors()
{
    QFETCH(bool, ownDriver);
    MainForm &ui = f->ui;
    (ownDriver ? ui.rzRqd2 : ui.rzRqd1)->setChecked(true);
    // A known tick, to see the last tick set when the switch comes on.
    f->clock.setTickCount(4242);
    ui.CheckBox1->click();
    QVERIFY(ui.CheckBox1->isChecked());
    // rzRqd1 starts the timing detector, and rzRqd2 starts the snapshot-program watcher's timer.
    QCOMPARE(ui.TimerPhoto->isActive(), !ownDriver);
    QCOMPARE(ui.TimerJC->isActive(), ownDriver);
    // The watcher's interval is 100 ms even while it is off.
    QCOMPARE(ui.TimerJC->interval(), 100);
    if (!ownDriver)
        QCOMPARE(f->camera->shutter().lastTick(), qint64(4242)); // delays count from the switch, not an old tick
    // Switching off stops both timers.
    ui.CheckBox1->click();
    QVERIFY(!ui.TimerPhoto->isActive());
    QVERIFY(!ui.TimerJC->isActive());
}

void TestCamera::ownWorkIsNoPress_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("按键拍摄开关 looking for the cameras' buttons") << u"switch"_s;
    QTest::newRow("视频尺寸 connecting the camera again at another size") << u"size"_s;
    QTest::newRow("开启设备 looking for a camera that came back under another node") << u"found again"_s;
}

void TestCamera::ownWorkIsNoPress()
{
    // The program's own work holds up the timers as a press of the button does; the time it
    // takes (here on the clock while it runs) is no press, and no line in the test list.
    QFETCH(QString, work);
    constexpr quint32 kWorkMs = 1500; // inside the default range of 700 to 1800 ms
    MainForm &ui = f->ui;
    QTemporaryDir dev;
    // For "found again" the camera is listed with a node that is gone, so 开启设备 has to look again.
    QList<video::VideoDeviceInfo> present{unpluggedCamera(dev.filePath(u"video0"_s))};
    if (work == u"found again")
        f->listDevices([&present] { return present; });
    f->showVisit();
    if (work != u"found again")
        start();

    // The timers ticked just before.
    const auto ticked = [&] { f->camera->shutter().setLastTick(f->clock.tickCount()); };
    if (work == u"switch") {
        // Listing the camera names takes 1500 ms during switch-on.
        f->camera->cameraNames = [this] {
            f->clock.advance(kWorkMs);
            return QStringList{u"USB Camera"_s};
        };
        // Ticked before the click, so the search's time falls after the last tick.
        ticked();
        ui.CheckBox1->click();
    } else {
        // Switched on first, so the detector runs while the work is done.
        ui.CheckBox1->click();
        ticked();
        if (work == u"size") {
            // The time passes while the 视频尺寸 dialog is open, before the size is applied.
            f->chooseVideoSize(u"320 x 240"_s, [this] { f->clock.advance(kWorkMs); });
            ui.N2->trigger();
        } else {
            // The old entry is gone; the next listing takes 1500 ms and finds the camera in port
            // 3.
            present = {};
            video::setTestDevices([this] {
                f->clock.advance(kWorkMs);
                return QList<video::VideoDeviceInfo>{usbCamera(3)};
            });
            ui.sbStart->click();
        }
    }
    // The detector runs in every case.
    QVERIFY(ui.TimerPhoto->isActive());
    QCOMPARE(deviceControls(ui), kStarted);
    f->clock.advance(10);
    // Timer1Timer renews the last tick, so the value is saved and put back for TimerPhotoTimer,
    // letting both see the same delay.
    const qint64 last = f->camera->shutter().lastTick();
    f->camera->Timer1Timer();
    // The delay is 10 ms only if the work renewed the last tick when it ended; otherwise 1510 ms,
    // inside 700 to 1800, would take a picture.
    QCOMPARE(ui.RzListBox1->count(), 0);
    f->camera->shutter().setLastTick(last);
    f->camera->TimerPhotoTimer();
    QCOMPARE(f->pictureCount(), 0);
    QVERIFY(f->dialogs.texts(u"error"_s).isEmpty());
    QVERIFY(f->dialogs.texts(u"information"_s).isEmpty());
}

// ---- the snapshot-program watcher ------------------------------------------------------------

void TestCamera::watcherEndsProgramAndSnaps()
{
    f->showVisit();
    start();
    // Started under a Windows-style path; the watcher matches the program by its file name alone.
    auto program = startSnapProgram(u"D:\\Cam\\"_s + snapName());
    QVERIFY(program);
    f->ui.Edit4->setText(snapName().toLower()); // case of a to z does not matter
    // Button2 starts the watcher's timer.
    f->ui.Button2->click();
    QVERIFY(f->ui.TimerJC->isActive());
    f->ui.TimerJC->stop(); // ticked by hand

    // One tick finds the program, ends it and takes one snapshot.
    f->camera->TimerJCTimer();
    QTRY_COMPARE_WITH_TIMEOUT(program->state(), QProcess::NotRunning, kWait);
    QCOMPARE(f->pictureCount(), 1);
    QCOMPARE(f->ui.LaInfo->text(), kRunning);
    // The next tick finds nothing running, so the status changes and no second picture is taken.
    f->camera->TimerJCTimer();
    QCOMPARE(f->ui.LaInfo->text(), kWatching);
    QCOMPARE(f->pictureCount(), 1);
    QVERIFY(f->dialogs.shown.isEmpty());
}

void TestCamera::watcherEndsEveryInstanceOnce()
{
    f->showVisit();
    start();
    auto first = startSnapProgram(snapName());
    // Two instances run under different paths, and the name is given in upper case.
    auto second = startSnapProgram(u"C:\\Program Files\\Cam\\"_s + snapName());
    QVERIFY(first && second);
    f->ui.Edit4->setText(snapName().toUpper());
    f->camera->TimerJCTimer();
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QProcess::NotRunning, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, kWait);
    // One tick ends both instances yet takes a single picture.
    QCOMPARE(f->pictureCount(), 1);
    QCOMPARE(f->ui.LaInfo->text(), kRunning);
}

void TestCamera::watcherRefusedSnapshot()
{
    // No visit: the program is ended, the snapshot's message shown, the status line unchanged.
    f->showPatient(f->addPatient());
    auto program = startSnapProgram(snapName());
    QVERIFY(program);
    f->ui.Edit4->setText(snapName());
    f->ui.LaInfo->setText(u"before"_s);
    f->camera->TimerJCTimer();
    QTRY_COMPARE_WITH_TIMEOUT(program->state(), QProcess::NotRunning, kWait);
    QCOMPARE(f->dialogs.texts(u"information"_s), QStringList{kNoVisit});
    QCOMPARE(f->ui.LaInfo->text(), u"before"_s);
    // The refused snapshot leaves no picture row.
    QCOMPARE(f->pictureCount(), 0);
}

void TestCamera::endProcessButton_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("status");
    // Button3 stops the watcher's timer in both rows; when nothing is running it says so in the
    // status line.
    QTest::newRow("nothing running: says so and stops watching") << false << kWatching;
    QTest::newRow("running: ended without a snapshot") << true << u"before"_s;
}

void TestCamera::endProcessButton()
{
    QFETCH(bool, running);
    QFETCH(QString, status);
    f->showVisit();
    start();
    std::unique_ptr<QProcess> program;
    if (running) {
        program = startSnapProgram(snapName());
        QVERIFY(program);
    }
    f->ui.Edit4->setText(snapName());
    f->ui.LaInfo->setText(u"before"_s);
    f->ui.TimerJC->start();
    f->ui.Button3->click();
    QVERIFY(!f->ui.TimerJC->isActive());
    QCOMPARE(f->ui.LaInfo->text(), status);
    // A running program is ended even though no snapshot follows.
    if (program)
        QTRY_COMPARE_WITH_TIMEOUT(program->state(), QProcess::NotRunning, kWait);
    QCOMPARE(f->pictureCount(), 0);
}

// ---- the handpiece button --------------------------------------------------------------------

void TestCamera::handpieceButton()
{
    MainForm &ui = f->ui;
    f->showVisit();
    video::ButtonWatcher &buttons = f->camera->buttonWatcher();
    // Gives the watcher the read end of a new pipe as a button device and returns the write end,
    // or -1 when no pipe can be made.
    const auto feed = [&buttons] {
        int ends[2];
        if (::pipe(ends) != 0)
            return -1;
        buttons.watchDescriptor(ends[0], u"camera button"_s);
        return ends[1];
    };

    // Switch on, device stopped: a press does nothing, as the snapshot button cannot be pressed.
    ui.CheckBox1->click();
    // The pipe is added after switch-on, whose own search finds nothing because the fixture lists
    // no camera names.
    int writer = feed();
    QVERIFY(writer >= 0);
    QSignalSpy presses(&buttons, &video::ButtonWatcher::pressed);
    writeEvent(writer, EV_KEY, KEY_CAMERA, 1);
    writeEvent(writer, EV_KEY, KEY_CAMERA, 0);
    // The watcher sees the press, but with the device stopped the area takes no picture.
    QTRY_COMPARE_WITH_TIMEOUT(presses.size(), 1, kWait);
    QCOMPARE(f->pictureCount(), 0);

    start();
    writeEvent(writer, EV_KEY, KEY_CAMERA, 1);
    // With the device running, one press makes one picture.
    QTRY_COMPARE_WITH_TIMEOUT(f->pictureCount(), 1, kWait);
    writeEvent(writer, EV_KEY, KEY_CAMERA, 2); // held: auto-repeat is no new press
    writeEvent(writer, EV_KEY, KEY_CAMERA, 0);
    writeEvent(writer, EV_KEY, KEY_CAMERA, 1);
    // The release and a fresh press make the second picture.
    QTRY_COMPARE_WITH_TIMEOUT(f->pictureCount(), 2, kWait);

    // Switch off: the devices are closed.
    ui.CheckBox1->click();
    // Switching off closes the read end, so the pipe is no longer watched.
    QVERIFY(!buttons.isWatching());
    ::close(writer);
    QVERIFY(f->dialogs.shown.isEmpty());
}

void TestCamera::deniedCameraButton_data()
{
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<bool>("told");

    const QString keyboard = u"1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe"_s;
    // A refusal is reported only when the node's name matches a listed camera, its keys include
    // KEY_CAMERA, and the open failed with EACCES or EPERM.
    QTest::newRow("the camera's button, not ours to read: says why and how to fix it")
        << u"USB Camera"_s << cameraKeyOnly() << EACCES << true;
    QTest::newRow("refused by a security policy: the same") << u"USB Camera"_s << cameraKeyOnly() << EPERM << true;
    QTest::newRow("a keyboard not ours to read: nothing to say") << u"USB Keyboard"_s << keyboard << EACCES << false;
    QTest::newRow("another camera's button: nothing to say") << u"HD Webcam"_s << cameraKeyOnly() << EACCES << false;
    // ENOENT means the node went away, which is no refusal.
    QTest::newRow("gone meanwhile: nothing to say") << u"USB Camera"_s << cameraKeyOnly() << ENOENT << false;
}

void TestCamera::deniedCameraButton()
{
    QFETCH(QString, inputName);
    QFETCH(QString, keys);
    QFETCH(int, refusal);
    QFETCH(bool, told);
    // The button's device as the kernel shows it: a node in the input folder, its name and keys
    // in sysfs for everyone to read, and opening it refused.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The node must exist in the input folder for the search to try opening it.
    const QString node = root.filePath(u"input/event7"_s);
    QVERIFY(QDir().mkpath(root.filePath(u"input"_s)));
    QVERIFY(QDir().mkpath(root.filePath(u"class/event7/device/capabilities"_s)));
    // The name and keys end in a line break, as sysfs files do; the node itself stays empty.
    for (const auto &[path, content] : {std::pair{node, QString()},
                                        std::pair{root.filePath(u"class/event7/device/name"_s), inputName + u'\n'},
                                        std::pair{root.filePath(u"class/event7/device/capabilities/key"_s), keys + u'\n'}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }
    // The opener stands in for open() and fails every time with the row's errno.
    f->camera->buttonWatcher().setPlaces({root.filePath(u"input"_s), root.filePath(u"class"_s), [refusal](const QString &) {
                                              errno = refusal;
                                              return -1;
                                          }});
    // The listed camera name that the input device's name is matched against.
    f->camera->cameraNames = [] { return QStringList{u"USB Camera"_s}; };
    f->showVisit();
    start();

    MainForm &ui = f->ui;
    // While the box is open the detector's timer ticks on, a second after its last tick: that
    // pause is the box's, not a press.
    f->dialogs.whileShown = [this, &ui](const QString &) {
        f->clock.advance(1000);
        f->camera->TimerPhotoTimer();
        f->camera->Timer1Timer();
        // The pause while the box is open adds no line to the test list.
        QCOMPARE(ui.RzListBox1->count(), 0);
    };
    // Switching on tries the button node and meets the refusal, yet the switch stays on.
    ui.CheckBox1->click();
    QVERIFY(ui.CheckBox1->isChecked());
    // The 1000 ms pause, although inside 700 to 1800, takes no picture.
    QCOMPARE(f->pictureCount(), 0);
    const QStringList shown = f->dialogs.texts(u"information"_s);
    QCOMPARE(shown.size(), told ? 1 : 0);
    if (told) {
        // The message names the camera and node and gives the commands and the udev rule that let
        // the user read the button.
        for (const QString &part : {u"没有权限读取摄像头“USB Camera”的按键("_s + node + u")"_s,
                                    u"sudo usermod -aG input $USER"_s, u"/etc/udev/rules.d/70-tessaly-camera-button.rules"_s,
                                    u"SUBSYSTEM==\"input\", KERNEL==\"event*\", ATTRS{bInterfaceClass}==\"0e\", TAG+=\"uaccess\""_s,
                                    u"sudo udevadm control --reload && sudo udevadm trigger"_s})
            QVERIFY2(shown.first().contains(part), qPrintable(part));
    }
    // Once: switching off and on again does not repeat it.
    ui.CheckBox1->click();
    ui.CheckBox1->click();
    // The message is shown once over the whole life of the area.
    QCOMPARE(f->dialogs.texts(u"information"_s).size(), told ? 1 : 0);
    QVERIFY(f->dialogs.texts(u"error"_s).isEmpty());
    // Nothing was opened, so nothing is watched.
    QVERIFY(!f->camera->buttonWatcher().isWatching());
}

QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
