// The handpiece button's input device: events fed through a pipe as the kernel would deliver
// them, which devices count as a camera's, and files that are no event devices.

#include "platform/video/ButtonWatcher.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/input.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tessaly::video;

namespace {

// How long, in milliseconds, each QTRY check waits for the watcher's signals before the test
// fails.
constexpr int kWait = 5000;

// Holds only the three input_event fields the watcher looks at; records() leaves the timestamp
// zero.
struct Event {
    quint16 type;
    quint16 code;
    qint32 value;
};

// Packs the events back to back as raw input_event records, the same bytes a read of an evdev node
// returns; two events give 2 × sizeof(input_event) bytes, 48 on a 64-bit build.
QByteArray records(const QList<Event> &events)
{
    QByteArray bytes;
    for (const Event &e : events) {
        input_event event{};
        event.type = e.type;
        event.code = e.code;
        event.value = e.value;
        bytes.append(reinterpret_cast<const char *>(&event), sizeof event);
    }
    return bytes;
}

// True only when one write call takes every byte; a short write or -1 counts as false, and
// stopClosesDevices relies on that to see EPIPE.
bool writeAll(int fd, const QByteArray &bytes)
{
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
}

// A pipe whose read end the watcher owns.
struct FakeDevice {
    // Write end of the pipe; it stays -1 when pipe() fails.
    int writer = -1;

    explicit FakeDevice(ButtonWatcher &watcher, const QString &name = u"fake"_s)
    {
        int ends[2];
        // On success the read end goes to the watcher under the given name, and the watcher closes
        // it, as stopClosesDevices shows; only the write end is kept here.
        if (::pipe(ends) == 0) {
            watcher.watchDescriptor(ends[0], name);
            writer = ends[1];
        }
    }
    ~FakeDevice() { closeWriter(); }
    // Closing the write end gives the watcher's read end end-of-file, which writerGoneDropsDevice
    // uses to stand for an unplugged device; resetting to -1 keeps the destructor from closing it
    // a second time.
    void closeWriter()
    {
        if (writer >= 0)
            ::close(writer);
        writer = -1;
    }
};

// Event values as evdev delivers them: 1 is a press, 0 a release and 2 an auto-repeat; a
// SYN_REPORT closes each batch.
constexpr Event kPress{EV_KEY, KEY_CAMERA, 1};
constexpr Event kRelease{EV_KEY, KEY_CAMERA, 0};
constexpr Event kRepeat{EV_KEY, KEY_CAMERA, 2};
constexpr Event kSync{EV_SYN, SYN_REPORT, 0};

} // namespace

// Lets QList<Event> serve as a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(QList<Event>)

class TestButtonWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presses_data();
    void presses();
    void recordSplitAcrossReads();
    void writerGoneDropsDevice();
    void stopClosesDevices();
    void belongsToCamera_data();
    void belongsToCamera();
    void skipsWhatIsNoEventDevice();
    void keyCapabilitiesText_data();
    void keyCapabilitiesText();
};

void TestButtonWatcher::presses_data()
{
    // Each row feeds the listed records in one write and gives the number of pressed signals they
    // must cause; only a KEY_CAMERA event of type EV_KEY with value 1 is a press.
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<int>("presses");
    QTest::newRow("press and release is one press") << QList<Event>{kPress, kSync, kRelease, kSync} << 1;
    QTest::newRow("release alone is none") << QList<Event>{kRelease, kSync} << 0;
    QTest::newRow("auto-repeat of a held button is no new press")
        << QList<Event>{kPress, kSync, kRepeat, kSync, kRepeat, kSync, kRelease, kSync} << 1;
    QTest::newRow("two presses in one read are two")
        << QList<Event>{kPress, kSync, kRelease, kSync, kPress, kSync, kRelease, kSync} << 2;
    QTest::newRow("another key is none") << QList<Event>{{EV_KEY, KEY_ENTER, 1}, kSync} << 0;
    QTest::newRow("code 212 of another event type is none") << QList<Event>{{EV_MSC, KEY_CAMERA, 1}, kSync} << 0;
}

