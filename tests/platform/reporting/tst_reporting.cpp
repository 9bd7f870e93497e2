/*
 * Qt Test suite for the reporting module. It builds report templates in memory, fills objects in
 * by name and prepares them. It then checks the results through rendered page images, PDFs read
 * back into words and boxes, PNG files, JSON round trips, and the preview and designer widgets
 * driven by actions and synthetic mouse events. The helpers in the anonymous namespace build
 * one-page templates, render a page, sample pixel colours at millimetre positions and send drags.
 * Object rects are given in the printable area, so on paper each object sits offset by the page
 * margins, and the position checks add those margins by hand. Dialogs go through
 * test::ScriptedDialogs, which hands out queued file and font answers and records the texts it was
 * asked to show.
 */
#include "platform/reporting/DesignerCanvas.h"
#include "platform/reporting/PlainRtf.h"
#include "platform/reporting/PreparedReport.h"
#include "platform/reporting/ReportDesigner.h"
#include "platform/reporting/ReportOutput.h"
#include "platform/reporting/ReportPreview.h"
#include "platform/reporting/ReportPrinting.h"
#include "platform/reporting/ReportTemplate.h"

#include "platform/reporting/PdfWords.h"
#include "platform/reporting/TestRtf.h"
#include "platform/text/Fonts.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace tessaly;
using namespace tessaly::reporting;
using Kind = ReportObject::Kind;

namespace {

// Two sizes in millimetres match when each side differs by less than half a point. One point is
// 25.4 / 72 mm, so half a point is 25.4 / 144 ≈ 0.176 mm, which is the slack a page size rounded
// to whole points needs.
bool sizeIs(QSizeF got, QSizeF expected)
{
    const double halfPoint = 25.4 / 144;
    return std::abs(got.width() - expected.width()) < halfPoint && std::abs(got.height() - expected.height()) < halfPoint;
}

// Formats a size as "w x h" in UTF-8 so it can be passed straight to QVERIFY2 as the failure
// message.
QByteArray describe(QSizeF s)
{
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height()).toUtf8();
}

// Expected gap between a text box's edge and the nearest glyph, two ReportObject::kPixelMm. The
// alignment checks compare word boxes against the paper box moved in by this much.
constexpr double kPadX = 2 * ReportObject::kPixelMm;

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Object rects are in the printable area. With the default 10 mm margins, an object at 20, 10
// lands at 30, 20 on the 120 x 90 mm paper.
ReportTemplate onePage(const QList<ReportObject> &objects, QSizeF paper = {120, 90},
                       QMarginsF margins = {10, 10, 10, 10})
{
    ReportTemplate report;
    report.addPage(paper, margins).objects = objects;
    return report;
}

// Prepares with test::readTestRtf as the rich-text reader, the same reader the designer tests hand
// to ReportDesigner.
PreparedReport prepared(const ReportTemplate &report)
{
    return PreparedReport::prepare(report, test::readTestRtf);
}

// Only the first page is rendered. At 254 dpi one millimetre is exactly ten pixels, which is why
// most pixel tests use that resolution.
QImage render(const ReportTemplate &report, double dpi)
{
    return renderPage(prepared(report).page(0), dpi);
}

// The colour at a point of the paper, in millimetres from its top-left corner.
QColor colorAt(const QImage &image, QPointF mm, double dpi)
{
    // Truncates rather than rounds, so at 254 dpi a point at 35.08 mm falls on pixel column 350.
    const QPoint p(int(mm.x() * dpi / 25.4), int(mm.y() * dpi / 25.4));
    return image.pixelColor(p);
}

