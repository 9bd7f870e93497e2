// The large picture view: caption, zoom, quarter turns, the picture handed back, saving.

#include "pictures/ImageZoomView.h"
#include "pictures/TfmBigPic.h"
#include "platform/jpeg/JpegCodec.h"
#include "support/JpegQuality.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Every pixel different, so any wrong turn or resampling shows.
QImage distinctPixels(QSize size)
{
    // Format_RGB32 keeps each qRgb exact, so pixel() comparisons after turns need no tolerance.
    // Red comes from x mod 256 and green from y mod 256, while blue packs x/256 and y/256, so
    // pixels 256 apart still differ. For example (300, 10) gives qRgb(44, 10, 16), while (44, 10)
    // gives qRgb(44, 10, 0).
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return image;
}

// Quality 90; if encoding fails, the window is given an empty QByteArray instead.
QByteArray jpegOf(const QImage &image) { return jpeg::encode(image, 90).valueOr(QByteArray()); }

} // namespace

// Each slot builds its own TfmBigPic over a fresh ScriptedDialogs. File choices come from its
// fileAnswers queue, and the texts shown are read back by kind ("save", "error").
class TestTfmBigPic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window();
    void zoom_data();
    void zoom();
    void fitToWindow();
    void quarterTurnsMovePixelsExactly();
    void turnedPictureHandedBack();
    void untouchedPictureHandedBackAtQuality80();
    void savedFileName_data();
    void savedFileName();
    void saving_data();
    void saving();
    void saveFailureShown();
    void unreadablePicture();
};

void TestTfmBigPic::window()
{
    ScriptedDialogs dialogs;
    TfmBigPic big(dialogs, jpegOf(distinctPixels(QSize(640, 480))));
    // The caption carries the width and the height of the picture as decoded. Turns leave it
    // unchanged, as the later tests check.
    QCOMPARE(big.windowTitle(), QStringLiteral("图像调整 大小:640 X 480"));
    QCOMPARE(big.size(), QSize(783, 609));
    QVERIFY(big.loadStatus().ok());
    // A new picture opens at actual size, not fitted to the window.
    QCOMPARE(big.ImageEnVect1->zoom(), 100.0);
    const QList<std::pair<QToolButton *, QString>> buttons{
        {big.SpeedButton15, "Save"}, {big.SpeedButton1, "放大"},        {big.SpeedButton2, "缩小"},
        {big.SpeedButton17, "右转"}, {big.SpeedButton18, "左转"},       {big.SpeedButton4, "适合窗口大小"},
        {big.SpeedButton5, "实际大小"}};
    // Because x starts at 0 and each button must be strictly right of the one before, the order of
    // the list is the order of the toolbar.
    int x = 0;
    for (const auto &[button, hint] : buttons) {
        QCOMPARE(button->toolTip(), hint);
        QCOMPARE(button->size(), QSize(26, 29));
        QVERIFY(button->x() > x); // left to right in this order
        x = button->x();
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // The heights are checked only after show(), once layout has run. The 33-pixel panel and the
    // view must fill the window's whole height between them.
    big.show();
    QCOMPARE(big.Panel1->height(), 33);
    QCOMPARE(big.ImageEnVect1->height() + 33, big.height());
    // Only the close box ends the window.
    QTest::keyClick(&big, Qt::Key_Escape);
    QVERIFY(big.isVisible());
}

void TestTfmBigPic::zoom_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<double>("zoom");
    // Each zoom-in doubles: 100, 200, 400, 800. Each zoom-out halves, so four give 6.25. Actual
    // size resets to 100, and a right turn plus a left turn leave 200.
    QTest::newRow("three zoom-ins from 100") << "in in in" << 800.0;
    QTest::newRow("then actual size") << "in in in actual" << 100.0;
    QTest::newRow("zoom-outs halve without a lower limit") << "out out out out" << 6.25;
    QTest::newRow("turns leave the zoom") << "in right left" << 200.0;
}

void TestTfmBigPic::zoom()
{
    QFETCH(QString, commands);
    QFETCH(double, zoom);
    ScriptedDialogs dialogs;
    TfmBigPic big(dialogs, jpegOf(distinctPixels(QSize(64, 48))));
    big.show();
    // Commands are separated by single spaces, and a word not listed clicks nothing.
    for (const QString &command : commands.split(u' ')) {
        if (command == QStringLiteral("in"))
            QTest::mouseClick(big.SpeedButton1, Qt::LeftButton);
        else if (command == QStringLiteral("out"))
            QTest::mouseClick(big.SpeedButton2, Qt::LeftButton);
        else if (command == QStringLiteral("actual"))
            QTest::mouseClick(big.SpeedButton5, Qt::LeftButton);
        else if (command == QStringLiteral("right"))
            QTest::mouseClick(big.SpeedButton17, Qt::LeftButton);
        else if (command == QStringLiteral("left"))
            QTest::mouseClick(big.SpeedButton18, Qt::LeftButton);
    }
    QCOMPARE(big.ImageEnVect1->zoom(), zoom);
    // A zoom of 0 or below is never taken.
    big.ImageEnVect1->setZoom(0);
    big.ImageEnVect1->setZoom(-50);
    QCOMPARE(big.ImageEnVect1->zoom(), zoom);
    (void)big.grab(); // and any of them paints
}

