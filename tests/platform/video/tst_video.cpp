/*
 * Tests the video layer: BMP encoding of frames, turning device capability strings into formats
 * and choosing among them, capture sessions on a test-pattern device and a simulated MJPEG camera,
 * snapshots, the preview widget, AVI recording, device loss, and three settings dialogs. Written
 * files are checked with helpers that read their bytes directly, so the checks do not depend on
 * the code that wrote them. AVI files are checked through their RIFF chunks and through
 * GStreamer's discoverer. initTestCase must run first, because it makes the temporary folder every
 * path uses and starts GStreamer. Dialogs are driven through child widgets found by object name.
 */
#include "platform/video/BmpFile.h"
#include "platform/video/CaptureSession.h"
#include "platform/video/Gst.h"
#include "platform/video/VideoCompressionDialog.h"
#include "platform/video/VideoDevices.h"
#include "platform/video/VideoFormatDialog.h"
#include "platform/video/VideoPreview.h"
#include "platform/video/VideoSourceDialog.h"

#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gst/pbutils/pbutils.h>

using namespace Qt::StringLiterals;
using namespace tessaly;
using namespace tessaly::video;

namespace {

// Milliseconds, used by QTRY_VERIFY_WITH_TIMEOUT and QSignalSpy::wait.
constexpr int kWait = 10000; // generous: a loaded build machine can be slow to start a pipeline

// Assembles four bytes from offset at, least significant first; the bytes 36 00 00 00 give 54. The
// cast to unsigned char stops bytes of 0x80 and above from sign-extending. Callers must keep at +
// 4 within the data.
quint32 le32(const QByteArray &data, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Same as le32 for two bytes; the caller must keep at + 2 within the data.
quint16 le16(const QByteArray &data, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// The fields of a BMP file that readers rely on; empty when they are as a 24-bit bottom-up
// uncompressed file of that size needs them, else what is wrong.
QString bmpHeaderFault(const QByteArray &file, QSize size)
{
    // A stored row is width × 3 bytes rounded up to a multiple of 4. For width 5, 15 bytes become
    // (15 + 3) / 4 × 4 = 16.
    const qsizetype row = (qsizetype(size.width()) * 3 + 3) / 4 * 4;
    // 54 is a 14-byte file header plus a 40-byte info header. Checking this first keeps every
    // later read inside the data.
    if (file.size() < 54)
        return u"file too short"_s;
    if (file.left(2) != "BM")
        return u"no BM signature"_s;
    // The size recorded at offset 2 must equal the real file length.
    if (le32(file, 2) != quint32(file.size()))
        return u"bfSize %1, file %2"_s.arg(le32(file, 2)).arg(file.size());
    // Pixel data must start right after the two headers, so there is no palette.
    if (le32(file, 10) != 54)
        return u"bfOffBits %1"_s.arg(le32(file, 10));
    if (le32(file, 14) != 40)
        return u"biSize %1"_s.arg(le32(file, 14));
    // Width and height are signed; a positive height means bottom-up rows, so a top-down file with
    // a negative height fails here.
    if (qint32(le32(file, 18)) != size.width() || qint32(le32(file, 22)) != size.height())
        return u"size %1 x %2"_s.arg(qint32(le32(file, 18))).arg(qint32(le32(file, 22)));
    // The file must have one plane and 24 bits per pixel, with compression 0, meaning
    // uncompressed.
    if (le16(file, 26) != 1 || le16(file, 28) != 24 || le32(file, 30) != 0)
        return u"planes %1, bits %2, compression %3"_s.arg(le16(file, 26))
            .arg(le16(file, 28))
            .arg(le32(file, 30));
    // Both the recorded image size and the real length must fit whole padded rows. For 5 × 7 that
    // is 16 × 7 = 112 bytes of pixels, so the file is 166 bytes.
    if (le32(file, 34) != quint32(row * size.height()) || file.size() != 54 + row * size.height())
        return u"biSizeImage %1 for rows of %2 bytes"_s.arg(le32(file, 34)).arg(row);
    return {};
}

// The top-level chunk ids of a RIFF file.
QStringList riffChunks(const QString &path)
{
    // Returns an empty list when the file cannot be read or is not a RIFF AVI file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    QStringList chunks;
    // The header is "RIFF", a 4-byte size, then the form type "AVI ", so the first chunk starts at
    // 12.
    if (data.size() < 12 || data.left(4) != "RIFF" || data.mid(8, 4) != "AVI ")
        return chunks;
    qsizetype at = 12;
    // Each chunk is a 4-byte id, a 4-byte size and its data, padded to an even length. A 5-byte
    // chunk moves at by 8 + 5 + 1 = 14. The loop stops once fewer than 8 bytes remain for a
    // header.
    while (at + 8 <= data.size()) {
        chunks.append(QString::fromLatin1(data.mid(at, 4)));
        const quint32 size = le32(data, at + 4);
        at += 8 + qsizetype(size) + (size & 1);
    }
    return chunks;
}

// What a player finds in a film file.
struct Film {
    // Empty when the discoverer read the file as playable.
    QString error;
    // In nanoseconds, as the discoverer reports it.
    quint64 durationNs = 0;
    int videoStreams = 0;
    QSize size;
    QString codec; // media type of the first video stream
};

// Probes the file the way a player would, with a 10-second limit. It fills in either an error or
// the stream facts, then releases the info, error and discoverer it created.
Film discover(const QString &path)
{
    Film film;
    GError *error = nullptr;
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) {
        film.error = QString::fromUtf8(error->message);
        g_clear_error(&error);
        return film;
    }
    // The discoverer takes a URI, so the local path is converted in the file system's encoding.
    gchar *uri = gst_filename_to_uri(QFile::encodeName(path).constData(), &error);
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_free(uri);
    // A result other than OK counts as a failure even when info came back. Without a GError, a
    // fixed message is used.
    if (!info || gst_discoverer_info_get_result(info) != GST_DISCOVERER_OK) {
        film.error = error ? QString::fromUtf8(error->message) : u"not a playable file"_s;
    } else {
        film.durationNs = gst_discoverer_info_get_duration(info);
        GList *videos = gst_discoverer_info_get_video_streams(info);
        film.videoStreams = int(g_list_length(videos));
        // All video streams are counted, but size and codec come from the first one only.
        if (videos) {
            auto *video = static_cast<GstDiscovererVideoInfo *>(videos->data);
            film.size = QSize(int(gst_discoverer_video_info_get_width(video)),
                              int(gst_discoverer_video_info_get_height(video)));
            // The caps are a new reference, released after reading; the first structure's name is
            // the media type, for example "image/jpeg".
            GstCaps *caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(video));
            film.codec = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
            gst_caps_unref(caps);
        }
        gst_discoverer_stream_info_list_free(videos);
    }
    g_clear_error(&error);
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return film;
}

// Copies the test-pattern device and replaces its source properties with the given map; deviceLoss
// uses this to set num-buffers.
VideoDeviceInfo testPattern(QVariantMap sourceProperties = {})
{
    VideoDeviceInfo device = testPatternDevice();
    device.sourceProperties = std::move(sourceProperties);
    return device;
}

} // namespace

