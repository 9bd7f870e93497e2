/*
 * Exercises the JPEG codec through its public calls: encoding to bytes or a file, full and reduced
 * decoding, header size reading, and the damaged flag. Small helpers supply the inputs.
 * testPicture gives a seeded image, and meanError scores two images against each other. segmentsOf
 * walks the marker segments up to the first scan, so tests can read header bytes or change them.
 * Two builders write files the encoder is not asked to make: an Adobe CMYK file written through
 * libjpeg directly, and a progressive file whose first scan repeats. Data-driven tests pair each
 * input with the size, error bound or Outcome it must produce.
 */
#include "platform/jpeg/JpegCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

using namespace Qt::StringLiterals;
using namespace tessaly;

namespace {

// A photograph stand-in: smooth colour gradients, a few hard edges and fine noise, so that
// quality and scaling make a measurable difference.
QImage testPicture(QSize size, quint32 seed = 7)
{
    // Red rises with x and green with y, with seeded noise in [-4, 4] added to red and taken from
    // green. Blue is 200 or 40 across a 6 by 4 checkerboard. For width 203, x = 202 gives
    // 202*255/202 = 255 before noise. The std::max guards stop a division by zero for pictures one
    // pixel wide or high.
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const int w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int noise = random.bounded(-4, 5);
            const bool block = ((x * 6 / std::max(w, 1)) + (y * 4 / std::max(h, 1))) % 2 == 0;
            line[x] = qRgb(std::clamp(x * 255 / std::max(w - 1, 1) + noise, 0, 255),
                           std::clamp(y * 255 / std::max(h - 1, 1) - noise, 0, 255),
                           block ? 200 : 40);
        }
    }
    return image;
}

// Mean absolute difference per colour channel, 0 to 255.
double meanError(const QImage &a, const QImage &b)
{
    // Both images are converted to RGB32 so that any two formats can be compared. A size mismatch
    // or a null image scores 255, the worst value, so it fails every tolerance the tests use.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 255;
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // The sum covers three channels per pixel. For example, a 2x1 pair that differs by 3 in every
    // channel sums to 18, and 18 / (3*2*1) = 3.0.
    return double(sum) / (3.0 * x.width() * x.height());
}

// The marker segments of a JPEG file up to its first scan: marker code and the offset of its
// payload (just after the two length bytes).
struct Segment {
    int marker;
    qsizetype payload;
    // end is payload plus length minus 2, because the stored length counts its own two bytes.
    qsizetype end; // offset after the segment
};

QList<Segment> segmentsOf(const QByteArray &jpeg)
{
    QList<Segment> segments;
    const auto byte = [&jpeg](qsizetype i) { return static_cast<unsigned char>(jpeg.at(i)); };
    // Without the start-of-image bytes FF D8 at the front, the list stays empty.
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return segments;
    qsizetype i = 2;
    // The walk needs FF at each step and four bytes left. It stops after the start-of-scan segment
    // (DA), because entropy-coded data follows it and has no length field. For example, a segment
    // at i = 2 with length 67 gets payload 6 and end 71, and the walk continues from 71.
    while (i + 4 <= jpeg.size() && byte(i) == 0xFF) {
        const int marker = byte(i + 1);
        // The length is big-endian.
        const qsizetype length = byte(i + 2) << 8 | byte(i + 3);
        segments.append({marker, i + 4, i + 2 + length});
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return segments;
}

std::optional<Segment> segment(const QByteArray &jpeg, int marker)
{
    // This returns the first segment with that marker, or nullopt if the walk ends first.
    for (const Segment &s : segmentsOf(jpeg)) {
        if (s.marker == marker)
            return s;
    }
    return std::nullopt;
}

bool isStartOfFrame(int marker)
{
    // C0 to CF are start-of-frame codes except C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic conditioning).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

QByteArray encoded(const QImage &image, int quality = 90)
{
    Result<QByteArray> data = jpeg::encode(image, quality);
    // A failed encode becomes an empty array, so callers check isEmpty.
    return data ? *data : QByteArray();
}

QImage withFormat(const QImage &image, QImage::Format format)
{
    if (format == QImage::Format_Indexed8)
        return image.convertToFormat(format, Qt::ThresholdDither);
    return image.convertToFormat(format);
}

// A CMYK JPEG in Adobe's convention (values stored inverted), written with libjpeg itself:
// no writer of Qt's makes one.
QByteArray adobeCmykJpeg(QSize size, const unsigned char invertedCmyk[4])
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    // in_color_space is set before jpeg_set_defaults because libjpeg picks its defaults from it.
    // jpeg_mem_dest allocates the output buffer itself, so the buffer is copied into the result
    // and then released with std::free.
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(size.width());
    info.image_height = static_cast<JDIMENSION>(size.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(size.width()) * 4);
    // Every pixel repeats the four given bytes, and the same row is written for every scanline, so
    // the picture is one flat colour.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = invertedCmyk[i % 4];
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(length));
    std::free(buffer);
    return result;
}