void TestTfmBigPic::fitToWindow()
{
    ScriptedDialogs dialogs;
    // The picture is larger than the window's starting size of 783 by 609, so fitting has to zoom
    // below 100.
    TfmBigPic big(dialogs, jpegOf(distinctPixels(QSize(1600, 1200))));
    big.show();
    QTest::mouseClick(big.SpeedButton4, Qt::LeftButton);
    const QSize view = big.ImageEnVect1->size(); // the room without scroll bars
    const double fitted = big.ImageEnVect1->zoom();
    QVERIFY(fitted < 100);
    // The whole picture is in the view and touches two of its sides.
    QVERIFY(1600 * fitted / 100 <= view.width() + 0.5 && 1200 * fitted / 100 <= view.height() + 0.5);
    QVERIFY(qAbs(1600 * fitted / 100 - view.width()) < 1 || qAbs(1200 * fitted / 100 - view.height()) < 1);
}

void TestTfmBigPic::quarterTurnsMovePixelsExactly()
{
    ScriptedDialogs dialogs;
    TfmBigPic big(dialogs, jpegOf(distinctPixels(QSize(640, 480))));
    big.show();
    // image() gives the bitmap the view holds, so these checks test the turned pixels themselves,
    // not how they are painted.
    const QImage original = big.ImageEnVect1->image();

    QTest::mouseClick(big.SpeedButton17, Qt::LeftButton);
    const QImage right = big.ImageEnVect1->image();
    QCOMPARE(right.size(), QSize(480, 640));
    // Clockwise: the top left corner goes to the top right, the top right to the bottom right.
    for (const QPoint p : {QPoint(0, 0), QPoint(639, 0), QPoint(0, 479), QPoint(123, 321)})
        QCOMPARE(right.pixel(479 - p.y(), p.x()), original.pixel(p));

    // These three make four right turns in all, which must give back the original bit for bit; any
    // resampling or lost row would show here.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(big.SpeedButton17, Qt::LeftButton);
    QCOMPARE(big.ImageEnVect1->image(), original);

    QTest::mouseClick(big.SpeedButton18, Qt::LeftButton);
    // A left turn sends (x, y) to (y, 639 - x), so the top left pixel lands at (0, 639), the
    // bottom left of the 480 by 640 result.
    QCOMPARE(big.ImageEnVect1->image().pixel(0, 639), original.pixel(0, 0));
    QTest::mouseClick(big.SpeedButton17, Qt::LeftButton);
    QCOMPARE(big.ImageEnVect1->image(), original);
    QCOMPARE(big.windowTitle(), QStringLiteral("图像调整 大小:640 X 480"));
}

void TestTfmBigPic::turnedPictureHandedBack()
{
    ScriptedDialogs dialogs;
    TfmBigPic big(dialogs, jpegOf(distinctPixels(QSize(640, 480))));
    big.show();
    QTest::mouseClick(big.SpeedButton17, Qt::LeftButton);
    // pictureJpeg encodes the image as it is now, so the header reports the turned size of 480 by
    // 640.
    const Result<QByteArray> back = big.pictureJpeg();
    QVERIFY(back.ok());
    QCOMPARE(jpeg::imageSize(*back).valueOr(QSize()), QSize(480, 640));
    QCOMPARE(firstQuantValue(*back), 6); // quality 80
    // A turn leaves the caption alone: the picture is now 480 by 640, but the title keeps the size
    // it opened with.
    QCOMPARE(big.windowTitle(), QStringLiteral("图像调整 大小:640 X 480"));
}

void TestTfmBigPic::untouchedPictureHandedBackAtQuality80()
{
    ScriptedDialogs dialogs;
    QImage flat(320, 240, QImage::Format_RGB32);
    flat.fill(QColor(90, 140, 200));
    TfmBigPic big(dialogs, jpeg::encode(flat, 100).valueOr(QByteArray()));
    const Result<QByteArray> back = big.pictureJpeg();
    QVERIFY(back.ok());
    // The input was encoded at quality 100, so a first quantisation value of 6 shows the untouched
    // picture is encoded again rather than handed back as it came.
    QCOMPARE(firstQuantValue(*back), 6);
    const QImage image = jpeg::decode(*back).valueOr(QImage());
    QCOMPARE(image.size(), QSize(320, 240));
    // After two lossy encodings of a single flat colour, the centre pixel's blue must stay within
    // 3 of 200.
    QVERIFY(qAbs(qBlue(image.pixel(160, 120)) - 200) <= 3);
}