// Lets VideoFormat be a data column and a QCOMPARE operand; initTestCase also registers it at run
// time.
Q_DECLARE_METATYPE(tessaly::video::VideoFormat)

class TestVideo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void bmpLayout_data();
    void bmpLayout();
    void bmpWriteFailures_data();
    void bmpWriteFailures();

    void formatsFromCaps_data();
    void formatsFromCaps();
    void pickAndDefault_data();
    void pickAndDefault();
    void formatText_data();
    void formatText();

    void testPatternListing();

    void openReportsFrameSize_data();
    void openReportsFrameSize();
    void openMissingCameraFails();
    void saveFrameWritesBmpOfTheFrame();
    void closeAndOpenAgain();
    void previewPaintsLatestFrame_data();
    void previewPaintsLatestFrame();

    void recordingGivesPlayableAvi_data();
    void recordingGivesPlayableAvi();
    void recordingErrors_data();
    void recordingErrors();

    void deviceLoss_data();
    void deviceLoss();
    void deviceLossWhileRecordingKeepsFilm();

    void sourceDialog_data();
    void sourceDialog();
    void formatDialogReconnects();
    void formatDialogOnMjpegCamera_data();
    void formatDialogOnMjpegCamera();
    void compressionDialog_data();
    void compressionDialog();

private:
    // Removed with the test object; every file the tests write goes inside it.
    QTemporaryDir m_dir;
};

void TestVideo::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(gst::ensureInitialized().ok(), qPrintable(gst::ensureInitialized().error()));
    // Registers VideoFormat with the meta-type system at run time, since several data functions
    // use it as a column type.
    qRegisterMetaType<VideoFormat>();
}

// The widths 1 to 5 leave 1, 2, 3, 0 and 1 padding bytes per row, so every padding amount is
// covered.
void TestVideo::bmpLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("rows of 3 bytes padded to 4") << QSize(1, 1);
    QTest::newRow("rows of 6 bytes padded to 8") << QSize(2, 3);
    QTest::newRow("rows of 9 bytes padded to 12") << QSize(3, 2);
    QTest::newRow("rows of 12 bytes need no padding") << QSize(4, 4);
    QTest::newRow("odd size, rows of 15 bytes padded to 16") << QSize(5, 7);
}

void TestVideo::bmpLayout()
{
    QFETCH(QSize, size);
    // Each pixel differs by x and y in every channel, so swapped channels, flipped rows or shifted
    // padding would change the bytes. Red stays within 10–90 and green within 80–200.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(10 + x * 20, 200 - y * 20, (x * 7 + y * 13) % 256));

    const QByteArray file = bmp::encode(image);
    const QString fault = bmpHeaderFault(file, size);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Bottom-up, blue-green-red: the first stored pixel is the bottom-left one.
    const QRgb bottomLeft = image.pixel(0, size.height() - 1);
    // Pixel data starts at offset 54, right after the headers that bmpHeaderFault has just
    // checked.
    QCOMPARE(quint8(file[54]), quint8(qBlue(bottomLeft)));
    QCOMPARE(quint8(file[55]), quint8(qGreen(bottomLeft)));
    QCOMPARE(quint8(file[56]), quint8(qRed(bottomLeft)));

    QImage read;
    // Reading the file back with Qt's BMP reader checks every row and its padding, not just the
    // first pixel.
    QVERIFY(read.loadFromData(file, "BMP"));
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), image);
}