// A progressive file whose first scan is repeated: a few kilobytes that would keep a decoder
// busy over and over.
QByteArray progressiveWithScans(int scans)
{
    QByteArray data;
    QBuffer buffer(&data);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(testPicture({64, 48})))
        return {};
    const std::optional<Segment> sos = segment(data, 0xDA);
    if (!sos)
        return {};
    // start points at the FF DA marker itself, four bytes before the payload. The scan then moves
    // past the entropy-coded data to the next FF that is followed neither by 00 (a stuffed byte)
    // nor by a restart code D0 to D7. The first scan (header plus data) is repeated scans times,
    // everything after it is dropped, and an end-of-image marker closes the file.
    const qsizetype start = sos->payload - 4;
    qsizetype end = sos->end;
    while (end + 1 < data.size()) {
        const auto next = static_cast<unsigned char>(data.at(end + 1));
        if (static_cast<unsigned char>(data.at(end)) == 0xFF && next != 0 && (next < 0xD0 || next > 0xD7))
            break;
        ++end;
    }
    const QByteArray scan = data.mid(start, end - start);
    return data.left(start) + scan.repeated(scans) + "\xFF\xD9"_ba;
}

// Intact means the picture decodes with damaged false, Damaged means it decodes with damaged true,
// and Refused means an error comes back.
enum class Outcome { Intact, Damaged, Refused };

} // namespace

// Registering the type lets QTest data columns carry an Outcome.
Q_DECLARE_METATYPE(Outcome)

class TestJpeg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesBaselineColour_data();
    void encodesBaselineColour();
    void higherQualityIsCloser();
    void transparencyBecomesWhite();
    void decodeScaled_data();
    void decodeScaled();
    void picturesOfOtherWriters_data();
    void picturesOfOtherWriters();
    void adobeCmyk();
    void damagedData_data();
    void damagedData();
    void survivesRandomDamage();
    void fileRoundTrip();
    void fileErrors_data();
    void fileErrors();
};

void TestJpeg::encodesBaselineColour_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("quality");
    // 0x22 is 2x2 subsampling of the colour components against luma; 0x11 is full colour, which
    // the rows expect at quality 100.
    QTest::addColumn<int>("lumaSampling"); // horizontal << 4 | vertical, of the Y component
    QTest::addColumn<double>("maxError");

    QTest::newRow("RGB32 at 80") << QImage::Format_RGB32 << 80 << 0x22 << 6.0;
    QTest::newRow("RGB32 at 90") << QImage::Format_RGB32 << 90 << 0x22 << 5.0;
    QTest::newRow("RGB32 at 100 keeps full colour") << QImage::Format_RGB32 << 100 << 0x11 << 1.5;
    QTest::newRow("RGB888 at 90") << QImage::Format_RGB888 << 90 << 0x22 << 5.0;
    QTest::newRow("BGR888 at 90") << QImage::Format_BGR888 << 90 << 0x22 << 5.0;
    QTest::newRow("RGBX8888 at 90") << QImage::Format_RGBX8888 << 90 << 0x22 << 5.0;
    QTest::newRow("opaque ARGB32 at 90") << QImage::Format_ARGB32 << 90 << 0x22 << 5.0;
    QTest::newRow("Grayscale8 at 90") << QImage::Format_Grayscale8 << 90 << 0x22 << 5.0;
    QTest::newRow("Indexed8 at 90") << QImage::Format_Indexed8 << 90 << 0x22 << 8.0;
    QTest::newRow("quality 0 is taken as 1") << QImage::Format_RGB32 << 0 << 0x22 << 40.0;
    QTest::newRow("quality 150 is taken as 100") << QImage::Format_RGB32 << 150 << 0x11 << 1.5;
}