void TestButtonWatcher::presses()
{
    QFETCH(QList<Event>, events);
    QFETCH(int, presses);
    ButtonWatcher watcher;
    QSignalSpy pressed(&watcher, &ButtonWatcher::pressed);
    FakeDevice device(watcher, u"camera"_s);
    QVERIFY(device.writer >= 0);
    // A last press marks the end: everything before it has been read when it arrives.
    QVERIFY(writeAll(device.writer, records(events)));
    QVERIFY(writeAll(device.writer, records({kPress})));
    // The marker press adds one to the expected count, so the auto-repeat row waits for 1 + 1 = 2
    // signals.
    QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), presses + 1, kWait);
    // pressed carries the name the device was watched under.
    QCOMPARE(pressed.first().first().toString(), u"camera"_s);
}

void TestButtonWatcher::recordSplitAcrossReads()
{
    ButtonWatcher watcher;
    QSignalSpy pressed(&watcher, &ButtonWatcher::pressed);
    FakeDevice device(watcher);
    const QByteArray press = records({kPress});
    QSignalSpy lost(&watcher, &ButtonWatcher::deviceLost);
    // Ten bytes are less than one record, so the watcher can read only part of it.
    QVERIFY(writeAll(device.writer, press.left(10)));
    QCoreApplication::processEvents(); // the watcher reads the part that is there
    // A partial record yields no press, so the watcher has to keep those bytes until the rest
    // arrives.
    QVERIFY(pressed.isEmpty());
    QVERIFY(writeAll(device.writer, press.mid(10)));
    QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), 1, kWait);
    // Bytes left over between reads do not count as the end of the device.
    QVERIFY(lost.isEmpty());
}

void TestButtonWatcher::writerGoneDropsDevice()
{
    ButtonWatcher watcher;
    QSignalSpy pressed(&watcher, &ButtonWatcher::pressed);
    QSignalSpy lost(&watcher, &ButtonWatcher::deviceLost);
    FakeDevice device(watcher, u"unplugged"_s);
    QVERIFY(writeAll(device.writer, records({kPress, kSync})));
    device.closeWriter(); // as an unplugged camera's device ends
    // deviceLost fires once the read end reaches end-of-file.
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, kWait);
    QCOMPARE(pressed.size(), 1); // what came before the end still counts
    QCOMPARE(lost.first().first().toString(), u"unplugged"_s);
    // A lost device is dropped from the watch list.
    QVERIFY(!watcher.isWatching());
}

void TestButtonWatcher::stopClosesDevices()
{
    ButtonWatcher watcher;
    QSignalSpy pressed(&watcher, &ButtonWatcher::pressed);
    FakeDevice first(watcher, u"a"_s);
    FakeDevice second(watcher, u"b"_s);
    // watchedDevices lists the names in the order they were added.
    QCOMPARE(watcher.watchedDevices(), (QStringList{u"a"_s, u"b"_s}));
    watcher.stop();
    QVERIFY(!watcher.isWatching());
    // The read ends are closed: writing finds no reader.
    ::signal(SIGPIPE, SIG_IGN);
    // The write fails with -1 because no reader is left; SIGPIPE was ignored just before, so the
    // test process survives it.
    QVERIFY(!writeAll(first.writer, records({kPress})));
    QCOMPARE(errno, EPIPE);
    // The failed write delivered nothing, so no press can come.
    QVERIFY(pressed.isEmpty());
}

void TestButtonWatcher::belongsToCamera_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("cameras");
    QTest::addColumn<bool>("belongs");
    const QString longName = u"Intraoral Camera HD 1080P USB2.0 Handpiece"_s; // 42 bytes
    // The name is all ASCII, so 31 characters are 31 bytes, the most a V4L2 card name holds in its
    // 32-byte field.
    const QString cardName = longName.left(31);
    QTest::newRow("same name") << u"USB Camera"_s << QStringList{u"USB Camera"_s} << true;
    QTest::newRow("letter case and blanks do not matter") << u"usb camera "_s << QStringList{u"USB Camera"_s} << true;
    QTest::newRow("camera name cut to 31 bytes") << longName << QStringList{cardName} << true;
    // "USB Camera" is shorter than 31 bytes, so it cannot be a cut name, and an input name that
    // merely starts with it does not match.
    QTest::newRow("a short name is no prefix") << u"USB Camera Keyboard"_s << QStringList{u"USB Camera"_s} << false;
    QTest::newRow("another camera's device") << u"HD Webcam"_s << QStringList{u"USB Camera"_s, u"Other"_s} << false;
    QTest::newRow("any of several cameras") << u"HD Webcam"_s << QStringList{u"USB Camera"_s, u"HD Webcam"_s} << true;
    QTest::newRow("no cameras") << u"USB Camera"_s << QStringList() << false;
    // An empty name would be a prefix of every input name, so it must never match.
    QTest::newRow("an empty camera name matches nothing") << u"USB Camera"_s << QStringList{QString()} << false;
    // 29 bytes, then two of the three bytes of 高: the cut left an unreadable character.
    QTest::newRow("a cut in the middle of a character")
        << u"USB 口腔内窥镜摄像头 高清"_s << QStringList{u"USB 口腔内窥镜摄像头 \uFFFD"_s} << true;
}