void TestVideo::bmpWriteFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("nullImage");
    QTest::newRow("folder does not exist") << m_dir.filePath(u"missing/1.bmp"_s) << false;
    QTest::newRow("nothing to write") << m_dir.filePath(u"null.bmp"_s) << true;
}

void TestVideo::bmpWriteFailures()
{
    QFETCH(QString, path);
    QFETCH(bool, nullImage);
    // One row writes a null image; the other writes a real 4 × 4 image into a folder that does not
    // exist.
    const QImage image = nullImage ? QImage() : QImage(4, 4, QImage::Format_RGB32);
    const Status status = bmp::write(image, path);
    QVERIFY(!status.ok());
    // The error must name the path, and no file may be left behind.
    QVERIFY2(status.error().contains(path), qPrintable(status.error()));
    QVERIFY(!QFile::exists(path));
}

void TestVideo::formatsFromCaps_data()
{
    QTest::addColumn<QString>("caps");
    // The rows list caps strings as GStreamer writes them, with a semicolon between structures,
    // and the formats expected in order.
    QTest::addColumn<QStringList>("expected"); // "WxH@rate" with "j" for JPEG

    QTest::newRow("one raw format")
        << u"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1"_s << QStringList{u"640x480@30"_s};
    // A list of rates gives one format per rate, in the order listed.
    QTest::newRow("list of rates is taken apart")
        << u"video/x-raw,format=YUY2,width=320,height=240,framerate={30/1,15/1}"_s
        << QStringList{u"320x240@30"_s, u"320x240@15"_s};
    // The JPEG structure keeps its "j" mark and is not merged with the raw one of the same size.
    QTest::newRow("MJPEG sizes are marked as JPEG")
        << u"image/jpeg,width=1280,height=720,framerate=30/1;"
           "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1"_s
        << QStringList{u"1280x720@30j"_s, u"1280x720@10"_s};
    // Pixel formats do not split a size and rate into separate entries.
    QTest::newRow("two pixel formats of one size count once")
        << u"video/x-raw,format={YUY2,NV12},width=640,height=480,framerate=30/1"_s
        << QStringList{u"640x480@30"_s};
    // Of the expected sizes, only 320 × 240, 352 × 288 and 640 × 480 lie within 300–700 wide and
    // 200–500 high. The rates 20, 15 and 10 lie within 10–20, listed highest first.
    QTest::newRow("ranges give the usual sizes and rates inside them")
        << u"video/x-raw,format=YUY2,width=[300,700],height=[200,500],framerate=[10/1,20/1]"_s
        << QStringList{u"320x240@20"_s, u"320x240@15"_s, u"320x240@10"_s, u"352x288@20"_s, u"352x288@15"_s,
                       u"352x288@10"_s, u"640x480@20"_s, u"640x480@15"_s, u"640x480@10"_s};
    // A 0/1 rate is listed as 30.
    QTest::newRow("variable rate shows as 30")
        << u"video/x-raw,format=YUY2,width=640,height=480,framerate=0/1"_s << QStringList{u"640x480@30"_s};
    QTest::newRow("kinds we cannot decode are left out")
        << u"video/x-h264,width=1920,height=1080,framerate=30/1"_s << QStringList{};
}

void TestVideo::formatsFromCaps()
{
    QFETCH(QString, caps);
    QFETCH(QStringList, expected);
    // Returns null for text it cannot parse; the caps are released once the formats are read.
    GstCaps *parsed = gst_caps_from_string(caps.toUtf8().constData());
    QVERIFY(parsed);
    QStringList got;
    for (const VideoFormat &format : gst::formatsFromCaps(parsed))
        got.append(u"%1x%2@%3%4"_s.arg(format.size.width())
                       .arg(format.size.height())
                       .arg(format.rateText(), format.jpeg ? u"j"_s : QString()));
    gst_caps_unref(parsed);
    QCOMPARE(got, expected);
}