bool isWhite(QColor c)
{
    // isWhite and isDark are not opposites: a mid-grey antialiased pixel satisfies neither.
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

bool isDark(QColor c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

bool near(QColor a, QColor b)
{
    // Each channel may differ by at most 11 levels either way.
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
        && std::abs(a.blue() - b.blue()) < 12;
}

// Sends a whole drag with the left button, in widget pixels.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    // The moves carry NoButton as the changing button but LeftButton among the held buttons, as a
    // real drag does. The midpoint move comes before the final one, so the widget sees motion on
    // the way. With from equal to to, the sequence is a click in place, which the designer test
    // uses to select an object.
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    const QPoint middle = (from + to) / 2;
    QMouseEvent move1(QEvent::MouseMove, middle, widget->mapToGlobal(middle), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move1);
    QMouseEvent move2(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &move2);
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Only the face and point size are set; every other ReportFont field keeps the value a
// default-constructed ReportFont has.
ReportFont arial(double points)
{
    ReportFont f;
    f.face = QStringLiteral("Arial");
    f.pointSize = points;
    return f;
}

} // namespace

// Every test writes into the one temporary directory m_dir. It lives as long as the test object,
// so a file written by one data row, such as hd.jpg, is still there for the next.
class TestReporting : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Writes the prepared report with writePdf into the temporary folder and reads it back with
    // test::readPdfText. A failed write yields a PdfText with ok false and the write error, so
    // callers check pdf.ok and print pdf.error in both cases. Reusing the default name overwrites
    // the previous output.
    test::PdfText pdfOf(const PreparedReport &report, const QString &name = QStringLiteral("out.pdf"))
    {
        const QString file = path(name);
        const Status written = writePdf(report, file);
        if (!written.ok())
            return {false, written.error(), {}, {}};
        return test::readPdfText(file);
    }

private Q_SLOTS:
    // Qt Test runs initTestCase once before the first test, and a failure here stops the whole
    // run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Fonts and translations are installed before any test renders text or compares a widget's
        // label.
        installFontsAndTranslations();
    }

    // Each row names an operation, an object name and an expected error fragment, where an empty
    // fragment means the call must succeed. Failing rows expect the error to mention the wrong
    // object's name or, for the missing file, the file's name.
    void fillInByName_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");

        QTest::newRow("text into a text object") << "setText" << "memo" << "";
        QTest::newRow("text into a missing object names it") << "setText" << "nosuch" << "nosuch";
        QTest::newRow("text into a picture is refused") << "setText" << "pic" << "pic";
        QTest::newRow("rich text into a rich-text object") << "loadRichText" << "rich" << "";
        QTest::newRow("rich text into a text object is refused") << "loadRichText" << "memo" << "memo";
        QTest::newRow("picture into a mark") << "setPicture" << "mark" << "";
        QTest::newRow("picture into a text object is refused") << "setPicture" << "memo" << "memo";
        QTest::newRow("picture file into a picture") << "loadPictureFile" << "pic" << "";
        QTest::newRow("missing picture file names the file") << "loadPictureFile" << "pic" << "missing.jpg";
        QTest::newRow("picture file into a missing object names it") << "loadPictureFile" << "nope" << "nope";
    }

    void fillInByName()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        QFETCH(QString, error);

        ReportTemplate report;
        report.addPage({100, 100}, {});
        // The objects live on the second page while the first stays empty, so lookup by name has
        // to search past page one.
        ReportPage &second = report.addPage({100, 100}, {});
        second.objects = {ReportObject::makeText(QStringLiteral("memo"), {0, 0, 20, 5}, arial(9)),
                          ReportObject::makeRichText(QStringLiteral("rich"), {0, 10, 20, 5}, arial(9)),
                          ReportObject::makePicture(QStringLiteral("pic"), {0, 20, 20, 20}),
                          ReportObject::makeMark(QStringLiteral("mark"), {0, 20})};
        // The JPEG is 64 x 48 so the loaded picture's size can be checked. The "missing.jpg" row
        // swaps in a path in the temporary folder that was never written.
        const QString jpeg = path(QStringLiteral("fill.jpg"));
        QVERIFY(solid({64, 48}, Qt::red).save(jpeg, "JPEG"));
        const QString file = error == QLatin1String("missing.jpg") ? path(error) : jpeg;
        // This JSON snapshot lets a successful call prove it changed something and a refused call
        // prove it left the template untouched.
        const QJsonObject before = report.toJson();

        Status status;
        if (operation == QLatin1String("setText"))
            status = report.setText(name, QStringLiteral("新的文字"));
        else if (operation == QLatin1String("loadRichText"))
            status = report.loadRichText(name, "{\\rtf1 x}");
        else if (operation == QLatin1String("setPicture"))
            status = report.setPicture(name, solid({8, 8}, Qt::blue));
        else
            status = report.loadPictureFile(name, file);

        if (error.isEmpty()) {
            QVERIFY2(status.ok(), qPrintable(status.error()));
            const ReportObject *object = report.findObject(name);
            QVERIFY(object);
            QVERIFY(report.toJson() != before);
            if (operation == QLatin1String("setText"))
                QCOMPARE(object->text, QStringLiteral("新的文字"));
            if (operation == QLatin1String("loadRichText"))
                QCOMPARE(object->rtf, QByteArray("{\\rtf1 x}"));
            if (operation == QLatin1String("loadPictureFile"))
                QCOMPARE(object->image.size(), QSize(64, 48));
        } else {
            // On failure the error must contain the expected fragment and the JSON must equal the
            // snapshot, so a refused fill changes nothing at all.
            QVERIFY(!status.ok());
            QVERIFY2(status.error().contains(error), qPrintable(status.error()));
            QCOMPARE(report.toJson(), before);
        }
    }

    void emptyRichTextGivesAnEmptyBlock()
    {
        ReportTemplate report = onePage({ReportObject::makeRichText(QStringLiteral("rich"), {0, 0, 50, 10}, arial(9),
                                                                    plainTextToRtf(QStringLiteral("旧"), arial(9)))});
        // The rich-text object starts with one character of RTF. Loading an empty byte view
        // replaces it, and preparing must still give the object a document, only an empty one.
        QVERIFY(report.loadRichText(QStringLiteral("rich"), QByteArrayView()).ok());
        const PreparedReport ready = prepared(report);
        QVERIFY(ready.page(0).document(0));
        QVERIFY(ready.page(0).document(0)->isEmpty());
    }

    // Rows give the box size and the image size expected after loading a 1920 x 1080 JPEG. The 39
    // x 28 mm box needs 461 x 331 pixels (39 mm at 300 dpi is 460.6, rounded up). Half size, 960 x
    // 540, still covers that, while a quarter, 480 x 270, is too short, so half is chosen. The 10
    // x 5 mm box would fit a sixteenth, but the decode stops at an eighth, 240 x 135. A mark has
    // no box to size for and keeps every pixel.
    void pictureFileIsDecodedAtPrintSize_data()
    {
        QTest::addColumn<bool>("mark");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<QSize>("expected");

        QTest::newRow("39 x 28 mm box needs 461 x 331: half size") << false << QSizeF(39, 28) << QSize(960, 540);
        QTest::newRow("150 x 100 mm box needs more than half: whole") << false << QSizeF(150, 100) << QSize(1920, 1080);
        QTest::newRow("10 x 5 mm box: an eighth, never less") << false << QSizeF(10, 5) << QSize(240, 135);
        QTest::newRow("a mark keeps every pixel") << true << QSizeF(1, 1) << QSize(1920, 1080);
    }

    void pictureFileIsDecodedAtPrintSize()
    {
        QFETCH(bool, mark);
        QFETCH(QSizeF, box);
        QFETCH(QSize, expected);

        // The source JPEG is written only once and reused by the later data rows.
        const QString file = path(QStringLiteral("hd.jpg"));
        if (!QFile::exists(file))
            QVERIFY(solid({1920, 1080}, Qt::darkCyan).save(file, "JPEG"));
        ReportObject object = mark ? ReportObject::makeMark(QStringLiteral("p"), {0, 0})
                                   : ReportObject::makePicture(QStringLiteral("p"), QRectF(QPointF(0, 0), box));
        ReportTemplate report = onePage({object});
        QVERIFY(report.loadPictureFile(QStringLiteral("p"), file).ok());
        QCOMPARE(report.findObject(QStringLiteral("p"))->image.size(), expected);
    }

    // With a custom loader, the template passes the file path unchanged together with the minimum
    // pixel size for the box, 461 x 331 for 39 x 28 mm. It stores whatever image comes back, even
    // one far smaller than asked.
    void pictureLoaderIsAskedForThePrintSize()
    {
        ReportTemplate report = onePage({ReportObject::makePicture(QStringLiteral("p"), {0, 0, 39, 28})});
        QSize asked;
        QString askedPath;
        const Status status = report.loadPictureFile(
            QStringLiteral("p"), QStringLiteral("x.jpg"), [&](const QString &file, QSize atLeast) -> Result<QImage> {
                asked = atLeast;
                askedPath = file;
                return solid({10, 10}, Qt::green);
            });
        QVERIFY(status.ok());
        QCOMPARE(askedPath, QStringLiteral("x.jpg"));
        QCOMPARE(asked, QSize(461, 331));
        QCOMPARE(report.findObject(QStringLiteral("p"))->image.size(), QSize(10, 10));

        // A loader failure comes back verbatim as the status error, and the picture loaded before
        // stays in place.
        const Status failed = report.loadPictureFile(QStringLiteral("p"), QStringLiteral("y.jpg"),
                                                     [](const QString &, QSize) -> Result<QImage> {
                                                         return Status::failure(QStringLiteral("坏的 JPEG"));
                                                     });
        QCOMPARE(failed.error(), QStringLiteral("坏的 JPEG"));
        QCOMPARE(report.findObject(QStringLiteral("p"))->image.size(), QSize(10, 10));
    }

    // The expected column is the drawn picture's size inside the 40 x 30 mm box. A 400 x 100 image
    // scales by 40 / 400 = 0.1 to 40 x 10, and 100 x 400 scales by 30 / 400 to 7.5 x 30. A 20 x 10
    // image is enlarged by 2 to 40 x 20. Without keepAspect the image fills the whole box.
    void pictureKeepsAspectFromTopLeft_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<QSizeF>("expected"); // in the 40 x 30 mm box

        QTest::newRow("wide image fills the width, at the top") << QSize(400, 100) << true << QSizeF(40, 10);
        QTest::newRow("tall image fills the height, at the left") << QSize(100, 400) << true << QSizeF(7.5, 30);
        QTest::newRow("small image is enlarged to fit") << QSize(20, 10) << true << QSizeF(40, 20);
        QTest::newRow("same shape fills the box") << QSize(800, 600) << true << QSizeF(40, 30);
        QTest::newRow("stretched when the aspect is not kept") << QSize(400, 100) << false << QSizeF(40, 30);
    }

    void pictureKeepsAspectFromTopLeft()
    {
        QFETCH(QSize, image);
        QFETCH(bool, keepAspect);
        QFETCH(QSizeF, expected);

        const QColor color(200, 30, 30);
        ReportObject picture = ReportObject::makePicture(QStringLiteral("p"), {15, 12, 40, 30});
        picture.image = solid(image, color);
        picture.keepAspectRatio = keepAspect;
        const double dpi = 254; // 10 pixels per millimetre
        // The box at 15, 12 plus the left and top margins of 5 and 6 gives the paper corner 20, 18
        // used below.
        const QImage page = render(onePage({picture}, {100, 80}, {5, 6, 5, 5}), dpi);
        const QPointF corner(20, 18); // the box's top-left on the paper
        const QRectF target(corner, expected);
        // Samples are taken 0.4 mm, four pixels at 254 dpi, inside each corner, away from the
        // exact edge pixels.
        const double in = 0.4;
        for (const QPointF p : {target.topLeft() + QPointF(in, in), target.topRight() + QPointF(-in, in),
                                target.bottomLeft() + QPointF(in, -in), target.bottomRight() + QPointF(-in, -in)})
            QVERIFY2(near(colorAt(page, p, dpi), color), qPrintable(QStringLiteral("inside at %1, %2").arg(p.x()).arg(p.y())));
        // Nothing before the box's corner; inside the box, nothing beyond the picture.
        QVERIFY(isWhite(colorAt(page, corner + QPointF(-in, in), dpi)));
        QVERIFY(isWhite(colorAt(page, corner + QPointF(in, -in), dpi)));
        // The white checks past the picture's right or bottom edge run only when the picture is
        // narrower or shorter than the box by more than the two insets. A picture that fills that
        // side leaves no gap to test.
        if (expected.width() < 40 - 2 * in)
            QVERIFY(isWhite(colorAt(page, target.topRight() + QPointF(in, in), dpi)));
        if (expected.height() < 30 - 2 * in)
            QVERIFY(isWhite(colorAt(page, target.bottomLeft() + QPointF(in, in), dpi)));
    }

    // Mark rendering is checked at three resolutions, plus one row whose stored rect size of 40 x
    // 40 mm must be ignored.
    void markTakesItsOwnSizeAt96Dpi_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<QSizeF>("storedSize");

        QTest::newRow("screen resolution") << 96.0 << QSizeF(0, 0);
        QTest::newRow("twice the resolution") << 192.0 << QSizeF(0, 0);
        QTest::newRow("print resolution") << 300.0 << QSizeF(0, 0);
        QTest::newRow("a stored size is ignored") << 300.0 << QSizeF(40, 40);
    }

    void markTakesItsOwnSizeAt96Dpi()
    {
        QFETCH(double, dpi);
        QFETCH(QSizeF, storedSize);

        const QColor color(20, 20, 220);
        ReportObject mark = ReportObject::makeMark(QStringLiteral("m"), {5, 5});
        mark.rect.setSize(storedSize);
        mark.image = solid({57, 27}, color); // a tooth-position symbol's size
        const QImage page = render(onePage({mark}, {100, 80}, {5, 5, 5, 5}), dpi);
        // A 57 x 27 pixel image at 96 dpi measures 57 × 25.4 / 96 ≈ 15.08 mm by 27 × 25.4 / 96 ≈
        // 7.14 mm, and frameRect must report that whatever size rect holds.
        const QSizeF own(57 * 25.4 / 96, 27 * 25.4 / 96);
        QCOMPARE(mark.frameRect().size(), own);
        // The sampling margin is two device pixels but at least 0.3 mm. That is 0.53 mm at 96 dpi,
        // and 0.3 mm at 300 dpi, where two pixels would be only 0.17 mm.
        const double slack = std::max(0.3, 2 * 25.4 / dpi);
        // The mark's position 5, 5 plus the 5 mm margins puts its top-left at 10, 10 on the paper.
        const QPointF corner(10, 10);
        QVERIFY(near(colorAt(page, corner + QPointF(slack, slack), dpi), color));
        QVERIFY(near(colorAt(page, corner + QPointF(own.width() - slack, own.height() - slack), dpi), color));
        QVERIFY(isWhite(colorAt(page, corner + QPointF(own.width() + slack, own.height() / 2), dpi)));
        QVERIFY(isWhite(colorAt(page, corner + QPointF(own.width() / 2, own.height() + slack), dpi)));
    }

    // The check column selects which position assertion applies. "oneline" also turns off the
    // inside-the-box test, because unwrapped text is expected to run past the box.
    void textIsRealTextInItsBox_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("check");

        const int topLeft = Qt::AlignLeft | Qt::AlignTop;
        QTest::newRow("left aligned starts at the padding") << topLeft << true << "患者张三" << "left";
        QTest::newRow("right aligned ends at the padding") << int(Qt::AlignRight | Qt::AlignTop) << true << "患者张三" << "right";
        QTest::newRow("centred sits in the middle") << int(Qt::AlignHCenter | Qt::AlignVCenter) << true << "患者张三" << "centre";
        QTest::newRow("bottom aligned sits at the bottom") << int(Qt::AlignLeft | Qt::AlignBottom) << true << "患者张三" << "bottom";
        QTest::newRow("word wrap breaks a long text into lines in the box")
            << topLeft << true << "甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉" << "lines";
        QTest::newRow("no word wrap keeps one line") << topLeft << false << "甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉"
                                                     << "oneline";
        QTest::newRow("Latin and digits with Chinese") << topLeft << true << "Tel:13812345678 王五" << "left";
    }

    void textIsRealTextInItsBox()
    {
        // Word boxes can only be read back with pdftotext, so without it the test is skipped
        // rather than failed.
        if (!test::havePdfToText())
            QSKIP("pdftotext is not installed");
        QFETCH(int, alignment);
        QFETCH(bool, wrap);
        QFETCH(QString, text);
        QFETCH(QString, check);

        const QRectF box(20, 10, 40, 15);
        ReportObject memo = ReportObject::makeText(QStringLiteral("memo"), box, arial(9), text);
        memo.alignment = Qt::Alignment(alignment);
        memo.wordWrap = wrap;
        const test::PdfText pdf = pdfOf(prepared(onePage({memo})));
        QVERIFY2(pdf.ok, qPrintable(pdf.error));
        QVERIFY(!pdf.words.isEmpty());
        // The default 10 mm margins move the box from 20, 10 to 30, 20 on the paper, which is
        // where the PDF words are measured.
        const QRectF paperBox = box.translated(10, 10);
        const double tol = 0.5;

        QStringList found;
        QRectF all;
        for (const test::PdfWord &w : pdf.words) {
            found.append(w.text);
            all = all.isNull() ? w.box : all.united(w.box);
            if (check != QLatin1String("oneline"))
                QVERIFY2(test::insideWithin(w.box, paperBox, tol),
                         qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(w.text).arg(w.box.x()).arg(w.box.y())
                                        .arg(w.box.width()).arg(w.box.height())));
        }
        QString expected = text;
        // Words are split at spaces, so the words joined with nothing must equal the text with its
        // spaces removed. "Tel:13812345678 王五" therefore comes back as two words.
        QCOMPARE(found.join(QString()), expected.remove(QLatin1Char(' ')));

        // Left alignment puts the union of the word boxes kPadX inside the paper box's left edge,
        // within 0.2 mm. Right alignment mirrors this at the right edge.
        if (check == QLatin1String("left"))
            QVERIFY(std::abs(all.left() - (paperBox.left() + kPadX)) < 0.2);
        if (check == QLatin1String("right"))
            QVERIFY(std::abs(all.right() - (paperBox.right() - kPadX)) < 0.2);
        // Centring is checked on both axes, with a looser vertical tolerance of 0.5 mm than the
        // horizontal 0.2 mm.
        if (check == QLatin1String("centre")) {
            QVERIFY(std::abs(all.center().x() - paperBox.center().x()) < 0.2);
            QVERIFY(std::abs(all.center().y() - paperBox.center().y()) < 0.5);
        }
        // For bottom alignment, the text's top must lie below the box's vertical middle.
        if (check == QLatin1String("bottom"))
            QVERIFY(all.top() > paperBox.center().y());
        // Twenty 9 pt characters take about 20 × 3.18 ≈ 63.5 mm, more than the 40 mm box, so they
        // must wrap. The last word's top then lies below the first word's bottom, with 0.1 mm
        // slack.
        if (check == QLatin1String("lines"))
            QVERIFY(pdf.words.size() >= 2 && pdf.words.last().box.top() > pdf.words.first().box.bottom() - 0.1);
        // With wordWrap off, all twenty characters stay in a single word.
        if (check == QLatin1String("oneline")) {
            QCOMPARE(pdf.words.size(), 1);
            QVERIFY(pdf.words.first().box.right() > paperBox.right()); // runs on, clipped when drawn
        }
    }

    // Two pages of different size and orientation. Each PDF page must keep its own size, within
    // half a point.
    void pdfPagesHaveTheirOwnSizes()
    {
        if (!test::havePdfToText())
            QSKIP("pdftotext is not installed");
        ReportTemplate report;
        report.addPage({130, 184}, {10, 10, 10, 10}).objects = {
            ReportObject::makeText(QStringLiteral("a"), {0, 0, 50, 6}, arial(10), QStringLiteral("第一页"))};
        report.addPage({184, 130}, {5, 5, 5, 5}).objects = {
            ReportObject::makeText(QStringLiteral("b"), {100, 50, 50, 6}, arial(10), QStringLiteral("第二页"))};
        const test::PdfText pdf = pdfOf(prepared(report));
        QVERIFY2(pdf.ok, qPrintable(pdf.error));
        QCOMPARE(pdf.pages.size(), 2);
        // PDF pages are whole points: 130 x 184 mm is written as 369 x 522 pt.
        QVERIFY2(sizeIs(pdf.pages[0], {130, 184}), describe(pdf.pages[0]));
        QVERIFY2(sizeIs(pdf.pages[1], {184, 130}), describe(pdf.pages[1]));
        QCOMPARE(pdf.find(QStringLiteral("第二页")).size(), 1);
        const test::PdfWord second = pdf.find(QStringLiteral("第二页")).first();
        // The second page's text is found on page index 1, at its rect 100, 50 plus that page's 5
        // mm margins, that is 105, 55.
        QCOMPARE(second.page, 1);
        QVERIFY(test::insideWithin(second.box, QRectF(105, 55, 50, 6), 0.5));
    }

    // The same prepared report goes once through writePdf and once through printPages into a
    // high-resolution QPrinter set to PDF output. Both files must show one page of the same size
    // and the same words at the same positions, within 0.1 mm.
    void printerShowsTheSamePageAsPdf()
    {
        if (!test::havePdfToText())
            QSKIP("pdftotext is not installed");
        ReportObject memo = ReportObject::makeText(QStringLiteral("m"), {5, 5, 60, 20}, arial(11),
                                                   QStringLiteral("诊断 龋齿 治疗 充填"));
        const PreparedReport report = prepared(onePage({memo}, {130, 184}));
        const test::PdfText direct = pdfOf(report);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(QStringLiteral("printed.pdf")));
        QVERIFY(printPages(report, printer).ok());
        const test::PdfText printed = test::readPdfText(path(QStringLiteral("printed.pdf")));
        QVERIFY(direct.ok && printed.ok);
        QCOMPARE(printed.pages.size(), 1);
        QVERIFY2(sizeIs(printed.pages[0], {130, 184}), describe(printed.pages[0]));
        // The word-by-word comparison relies on both readings listing the words in the same order.
        QCOMPARE(printed.words.size(), direct.words.size());
        for (int i = 0; i < direct.words.size(); ++i) {
            QCOMPARE(printed.words[i].text, direct.words[i].text);
            QVERIFY(std::abs(printed.words[i].box.left() - direct.words[i].box.left()) < 0.1);
            QVERIFY(std::abs(printed.words[i].box.top() - direct.words[i].box.top()) < 0.1);
        }
    }

    void linesFramesAndClipping()
    {
        const double dpi = 254;
        ReportObject rule = ReportObject::makeLine(QStringLiteral("rule"), {0, 5}, {50, 0});
        rule.penWidth = 0.5;
        ReportObject framed = ReportObject::makeText(QStringLiteral("framed"), {0, 20, 40, 10}, arial(9));
        framed.frame = Qt::LeftEdge | Qt::BottomEdge;
        framed.penWidth = 0.5;
        // 40 pt text cannot fit a 10 x 5 mm box. 'big' keeps the clipping makeText gives it, which
        // the check below expects to clip. 'loose' is the same object moved down 30 mm with
        // clipping turned off.
        ReportObject big = ReportObject::makeText(QStringLiteral("big"), {60, 20, 10, 5}, arial(40),
                                                  QStringLiteral("大字大字"));
        ReportObject loose = big;
        loose.name = QStringLiteral("loose");
        loose.rect.moveTop(50);
        loose.clipped = false;
        // With 10 mm margins the rule runs along y = 15 from x = 10 to 60 on the paper, and the
        // framed box spans 10, 30 to 50, 40. The samples below sit on, beside or past these lines.
        const QImage page = render(onePage({rule, framed, big, loose}, {120, 90}, {10, 10, 10, 10}), dpi);

        QVERIFY(isDark(colorAt(page, {35, 15}, dpi)));     // on the rule
        QVERIFY(isWhite(colorAt(page, {35, 16}, dpi)));    // beside it
        QVERIFY(isWhite(colorAt(page, {62, 15}, dpi)));    // past its end
        QVERIFY(isDark(colorAt(page, {10.1, 35}, dpi)));   // left edge
        QVERIFY(isDark(colorAt(page, {30, 39.9}, dpi)));   // bottom edge
        QVERIFY(isWhite(colorAt(page, {49.9, 35}, dpi)));  // no right edge
        QVERIFY(isWhite(colorAt(page, {30, 30.1}, dpi)));  // no top edge

        // Counts non-white samples on a 0.25 mm grid, 2.5 pixels at 254 dpi. The grid covers an
        // area 45 mm wide from the box's top-left down to 10 mm below the box, and points inside
        // the box itself are skipped.
        auto inkOutside = [&](const QRectF &box) {
            int ink = 0;
            for (double x = box.left(); x < box.left() + 45; x += 0.25) {
                for (double y = box.top(); y < box.bottom() + 10; y += 0.25) {
                    if (!box.contains(QPointF(x, y)) && !isWhite(colorAt(page, {x, y}, dpi)))
                        ++ink;
                }
            }
            return ink;
        };
        // 'big' sits at 70, 30 on the paper and must leave no ink outside its box; 'loose', at 70,
        // 60, must spill some.
        QCOMPARE(inkOutside(QRectF(70, 30, 10, 5)), 0);
        QVERIFY(inkOutside(QRectF(70, 60, 10, 5)) > 0);
    }

    void templateRoundTripsThroughItsFile()
    {
        // The objects cover negative coordinates, non-ASCII names and faces, a pixel size, padding
        // on all four sides, a smoothed picture and a zero-height line. A second page without
        // margins is added too, so any field the file format drops shows up as a mismatch.
        ReportObject text = ReportObject::makeText(QStringLiteral("标题"), {1.25, -2.5, 80, 8}, arial(15),
                                                   QStringLiteral("诊所\n第二行"));
        text.font.face = QStringLiteral("楷体_GB2312");
        text.font.bold = true;
        text.font.italic = true;
        text.alignment = Qt::AlignRight | Qt::AlignBottom;
        text.wordWrap = false;
        text.textColor = QColor(10, 20, 30);
        text.frame = Qt::TopEdge | Qt::RightEdge;
        text.penWidth = 0.4;
        text.clipped = false;
        text.padding = QMarginsF(1, 2, 3, 4);
        ReportObject rich = ReportObject::makeRichText(QStringLiteral("Rich1"), {0, 10, 50, 20}, arial(10),
                                                       plainTextToRtf(QStringLiteral("病历"), arial(10)));
        rich.font.pixelSize = 13;
        ReportObject picture = ReportObject::makePicture(QStringLiteral("Picture1"), {0, 40, 39, 28});
        // A 5 x 3 image gets a distinct colour in each pixel so the loaded copy can be compared
        // pixel by pixel. The comparison converts the loaded image to RGB32 first, so only the
        // pixel values must survive, not the format.
        QImage image(5, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                image.setPixel(x, y, qRgb(x * 50, y * 100, 7));
        picture.image = image;
        picture.smooth = true;
        ReportObject mark = ReportObject::makeMark(QStringLiteral("pfw1"), {1, 41});
        ReportObject line = ReportObject::makeLine(QStringLiteral("Line1"), {-1.68, 19.24}, {109, 0});
        ReportTemplate report = onePage({text, rich, picture, mark, line}, {130, 184}, {10, 11, 12, 13});
        report.addPage({184, 130}, {});

        const QString file = path(QStringLiteral("template.json"));
        QVERIFY(report.saveToFile(file).ok());
        const Result<ReportTemplate> back = ReportTemplate::loadFromFile(file);
        QVERIFY2(back.ok(), qPrintable(back.error()));
        // JSON equality covers everything the format writes; the field comparisons after it check
        // that loading restores the typed values as well.
        QCOMPARE(back->toJson(), report.toJson());
        QCOMPARE(back->pageCount(), 2);
        const ReportObject *t = back->findObject(QStringLiteral("标题"));
        QVERIFY(t);
        QCOMPARE(t->font, text.font);
        QCOMPARE(t->alignment, text.alignment);
        QCOMPARE(t->frame, text.frame);
        QCOMPARE(t->padding, text.padding);
        QCOMPARE(back->findObject(QStringLiteral("Rich1"))->rtf, rich.rtf);
        QCOMPARE(back->findObject(QStringLiteral("Rich1"))->font.pixelSize, 13);
        QCOMPARE(back->findObject(QStringLiteral("Picture1"))->image.convertToFormat(QImage::Format_RGB32), image);
        QCOMPARE(back->findObject(QStringLiteral("Line1"))->rect, line.rect);
    }

    void templateFileErrors()
    {
        // A JSON file with the wrong format field and a file that does not exist must both fail to
        // load.
        const QString garbage = path(QStringLiteral("garbage.json"));
        QFile file(garbage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"format\": \"something else\"}");
        file.close();
        QVERIFY(!ReportTemplate::loadFromFile(garbage).ok());
        QVERIFY(!ReportTemplate::loadFromFile(path(QStringLiteral("absent.json"))).ok());

        // A save into folders that do not exist must fail, with an error that quotes the path.
        const QString unwritable = path(QStringLiteral("no/such/folder/t.json"));
        const Status saved = onePage({}).saveToFile(unwritable);
        QVERIFY(!saved.ok());
        QVERIFY(saved.error().contains(unwritable));
    }

    void plainRtf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("face");
        QTest::addColumn<double>("points");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("Chinese as \\uN?") << "病" << "Arial" << 10.0 << QByteArray("\\u30149?");
        QTest::newRow("above 0x7FFF as a negative \\uN") << "龄" << "Arial" << 10.0 << QByteArray("\\u-24700?");
        QTest::newRow("braces and backslashes escaped") << "a{b}\\c" << "Arial" << 10.0 << QByteArray("a\\{b\\}\\\\c");
        QTest::newRow("each line its own paragraph") << "a\nb" << "Arial" << 10.0 << QByteArray("a\\par\nb\\par\n}");
        QTest::newRow("Chinese face name as GBK bytes") << "x" << "宋体" << 10.0 << QByteArray("\\'cb\\'ce\\'cc\\'e5;");
        QTest::newRow("size in half points, rounded") << "x" << "Arial" << 8.25 << QByteArray("\\fs17 ");
    }

    void plainRtf()
    {
        QFETCH(QString, text);
        QFETCH(QString, face);
        QFETCH(double, points);
        QFETCH(QByteArray, expected);
        ReportFont font = arial(points);
        font.face = face;
        const QByteArray rtf = reporting::plainTextToRtf(text, font);
        QVERIFY2(rtf.contains(expected), rtf.constData());
        // Every document must open with the RTF header declaring ANSI code page 936.
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936"));
    }

    // Two pages are written at 100 dpi. 130 x 184 mm is 511.8 x 724.4 pixels, stored as 512 x 724,
    // and 100 x 50 mm gives 394 x 197. With more than one page the files get -1 and -2 before the
    // extension, and the bare name itself is never written.
    void pngExportNamesEveryPage()
    {
        ReportTemplate report = onePage({}, {130, 184});
        report.addPage({100, 50}, {});
        const QString file = path(QStringLiteral("pages.png"));
        QVERIFY(writePng(prepared(report), file, 100).ok());
        const QImage first(path(QStringLiteral("pages-1.png")));
        const QImage second(path(QStringLiteral("pages-2.png")));
        QCOMPARE(first.size(), QSize(512, 724));
        QCOMPARE(second.size(), QSize(394, 197));
        QVERIFY(!QFile::exists(file));
        // A page count of one keeps the path as given. Otherwise the 1-based page number is added,
        // before the extension when there is one and at the end when not, so index 2 of 3 becomes
        // "-3".
        QCOMPARE(pngPagePath(QStringLiteral("/a/b.png"), 0, 1), QStringLiteral("/a/b.png"));
        QCOMPARE(pngPagePath(QStringLiteral("/a/b"), 2, 3), QStringLiteral("/a/b-3"));
    }

    void previewNavigatesAndZooms()
    {
        ReportTemplate report;
        for (int i = 0; i < 3; ++i)
            report.addPage({130, 184}, {10, 10, 10, 10});
        test::ScriptedDialogs dialogs;
        ReportPreview preview(prepared(report), dialogs);
        preview.resize(700, 800);
        preview.show();
        auto *label = preview.findChild<QLabel *>(QStringLiteral("pageLabel"));
        // Actions are found by object name and triggered directly. The page label's text is
        // compared literally, so it depends on the translation installed in initTestCase.
        auto action = [&](const char *name) { return preview.findChild<QAction *>(QString::fromLatin1(name)); };
        QCOMPARE(label->text(), QStringLiteral("第 1 页 / 共 3 页"));
        QVERIFY(!action("actionPreviousPage")->isEnabled());

        action("actionNextPage")->trigger();
        QCOMPARE(preview.pageIndex(), 1);
        action("actionLastPage")->trigger();
        QCOMPARE(preview.pageIndex(), 2);
        QCOMPARE(label->text(), QStringLiteral("第 3 页 / 共 3 页"));
        QVERIFY(!action("actionNextPage")->isEnabled());
        // Calling nextPage on the last page leaves the index at 2 instead of running past it.
        preview.nextPage();
        QCOMPARE(preview.pageIndex(), 2);
        action("actionFirstPage")->trigger();
        QCOMPARE(preview.pageIndex(), 0);

        // The window opens with the whole page in view.
        auto *scroll = preview.findChild<QScrollArea *>(QStringLiteral("pageScroll"));
        QWidget *view = scroll->widget();
        QVERIFY2(view->width() <= scroll->viewport()->width(),
                 describe(QSizeF(view->size())) + " in " + describe(QSizeF(scroll->viewport()->size())));
        QVERIFY(view->height() <= scroll->viewport()->height());
        // The window opens with the whole page fitted. The view is no larger than the viewport on
        // either axis and, within 2 pixels, fills it on at least one.
        QVERIFY(view->height() >= scroll->viewport()->height() - 2
                || view->width() >= scroll->viewport()->width() - 2);

        // Starting from 1.0, one step in gives 1.25, and two steps out from there give 0.8.
        preview.setZoom(1.0);
        action("actionZoomIn")->trigger();
        QCOMPARE(preview.zoom(), 1.25);
        action("actionZoomOut")->trigger();
        action("actionZoomOut")->trigger();
        QCOMPARE(preview.zoom(), 0.8);
        // Forty steps in reach the limit, and the zoom must stop at kMaxZoom rather than go past
        // it.
        for (int i = 0; i < 40; ++i)
            preview.zoomIn();
        QCOMPARE(preview.zoom(), ReportPreview::kMaxZoom);
        action("actionFitWidth")->trigger();
        // Events are processed so the layout after fit width has settled before the sizes are
        // read. A portrait page fitted to the width then ends up taller than the viewport.
        QCoreApplication::processEvents();
        QVERIFY2(view->width() <= scroll->viewport()->width(),
                 describe(QSizeF(view->size())) + " in " + describe(QSizeF(scroll->viewport()->size())));
        QVERIFY(view->height() > scroll->viewport()->height());
    }

    void previewPrintWithoutPrinterSaysSo()
    {
        // The test only applies on a machine with no printers. There, printing must show
        // noPrinterMessage as a single information dialog, with no modal or error dialog.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is installed here");
        test::ScriptedDialogs dialogs;
        ReportPreview preview(prepared(onePage({})), dialogs);
        preview.findChild<QAction *>(QStringLiteral("actionPrint"))->trigger();
        QCOMPARE(dialogs.texts(QStringLiteral("information")), QStringList{noPrinterMessage()});
        QVERIFY(dialogs.texts(QStringLiteral("modal")).isEmpty());
        QVERIFY(dialogs.texts(QStringLiteral("error")).isEmpty());
    }

    // An empty file answer gives the preview an empty path, which must write nothing and show no
    // error. "none/x.pdf" points into a subfolder of the temporary directory that does not exist.
    void previewExports_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("written");

        QTest::newRow("PDF") << "actionExportPdf" << "export.pdf" << true;
        QTest::newRow("PNG") << "actionExportPng" << "export.png" << true;
        QTest::newRow("cancelled file chooser writes nothing") << "actionExportPdf" << "" << false;
        QTest::newRow("unwritable folder is an error naming the file") << "actionExportPdf" << "none/x.pdf" << false;
    }

    void previewExports()
    {
        QFETCH(QString, action);
        QFETCH(QString, file);
        QFETCH(bool, written);

        test::ScriptedDialogs dialogs;
        const QString target = file.isEmpty() ? QString() : path(file);
        // The queued answer is returned by the next file dialog, and each row expects exactly one
        // save dialog.
        dialogs.fileAnswers.enqueue(target);
        ReportPreview preview(prepared(onePage({ReportObject::makeText(QStringLiteral("t"), {0, 0, 40, 8}, arial(10),
                                                                       QStringLiteral("导出"))},
                                               {130, 184})),
                              dialogs);
        preview.findChild<QAction *>(action)->trigger();
        QCOMPARE(dialogs.texts(QStringLiteral("save")).size(), 1);
        QCOMPARE(QFile::exists(target), written);
        if (written) {
            QVERIFY(dialogs.texts(QStringLiteral("error")).isEmpty());
            if (target.endsWith(QLatin1String(".png"))) {
                // 130 x 184 mm at 300 dpi is 1535.4 x 2173.2 pixels, stored as 1535 x 2173.
                QCOMPARE(QImage(target).size(), QSize(1535, 2173)); // 300 dpi
            } else if (test::havePdfToText()) {
                QCOMPARE(test::readPdfText(target).find(QStringLiteral("导出")).size(), 1);
            }
        } else if (!file.isEmpty()) {
            QCOMPARE(dialogs.texts(QStringLiteral("error")).size(), 1);
            QVERIFY(dialogs.texts(QStringLiteral("error")).first().contains(target));
        } else {
            QVERIFY(dialogs.texts(QStringLiteral("error")).isEmpty());
        }
    }

    void designerMovesAndResizesWithTheMouse_data()
    {
        QTest::addColumn<QString>("object");
        // grab and by are in paper millimetres, while expected is the object's new rect in the
        // printable area.
        QTest::addColumn<QPointF>("grab"); // on the paper, mm
        QTest::addColumn<QPointF>("by");   // mm
        QTest::addColumn<QRectF>("expected");

        // The memo lies at 20, 20 (30 x 10 mm) in the printable area, 30, 30 on the paper.
        QTest::newRow("drag the body moves") << "memo" << QPointF(45, 35) << QPointF(5, 2.5) << QRectF(25, 22.5, 30, 10);
        // The memo's bottom-right handle sits at paper 60, 40, and its left handle at 30, 35.
        // Dragging the right handle at 60, 35 by −50 mm would give a negative width, so the width
        // stops at 1 mm. The rule runs from paper 20, 60 to 60, 60, which puts its end handle at
        // 60, 60. The mark at 60, 5 sits at 70, 15, and grabbing it at 74, 18 only moves it.
        QTest::newRow("drag the bottom-right handle resizes")
            << "memo" << QPointF(60, 40) << QPointF(10, 5) << QRectF(20, 20, 40, 15);
        QTest::newRow("drag the left handle moves only the left edge")
            << "memo" << QPointF(30, 35) << QPointF(-5, 3) << QRectF(15, 20, 35, 10);
        QTest::newRow("a handle cannot turn the box inside out")
            << "memo" << QPointF(60, 35) << QPointF(-50, 0) << QRectF(20, 20, 1, 10);
        QTest::newRow("a line's end handle lengthens it") << "rule" << QPointF(60, 60) << QPointF(10, 0)
                                                          << QRectF(10, 50, 50, 0);
        QTest::newRow("a mark only moves") << "mark" << QPointF(74, 18) << QPointF(2.5, 5) << QRectF(62.5, 10, 0, 0);
    }

    void designerMovesAndResizesWithTheMouse()
    {
        QFETCH(QString, object);
        QFETCH(QPointF, grab);
        QFETCH(QPointF, by);
        QFETCH(QRectF, expected);

        ReportObject memo = ReportObject::makeText(QStringLiteral("memo"), {20, 20, 30, 10}, arial(10),
                                                   QStringLiteral("移动"));
        ReportObject rule = ReportObject::makeLine(QStringLiteral("rule"), {10, 50}, {40, 0});
        ReportObject mark = ReportObject::makeMark(QStringLiteral("mark"), {60, 5});
        mark.image = solid({57, 27}, Qt::blue);
        ReportTemplate report = onePage({memo, rule, mark});
        test::ScriptedDialogs dialogs;
        ReportDesigner designer(report, test::readTestRtf, dialogs);
        designer.show();
        DesignerCanvas *canvas = designer.canvas();
        // At 4 pixels per millimetre, a move of by mm is by × 4 widget pixels, so (5, 2.5) mm
        // becomes 20, 10 pixels.
        canvas->setPixelsPerMm(4);
        // The memo is selected by a zero-length drag on its body at paper 35, 35; the other
        // objects are selected through selectObject.
        if (object != QLatin1String("memo"))
            QVERIFY(designer.selectObject(object));
        else
            drag(canvas, canvas->toWidget({35, 35}).toPoint(), canvas->toWidget({35, 35}).toPoint()); // a click

        QCOMPARE(designer.selectedObject()->name, object);
        const QPoint from = canvas->toWidget(grab).toPoint();
        drag(canvas, from, from + (by * 4).toPoint());
        // The designer edits the template it was given, so the new rect is read from report
        // directly.
        const QRectF got = report.findObject(object)->rect;
        QVERIFY2(std::abs(got.left() - expected.left()) < 0.01 && std::abs(got.top() - expected.top()) < 0.01
                     && std::abs(got.width() - expected.width()) < 0.01
                     && std::abs(got.height() - expected.height()) < 0.01,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.left()).arg(got.top()).arg(got.width()).arg(got.height())));
        // The property panel's left spin box must follow the drag.
        QCOMPARE(designer.findChild<QDoubleSpinBox *>(QStringLiteral("leftBox"))->value(), expected.left());

        // The next render shows the object where it now is.
        if (object == QLatin1String("memo") && expected.width() >= 20 && test::havePdfToText()) {
            const test::PdfText pdf = pdfOf(prepared(report));
            const QList<test::PdfWord> words = pdf.find(QStringLiteral("移动"));
            QCOMPARE(words.size(), 1);
            QVERIFY(test::insideWithin(words.first().box, expected.translated(10, 10), 0.5));
        }
        // The mark moved from paper 70, 15 to 72.5, 20 (15.08 x 7.14 mm). The point 71, 16 lies
        // only in the old place and 73, 21 lies in the new one.
        if (object == QLatin1String("mark")) {
            const QImage page = render(report, 254);
            QVERIFY(isWhite(colorAt(page, {71, 16}, 254)));
            QVERIFY(!isWhite(colorAt(page, {73, 21}, 254)));
        }
    }

    void designerEditsTextAndFont()
    {
        ReportObject memo = ReportObject::makeText(QStringLiteral("memo"), {0, 0, 60, 10}, arial(9),
                                                   QStringLiteral("旧文字"));
        ReportObject label = ReportObject::makeRichText(QStringLiteral("label"), {0, 20, 60, 10}, arial(10),
                                                        plainTextToRtf(QStringLiteral("病历号:"), arial(10)));
        ReportObject picture = ReportObject::makePicture(QStringLiteral("pic"), {0, 40, 20, 20});
        ReportTemplate report = onePage({memo, label, picture});
        test::ScriptedDialogs dialogs;
        QFont chosen(QStringLiteral("宋体"));
        chosen.setPointSizeF(12);
        chosen.setBold(true);
        // The queued font is returned by the next font dialog, so clicking the font button stores
        // its face, size and weight in the memo.
        dialogs.fontAnswers.enqueue(chosen);
        ReportDesigner designer(report, test::readTestRtf, dialogs);
        auto *list = designer.findChild<QComboBox *>(QStringLiteral("objectList"));
        auto *text = designer.findChild<QPlainTextEdit *>(QStringLiteral("textEdit"));
        auto *font = designer.findChild<QPushButton *>(QStringLiteral("fontButton"));
        auto *align = designer.findChild<QComboBox *>(QStringLiteral("alignBox"));

        list->setCurrentIndex(0);
        QCOMPARE(text->toPlainText(), QStringLiteral("旧文字"));
        // Editing the text box writes to the template at once, with no separate apply step.
        text->setPlainText(QStringLiteral("新文字"));
        QCOMPARE(report.findObject(QStringLiteral("memo"))->text, QStringLiteral("新文字"));
        font->click();
        const ReportFont &f = report.findObject(QStringLiteral("memo"))->font;
        QCOMPARE(f.face, QStringLiteral("宋体"));
        QCOMPARE(f.points(), 12.0);
        QVERIFY(f.bold);
        // Index 2 of the alignment box sets right alignment on the horizontal axis.
        align->setCurrentIndex(2);
        QCOMPARE(report.findObject(QStringLiteral("memo"))->alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);

        list->setCurrentIndex(1);
        QCOMPARE(text->toPlainText(), QStringLiteral("病历号:"));
        text->setPlainText(QStringLiteral("门诊号:"));
        // Editing a rich-text object's plain text replaces its RTF, so the prepared document for
        // object 1 reads back the new text.
        const PreparedReport ready = prepared(report);
        QCOMPARE(ready.page(0).document(1)->toPlainText(), QStringLiteral("门诊号:"));

        list->setCurrentIndex(2);
        // The picture has no text or font, so selecting it disables both controls.
        QVERIFY(!text->isEnabled());
        QVERIFY(!font->isEnabled());

        if (test::havePdfToText()) {
            const test::PdfText pdf = pdfOf(ready);
            QCOMPARE(pdf.find(QStringLiteral("新文字")).size(), 1);
            QCOMPARE(pdf.find(QStringLiteral("门诊号:")).size(), 1);
            // Right aligned now, in the bigger font.
            const QRectF word = pdf.find(QStringLiteral("新文字")).first().box;
            // The memo's box ends at 60 mm in the printable area, 70 on the paper, and right
            // alignment puts the word's end kPadX inside that.
            QVERIFY(std::abs(word.right() - (70 - kPadX)) < 0.2);
            // 12 pt is 25.4 × 12 / 72 ≈ 4.23 mm, so three characters span about 12.7 mm, while the
            // old 9 pt ones would span about 9.5 mm.
            QVERIFY2(word.width() > 12, QByteArray::number(word.width())); // three 12 pt characters
        }
    }

    void designerRenamesDeletesAndSaves()
    {
        ReportTemplate report = onePage({ReportObject::makeText(QStringLiteral("a"), {0, 0, 20, 5}, arial(9)),
                                         ReportObject::makeText(QStringLiteral("b"), {0, 10, 20, 5}, arial(9))});
        test::ScriptedDialogs dialogs;
        ReportDesigner designer(report, test::readTestRtf, dialogs);
        auto *name = designer.findChild<QLineEdit *>(QStringLiteral("nameEdit"));

        QVERIFY(designer.selectObject(QStringLiteral("a")));
        name->setText(QStringLiteral("b"));
        // The rename runs on editingFinished, so the test emits that signal itself after setText.
        Q_EMIT name->editingFinished();
        // Taking a name already held by another object is refused with an information message, and
        // the field reverts to the old name.
        QCOMPARE(dialogs.texts(QStringLiteral("information")), QStringList{QStringLiteral("对象名称“b”已被使用。")});
        QCOMPARE(name->text(), QStringLiteral("a"));
        name->setText(QStringLiteral("Memo2"));
        Q_EMIT name->editingFinished();
        QVERIFY(report.findObject(QStringLiteral("Memo2")));
        QVERIFY(!report.findObject(QStringLiteral("a")));

        QVERIFY(designer.selectObject(QStringLiteral("b")));
        // Deleting removes the object from the page and clears the selection.
        designer.findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
        QVERIFY(!report.findObject(QStringLiteral("b")));
        QCOMPARE(report.pages()[0].objects.size(), 1);
        QVERIFY(!designer.selectedObject());

        const QString file = path(QStringLiteral("designed.json"));
        // The save button asks for a file through the scripted dialogs, and the saved file must
        // load back to the same JSON as the edited template.
        dialogs.fileAnswers.enqueue(file);
        designer.findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
        const Result<ReportTemplate> saved = ReportTemplate::loadFromFile(file);
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        QCOMPARE(saved->toJson(), report.toJson());
    }
};

// QTEST_MAIN creates the application and runs the private slots as tests. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReporting)
#include "tst_reporting.moc"