void TestButtonWatcher::belongsToCamera()
{
    QFETCH(QString, input);
    QFETCH(QStringList, cameras);
    QFETCH(bool, belongs);
    // belongsToCamera is static, so no watcher or device is needed.
    QCOMPARE(ButtonWatcher::belongsToCamera(input, cameras), belongs);
}

void TestButtonWatcher::skipsWhatIsNoEventDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A regular file named like an event node is no event device, even when it holds a press
    // record.
    QFile plain(dir.filePath(u"event0"_s));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write(records({kPress}));
    plain.close();
    // A FIFO named event1 is another node that is no input device.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(u"event1"_s)).constData(), 0600), 0);
    // mouse0 does not follow the event naming, so it is passed over.
    QFile other(dir.filePath(u"mouse0"_s));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    ButtonWatcher watcher;
    // The first place is the folder of input nodes and the second the sysfs class folder; the
    // third, the opener that deniedCameraButton replaces, is left empty.
    watcher.setPlaces({dir.path(), dir.filePath(u"class"_s), {}});
    QCOMPARE(watcher.watchCameraButtons({u"USB Camera"_s}), 0);
    QVERIFY(!watcher.isWatching());
    // Files skipped as no event devices are not counted as refused camera buttons.
    QVERIFY(watcher.deniedButtons().isEmpty());
    // A folder that does not exist also yields zero devices rather than an error.
    watcher.setPlaces({dir.filePath(u"missing"_s), dir.filePath(u"class"_s), {}});
    QCOMPARE(watcher.watchCameraButtons({u"USB Camera"_s}), 0);

    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    // A pipe's descriptor does not answer as a device with the camera key.
    QVERIFY(!ButtonWatcher::reportsCameraKey(ends[0]));
    ::close(ends[0]);
    ::close(ends[1]);
}

void TestButtonWatcher::keyCapabilitiesText_data()
{
    // sysfs's capabilities/key: hexadecimal longs, the most significant first, leading zero words
    // left out.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cameraKey");
    // Bits in one word of the capabilities text: 64 where unsigned long has 8 bytes.
    constexpr int bits = int(sizeof(unsigned long)) * 8;
    // Builds the text for a single set bit: the top word holds 1 << (bit % bits), followed by bit
    // / bits zero words. With 64-bit longs, KEY_CAMERA (212) gives 212 % 64 = 20 and 212 / 64 = 3,
    // so the text is "100000 0 0 0".
    const auto withBit = [](int bit) {
        QStringList words{QString::number(1UL << (bit % bits), 16)};
        for (int i = 0; i < bit / bits; ++i)
            words.append(u"0"_s);
        return words.join(u' ');
    };
    QTest::newRow("a UVC camera's button: KEY_CAMERA only") << withBit(KEY_CAMERA) << true;
    // Bit 213 sets only the neighbouring bit, so the check must look at the exact bit.
    QTest::newRow("the key next to it is not the camera key") << withBit(KEY_CAMERA + 1) << false;
    QTest::newRow("a mouse's buttons") << u"1f0000 0 0 0 0"_s << false;
    QTest::newRow("a keyboard without it")
        << u"1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe"_s << false;
    QTest::newRow("no keys") << u"0"_s << false;
    QTest::newRow("not hexadecimal") << u"zz 0 0 0"_s << false;
    // sysfs files end in a line break, and that must not spoil the parse.
    QTest::newRow("a trailing line break") << withBit(KEY_CAMERA) + u"\n"_s << true;
}

void TestButtonWatcher::keyCapabilitiesText()
{
    QFETCH(QString, text);
    QFETCH(bool, cameraKey);
    QCOMPARE(ButtonWatcher::reportsCameraKey(text), cameraKey);
}

QTEST_MAIN(TestButtonWatcher)
#include "tst_buttonwatcher.moc"