void TestVideo::pickAndDefault_data()
{
    QTest::addColumn<QList<VideoFormat>>("formats");
    QTest::addColumn<VideoFormat>("picked720at30");
    QTest::addColumn<VideoFormat>("byDefault");

    const VideoFormat vgaRaw30{{640, 480}, 30, 1, false};
    const VideoFormat vgaJpeg30{{640, 480}, 30, 1, true};
    const VideoFormat hdRaw10{{1280, 720}, 10, 1, false};
    const VideoFormat hdJpeg30{{1280, 720}, 30, 1, true};
    const VideoFormat hdRaw30{{1280, 720}, 30, 1, false};
    const VideoFormat hdRaw60{{1280, 720}, 60, 1, false};

    // At 1280 × 720 only JPEG offers 30, since raw gives just 10, so pick takes JPEG. The default
    // is raw VGA even though JPEG VGA comes first in the list.
    QTest::newRow("JPEG where raw lacks the rate, VGA by default")
        << QList<VideoFormat>{vgaJpeg30, hdJpeg30, vgaRaw30, hdRaw10} << hdJpeg30 << vgaRaw30;
    QTest::newRow("raw preferred where both have the rate")
        << QList<VideoFormat>{hdJpeg30, hdRaw30} << hdRaw30 << hdRaw30;
    // hdRaw60 is listed first, yet the default keeps to a rate of at most 30.
    QTest::newRow("default rate is at most 30")
        << QList<VideoFormat>{hdRaw60, hdRaw30} << hdRaw30 << hdRaw30;
    // An empty list gives a default-constructed VideoFormat from both calls.
    QTest::newRow("nothing offered") << QList<VideoFormat>{} << VideoFormat{} << VideoFormat{};
}

void TestVideo::pickAndDefault()
{
    QFETCH(QList<VideoFormat>, formats);
    QFETCH(VideoFormat, picked720at30);
    QFETCH(VideoFormat, byDefault);
    QCOMPARE(pick(formats, {1280, 720}, 30, 1), picked720at30);
    QCOMPARE(defaultFormat(formats), byDefault);
}

void TestVideo::formatText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<VideoFormat>("format");
    QTest::newRow("size at a whole rate") << u"1280x720@30"_s << VideoFormat{{1280, 720}, 30, 1, false};
    QTest::newRow("NTSC rate as a fraction") << u"640x480@30000/1001"_s << VideoFormat{{640, 480}, 30000, 1001, false};
    QTest::newRow("blanks around it") << u" 320x240@15 "_s << VideoFormat{{320, 240}, 15, 1, false};
    QTest::newRow("a long fraction as a device reports it") << u"1920x1080@10000000/333667"_s
                                                             << VideoFormat{{1920, 1080}, 10000000, 333667, false};
    // 9999999999 is larger than a 32-bit int can hold (2147483647).
    QTest::newRow("a rate past what a number holds is no format") << u"640x480@9999999999"_s << VideoFormat{};
    QTest::newRow("no rate is no format") << u"1280x720"_s << VideoFormat{};
    // A zero size and a zero denominator are both rejected.
    QTest::newRow("no size is no format") << u"0x0@30"_s << VideoFormat{};
    QTest::newRow("a rate over nothing is no format") << u"640x480@30/0"_s << VideoFormat{};
    QTest::newRow("words are no format") << u"large"_s << VideoFormat{};
    QTest::newRow("empty") << QString() << VideoFormat{};
}

void TestVideo::formatText()
{
    QFETCH(QString, text);
    QFETCH(VideoFormat, format);
    QCOMPARE(VideoFormat::fromText(text), format);
    // Every valid format must survive a round trip through toText and fromText.
    if (format.isValid())
        QCOMPARE(VideoFormat::fromText(format.toText()), format);
}

void TestVideo::testPatternListing()
{
    // The listing switch is shared state; it is turned back on at the end so later listings
    // include the pattern again.
    setTestPatternListed(true);
    const QList<VideoDeviceInfo> listed = listDevices();
    QVERIFY(!listed.isEmpty());
    QCOMPARE(listed.first().kind, VideoDeviceInfo::Kind::TestPattern);
    // For the test pattern, listText is the description followed directly by the version.
    QCOMPARE(listed.first().listText(), listed.first().description + listed.first().version);

    setTestPatternListed(false);
    for (const VideoDeviceInfo &device : listDevices())
        QVERIFY(device.kind != VideoDeviceInfo::Kind::TestPattern);
    setTestPatternListed(true);
}

void TestVideo::openReportsFrameSize_data()
{
    QTest::addColumn<bool>("mjpeg");
    QTest::addColumn<VideoFormat>("format");
    QTest::addColumn<QSize>("expected");
    // The media type the pipeline hands over, raw or JPEG, before any decoding.
    QTest::addColumn<QString>("delivered");
    const QString raw = u"video/x-raw"_s;
    const QString jpeg = u"image/jpeg"_s;
    QTest::newRow("default is 640 x 480") << false << VideoFormat{} << QSize(640, 480) << raw;
    QTest::newRow("chosen 320 x 240 at 15") << false << VideoFormat{{320, 240}, 15, 1, false} << QSize(320, 240) << raw;
    QTest::newRow("chosen 1280 x 720") << false << VideoFormat{{1280, 720}, 30, 1, false} << QSize(1280, 720) << raw;
    // Without a chosen format, the MJPEG camera delivers raw frames at 640 × 480.
    QTest::newRow("MJPEG camera by default: raw 640 x 480") << true << VideoFormat{} << QSize(640, 480) << raw;
    QTest::newRow("MJPEG camera at 1280 x 720: JPEG frames decoded")
        << true << VideoFormat{{1280, 720}, 30, 1, true} << QSize(1280, 720) << jpeg;
    QTest::newRow("MJPEG camera at 640 x 480 as JPEG") << true << VideoFormat{{640, 480}, 30, 1, true} << QSize(640, 480) << jpeg;
}