void TestJpeg::encodesBaselineColour()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, quality);
    QFETCH(int, lumaSampling);
    QFETCH(double, maxError);

    const QImage source = withFormat(testPicture({203, 117}), format);
    const Result<QByteArray> data = jpeg::encode(source, quality);
    QVERIFY2(data.ok(), qPrintable(data.error()));

    QList<int> frames;
    for (const Segment &s : segmentsOf(*data)) {
        if (isStartOfFrame(s.marker))
            frames.append(s.marker);
    }
    // All start-of-frame markers are gathered, so a stray second frame or a different kind would
    // also fail this check.
    QCOMPARE(frames, QList<int>{0xC0}); // one baseline frame, no progressive (C2) or other kind
    QVERIFY2(segment(*data, 0xE0).has_value(), "no JFIF header");
    const Segment sof = *segment(*data, 0xC0);
    // The SOF payload is laid out as precision (1 byte), height (2), width (2) and component count
    // (at +5). The first component then follows as id (+6) and sampling (+7).
    QCOMPARE(int(static_cast<unsigned char>(data->at(sof.payload + 5))), 3); // colour, 3 components
    QCOMPARE(int(static_cast<unsigned char>(data->at(sof.payload + 7))), lumaSampling);

    // damaged starts true, so the check below proves the decoder cleared it.
    bool damaged = true;
    const Result<QImage> decoded = jpeg::decode(*data, &damaged);
    QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    QVERIFY(!damaged);
    QCOMPARE(decoded->size(), source.size());
    QCOMPARE(decoded->format(), QImage::Format_RGB32);
    QCOMPARE_LE(meanError(*decoded, source), maxError);

    // Another decoder reads it too.
    const QImage byQt = QImage::fromData(*data, "JPEG");
    QCOMPARE(byQt.size(), source.size());
    QCOMPARE_LE(meanError(byQt, *decoded), 2.0);
}

void TestJpeg::higherQualityIsCloser()
{
    const QImage source = testPicture({640, 480});
    QList<qsizetype> sizes;
    QList<double> errors;
    for (int quality : {80, 90, 100}) {
        const QByteArray data = encoded(source, quality);
        QVERIFY(!data.isEmpty());
        const Result<QImage> decoded = jpeg::decode(data);
        QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
        QCOMPARE(decoded->size(), source.size());
        sizes.append(data.size());
        errors.append(meanError(*decoded, source));
    }
    // From quality 80 to 90 to 100, the size must strictly grow and the error strictly shrink.
    QCOMPARE_LT(sizes[0], sizes[1]);
    QCOMPARE_LT(sizes[1], sizes[2]);
    QCOMPARE_GT(errors[0], errors[1]);
    QCOMPARE_GT(errors[1], errors[2]);
}

void TestJpeg::transparencyBecomesWhite()
{
    QImage clear(40, 30, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const Result<QImage> decoded = jpeg::decode(encoded(clear));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    QImage white(40, 30, QImage::Format_RGB32);
    white.fill(Qt::white);
    // A fully transparent picture must come back white to within 1.0, so the encoder composes
    // alpha onto white.
    QCOMPARE_LE(meanError(*decoded, white), 1.0);
}

void TestJpeg::decodeScaled_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("atLeast");
    QTest::addColumn<QSize>("expected");

    const QSize hd(1920, 1080);
    // The smallest of the scales 1/8, 1/4, 1/2 and 1 that reaches atLeast in both directions is
    // chosen. For 300x200 from 1920x1080, 1/8 gives 240x135, with a width that is too small, so
    // 1/4 gives 480x270.
    QTest::newRow("exactly a quarter: 1/4") << hd << QSize(480, 270) << QSize(480, 270);
    QTest::newRow("less than a quarter, more than an eighth: 1/4")
        << hd << QSize(300, 200) << QSize(480, 270);
    QTest::newRow("exactly an eighth: 1/8") << hd << QSize(240, 135) << QSize(240, 135);
    QTest::newRow("thumbnail 71x52: 1/8") << hd << QSize(71, 52) << QSize(240, 135);
    QTest::newRow("half: 1/2") << hd << QSize(960, 540) << QSize(960, 540);
    // 961 exceeds 960, the width at 1/2, so only the full size is enough.
    QTest::newRow("one pixel over half: full") << hd << QSize(961, 540) << hd;
    // At 1/4 the height is 270, below 300, so 1/2 is needed.
    QTest::newRow("height decides: 1/2") << hd << QSize(100, 300) << QSize(960, 540);
    QTest::newRow("full size asked: full") << hd << hd << hd;
    QTest::newRow("larger than the picture: full, not enlarged")
        << hd << QSize(4000, 3000) << hd;
    // An empty size asks for nothing, so the smallest scale wins.
    QTest::newRow("no size asked: 1/8") << hd << QSize() << QSize(240, 135);
    // Scaled sizes round up: 1001/4 = 250.25 becomes 251 and 333/4 = 83.25 becomes 84. At 1/8 the
    // height would be 42, below 80.
    QTest::newRow("odd size rounds up at 1/4") << QSize(1001, 333) << QSize(250, 80)
                                              << QSize(251, 84);
    // 10/8 rounds up to 2 and 7/8 rounds up to 1.
    QTest::newRow("tiny picture at 1/8 keeps a pixel") << QSize(10, 7) << QSize(1, 1)
                                                      << QSize(2, 1);
    QTest::newRow("one pixel picture") << QSize(1, 1) << QSize(1, 1) << QSize(1, 1);
}

