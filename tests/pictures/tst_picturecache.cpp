// Decoded pictures kept as they are shown: sizes, one decode for every view of a picture,
// pictures found again by their bytes, unreadable bytes, the memory budget.

#include "pictures/PictureCache.h"
#include "platform/jpeg/JpegCodec.h"

#include <QtTest>

using namespace tessaly;

namespace {

// A single colour fill encoded at quality 90; a failed encode gives an empty array.
QByteArray jpegOf(QSize size, QColor colour = QColor(40, 120, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return jpeg::encode(image, 90).valueOr(QByteArray());
}

} // namespace

// Each test makes its own cache, so decode counts start at zero.
class TestPictureCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownSize_data();
    void shownSize();
    void oneDecodeServesEverySize();
    void sameBytesInOtherMemoryFoundAgain();
    void changedBytesDecodedAgain();
    void unreadableBytesTriedOnce_data();
    void unreadableBytesTriedOnce();
    void budgetLetsOldPicturesGo();
};

void TestPictureCache::shownSize_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("fit");
    QTest::addColumn<QSize>("shown");
    // The height is 1080·304/1920 = 171.
    QTest::newRow("fit: wide picture fills the width") << QSize(1920, 1080) << QSize(304, 231) << int(PictureFit::Fit) << QSize(304, 171);
    QTest::newRow("fit: tall picture fills the height") << QSize(480, 640) << QSize(304, 231) << int(PictureFit::Fit) << QSize(173, 231);
    QTest::newRow("fit: small picture grows") << QSize(40, 30) << QSize(304, 231) << int(PictureFit::Fit) << QSize(304, 228);
    // 1·71/4000 rounds down to 0, but a side is never smaller than one pixel.
    QTest::newRow("fit: a sliver keeps a pixel") << QSize(4000, 1) << QSize(71, 52) << int(PictureFit::Fit) << QSize(71, 1);
    // Stretch returns the box itself, whatever the picture's aspect.
    QTest::newRow("stretch: the box") << QSize(57, 27) << QSize(65, 27) << int(PictureFit::Stretch) << QSize(65, 27);
    // ActualSize returns the picture's size even when it is larger than the box.
    QTest::newRow("actual size: the picture") << QSize(107, 34) << QSize(104, 40) << int(PictureFit::ActualSize) << QSize(107, 34);
    // An empty box gives an invalid QSize rather than a zero scale.
    QTest::newRow("no box, nothing shown") << QSize(640, 480) << QSize(0, 0) << int(PictureFit::Fit) << QSize();
}

void TestPictureCache::shownSize()
{
    QFETCH(QSize, full);
    QFETCH(QSize, box);
    QFETCH(int, fit);
    QFETCH(QSize, shown);
    // The fit travels as an int column and is turned back into PictureFit here.
    QCOMPARE(PictureCache::shownSize(full, box, PictureFit(fit)), shown);
}

void TestPictureCache::oneDecodeServesEverySize()
{
    PictureCache cache;
    // The decode box sets the least size a picture is decoded at, so a thumbnail request already
    // decodes enough for the 304 x 231 grid.
    cache.setDecodeBox(QSize(304, 231));
    const QByteArray picture = jpegOf(QSize(1920, 1080));
    // The thumbnail first: it is decoded large enough for the grid too.
    QCOMPARE(cache.shown(picture, QSize(71, 52), PictureFit::Fit).size(), QSize(71, 39));
    QCOMPARE(cache.shown(picture, QSize(304, 231), PictureFit::Fit).size(), QSize(304, 171));
    QCOMPARE(cache.shown(picture, QSize(71, 52), PictureFit::Fit).size(), QSize(71, 39));
    QCOMPARE(cache.decodeCount(), 1);
    // A view made larger than the decode needs the picture again, once.
    QCOMPARE(cache.shown(picture, QSize(800, 600), PictureFit::Fit).size(), QSize(800, 450));
    QCOMPARE(cache.shown(picture, QSize(800, 600), PictureFit::Fit).size(), QSize(800, 450));
    QCOMPARE(cache.decodeCount(), 2);
}

void TestPictureCache::sameBytesInOtherMemoryFoundAgain()
{
    PictureCache cache;
    const QByteArray picture = jpegOf(QSize(640, 480));
    const QImage first = cache.shown(picture, QSize(304, 231), PictureFit::Fit);
    // As read again from the database: equal bytes, other memory.
    const QByteArray again(picture.constData(), picture.size());
    QVERIFY(again.constData() != picture.constData());
    QCOMPARE(cache.shown(again, QSize(304, 231), PictureFit::Fit), first);
    QCOMPARE(cache.decodeCount(), 1);
}

void TestPictureCache::changedBytesDecodedAgain()
{
    PictureCache cache;
    const QByteArray blue = jpegOf(QSize(640, 480), QColor(0, 0, 255));
    const QByteArray red = jpegOf(QSize(640, 480), QColor(255, 0, 0));
    const QImage b = cache.shown(blue, QSize(304, 231), PictureFit::Fit);
    const QImage r = cache.shown(red, QSize(304, 231), PictureFit::Fit);
    // Each image comes from its own bytes, so blue and red do not share one entry.
    QVERIFY(qBlue(b.pixel(10, 10)) > 200);
    QVERIFY(qRed(r.pixel(10, 10)) > 200);
    QCOMPARE(cache.decodeCount(), 2);
}

void TestPictureCache::unreadableBytesTriedOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a JPEG") << QByteArray("plain text, no picture");
    QTest::newRow("start of image and nothing else") << QByteArray("\xFF\xD8", 2);
    QTest::newRow("header cut off") << jpegOf(QSize(64, 48)).left(30);
}

void TestPictureCache::unreadableBytesTriedOnce()
{
    QFETCH(QByteArray, bytes);
    PictureCache cache;
    // Three rounds of two fits each still decode only once: the failure is remembered for the
    // bytes.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(cache.shown(bytes, QSize(304, 231), PictureFit::Fit).isNull());
        QVERIFY(cache.shown(bytes, QSize(104, 40), PictureFit::ActualSize).isNull());
    }
    QCOMPARE(cache.decodeCount(), 1);
    // Empty bytes give a null image too.
    QVERIFY(cache.shown(QByteArray(), QSize(304, 231), PictureFit::Fit).isNull());
}

void TestPictureCache::budgetLetsOldPicturesGo()
{
    // Room for about two 320 x 240 decodes with their views.
    PictureCache cache(2 * (320 * 240 * 4 + 304 * 228 * 4) + 65536);
    QList<QByteArray> pictures;
    for (int i = 0; i < 5; ++i)
        pictures << jpegOf(QSize(640, 480), QColor(40 * i, 80, 120));
    for (const QByteArray &p : pictures)
        QVERIFY(!cache.shown(p, QSize(304, 231), PictureFit::Fit).isNull());
    // Five pictures went in, yet usage stays within the budget, so older entries were let go.
    QVERIFY(cache.usedBytes() <= 2 * (320 * 240 * 4 + 304 * 228 * 4) + 65536);
    QCOMPARE(cache.decodeCount(), 5);
    // The newest are still there, the oldest has to be decoded again.
    (void)cache.shown(pictures.last(), QSize(304, 231), PictureFit::Fit);
    QCOMPARE(cache.decodeCount(), 5);
    (void)cache.shown(pictures.first(), QSize(304, 231), PictureFit::Fit);
    QCOMPARE(cache.decodeCount(), 6);
}

QTEST_MAIN(TestPictureCache)
#include "tst_picturecache.moc"