void TestVideo::openReportsFrameSize()
{
    QFETCH(bool, mjpeg);
    QFETCH(VideoFormat, format);
    QFETCH(QSize, expected);
    QFETCH(QString, delivered);
    CaptureSession session;
    const Status status = session.open(mjpeg ? mjpegTestDevice() : testPattern(), format);
    QVERIFY2(status.ok(), qPrintable(status.error()));
    QVERIFY(session.isOpen());
    QCOMPARE(session.frameSize(), expected);
    QCOMPARE(session.format().size, expected);
    QCOMPARE(session.deliveredMediaType(), delivered);
    QCOMPARE(session.currentFrame().size(), expected);
    QCOMPARE(session.currentFrame().format(), QImage::Format_RGB32);
    // What is shown is the picture, decoded with its colours: the pattern's first bar is white,
    // its last one blue.
    const QImage frame = session.currentFrame();
    // Allows up to 11 per channel, to cover colour conversion and JPEG loss.
    const auto near = [](QRgb pixel, QRgb wanted) {
        return qAbs(qRed(pixel) - qRed(wanted)) < 12 && qAbs(qGreen(pixel) - qGreen(wanted)) < 12
               && qAbs(qBlue(pixel) - qBlue(wanted)) < 12;
    };
    // A fourteenth of the width falls inside the first bar and thirteen fourteenths inside the
    // last, at a quarter of the height. At 640 wide that means x = 45 and x = 594.
    const QRgb first = frame.pixel(expected.width() / 14, expected.height() / 4);
    const QRgb last = frame.pixel(expected.width() * 13 / 14, expected.height() / 4);
    QVERIFY2(near(first, qRgb(255, 255, 255)), qPrintable(QColor(first).name()));
    QVERIFY2(near(last, qRgb(0, 0, 255)), qPrintable(QColor(last).name()));
    session.close();
    // Closing also clears the delivered media type.
    QVERIFY(session.deliveredMediaType().isEmpty());
}

void TestVideo::openMissingCameraFails()
{
    VideoDeviceInfo camera;
    camera.kind = VideoDeviceInfo::Kind::V4L2;
    camera.description = u"Unplugged camera"_s;
    // Nothing is ever created at this path inside the temporary folder, so opening the device
    // fails.
    camera.path = m_dir.filePath(u"video-missing"_s);
    CaptureSession session;
    QSignalSpy failed(&session, &CaptureSession::failed);
    const Status status = session.open(camera);
    QVERIFY(!status.ok());
    QVERIFY2(status.error().contains(camera.description), qPrintable(status.error()));
    QVERIFY(!session.isOpen());
    QVERIFY(session.frameSize().isEmpty());
    // Lets any queued signal arrive before the count is taken.
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 0); // the failure is the return value, not a later signal
}

void TestVideo::saveFrameWritesBmpOfTheFrame()
{
    CaptureSession session;
    // The 75% bars (pattern 13) have no snow, so every frame is the same picture.
    QVERIFY(session.open(testPattern({{u"pattern"_s, 13}}), VideoFormat{{320, 240}, 30, 1, false}).ok());
    const QString path = m_dir.filePath(u"1.bmp"_s);
    // Taken before saving; exact equality relies on the pattern without snow.
    const QImage frame = session.currentFrame();
    QVERIFY(session.saveFrame(path).ok());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The saved file gets the same independent header check as the encoder test.
    const QString fault = bmpHeaderFault(bytes, QSize(320, 240));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QImage read(path);
    QCOMPARE(read.size(), QSize(320, 240));
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), frame);

    session.close();
    // Once closed, there is no frame to save, and the error names the path.
    const Status closed = session.saveFrame(path);
    QVERIFY(!closed.ok());
    QVERIFY(closed.error().contains(path));
}

void TestVideo::closeAndOpenAgain()
{
    CaptureSession session;
    QSignalSpy frames(&session, &CaptureSession::frameArrived);
    QVERIFY(session.open(testPattern()).ok());
    // Two frames show the pipeline keeps running, not just that a first frame arrived.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kWait);
    session.close();
    QVERIFY(!session.isOpen());
    QVERIFY(session.frameSize().isEmpty());
    QVERIFY(session.currentFrame().isNull());
    session.close(); // twice is harmless

    // Cleared so that only frames after reopening are counted.
    frames.clear();
    QVERIFY(session.open(testPattern()).ok());
    // Reopening without a format gives the default 640 × 480.
    QCOMPARE(session.frameSize(), QSize(640, 480));
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kWait);
}

void TestVideo::previewPaintsLatestFrame_data()
{
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QRect>("picture"); // where the frame must appear in the widget
    QTest::newRow("actual size from the top-left corner")
        << false << QSize(400, 300) << QRect(0, 0, 320, 240);
    // 320 × 240 scaled to a height of 300 is 1.25 times larger, so 400 × 300. It is centred across
    // 640, starting at x = (640 − 400) / 2 = 120.
    QTest::newRow("stretched to fit, proportions kept")
        << true << QSize(640, 300) << QRect(120, 0, 400, 300);
}

