/*
 * Drives TCapture against the test-pattern video device, with a ManualClock and scripted dialogs
 * passed to its constructor. For each test, init builds a fresh shown panel and capture object,
 * sets the clock to 100000 and checks that a driver is listed, and cleanup destroys the capture
 * before the panel. The tests go from connecting and sizing the preview window, through
 * stretching, BMP snapshots and AVI recording, to the format, source and compression dialogs,
 * device loss and pointer events. The timing tests move only the manual clock, so an interval of
 * 400 against 401 ms is exact. Waits on the live stream poll for up to kWait milliseconds.
 */
#include "capture/TCapture.h"

#include "platform/base/Clock.h"
#include "platform/video/VideoDevices.h"
#include "support/AviIndex.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;
using namespace tessaly;

namespace {

// Time limit in milliseconds for the QTRY_ waits on frames, files and errors produced by the
// running device.
constexpr int kWait = 10000;

// One step of a press table: wait this long, then press this button; the handler of
// OnMouseDown takes handlerMs of the clock.
struct Press {
    // How far the manual clock moves before this press.
    quint32 afterMs;
    Qt::MouseButton button;
    // How far the OnMouseDown handler moves the clock while it runs, so a row can check that
    // handler time is left out of the interval.
    quint32 handlerMs = 0;
};

} // namespace

// Allows a QList<Press> in a pressTiming_data column.
Q_DECLARE_METATYPE(QList<Press>)

class TestTCapture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void enumDriversListsDescriptionAndVersion();
    void connectSizesWindowToFrame();
    void connectBadIndexFails();
    void scaleAcrossStarts();
    void setScaleFalseKeepsSize();
    void saveDib();
    void recording();
    void disconnectEndsRecording();
    void dlgVideoFormat_data();
    void dlgVideoFormat();
    void dlgVideoSourceAndCompression();
    void dialogsNeedConnectionExceptCompression();
    void deviceLossStopsDevice();

    void pressTiming_data();
    void pressTiming();
    void pointerPositionAndButtons();

private:
    // Presses and releases the same button at the same point on the capture window, so each call
    // gives one down and one up.
    void press(Qt::MouseButton button, QPoint at = QPoint(10, 10));

    // Made once for the whole class, so file names are reused across tests, and the tests remove
    // or overwrite what they need.
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_panel;
    ManualClock m_clock;
    test::ScriptedDialogs m_dialogs;
    // Declared after the clock and dialogs it is given, so on destruction it goes before them.
    // cleanup also resets it early.
    std::unique_ptr<TCapture> m_capture;
};

void TestTCapture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The test pattern stands at index 0 whatever cameras this machine has.
    video::setTestPatternListed(true);
}

void TestTCapture::init()
{
    m_panel = std::make_unique<QWidget>();
    m_panel->resize(418, 322);
    m_panel->show(); // pointer moves reach shown windows only
    // A fresh ScriptedDialogs for each test, so queued answers and the list of shown dialogs do
    // not carry over from the test before.
    m_dialogs = test::ScriptedDialogs();
    // The clock is a member that lives across tests, so it is set back here and each test starts
    // at tick 100000.
    m_clock.setTickCount(100000);
    m_capture = std::make_unique<TCapture>(m_panel.get(), m_clock, &m_dialogs);
    QStringList drivers;
    // initTestCase listed the test pattern, so at least one driver must appear.
    QVERIFY(m_capture->EnumDrivers(drivers) >= 1);
}

void TestTCapture::cleanup()
{
    // The capture's window is a child of the panel, as connectSizesWindowToFrame checks, so the
    // capture is destroyed while its parent still exists.
    m_capture.reset();
    m_panel.reset();
}

void TestTCapture::enumDriversListsDescriptionAndVersion()
{
    // EnumDrivers appends to the list and does not clear it: "kept" stays first and the test
    // pattern follows at index 1.
    QStringList list{u"kept"_s};
    const int count = m_capture->EnumDrivers(list);
    QCOMPARE(list.size(), 1 + count);
    QCOMPARE(list.first(), u"kept"_s);
    const video::VideoDeviceInfo pattern = video::testPatternDevice();
    // Each entry is the description and the version joined with no separator.
    QCOMPARE(list.at(1), pattern.description + pattern.version);
}