void TestTfmBigPic::savedFileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // Across the rows, ".jpg" is appended whatever the chosen name ends in, even when that is
    // already ".jpg".
    QTest::newRow("a bare name gets .jpg") << "/tmp/x" << "/tmp/x.jpg";
    QTest::newRow("a name ending in .jpg gets another") << "/tmp/x.jpg" << "/tmp/x.jpg.jpg";
    QTest::newRow("any other ending too") << "/tmp/牙片.bmp" << "/tmp/牙片.bmp.jpg";
}

void TestTfmBigPic::savedFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(TfmBigPic::savedFileName(chosen), written);
}

void TestTfmBigPic::saving_data()
{
    QTest::addColumn<QString>("chosen"); // relative to a temporary folder; empty: cancelled
    QTest::addColumn<QString>("written");
    QTest::newRow("writes x.jpg for x") << "x" << "x.jpg";
    QTest::newRow("writes x.jpg.jpg for x.jpg") << "x.jpg" << "x.jpg.jpg";
    QTest::newRow("replaces an existing file") << "old" << "old.jpg";
    QTest::newRow("cancelled writes nothing") << "" << "";
}

void TestTfmBigPic::saving()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QTemporaryDir dir;
    // Every row starts with old.jpg holding "previous", so the "old" row shows that an existing
    // file is replaced.
    QFile old(dir.filePath(QStringLiteral("old.jpg")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();
    ScriptedDialogs dialogs;
    // A null QString in the queue is the dialog's answer for cancel.
    dialogs.fileAnswers.enqueue(chosen.isEmpty() ? QString() : dir.filePath(chosen));
    TfmBigPic big(dialogs, jpegOf(distinctPixels(QSize(64, 48))));
    big.show();
    // Turning before saving makes the saved size 48 by 64, which proves the turned picture is what
    // gets written.
    QTest::mouseClick(big.SpeedButton17, Qt::LeftButton);

    QTest::mouseClick(big.SpeedButton15, Qt::LeftButton);

    // The save dialog is shown once with this one filter, in the cancelled row as well.
    QCOMPARE(dialogs.texts(QStringLiteral("save")), QStringList{QStringLiteral("JPEG Bitmap (JPG) (*.jpg)")});
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // old.jpg is taken out of the listing and put back only for the row that writes it. So every
    // row compares just the files it should have written.
    files.removeOne(QStringLiteral("old.jpg"));
    if (written == QStringLiteral("old.jpg"))
        files << QStringLiteral("old.jpg");
    QCOMPARE(files, written.isEmpty() ? QStringList() : QStringList{written});
    if (!written.isEmpty()) {
        QFile file(dir.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(firstQuantValue(bytes), 6);
        QCOMPARE(jpeg::imageSize(bytes).valueOr(QSize()), QSize(48, 64)); // as turned
    }
    // No row shows an error, the cancelled one included.
    QCOMPARE(dialogs.texts(QStringLiteral("error")), QStringList());
}

void TestTfmBigPic::saveFailureShown()
{
    QTemporaryDir dir;
    // A folder where the file should go fails the write for any user.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x.jpg")));
    ScriptedDialogs dialogs;
    dialogs.fileAnswers.enqueue(dir.filePath(QStringLiteral("x")));
    const QImage picture = distinctPixels(QSize(64, 48));
    TfmBigPic big(dialogs, jpegOf(picture));
    const QImage before = big.ImageEnVect1->image();
    big.show();
    QTest::mouseClick(big.SpeedButton15, Qt::LeftButton);
    const QStringList errors = dialogs.texts(QStringLiteral("error"));
    // Exactly one error is shown and it names the file; the window stays open with its picture
    // unchanged.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(QStringLiteral("x.jpg")), qPrintable(errors.constFirst()));
    QVERIFY(big.isVisible());
    QCOMPARE(big.ImageEnVect1->image(), before);
}

void TestTfmBigPic::unreadablePicture()
{
    ScriptedDialogs dialogs;
    // These bytes are no JPEG: loadStatus carries a nonempty error, the view holds a null image,
    // and painting must still work without a picture.
    TfmBigPic big(dialogs, QByteArray("no picture"));
    QVERIFY(!big.loadStatus().ok());
    QVERIFY(!big.loadStatus().error().isEmpty());
    QVERIFY(big.ImageEnVect1->image().isNull());
    (void)big.grab();
}

QTEST_MAIN(TestTfmBigPic)
#include "tst_tfmbigpic.moc"