void TestVideo::previewPaintsLatestFrame()
{
    QFETCH(bool, stretch);
    QFETCH(QSize, widgetSize);
    QFETCH(QRect, picture);
    CaptureSession session;
    QVERIFY(session.open(testPattern(), VideoFormat{{320, 240}, 30, 1, false}).ok());
    VideoPreview preview;
    preview.resize(widgetSize);
    preview.setStretch(stretch);
    preview.setSession(&session);

    const QImage frame = session.currentFrame();
    // Renders the widget offscreen, so the preview need not be shown.
    const QImage shown = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Points in the middle of the first and last colour bars, and the bars around the picture.
    const auto at = [&](double fx, double fy) {
        return QPoint(picture.x() + int(fx * picture.width()), picture.y() + int(fy * picture.height()));
    };
    const auto frameAt = [&](double fx, double fy) {
        return frame.pixel(int(fx * frame.width()), int(fy * frame.height()));
    };
    // Three points across the bars at 30% height must match the frame exactly.
    for (double fx : {0.05, 0.5, 0.95})
        QCOMPARE(shown.pixel(at(fx, 0.3)), frameAt(fx, 0.3));
    // Border pixels are checked only where the picture leaves room. In the first row, x = 399 and
    // y = 299 both lie outside a 320 × 240 picture. In the stretched row, only the right side is
    // checked, because the picture fills the full 300 height.
    if (picture.right() + 1 < widgetSize.width())
        QCOMPARE(shown.pixel(widgetSize.width() - 1, widgetSize.height() / 2), qRgb(0, 0, 0));
    if (picture.bottom() + 1 < widgetSize.height())
        QCOMPARE(shown.pixel(5, widgetSize.height() - 1), qRgb(0, 0, 0));
}

void TestVideo::recordingGivesPlayableAvi_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<bool>("mjpeg"); // from a camera that sends JPEG frames at 320 x 240
    QTest::newRow("Motion JPEG") << int(RecordingOptions::Codec::MotionJpeg) << u"image/jpeg"_s << false;
    QTest::newRow("uncompressed") << int(RecordingOptions::Codec::Uncompressed) << u"video/x-raw"_s << false;
    QTest::newRow("Motion JPEG from an MJPEG camera") << int(RecordingOptions::Codec::MotionJpeg) << u"image/jpeg"_s
                                                      << true;
}

void TestVideo::recordingGivesPlayableAvi()
{
    QFETCH(int, codec);
    QFETCH(QString, mediaType);
    QFETCH(bool, mjpeg);
    CaptureSession session;
    // Quality 60 is set before opening, so it applies to every recording in this session.
    session.setRecordingOptions({RecordingOptions::Codec(codec), 60});
    VideoDeviceInfo device = testPattern();
    if (mjpeg) {
        device = mjpegTestDevice();
        // Adds a JPEG 320 × 240 entry to the formats the device offers, matching the format
        // requested below.
        device.formats.append(VideoFormat{{320, 240}, 30, 1, true});
    }
    QVERIFY(session.open(device, VideoFormat{{320, 240}, 30, 1, mjpeg}).ok());
    QCOMPARE(session.deliveredMediaType(), mjpeg ? u"image/jpeg"_s : u"video/x-raw"_s);
    QSignalSpy frames(&session, &CaptureSession::frameArrived);
    // The codec and the mjpeg flag are part of the name, so each row writes its own file.
    const QString path = m_dir.filePath(u"film-%1-%2.avi"_s).arg(codec).arg(mjpeg);

    const Status started = session.startRecording(path);
    QVERIFY2(started.ok(), qPrintable(started.error()));
    QVERIFY(session.isRecording());
    QCOMPARE(session.recordingPath(), path);
    // The preview goes on while recording.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 8, kWait);

    const Status stopped = session.stopRecording();
    QVERIFY2(stopped.ok(), qPrintable(stopped.error()));
    QVERIFY(!session.isRecording());
    QVERIFY(session.stopRecording().ok()); // nothing left to stop
    // ... and after the recording branch was taken off.
    frames.clear();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, kWait);

    // idx1 is the AVI index, written when the file is finished; its presence shows the recording
    // was closed properly.
    QVERIFY2(riffChunks(path).contains(u"idx1"_s), qPrintable(riffChunks(path).join(u' ')));
    const Film film = discover(path);
    QVERIFY2(film.error.isEmpty(), qPrintable(film.error));
    QCOMPARE(film.videoStreams, 1);
    QCOMPARE(film.size, QSize(320, 240));
    QCOMPARE(film.codec, mediaType);
    // A positive duration shows the file holds frames, not just headers.
    QVERIFY(film.durationNs > 0);
}

void TestVideo::recordingErrors_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder does not exist") << true << m_dir.filePath(u"missing/1.avi"_s);
    QTest::newRow("no device connected") << false << m_dir.filePath(u"closed.avi"_s);
}