void TestTCapture::connectSizesWindowToFrame()
{
    QWidget *window = m_capture->Handle();
    QVERIFY(window);
    QCOMPARE(window->parentWidget(), m_panel.get());
    // Before any connection the preview window has an empty geometry and no stretch, no recording
    // and no last press.
    QCOMPARE(window->geometry(), QRect(0, 0, 0, 0));
    QVERIFY(!m_capture->Scale());
    QVERIFY(!m_capture->Recording());
    QCOMPARE(m_capture->LastPress(), 0u);

    const Status status = m_capture->Connect(0);
    QVERIFY2(status.ok(), qPrintable(status.error()));
    QVERIFY(m_capture->Connected());
    // The test pattern delivers 640 x 480 frames, and the window takes the frame size, not the
    // panel size.
    QCOMPARE(m_capture->VideoWidth(), 640);
    QCOMPARE(m_capture->VideoHeight(), 480);
    QCOMPARE(window->geometry(), QRect(0, 0, 640, 480));
    QCOMPARE(m_capture->CurrentFrame().size(), QSize(640, 480));

    QVERIFY(m_capture->Disconnect().ok());
    QVERIFY(!m_capture->Connected());
    // Disconnecting collapses the window back to 0 x 0.
    QCOMPARE(window->geometry(), QRect(0, 0, 0, 0));
}

void TestTCapture::connectBadIndexFails()
{
    // Index 999 is past the end of the device list, so the connection fails and the window stays
    // empty.
    const Status status = m_capture->Connect(999);
    QVERIFY(!status.ok());
    QVERIFY(!m_capture->Connected());
    QCOMPARE(m_capture->Handle()->size(), QSize(0, 0));
}

void TestTCapture::scaleAcrossStarts()
{
    // What the start button does: connect, then flip the stretch flag.
    QVERIFY(m_capture->Connect(0).ok());
    m_capture->SetScale(!m_capture->Scale());
    QVERIFY(m_capture->Scale());
    QCOMPARE(m_capture->Handle()->size(), m_panel->size());
    QVERIFY(m_capture->Disconnect().ok());
    // The stretch flag belongs to the object, not the connection, so a stop leaves it on.
    QVERIFY(m_capture->Scale()); // kept across a stop

    // Connecting with the flag on sends it but leaves the window at the frame size.
    QVERIFY(m_capture->Connect(0).ok());
    // On reconnect the window takes the frame size even though the flag is on. Flipping the flag
    // off afterwards leaves that size as it is.
    QCOMPARE(m_capture->Handle()->size(), QSize(640, 480));
    m_capture->SetScale(!m_capture->Scale());
    QVERIFY(!m_capture->Scale());
    QCOMPARE(m_capture->Handle()->size(), QSize(640, 480));
}

void TestTCapture::setScaleFalseKeepsSize()
{
    QVERIFY(m_capture->Connect(0).ok());
    m_capture->SetScale(true);
    // SetScale(true) fits the window to the panel's size at that moment: 418 x 322 from init.
    QCOMPARE(m_capture->Handle()->size(), QSize(418, 322));
    m_panel->resize(500, 400);
    m_capture->SetScale(false);
    // SetScale(false) keeps the current size and ignores the panel's resize to 500 x 400. The new
    // panel size is taken only on the next SetScale(true).
    QCOMPARE(m_capture->Handle()->size(), QSize(418, 322));
    m_capture->SetScale(true);
    QCOMPARE(m_capture->Handle()->size(), QSize(500, 400));
}

void TestTCapture::saveDib()
{
    const QString path = m_dir.filePath(u"1.bmp"_s);
    QFile::remove(path);
    // A snapshot while disconnected fails and creates no file.
    const Status stopped = m_capture->SaveDIB(path);
    QVERIFY(!stopped.ok());
    QVERIFY(!QFile::exists(path));

    QVERIFY(m_capture->Connect(0).ok());
    QVERIFY(m_capture->SaveDIB(path).ok());
    QImage first(path);
    QCOMPARE(first.size(), QSize(640, 480));
    QCOMPARE(first.depth(), 32); // Qt reads 24-bit BMP files as RGB32
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A BMP starts with a 14-byte file header and then a header whose bit count lies 14 bytes in,
    // so byte 28 holds the bits per pixel: 24 here.
    const QByteArray header = file.read(30);
    QCOMPARE(header.left(2), QByteArray("BM"));
    QCOMPARE(int(uchar(header[28])), 24);
    file.close();
    // A second snapshot replaces the file.
    QVERIFY(m_capture->SaveDIB(path).ok());
    QCOMPARE(QImage(path).size(), QSize(640, 480));
}