void TestJpeg::decodeScaled()
{
    QFETCH(QSize, source);
    QFETCH(QSize, atLeast);
    QFETCH(QSize, expected);

    const QImage picture = testPicture(source);
    const QByteArray data = encoded(picture);
    QVERIFY(!data.isEmpty());

    // imageSize reads the size from the header alone, and it must match the encoded source.
    const Result<QSize> size = jpeg::imageSize(data);
    QVERIFY2(size.ok(), qPrintable(size.error()));
    QCOMPARE(*size, source);

    bool damaged = true;
    const Result<QImage> scaled = jpeg::decodeScaled(data, atLeast, &damaged);
    QVERIFY2(scaled.ok(), qPrintable(scaled.error()));
    QVERIFY(!damaged);
    QCOMPARE(scaled->size(), expected);
    // The reduced picture is the picture, not just something of the right size. (A picture of
    // a few pixels is mostly the padding of its one block, so it is left out.)
    if (expected.width() < 8)
        return;
    // Qt's smooth scaling of the source to the same size serves as the reference.
    const QImage reference = picture.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE_LE(meanError(*scaled, reference), 5.0);
}

void TestJpeg::picturesOfOtherWriters_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("progressive");
    // An invalid size selects decode, and a valid one selects decodeScaled with exactly that size:
    // 160x120 is 1/2 of 320x240 and 80x60 is 1/4.
    QTest::addColumn<QSize>("atLeast"); // empty: full decode

    QTest::newRow("progressive colour") << QImage::Format_RGB32 << true << QSize(-1, -1);
    QTest::newRow("progressive colour at 1/4") << QImage::Format_RGB32 << true << QSize(80, 60);
    QTest::newRow("one-component greyscale") << QImage::Format_Grayscale8 << false << QSize(-1, -1);
    QTest::newRow("one-component greyscale at 1/2")
        << QImage::Format_Grayscale8 << false << QSize(160, 120);
}

void TestJpeg::picturesOfOtherWriters()
{
    QFETCH(QImage::Format, format);
    QFETCH(bool, progressive);
    QFETCH(QSize, atLeast);

    const QImage source = testPicture({320, 240}).convertToFormat(format);
    QByteArray data;
    QBuffer buffer(&data);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    QVERIFY2(writer.write(source), qPrintable(writer.errorString()));
    // A C2 frame appears only when progressive writing was asked for, confirming that each row
    // tests the kind of file it names.
    QCOMPARE(segment(data, 0xC2).has_value(), progressive);

    bool damaged = true;
    const Result<QImage> decoded =
        atLeast.isValid() ? jpeg::decodeScaled(data, atLeast, &damaged) : jpeg::decode(data, &damaged);
    QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    QVERIFY(!damaged);
    const QSize expected = atLeast.isValid() ? atLeast : source.size();
    QCOMPARE(decoded->size(), expected);
    QCOMPARE_LE(meanError(*decoded, source.scaled(expected, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation)),
                12.0);
}