void TestVideo::recordingErrors()
{
    QFETCH(bool, open);
    QFETCH(QString, path);
    CaptureSession session;
    if (open)
        QVERIFY(session.open(testPattern(), VideoFormat{{320, 240}, 30, 1, false}).ok());
    // The spy starts only after opening, so it counts frames that arrive after the failed start.
    QSignalSpy frames(&session, &CaptureSession::frameArrived);
    const Status status = session.startRecording(path);
    QVERIFY(!status.ok());
    QVERIFY(!session.isRecording());
    // A failed start must leave an open session previewing. With no session open, only the failure
    // itself is checked.
    if (open) {
        QVERIFY2(status.error().contains(path), qPrintable(status.error()));
        QVERIFY(session.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, kWait);
    }
}

void TestVideo::deviceLoss_data()
{
    QTest::addColumn<QVariantMap>("sourceProperties");
    QTest::addColumn<bool>("pullOut");
    QTest::newRow("the source reports a read error") << QVariantMap{} << true;
    // num-buffers makes the source stop after 15 buffers, so the stream ends without any explicit
    // error.
    QTest::newRow("the source stops delivering") << QVariantMap{{u"num-buffers"_s, 15}} << false;
}

void TestVideo::deviceLoss()
{
    QFETCH(QVariantMap, sourceProperties);
    QFETCH(bool, pullOut);
    CaptureSession session;
    QSignalSpy failed(&session, &CaptureSession::failed);
    QVERIFY(session.open(testPattern(sourceProperties), VideoFormat{{320, 240}, 30, 1, false}).ok());
    if (pullOut)
        session.simulateDeviceLoss();
    // Exactly one failed signal is expected, whichever way the device was lost.
    QVERIFY(failed.wait(kWait));
    QCOMPARE(failed.count(), 1);
    // The message must name the device, taken from the test-pattern device's description.
    const QString message = failed.first().first().toString();
    QVERIFY2(message.contains(testPatternDevice().description), qPrintable(message));
    QVERIFY(!session.isOpen());
    QVERIFY(session.currentFrame().isNull());
    // The session can be used again.
    QVERIFY(session.open(testPattern(), VideoFormat{{320, 240}, 30, 1, false}).ok());
}

void TestVideo::deviceLossWhileRecordingKeepsFilm()
{
    CaptureSession session;
    QSignalSpy frames(&session, &CaptureSession::frameArrived);
    QSignalSpy failed(&session, &CaptureSession::failed);
    QVERIFY(session.open(testPattern(), VideoFormat{{320, 240}, 30, 1, false}).ok());
    const QString path = m_dir.filePath(u"lost.avi"_s);
    QVERIFY(session.startRecording(path).ok());
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 5, kWait);
    session.simulateDeviceLoss();
    QVERIFY(failed.wait(kWait));
    QVERIFY(!session.isRecording());
    // Even after device loss mid-recording, the film gets its index and stays playable.
    QVERIFY(riffChunks(path).contains(u"idx1"_s));
    const Film film = discover(path);
    QVERIFY2(film.error.isEmpty(), qPrintable(film.error));
    QCOMPARE(film.videoStreams, 1);
}

void TestVideo::sourceDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK keeps the change") << true;
    QTest::newRow("Cancel puts the value back") << false;
}

void TestVideo::sourceDialog()
{
    QFETCH(bool, accept);
    CaptureSession session;
    QVERIFY(session.open(testPattern(), VideoFormat{{320, 240}, 30, 1, false}).ok());
    // Gives -1 when the session has no control with that id.
    const auto valueOf = [&session](const QString &id) {
        for (const VideoControl &control : session.controls())
            if (control.id == id)
                return control.value;
        return -1;
    };
    const int before = valueOf(u"pattern"_s);
    QCOMPARE(before, 0); // smpte

    VideoSourceDialog dialog(session);
    auto *pattern = dialog.findChild<QComboBox *>(u"pattern"_s);
    QVERIFY(pattern);
    QVERIFY(pattern->count() > 2);
    QVERIFY(dialog.findChild<QSpinBox *>(u"horizontal-speed"_s));
    // Changing the combo box sets the control on the session at once, before the dialog closes.
    pattern->setCurrentIndex(2);
    QCOMPARE(valueOf(u"pattern"_s), 2); // applied at once, for the preview
    if (accept)
        dialog.accept();
    else
        dialog.reject();
    // Rejecting puts back the value read before the change; accepting keeps the new one.
    QCOMPARE(valueOf(u"pattern"_s), accept ? 2 : before);
}