void TestTCapture::recording()
{
    QVERIFY(m_capture->Connect(0).ok());
    const QString path = m_dir.filePath(u"1.avi"_s);
    QVERIFY(m_capture->StopRecord().ok()); // nothing to stop
    const Status started = m_capture->StartRecord(path, 1048576);
    QVERIFY2(started.ok(), qPrintable(started.error()));
    QVERIFY(m_capture->Recording());
    // The test waits until more than 20000 bytes are written, so frames have reached the file
    // before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(path).size() > 20000, kWait);
    QVERIFY(m_capture->StopRecord().ok());
    QVERIFY(!m_capture->Recording());
    QVERIFY(m_capture->StopRecord().ok()); // a second stop does nothing
    // The stop must close the file with an index, checked by test::hasAviIndex.
    QVERIFY(test::hasAviIndex(path));
    QVERIFY(m_capture->Connected()); // the preview goes on

    // The folder "missing" does not exist in the temporary folder, so starting a recording there
    // is refused.
    const Status refused = m_capture->StartRecord(m_dir.filePath(u"missing/1.avi"_s), 1048576);
    QVERIFY(!refused.ok());
    QVERIFY(!m_capture->Recording());
}

void TestTCapture::disconnectEndsRecording()
{
    // The stop-recording button disconnects first and stops the recording after.
    QVERIFY(m_capture->Connect(0).ok());
    const QString path = m_dir.filePath(u"2.avi"_s);
    QVERIFY(m_capture->StartRecord(path, 1048576).ok());
    QTRY_VERIFY_WITH_TIMEOUT(QFile(path).size() > 20000, kWait);
    // Disconnect alone ends the recording. A later StopRecord then has nothing left to do and
    // still succeeds.
    QVERIFY(m_capture->Disconnect().ok());
    QVERIFY(!m_capture->Recording());
    QVERIFY(m_capture->StopRecord().ok());
    QVERIFY(test::hasAviIndex(path));
}

void TestTCapture::dlgVideoFormat_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("accepted 320 x 240 reconnects") << true << QSize(320, 240);
    QTest::newRow("cancelled keeps 640 x 480") << false << QSize(640, 480);
}