void TestJpeg::adobeCmyk()
{
    const unsigned char invertedRed[4] = {255, 0, 0, 255}; // C 0, M 100 %, Y 100 %, K 0
    // The flat inverted-CMYK file must decode to pure red to within 3.0.
    const Result<QImage> decoded = jpeg::decode(adobeCmykJpeg({24, 16}, invertedRed));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
    QCOMPARE(decoded->size(), QSize(24, 16));
    QImage red(24, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    QCOMPARE_LE(meanError(*decoded, red), 3.0);
}

void TestJpeg::damagedData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("intactTop"); // rows at the top that still show the picture

    // The segments of this good 320x240 file are located so each damaged copy can change known
    // offsets.
    const QByteArray good = encoded(testPicture({320, 240}));
    QVERIFY(!good.isEmpty());
    const Segment sos = *segment(good, 0xDA);
    const Segment sof = *segment(good, 0xC0);
    const Segment dqt = *segment(good, 0xDB);

    QTest::newRow("intact picture") << good << Outcome::Intact << 240;
    // Bytes after the end marker are ignored, and the picture stays intact.
    QTest::newRow("junk after the end marker") << good + QByteArray(500, 'x') << Outcome::Intact
                                               << 240;

    QTest::newRow("empty data") << QByteArray() << Outcome::Refused << 0;
    QByteArray noise(4000, Qt::Uninitialized);
    // The buffer holds 4000 seeded random bytes, filled as 1000 32-bit words.
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("random bytes") << noise << Outcome::Refused << 0;
    QTest::newRow("start marker only") << "\xFF\xD8"_ba << Outcome::Refused << 0;
    // The cut falls inside the frame header's height and width bytes.
    QTest::newRow("cut inside the headers") << good.left(sof.payload + 3) << Outcome::Refused << 0;
    QByteArray badLength = good;
    // The DQT length field is set to 1, less than the two bytes the field itself takes.
    badLength[dqt.payload - 2] = 0;
    badLength[dqt.payload - 1] = 1; // a segment length below its own two bytes
    QTest::newRow("corrupt marker length") << badLength << Outcome::Refused << 0;
    QByteArray lossless = good;
    // sof.payload - 3 is the code byte of the frame marker; C3 makes it a lossless frame.
    lossless[sof.payload - 3] = char(0xC3);
    QTest::newRow("unsupported frame kind") << lossless << Outcome::Refused << 0;
    QByteArray huge = good;
    // 20000 by 20000 is 400 million pixels.
    huge[sof.payload + 1] = char(20000 >> 8); // height
    huge[sof.payload + 2] = char(20000 & 0xFF);
    huge[sof.payload + 3] = char(20000 >> 8); // width
    huge[sof.payload + 4] = char(20000 & 0xFF);
    QTest::newRow("over 100 megapixels") << huge << Outcome::Refused << 0;
    QByteArray empty = good;
    // Only the two width bytes are zeroed, and the height stays as it was.
    empty[sof.payload + 3] = 0;
    empty[sof.payload + 4] = 0;
    QTest::newRow("zero width") << empty << Outcome::Refused << 0;
    QTest::newRow("progressive file of 600 scans") << progressiveWithScans(600) << Outcome::Refused
                                                   << 0;

    // The file stops right after the scan header. It still decodes at full size as Damaged, and
    // intactTop 0 skips the comparison of rows.
    QTest::newRow("headers without scan data") << good.left(sos.end) << Outcome::Damaged << 0;
    // Half the file keeps at least the top 80 of 240 rows equal to an undamaged decode.
    QTest::newRow("cut off halfway") << good.left(good.size() / 2) << Outcome::Damaged << 80;
    QByteArray marker = good;
    const qsizetype middle = sos.end + (good.size() - sos.end) / 2;
    // A marker pair is written halfway through the entropy-coded data.
    marker[middle] = char(0xFF);
    marker[middle + 1] = char(0x99);
    QTest::newRow("stray marker in the scan") << marker << Outcome::Damaged << 80;
}

void TestJpeg::damagedData()
{
    QFETCH(QByteArray, data);
    QFETCH(Outcome, outcome);
    QFETCH(int, intactTop);

    // Both flags start false, so Damaged rows prove that the decoder set them.
    bool damaged = false;
    const Result<QImage> full = jpeg::decode(data, &damaged);
    bool thumbnailDamaged = false;
    const Result<QImage> thumbnail = jpeg::decodeScaled(data, {40, 30}, &thumbnailDamaged);

    // A refused input fails both calls with the same non-empty message, and it leaves damaged
    // false.
    if (outcome == Outcome::Refused) {
        QVERIFY(!full.ok());
        QVERIFY(!full.error().isEmpty());
        QVERIFY(!damaged);
        QVERIFY(!thumbnail.ok());
        QCOMPARE(thumbnail.error(), full.error());
        return;
    }
    QVERIFY2(full.ok(), qPrintable(full.error()));
    QVERIFY2(thumbnail.ok(), qPrintable(thumbnail.error()));
    QCOMPARE(full->size(), QSize(320, 240));
    // A damaged but readable file still yields the full size and the 1/8 thumbnail, 40x30.
    QCOMPARE(thumbnail->size(), QSize(40, 30));
    QCOMPARE(damaged, outcome == Outcome::Damaged);
    QCOMPARE(thumbnailDamaged, outcome == Outcome::Damaged);
    if (intactTop > 0) {
        // The seeded picture is encoded again and decoded cleanly, and its top rows must match the
        // damaged decode to within 0.5.
        const Result<QImage> whole = jpeg::decode(encoded(testPicture({320, 240})));
        QVERIFY(whole.ok());
        QCOMPARE_LE(meanError(full->copy(0, 0, 320, intactTop), whole->copy(0, 0, 320, intactTop)),
                    0.5);
    }
}

