/*
 * Builds the visit report template, fills it with one sample visit and two rich-text notes, and
 * checks the page it prints: paper size, fonts, where each word lands, the picture slots and the
 * horizontal rules. initTestCase fills m_filled once and, when pdftotext is present, writes it to
 * a PDF whose word boxes are read into m_pdf. The text tests compare those word boxes in
 * millimetres with each object's rectangle. The picture and rule tests instead render page 0 to an
 * image at a chosen dpi and sample pixels. Every object rectangle is relative to the printable
 * area, so kMargin is added before comparing with paper coordinates.
 */
#include "report/VisitReportTemplate.h"

#include "platform/reporting/PdfWords.h"
#include "platform/reporting/PlainRtf.h"
#include "platform/reporting/PreparedReport.h"
#include "platform/reporting/ReportOutput.h"
#include "platform/reporting/TestRtf.h"
#include "platform/text/Fonts.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#ifdef TESSALY_HAVE_RICHTEXT
#include "platform/richtext/RtfReader.h"
#endif

using namespace tessaly;
using namespace tessaly::reporting;

namespace {

// The page is read with the program's own RTF reader where it is built, else with the tests'
// stand-in.
void readRtf(QByteArrayView rtf, QTextDocument &document)
{
#ifdef TESSALY_HAVE_RICHTEXT
    (void)richtext::readRtf(rtf, &document);
#else
    test::readTestRtf(rtf, document);
#endif
}

// The printable area starts 10 mm in from the paper's corner.
constexpr double kMargin = 10.0;

// Pairs a template object's name with the text set into it; the same list drives both initTestCase
// and the rows of textPrintsInsideItsBox_data.
struct Filled {
    QString name;
    QString value; // empty for the fixed labels
};

// A visit as the report dialog fills it in; every value fits its box.
const QList<Filled> &visitValues()
{
    // Built once on first call and shared by reference, so the setup and the data rows read the
    // same names and texts in the same order.
    static const QList<Filled> values{
        {QStringLiteral("mTitle"), QStringLiteral("华美口腔诊所")},
        {QStringLiteral("Memo10"), QStringLiteral("20240315001")},
        {QStringLiteral("Memo2"), QStringLiteral("张三")},
        {QStringLiteral("Memo4"), QStringLiteral("35")},
        {QStringLiteral("Memo6"), QStringLiteral("男")},
        {QStringLiteral("Memo8"), QStringLiteral("13812345678")},
        {QStringLiteral("Memo12"), QStringLiteral("北京市海淀区中关村大街1号")},
        {QStringLiteral("Memo14"), QStringLiteral("010-62345678")},
        {QStringLiteral("Memo1"), QStringLiteral("李医生")},
        {QStringLiteral("Memo3"), QStringLiteral("王医生")},
        {QStringLiteral("Memo24"), QStringLiteral("右下后牙冷热刺激痛两周")},
        {QStringLiteral("ms1"), QStringLiteral("照片一")},
        {QStringLiteral("ms2"), QStringLiteral("照片二")},
        {QStringLiteral("ms3"), QStringLiteral("照片三")},
        {QStringLiteral("ms4"), QStringLiteral("照片四")},
        {QStringLiteral("ms5"), QStringLiteral("照片五")},
        {QStringLiteral("ms6"), QStringLiteral("照片六")},
    };
    return values;
}

// A single flat colour, so any sampled pixel inside the drawn picture can be matched to exactly
// one image.
QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Slot k gets hue 50·k at fixed saturation and value, e.g. slot 2 → hue 100; up to slot 7 the hues
// stay below 360, so no two slots share a colour.
QColor slotColor(int slot)
{
    return QColor::fromHsv(slot * 50, 200, 180);
}

// Converts millimetres to pixels as mm · dpi / 25.4, truncated; at 254 dpi a point 12.34 mm across
// lands on pixel 123.
QColor colorAt(const QImage &image, QPointF mm, double dpi)
{
    return image.pixelColor(QPoint(int(mm.x() * dpi / 25.4), int(mm.y() * dpi / 25.4)));
}

// Each channel may differ by up to 11, so a colour still matches after small shifts from scaling
// and antialiasing.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
        && std::abs(a.blue() - b.blue()) < 12;
}

// All three channels must be above 240; a faint grey edge still counts as white, a coloured pixel
// does not.
bool isWhite(QColor c)
{
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

} // namespace