void TestVideo::formatDialogReconnects()
{
    CaptureSession session;
    QVERIFY(session.open(testPattern()).ok());
    VideoFormatDialog dialog(session);
    auto *sizes = dialog.findChild<QComboBox *>(u"sizeBox"_s);
    auto *rates = dialog.findChild<QComboBox *>(u"rateBox"_s);
    QVERIFY(sizes && rates);
    // One entry per distinct size among the pattern's formats.
    QCOMPARE(sizes->count(), int(sizesOf(testPatternDevice().formats).size()));
    QCOMPARE(sizes->currentText(), u"640 x 480"_s);
    QCOMPARE(rates->currentText(), u"30"_s);
    QCOMPARE(dialog.chosenFormat(), session.format());

    // Switching size keeps rate 30, since it is still offered at 320 × 240.
    sizes->setCurrentIndex(sizes->findText(u"320 x 240"_s));
    QCOMPARE(rates->currentText(), u"30"_s); // the rate chosen before stays when offered
    rates->setCurrentIndex(rates->findText(u"15"_s));
    const VideoFormat chosen = dialog.chosenFormat();
    QCOMPARE(chosen, (VideoFormat{{320, 240}, 15, 1, false}));
    // setFormat reconnects the session at the chosen size and rate.
    QVERIFY(session.setFormat(chosen).ok());
    QCOMPARE(session.frameSize(), QSize(320, 240));
    QCOMPARE(session.format(), chosen);
}

void TestVideo::formatDialogOnMjpegCamera_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("jpeg");
    QTest::newRow("1280 x 720 at 30 only comes as JPEG") << u"1280 x 720"_s << u"30"_s << true;
    QTest::newRow("1280 x 720 at 10 comes raw") << u"1280 x 720"_s << u"10"_s << false;
    QTest::newRow("640 x 480 is taken raw where both are offered") << u"640 x 480"_s << u"30"_s << false;
}

void TestVideo::formatDialogOnMjpegCamera()
{
    QFETCH(QString, size);
    QFETCH(QString, rate);
    QFETCH(bool, jpeg);
    CaptureSession session;
    // The session starts raw at 320 × 240, and each row then moves it to the chosen format.
    QVERIFY(session.open(mjpegTestDevice(), VideoFormat{{320, 240}, 30, 1, false}).ok());
    VideoFormatDialog dialog(session);
    auto *sizes = dialog.findChild<QComboBox *>(u"sizeBox"_s);
    auto *rates = dialog.findChild<QComboBox *>(u"rateBox"_s);
    QVERIFY(sizes && rates);
    QStringList offered;
    for (int i = 0; i < sizes->count(); ++i)
        offered.append(sizes->itemText(i));
    // Each size appears once, smallest first, even where raw and JPEG both offer it.
    QCOMPARE(offered, (QStringList{u"320 x 240"_s, u"640 x 480"_s, u"1280 x 720"_s, u"1920 x 1080"_s}));
    sizes->setCurrentIndex(sizes->findText(size));
    rates->setCurrentIndex(rates->findText(rate));
    const VideoFormat chosen = dialog.chosenFormat();
    QCOMPARE(chosen.sizeText(), size);
    QCOMPARE(chosen.rateText(), rate);
    QCOMPARE(chosen.jpeg, jpeg);

    const Status reconnected = session.setFormat(chosen);
    QVERIFY2(reconnected.ok(), qPrintable(reconnected.error()));
    QCOMPARE(session.deliveredMediaType(), jpeg ? u"image/jpeg"_s : u"video/x-raw"_s);
    QCOMPARE(session.frameSize(), chosen.size);
    // The frame written for a snapshot is the decoded one, at the chosen size.
    const QString path = m_dir.filePath(u"mjpeg.bmp"_s);
    // The snapshot comes from the reconnected session and has the chosen size.
    QVERIFY(session.saveFrame(path).ok());
    QCOMPARE(QImage(path).size(), chosen.size);
}

void TestVideo::compressionDialog_data()
{
    QTest::addColumn<int>("codecIndex");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("qualityEnabled");
    // Index 0 is Motion JPEG and index 1 uncompressed, matching the codec values checked below.
    QTest::newRow("Motion JPEG at 40") << 0 << 40 << true;
    QTest::newRow("uncompressed has no quality") << 1 << 85 << false;
}

void TestVideo::compressionDialog()
{
    QFETCH(int, codecIndex);
    QFETCH(int, quality);
    QFETCH(bool, qualityEnabled);
    VideoCompressionDialog dialog(RecordingOptions{});
    auto *codec = dialog.findChild<QComboBox *>(u"codecBox"_s);
    auto *qualityBox = dialog.findChild<QSpinBox *>(u"qualityBox"_s);
    QVERIFY(codec && qualityBox);
    // A default RecordingOptions starts the quality box at 85.
    QCOMPARE(qualityBox->value(), 85);
    codec->setCurrentIndex(codecIndex);
    qualityBox->setValue(quality);
    // isEnabledTo judges the box against the dialog alone, so it works without showing the dialog.
    QCOMPARE(qualityBox->isEnabledTo(&dialog), qualityEnabled);
    const RecordingOptions options = dialog.options();
    QCOMPARE(int(options.codec), codecIndex);
    // The quality value is kept even when the box is disabled for uncompressed video.
    QCOMPARE(options.quality, quality);
}

// Needs a full QApplication, since the dialogs and the preview are widgets.
QTEST_MAIN(TestVideo)
#include "tst_video.moc"