// Cut-off and bit-flipped copies of a good file, as a crash test: every one gives an error or
// a picture of the size its header states, never a crash (run it under the sanitizers).
void TestJpeg::survivesRandomDamage()
{
    const QByteArray good = encoded(testPicture({96, 64}));
    QRandomGenerator random(2024);
    for (int round = 0; round < 400; ++round) {
        QByteArray data = good;
        // Even rounds truncate to a random length, which can be zero. Odd rounds overwrite 1 to 8
        // random bytes from index 2 on, which keeps FF D8 at the front. A fixed seed makes every
        // run repeat the same 400 inputs.
        if (round % 2 == 0) {
            data.truncate(random.bounded(qsizetype(0), data.size()));
        } else {
            const int flips = random.bounded(1, 9);
            for (int i = 0; i < flips; ++i)
                data[random.bounded(qsizetype(2), data.size())] = char(random.bounded(256));
        }
        const Result<QImage> full = jpeg::decode(data);
        const Result<QImage> reduced = jpeg::decodeScaled(data, {12, 8});
        const Result<QSize> header = jpeg::imageSize(data);
        // Whenever the full decode succeeds, the header must be readable and must state the same
        // size.
        if (full) {
            QVERIFY(header.ok());
            QCOMPARE(full->size(), *header);
        }
        if (reduced)
            QVERIFY(!reduced->isNull());
    }
}

void TestJpeg::fileRoundTrip()
{
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"1.jpg"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old file is written longer than the new one, so any leftover tail would make the byte
    // comparison below fail.
    old.write("an older, longer file that must be replaced as a whole");
    old.close();

    const QImage source = testPicture({160, 120});
    const Status saved = jpeg::encodeToFile(source, 90, path);
    QVERIFY2(saved.ok(), qPrintable(saved.error()));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), encoded(source, 90));

    const Result<QImage> read = jpeg::decodeFile(path);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(read->size(), source.size());
    // Only 1.jpg may remain in the directory afterwards.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"1.jpg"_s}); // no temporary left
}

void TestJpeg::fileErrors_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QImage>("picture"); // saved when saving
    QTest::addColumn<QString>("fileName");
    // A null array means no file is written first. ""_ba is empty but not null, so it creates an
    // empty file.
    QTest::addColumn<QByteArray>("oldContent"); // written first when not null

    const QImage picture = testPicture({32, 24});
    QTest::newRow("save into a missing folder")
        << true << picture << u"missing/1.jpg"_s << QByteArray();
    QTest::newRow("save without a picture leaves the old file")
        << true << QImage() << u"keep.jpg"_s << "old bytes"_ba;
    QTest::newRow("open a missing file") << false << QImage() << u"absent.jpg"_s << QByteArray();
    QTest::newRow("open a file that is no JPEG")
        << false << QImage() << u"text.jpg"_s << "plain text"_ba;
    QTest::newRow("open an empty file") << false << QImage() << u"empty.jpg"_s << ""_ba;
}

void TestJpeg::fileErrors()
{
    QFETCH(bool, saving);
    QFETCH(QImage, picture);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, oldContent);

    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(fileName);
    if (!oldContent.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(oldContent);
    }

    // Only the error text is kept from either call, so both paths are checked the same way.
    const QString error = saving ? jpeg::encodeToFile(picture, 90, path).error()
                                 : jpeg::decodeFile(path).error();
    QVERIFY(!error.isEmpty());
    // Every error must start with the path in native separators.
    QVERIFY2(error.startsWith(QDir::toNativeSeparators(path)), qPrintable(error));

    // When a file existed beforehand, its bytes must be unchanged after the failed save or open.
    if (!oldContent.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), oldContent);
    }
}

// Only QImage and files are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestJpeg)
#include "tst_jpeg.moc"