class TestVisitReportTemplate : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Stays default-constructed when pdftotext is missing; every test that reads it skips before
    // doing so.
    test::PdfText m_pdf;
    // The filled template from initTestCase; tests that need empty slots or their own pictures
    // call build() again instead of changing this one.
    ReportTemplate m_filled;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Runs before any template is built, so fonts are available for every later layout and
        // render.
        installFontsAndTranslations();

        m_filled = VisitReportTemplate::build();
        // Every value must be accepted by its object; the failing object's name is the message.
        for (const Filled &f : visitValues())
            QVERIFY2(m_filled.setText(f.name, f.value).ok(), qPrintable(f.name));
        // The notes are turned into RTF in the label font, so Rich1 and Rich2 are checked below
        // against the same face and size as the fixed labels.
        const ReportFont notes = VisitReportTemplate::labelFont();
        QVERIFY(m_filled.loadRichText(QStringLiteral("Rich1"), plainTextToRtf(QStringLiteral("牙龈红肿 探诊出血"), notes)).ok());
        QVERIFY(m_filled.loadRichText(QStringLiteral("Rich2"), plainTextToRtf(QStringLiteral("龈上洁治 一周后复诊"), notes)).ok());
        // The PDF is written only when it can be read back; without pdftotext the PDF checks skip
        // and the font checks still run.
        if (test::havePdfToText()) {
            const QString file = m_dir.filePath(QStringLiteral("visit.pdf"));
            // prepare takes readRtf to turn each rich-text object's RTF into a QTextDocument
            // before layout.
            const Status written = writePdf(PreparedReport::prepare(m_filled, readRtf), file);
            QVERIFY2(written.ok(), qPrintable(written.error()));
            m_pdf = test::readPdfText(file);
            QVERIFY2(m_pdf.ok, qPrintable(m_pdf.error));
        }
    }

    // Checks the template's own geometry first, so a template change is caught even without
    // pdftotext.
    void pageIsTheCustomSize()
    {
        const ReportTemplate report = VisitReportTemplate::build();
        QCOMPARE(report.pageCount(), 1);
        QCOMPARE(report.pages()[0].paperSize, QSizeF(130, 184));
        QCOMPARE(report.pages()[0].margins, QMarginsF(10, 10, 10, 10));
        if (!test::havePdfToText())
            QSKIP("pdftotext is not installed");
        QCOMPARE(m_pdf.pages.size(), 1);
        // PDF pages are whole points: within half a point of 130 x 184 mm.
        QVERIFY(std::abs(m_pdf.pages[0].width() - 130) < 0.18);
        QVERIFY(std::abs(m_pdf.pages[0].height() - 184) < 0.18);
    }

    // One row per filled value, then the fixed labels, then the two notes. The title is expected
    // in 楷体_GB2312 at 15 points bold, the picture captions (names starting with "ms") at 8.25
    // points, and every other value in Arial at 9 points.
    void textPrintsInsideItsBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("face");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");

        for (const Filled &f : visitValues()) {
            const bool title = f.name == QLatin1String("mTitle");
            const bool caption = f.name.startsWith(QLatin1String("ms"));
            QTest::newRow(qPrintable(f.name)) << f.name << f.value
                                              << (title ? QStringLiteral("楷体_GB2312") : QStringLiteral("Arial"))
                                              << (title ? 15.0 : caption ? 8.25 : 9.0) << title;
        }
        // Fixed label objects and the text they print; the row is named after the object.
        const struct {
            const char *name;
            const char *label;
        } labels[] = {{"Rich4", "病历号:"},    {"Rich3", "患者姓名:"}, {"Rich6", "性别:"},
                      {"Rich7", "年龄:"},      {"Rich8", "手机:"},     {"Rich9", "电话:"},
                      {"Rich5", "联系地址:"},  {"Rich10", "患者主述:"}, {"Rich11", "医生诊断:"},
                      {"Rich13", "治疗方案:"}, {"Rich15", "治疗医师 :"}, {"Rich12", "诊断医师 :"},
                      {"Rich14", "影像资料:"}};
        for (const auto &l : labels)
            QTest::newRow(l.name) << QString::fromLatin1(l.name) << QString::fromUtf8(l.label)
                                  << QStringLiteral("MS Sans Serif") << 10.0 << false;
        QTest::newRow("Rich1 diagnosis") << "Rich1" << "牙龈红肿 探诊出血" << "MS Sans Serif" << 10.0 << false;
        QTest::newRow("Rich2 treatment plan") << "Rich2" << "龈上洁治 一周后复诊" << "MS Sans Serif" << 10.0 << false;
    }

    // The font checks read only the template. The PDF check splits the expected text at spaces and
    // needs each piece somewhere in the PDF, with at least one occurrence inside the object's box
    // grown by 0.5 mm on each side.
    void textPrintsInsideItsBox()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, face);
        QFETCH(double, points);
        QFETCH(bool, bold);

        const ReportObject *object = m_filled.findObject(name);
        QVERIFY(object);
        QCOMPARE(object->font.face, face);
        QCOMPARE(object->font.points(), points);
        QCOMPARE(object->font.bold, bold);
        if (!test::havePdfToText())
            QSKIP("pdftotext is not installed");

        // Object rectangles start at the printable area; shifting by 10 mm puts them in the paper
        // coordinates that the PDF words use.
        const QRectF box = object->rect.translated(kMargin, kMargin);
        // Each piece is looked up separately: "牙龈红肿 探诊出血" gives two words, and "治疗医师 :" gives
        // "治疗医师" and ":".
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QList<test::PdfWord> found = m_pdf.find(word);
            QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("“%1” is not in the PDF: %2").arg(word, m_pdf.allText())));
            QString where;
            bool inside = false;
            // A word can appear more than once on the page; the row passes when any occurrence is
            // inside, and every position found goes into the failure message.
            for (const test::PdfWord &w : found) {
                inside = inside || test::insideWithin(w.box, box, 0.5);
                where += QStringLiteral(" [%1, %2 – %3, %4]").arg(w.box.left()).arg(w.box.top()).arg(w.box.right()).arg(w.box.bottom());
            }
            QVERIFY2(inside, qPrintable(QStringLiteral("“%1” at%2, box [%3, %4 – %5, %6]")
                                            .arg(word, where).arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom())));
        }
    }

    // The complaint must stay on one line while the address may wrap; the two flags are checked
    // side by side.
    void complaintDoesNotWrap()
    {
        const ReportObject *complaint = m_filled.findObject(QStringLiteral("Memo24"));
        QVERIFY(complaint);
        QVERIFY(!complaint->wordWrap);
        QVERIFY(m_filled.findObject(QStringLiteral("Memo12"))->wordWrap);
    }

    // One row per picture slot, numbered from 1 to kSlots inclusive.
    void pictureSlotsHoldPictureMarkAndCaption_data()
    {
        QTest::addColumn<int>("slot");
        for (int slot = 1; slot <= VisitReportTemplate::kSlots; ++slot)
            QTest::newRow(qPrintable(QStringLiteral("slot %1").arg(slot))) << slot;
    }

    // Every slot gets its picture and mark, so a neighbour drawn too large or misplaced would show
    // at the sampled points of this slot.
    void pictureSlotsHoldPictureMarkAndCaption()
    {
        QFETCH(int, slot);

        ReportTemplate report = VisitReportTemplate::build();
        // Near black, far from every slot colour, so a sample inside the mark cannot be confused
        // with a picture.
        const QColor markColor(10, 10, 10);
        for (int k = 1; k <= VisitReportTemplate::kSlots; ++k) {
            QVERIFY(report.setPicture(VisitReportTemplate::pictureName(k), solid({640, 480}, slotColor(k))).ok());
            QVERIFY(report.setPicture(VisitReportTemplate::markName(k), solid({57, 27}, markColor)).ok());
        }
        const double dpi = 254; // 10 pixels per millimetre
        const QImage page = renderPage(PreparedReport::prepare(report, readRtf).page(0), dpi);

        const ReportObject *picture = report.findObject(VisitReportTemplate::pictureName(slot));
        const ReportObject *mark = report.findObject(VisitReportTemplate::markName(slot));
        QVERIFY(picture && mark);
        const QRectF box = picture->rect.translated(kMargin, kMargin);
        // 4:3 in a 39 x 28 mm box: the full height, 37.33 mm wide, from the box's left edge.
        const QRectF target(box.topLeft(), QSizeF(28.0 * 4 / 3, 28.0));
        // The mark image is 57 × 27 pixels measured at 96 dpi: 57 · 25.4 / 96 ≈ 15.08 mm by 27 ·
        // 25.4 / 96 ≈ 7.14 mm, anchored at the mark object's top-left.
        const QRectF markArea = QRectF(mark->rect.topLeft(), QSizeF(57, 27) * (25.4 / 96)).translated(kMargin, kMargin);
        // The mark must start inside the picture box, so the points sampled next to it fall on the
        // picture.
        QVERIFY(box.contains(markArea.topLeft()));

        QVERIFY(near(colorAt(page, markArea.center(), dpi), markColor));                  // the mark lies on top
        // Half a millimetre right of and below the mark's top-right corner, the picture shows
        // again: the mark covers only its own area.
        QVERIFY(near(colorAt(page, markArea.topRight() + QPointF(0.5, 0.5), dpi), slotColor(slot)));
        // Samples 0.4 mm inside the bottom corners of the expected 37.33 × 28 mm picture area must
        // show the slot colour.
        QVERIFY(near(colorAt(page, target.bottomLeft() + QPointF(0.4, -0.4), dpi), slotColor(slot)));
        QVERIFY(near(colorAt(page, target.bottomRight() + QPointF(-0.4, -0.4), dpi), slotColor(slot)));
        // 0.4 mm past the picture's right edge is still inside the 39 mm box but must be white, so
        // the image was scaled to the box's height and not stretched to its width.
        QVERIFY(isWhite(colorAt(page, target.bottomRight() + QPointF(0.4, -0.4), dpi))); // aspect kept
        // Just left of the box must be white: nothing is drawn outside it.
        QVERIFY(isWhite(colorAt(page, box.topLeft() + QPointF(-0.4, 5), dpi)));
    }

    // Without pictures, every sample on a 1 mm grid, offset 0.5 mm from each box's top-left, must
    // be white; at 100 dpi that is one pixel about every 3.9.
    void emptySlotsStayBlank()
    {
        const double dpi = 100;
        const QImage page = renderPage(PreparedReport::prepare(VisitReportTemplate::build(), readRtf).page(0), dpi);
        for (int slot = 1; slot <= VisitReportTemplate::kSlots; ++slot) {
            // The rectangle is relative to the printable area; the margin is added inside the
            // loop.
            const QRectF box = VisitReportTemplate::build().findObject(VisitReportTemplate::pictureName(slot))->rect;
            for (double x = 0.5; x < box.width(); x += 1.0)
                for (double y = 0.5; y < box.height(); y += 1.0)
                    QVERIFY(isWhite(colorAt(page, box.topLeft() + QPointF(kMargin + x, kMargin + y), dpi)));
        }
    }

    // Left and top are relative to the printable area, so a negative left reaches into the margin:
    // Line1 starts at 10 − 1.68 = 8.32 mm on the paper.
    void rulesCrossThePage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("width");
        QTest::newRow("Line1 under the patient rows") << "Line1" << -1.68 << 19.24 << 109.0;
        QTest::newRow("Line3 under the complaint") << "Line3" << -1.41 << 24.92 << 109.0;
        QTest::newRow("Line6 above the treatment plan") << "Line6" << -0.09 << 42.51 << 108.0;
    }

    // Samples every 2 mm along the rule, from 0.3 mm after its start to 0.3 mm before its end,
    // each needing an HSV value under 128. For Line1 that runs from x 8.62 up to 117.02 mm at y
    // 29.24 mm, which is pixel row 292 at 254 dpi.
    void rulesCrossThePage()
    {
        QFETCH(QString, name);
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, width);

        const double dpi = 254;
        const QImage page = renderPage(PreparedReport::prepare(VisitReportTemplate::build(), readRtf).page(0), dpi);
        const double y = kMargin + top;
        for (double x = kMargin + left + 0.3; x < kMargin + left + width - 0.3; x += 2.0) {
            const QColor c = colorAt(page, {x, y}, dpi);
            QVERIFY2(c.value() < 128, qPrintable(QStringLiteral("%1 missing at x %2").arg(name).arg(x)));
        }
        // White 0.3 mm beyond each end, so a rule drawn too long fails just as one drawn too
        // short.
        QVERIFY(isWhite(colorAt(page, {kMargin + left - 0.3, y}, dpi)));
        QVERIFY(isWhite(colorAt(page, {kMargin + left + width + 0.3, y}, dpi)));
    }
};

QTEST_MAIN(TestVisitReportTemplate)
#include "tst_visitreporttemplate.moc"