void TestTCapture::dlgVideoFormat()
{
    QFETCH(bool, accept);
    QFETCH(QSize, expected);
    QVERIFY(m_capture->Connect(0).ok());
    // The script chooses 320 x 240 in the size box and then accepts or cancels. A missing box
    // rejects, so the size check fails instead of crashing.
    m_dialogs.modalActions.enqueue([accept](QDialog &dialog) {
        auto *sizes = dialog.findChild<QComboBox *>(u"sizeBox"_s);
        if (!sizes)
            return int(QDialog::Rejected);
        sizes->setCurrentIndex(sizes->findText(u"320 x 240"_s));
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    // The call succeeds whether the dialog was accepted or cancelled. Only accepting changes the
    // frame size, the window size and the current frame.
    const Status status = m_capture->DlgVideoFormat();
    QVERIFY2(status.ok(), qPrintable(status.error()));
    QCOMPARE(m_dialogs.shown.size(), 1);
    QCOMPARE(m_dialogs.shown.first().caption, u"视频格式"_s);
    QCOMPARE(QSize(m_capture->VideoWidth(), m_capture->VideoHeight()), expected);
    QCOMPARE(m_capture->Handle()->size(), expected);
    QCOMPARE(m_capture->CurrentFrame().size(), expected);
    QVERIFY(m_capture->Connected());
}

void TestTCapture::dlgVideoSourceAndCompression()
{
    QVERIFY(m_capture->Connect(0).ok());
    // The top-left corner of the colour bars stands still; their bottom right is snow.
    const QRect corner(0, 0, 100, 100);
    const QImage bars = m_capture->CurrentFrame().copy(corner);
    m_dialogs.modalActions.enqueue([](QDialog &dialog) {
        auto *pattern = dialog.findChild<QComboBox *>(u"pattern"_s);
        if (!pattern)
            return int(QDialog::Rejected);
        pattern->setCurrentIndex(1); // snow
        dialog.accept();
        return dialog.result();
    });
    QVERIFY(m_capture->DlgVideoSource());
    // Polls until the stable corner of the frame differs from the colour bars, which shows the
    // source choice reached the stream.
    QTRY_VERIFY_WITH_TIMEOUT(m_capture->CurrentFrame().copy(corner) != bars, kWait);

    m_dialogs.modalActions.enqueue([](QDialog &dialog) {
        auto *quality = dialog.findChild<QSpinBox *>(u"qualityBox"_s);
        if (!quality)
            return int(QDialog::Rejected);
        quality->setValue(30);
        return int(QDialog::Accepted);
    });
    QVERIFY(m_capture->DlgVideoCompression());
    QStringList titles;
    for (const auto &shown : std::as_const(m_dialogs.shown))
        titles.append(shown.caption);
    // Both dialogs are shown, in call order, with their own captions.
    QCOMPARE(titles, (QStringList{u"视频源"_s, u"视频压缩"_s}));
}

void TestTCapture::dialogsNeedConnectionExceptCompression()
{
    // With no connection, the source dialog returns false, the format dialog returns ok without
    // showing anything, and only the compression dialog is shown.
    QVERIFY(!m_capture->DlgVideoSource());
    QVERIFY(m_capture->DlgVideoFormat().ok());
    QVERIFY(m_dialogs.shown.isEmpty());
    QVERIFY(!m_capture->DlgVideoCompression()); // shown, rejected by the script
    QCOMPARE(m_dialogs.shown.size(), 1);
}

void TestTCapture::deviceLossStopsDevice()
{
    QString message;
    int errors = 0;
    // Counts the calls so the test can prove that a device loss reports exactly one error, and
    // that it comes from this capture object.
    m_capture->OnError = [&](TCapture *sender, const QString &text) {
        QCOMPARE(sender, m_capture.get());
        message = text;
        ++errors;
    };
    QVERIFY(m_capture->Connect(0).ok());
    const QString path = m_dir.filePath(u"3.avi"_s);
    QVERIFY(m_capture->StartRecord(path, 1048576).ok());
    QTRY_VERIFY_WITH_TIMEOUT(QFile(path).size() > 20000, kWait);

    m_capture->SimulateDeviceLoss();
    // The error arrives later, not inside SimulateDeviceLoss, so the test polls for it.
    QTRY_COMPARE_WITH_TIMEOUT(errors, 1, kWait);
    QVERIFY2(message.contains(video::testPatternDevice().description), qPrintable(message));
    QVERIFY(!m_capture->Connected());
    QVERIFY(!m_capture->Recording());
    // After the loss the window is collapsed, and the recording file still ends with an index.
    QCOMPARE(m_capture->Handle()->size(), QSize(0, 0));
    QVERIFY(test::hasAviIndex(path));
    // Starting again works.
    QVERIFY(m_capture->Connect(0).ok());
}

void TestTCapture::press(Qt::MouseButton button, QPoint at)
{
    QTest::mousePress(m_capture->Handle(), button, Qt::NoModifier, at);
    QTest::mouseRelease(m_capture->Handle(), button, Qt::NoModifier, at);
}

void TestTCapture::pressTiming_data()
{
    QTest::addColumn<QList<Press>>("presses");
    QTest::addColumn<QStringList>("expected");

    const auto L = Qt::LeftButton;
    const auto R = Qt::RightButton;
    // A second press at most 400 ms after the last one is a double. At 401 ms it is a new down.
    QTest::newRow("400 ms apart: down, then double")
        << QList<Press>{{0, L}, {400, L}} << QStringList{u"down 0"_s, u"double"_s};
    QTest::newRow("401 ms apart: two downs")
        << QList<Press>{{0, L}, {401, L}} << QStringList{u"down 0"_s, u"down 0"_s};
    // A double sets the last press back to 0, as pointerPositionAndButtons checks, so a press 1 ms
    // later starts again as a down.
    QTest::newRow("a press right after a double is a down again")
        << QList<Press>{{0, L}, {400, L}, {1, L}} << QStringList{u"down 0"_s, u"double"_s, u"down 0"_s};
    // Left and right presses share one last-press time, so a right press 200 ms after a left one
    // is a double.
    QTest::newRow("left then right share one last press")
        << QList<Press>{{0, L}, {200, R}} << QStringList{u"down 0"_s, u"double"_s};
    QTest::newRow("right press is button 1")
        << QList<Press>{{0, R}, {1000, R}} << QStringList{u"down 1"_s, u"down 1"_s};
    // The clock goes from 100000 to 100300 inside the first handler and then on to 100700. A
    // double is still expected, so only the 400 ms after the handler counts.
    QTest::newRow("time spent in the handler does not count")
        << QList<Press>{{0, L, 300}, {400, L}} << QStringList{u"down 0"_s, u"double"_s};
    QTest::newRow("three quick presses: down, double, down")
        << QList<Press>{{0, L}, {100, L}, {100, L}} << QStringList{u"down 0"_s, u"double"_s, u"down 0"_s};
    // The middle press gives no event. The third press comes 450 ms after the first left press, so
    // it is a down, which shows the middle press left the last-press time alone.
    QTest::newRow("middle button is not a press")
        << QList<Press>{{0, L}, {100, Qt::MiddleButton}, {350, L}}
        << QStringList{u"down 0"_s, u"down 0"_s};
}

void TestTCapture::pressTiming()
{
    QFETCH(QList<Press>, presses);
    QFETCH(QStringList, expected);
    // With the flag on, the window takes the panel's size without any device, so it has an area to
    // press on.
    m_capture->SetScale(true); // a window to press on, no device needed
    QStringList events;
    quint32 handlerMs = 0;
    m_capture->OnMouseDown = [&](TCapture *sender, int button, int, int) {
        QCOMPARE(sender, m_capture.get());
        events.append(u"down %1"_s.arg(button));
        m_clock.advance(handlerMs);
    };
    m_capture->OnDblClick = [&](TCapture *) { events.append(u"double"_s); };
    for (const Press &p : presses) {
        m_clock.advance(p.afterMs);
        // Set before the press, so the handler advances the clock by this step's amount.
        handlerMs = p.handlerMs;
        press(p.button);
    }
    QCOMPARE(events, expected);
}

void TestTCapture::pointerPositionAndButtons()
{
    m_capture->SetScale(true);
    QStringList events;
    m_capture->OnMouseMove = [&](TCapture *, int button, int x, int y) {
        events.append(u"move %1 %2,%3"_s.arg(button).arg(x).arg(y));
    };
    m_capture->OnMouseUp = [&](TCapture *, int button, int x, int y) {
        events.append(u"up %1 %2,%3"_s.arg(button).arg(x).arg(y));
    };
    // Unbound events stay silent, but a press still counts for the next one.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    QTest::mouseMove(m_capture->Handle(), QPoint(30, 40));
    // The move is delivered through the event loop, so the test polls until it is recorded.
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), kWait);
    QCOMPARE(m_capture->MouseX(), 30);
    QCOMPARE(m_capture->MouseY(), 40);
    press(Qt::RightButton, QPoint(7, 9));
    // The clock has not moved since, so the last press equals the current tick count.
    QCOMPARE(m_capture->LastPress(), m_clock.tickCount());
    QCOMPARE(m_capture->MouseX(), 7);
    QCOMPARE(m_capture->MouseY(), 9);
    // A right button is reported as 1 on release, at the press point. A plain move reports button
    // 0.
    QCOMPARE(events.last(), u"up 1 7,9"_s);
    QCOMPARE(events.first(), u"move 0 30,40"_s);
    // 10 ms later, well within 400 ms, the left press is a double.
    m_clock.advance(10);
    press(Qt::LeftButton);
    QCOMPARE(m_capture->LastPress(), 0u); // a double press resets it
}

// Needs a QApplication because the tests make widgets.
QTEST_MAIN(TestTCapture)
#include "tst_tcapture.moc"
