// The report printing dialog over a temporary installation: the fill-in from the database, the
// page as it comes out of the PDF, the picture slots, the designer's edits, the link's checks and
// the failures that must end in a message, and the history of what was printed and exported.

#include "platform/database/RecordSet.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/reporting/PdfWords.h"
#include "platform/reporting/PlainRtf.h"
#include "platform/reporting/ReportDesigner.h"
#include "platform/reporting/ReportOutput.h"
#include "platform/reporting/ReportPreview.h"
#include "platform/reporting/ReportPrinting.h"
#include "platform/text/Fonts.h"
#include "report/ReportLink.h"
#include "report/TfmFReport.h"
#include "report/VisitReportTemplate.h"
#include "shell/AppContext.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/MainForm.h"
#include "shell/MainShared.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace tessaly;
using namespace tessaly::reporting;

namespace {

// The printable area starts 10 mm in from the paper's corner.
constexpr double kMargin = 10.0;

// Encodes at quality 90 and ends the whole run with qFatal when encoding fails, so callers get
// plain bytes and never have to check for an error.
QByteArray jpegOf(const QImage &image)
{
    const Result<QByteArray> data = jpeg::encode(image, 90);
    if (!data)
        qFatal("%s", qPrintable(data.error()));
    return *data;
}

// Steps the hue by 43 degrees for each row, so rows 1 to 8 get the distinct hues 43, 86, 129, 172,
// 215, 258, 301 and 344. near() can therefore tell from a slot's colour which row its picture came
// from.
QColor rowColor(int row) { return QColor::fromHsv((row * 43) % 360, 220, 200); }

// A picture of one colour, so the slot it lands in tells which row it came from.
QByteArray pictureOf(int row, QSize size = {160, 120})
{
    // The size defaults to 160 x 120. initTestCase asks for 1920 x 1080 so that the pictures have
    // to be read at a reduced size.
    QImage image(size, QImage::Format_RGB32);
    image.fill(rowColor(row));
    return jpegOf(image);
}

// A tooth-position symbol as the generator makes it: 57 x 27, black on white.
QByteArray markOf()
{
    QImage image(57, 27, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A one-pixel cross through the centre: row 13 is the middle of rows 0 to 26, and column 28 is
    // the middle of columns 0 to 56.
    painter.fillRect(0, 13, 57, 1, Qt::black);
    painter.fillRect(28, 0, 1, 27, Qt::black);
    return jpegOf(image);
}

// Allows each channel to differ by less than 12, because JPEG compression shifts even a flat
// colour slightly from the value it was filled with.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
        && std::abs(a.blue() - b.blue()) < 12;
}

// Row 3 gives "照片3". These are the captions that the ms1 to ms6 rows of textPrintsInsideItsBox
// expect.
QString caption(int row) { return QStringLiteral("照片%1").arg(row); }

// Looks only at the first page and ends the run when the name is missing. A test that expects an
// object to be gone has to call indexOf itself, as designerDeletedObjectIsLeftOut does.
const ReportObject &objectOf(const PreparedReport &report, const QString &name)
{
    const ReportPage &page = report.page(0).page();
    const int index = page.indexOf(name);
    if (index < 0)
        qFatal("no object %s", qPrintable(name));
    return page.objects[index];
}

// Returns a marker string when the object has no document, so a comparison fails with a readable
// value instead of dereferencing null.
QString documentText(const PreparedReport &report, const QString &name)
{
    const QTextDocument *document = report.page(0).document(report.page(0).page().indexOf(name));
    return document ? document->toPlainText() : QStringLiteral("<no document>");
}

// Holds the ids returned by the two inserts. keys() joins them as the dialog expects, so patient 7
// with visit 12 gives "7-12".
struct Visit {
    qint64 patient = 0;
    qint64 visit = 0;
    QString keys() const { return QStringLiteral("%1-%2").arg(patient).arg(visit); }
};

} // namespace

// Every test runs against one temporary installation and one database built in initTestCase. Each
// test adds its own patient and visit, so rows left by earlier tests do not disturb later ones.
class TestFReport : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempProgram> m_program;
    // Records each box shown (kind, caption and text) and answers modal dialogs and file choosers
    // from queues that the tests fill before clicking.
    test::ScriptedDialogs m_dialogs;
    TqimuDM m_dm;
    AppContext m_context;
    // Holds the PDFs and exported files. Its validity is checked first thing in initTestCase.
    QTemporaryDir m_out;

    Visit m_full;         // every field filled, six large pictures
    test::PdfText m_pdf;  // its preview, read back from a PDF
    // Set only when pdftotext is present. chineseTextIsEmbedded passes it to pdffonts.
    QString m_pdfPath;
    // Prepared once and only read afterwards by the layout and picture-size tests.
    PreparedReport m_fullReport;

    // Also used for a delete. The returned id then means nothing and is ignored. The result is -1
    // when the database reports no id, and any failed statement ends the run.
    qint64 insert(const QString &sql, const std::vector<QVariant> &values)
    {
        const Result<qint64> done = m_dm.ADOCqm.execute(sql, values);
        if (!done)
            qFatal("%s: %s", qPrintable(sql), qPrintable(done.error()));
        return m_dm.ADOCqm.lastInsertId().valueOr(-1);
    }

    // A patient with a visit; notes are RTF bytes, a null QByteArray stores NULL.
    Visit addVisit(const QByteArray &diagnosis = plainTextToRtf(QStringLiteral("牙龈红肿 探诊出血"), VisitReportTemplate::labelFont()),
                   const QByteArray &plan = plainTextToRtf(QStringLiteral("龈上洁治 一周后复诊"), VisitReportTemplate::labelFont()))
    {
        Visit v;
        v.patient = insert(QStringLiteral("insert into 患者信息 (患者姓名, 年龄, 性别, 手机电话, 联系地址, 家庭电话) "
                                          "values (?, ?, ?, ?, ?, ?)"),
                           {QStringLiteral("张三丰"), 35, QStringLiteral("男"), QStringLiteral("13812345678"),
                            QStringLiteral("长沙市岳麓区麓山南路1号"), QStringLiteral("0731-88881234")});
        // A null QByteArray becomes a null QVariant, so the column stores NULL, while
        // QByteArray("") stores an empty value. emptyNotesPrintAnEmptyBlock tests both cases.
        const auto blob = [](const QByteArray &b) { return b.isNull() ? QVariant() : QVariant(b); };
        // The visit time is fixed in the SQL text. Its 病历号 is the value that the Memo10 row of
        // textPrintsInsideItsBox looks for.
        v.visit = insert(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊时间, 诊断医生, 主治医生, 患者主述, 医生诊断, 治疗方案) "
                                        "values (?, ?, '2024-03-15 00:00:00', ?, ?, ?, ?, ?)"),
                         {v.patient, QStringLiteral("20240315001"), QStringLiteral("李医生"), QStringLiteral("王医生"),
                          QStringLiteral("右下后牙冷热刺激痛两周"), blob(diagnosis), blob(plan)});
        return v;
    }

    // A null image or mark is stored as NULL. slotsFollowTheRows uses this for the rows marked
    // "-".
    void addPicture(qint64 visit, const QByteArray &image, const QByteArray &mark, const QString &text)
    {
        insert(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 方向, 说明) values (?, ?, ?, ?)"),
               {visit, image.isNull() ? QVariant() : QVariant(image), mark.isNull() ? QVariant() : QVariant(mark), text});
    }

    // The dialog as the link opens it, shown (which reads the rows).
    std::unique_ptr<TfmFReport> openDialog(const QString &keys, AppContext *context = nullptr)
    {
        // Falls back to the shared context. fillInFailureLeavesTheDialogOpen passes a copy whose
        // program folder points nowhere.
        auto dialog = std::make_unique<TfmFReport>(context ? *context : m_context, keys, nullptr);
        dialog->show();
        return dialog;
    }

    // Presses 预览 and closes the preview; the modal dialogs shown meanwhile are returned.
    QStringList preview(TfmFReport &dialog)
    {
        // Remembers how many boxes were already recorded, so only those raised by this click are
        // returned.
        const qsizetype before = m_dialogs.shown.size();
        // Accepts the preview as soon as it opens, so the click returns.
        m_dialogs.modalActions.enqueue([](QDialog &) { return int(QDialog::Accepted); });
        dialog.Button1->click();
        QStringList shown;
        for (qsizetype i = before; i < m_dialogs.shown.size(); ++i)
            shown.append(m_dialogs.shown[i].kind + QLatin1Char(':') + m_dialogs.shown[i].caption + m_dialogs.shown[i].text);
        // When the fill-in fails, no preview opens and the queued answer is left over. Clearing it
        // stops it from answering a modal dialog in a later test.
        m_dialogs.modalActions.clear();
        return shown;
    }

    // Writes the report under the given name in the output folder and reads the words back. Any
    // failed write ends the run.
    test::PdfText pdfOf(const PreparedReport &report, const QString &name)
    {
        const QString file = m_out.filePath(name);
        const Status written = writePdf(report, file);
        if (!written)
            qFatal("%s", qPrintable(written.error()));
        return test::readPdfText(file);
    }

private Q_SLOTS:
    // Fonts are installed before any page is laid out. The database is created under the clinic
    // name that the title and header checks expect, and the data module is opened through the same
    // scripted dialogs.
    void initTestCase()
    {
        installFontsAndTranslations();
        QVERIFY(m_out.isValid());
        m_program = std::make_unique<test::TempProgram>();
        m_program->makeDatabase(QStringLiteral("测试口腔诊所"));
        m_context.paths = m_program->paths();
        m_context.dialogs = &m_dialogs;
        m_context.dm = &m_dm;
        const Status opened = m_dm.DataModuleCreate(m_context.paths, m_dialogs);
        QVERIFY2(opened.ok(), qPrintable(opened.error()));

        m_full = addVisit();
        // Fills every slot with a 1920 x 1080 picture and a mark, so the shared report exercises
        // decoding at reduced size.
        for (int row = 1; row <= VisitReportTemplate::kSlots; ++row)
            addPicture(m_full.visit, pictureOf(row, {1920, 1080}), markOf(), caption(row));

        auto dialog = openDialog(m_full.keys());
        QVERIFY(dialog->isReady());
        // Exactly one modal dialog, the preview, means the fill-in raised no box.
        QCOMPARE(preview(*dialog), QStringList{QStringLiteral("modal:预览ReportPreview")});
        m_fullReport = dialog->preparedReport();
        QCOMPARE(m_fullReport.pageCount(), 1);
        // Without pdftotext, no PDF is written, and the tests that read it skip themselves.
        if (test::havePdfToText()) {
            m_pdfPath = m_out.filePath(QStringLiteral("full.pdf"));
            QVERIFY(writePdf(m_fullReport, m_pdfPath).ok());
            m_pdf = test::readPdfText(m_pdfPath);
            QVERIFY2(m_pdf.ok, qPrintable(m_pdf.error));
        }
    }

    // Each test's calls to texts() then see only the boxes that test raised.
    void init() { m_dialogs.shown.clear(); }

    // Constructed without show(). The size, header and the three buttons placed 88 pixels apart on
    // one row are checked, along with the keys split from the key text.
    void dialogHasItsHeaderAndButtons()
    {
        TfmFReport dialog(m_context, m_full.keys(), nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("报表打印"));
        QCOMPARE(dialog.size(), QSize(372, 205));
        QCOMPARE(dialog.header->geometry(), QRect(0, 0, 372, 73));
        QCOMPARE(dialog.header->titleLabel()->text(), QStringLiteral("测试口腔诊所"));
        QCOMPARE(dialog.header->headerLabel()->text(), ClinicHeaderText(m_context.paths));
        const struct {
            QPushButton *button;
            const char *text;
            int left;
        } buttons[] = {{dialog.Button1, "预览", 64}, {dialog.Button2, "打印", 152}, {dialog.Button3, "修改报表", 240}};
        for (const auto &b : buttons) {
            QCOMPARE(b.button->text(), QString::fromUtf8(b.text));
            QCOMPARE(b.button->geometry(), QRect(b.left, 120, 75, 25));
        }
        QCOMPARE(dialog.patientKey(), QString::number(m_full.patient));
        QCOMPARE(dialog.visitKey(), QString::number(m_full.visit));
    }

    void pageIsTheVisitRecordSize()
    {
        if (!test::havePdfToText())
            QSKIP("pdftotext is not installed");
        // The preview makes exactly one page. One point is 25.4/72 ≈ 0.353 mm, so the 0.18 mm
        // tolerance is about half a point.
        QCOMPARE(m_pdf.pages.size(), 1);
        // PDF pages are whole points: within half a point of 130 x 184 mm.
        QVERIFY2(std::abs(m_pdf.pages[0].width() - 130) < 0.18, qPrintable(QString::number(m_pdf.pages[0].width())));
        QVERIFY2(std::abs(m_pdf.pages[0].height() - 184) < 0.18, qPrintable(QString::number(m_pdf.pages[0].height())));
    }

    void textPrintsInsideItsBox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Each row pairs an object name with the text it should print. Texts containing spaces are
        // checked word by word, so "牙龈红肿 探诊出血" gives two words.
        const char *const rows[][2] = {
            {"mTitle", "测试口腔诊所"},         {"Memo10", "20240315001"},  {"Memo2", "张三丰"},
            {"Memo4", "35"},                    {"Memo6", "男"},            {"Memo8", "13812345678"},
            {"Memo12", "长沙市岳麓区麓山南路1号"}, {"Memo14", "0731-88881234"}, {"Memo1", "李医生"},
            {"Memo3", "王医生"},                {"Memo24", "右下后牙冷热刺激痛两周"},
            {"Rich1", "牙龈红肿 探诊出血"},     {"Rich2", "龈上洁治 一周后复诊"},
            {"Rich4", "病历号:"},               {"Rich11", "医生诊断:"},    {"Rich13", "治疗方案:"},
            {"ms1", "照片1"}, {"ms2", "照片2"}, {"ms3", "照片3"}, {"ms4", "照片4"}, {"ms5", "照片5"}, {"ms6", "照片6"},
            // The clinic's history as it stood when printed, small at the foot.
            {"mHistory", "修改记录"}};
        for (const auto &row : rows)
            QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromUtf8(row[1]);
    }

    void textPrintsInsideItsBox()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        if (!test::havePdfToText())
            QSKIP("pdftotext is not installed");

        // Object rectangles are measured from the printable area, so they are shifted by the 10 mm
        // margin into page coordinates before being compared with the PDF words.
        const QRectF box = objectOf(m_fullReport, name).rect.translated(kMargin, kMargin);
        for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QList<test::PdfWord> found = m_pdf.find(word);
            // Each word must appear exactly once, so a word printed twice or dropped fails. The
            // message lists all the page text.
            QVERIFY2(found.size() == 1, qPrintable(QStringLiteral("“%1” found %2 times in: %3")
                                                       .arg(word).arg(found.size()).arg(m_pdf.allText())));
            const QRectF at = found.first().box;
            // Allows a word's box to stick out of the object's box by up to 0.5.
            QVERIFY2(test::insideWithin(at, box, 0.5),
                     qPrintable(QStringLiteral("“%1” at [%2, %3 – %4, %5], box [%6, %7 – %8, %9]")
                                    .arg(word).arg(at.left()).arg(at.top()).arg(at.right()).arg(at.bottom())
                                    .arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom())));
        }
    }

    void clinicNameIsTheTopLine()
    {
        if (!test::havePdfToText())
            QSKIP("pdftotext is not installed");
        const QList<test::PdfWord> title = m_pdf.find(QStringLiteral("测试口腔诊所"));
        QCOMPARE(title.size(), 1);
        for (const test::PdfWord &word : m_pdf.words) {
            // Words are compared by text so the title itself is skipped. Every other word must
            // start strictly lower on the page.
            if (word.text != title.first().text)
                QVERIFY2(word.box.top() > title.first().box.top(), qPrintable(word.text));
        }
    }

    void chineseTextIsEmbedded()
    {
        // pdffonts is a separate poppler tool, so it is checked on its own.
        if (!test::havePdfToText() || QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty())
            QSKIP("poppler's pdftotext and pdffonts are not installed");
        QProcess fonts;
        fonts.start(QStringLiteral("pdffonts"), {m_pdfPath});
        // Waits up to 30 seconds for pdffonts to exit.
        QVERIFY(fonts.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(fonts.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // pdffonts prints two header lines, the column names and a rule, so at least one font row
        // must follow them.
        QVERIFY2(lines.size() > 2, qPrintable(lines.join(QLatin1Char('\n'))));
        // name type... encoding emb sub uni object-number generation
        for (const QString &line : lines.mid(2)) {
            const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Counts from the end because a font's type can contain spaces. The emb column is
            // fifth from last, after sub, uni, object number and generation.
            QVERIFY2(columns.size() >= 6 && columns[columns.size() - 5] == QLatin1String("yes"), qPrintable(line));
        }
        // Selectable: the text reads back as the characters printed, not as shapes.
        QVERIFY(!m_pdf.find(QStringLiteral("右下后牙冷热刺激痛两周")).isEmpty());
    }

    void picturesAreDecodedNoLargerThanTheyPrint()
    {
        // 39 x 28 mm at 300 dpi needs 461 x 331 pixels: a 1920 x 1080 picture is read at half size.
        for (int slot = 1; slot <= VisitReportTemplate::kSlots; ++slot) {
            // Half of 1920 x 1080 is 960 x 540, which still covers 461 x 331. A quarter, 480 x
            // 270, would fall short of 331 rows. The 57 x 27 marks are already smaller than their
            // slot and keep their size.
            QCOMPARE(objectOf(m_fullReport, VisitReportTemplate::pictureName(slot)).image.size(), QSize(960, 540));
            QCOMPARE(objectOf(m_fullReport, VisitReportTemplate::markName(slot)).image.size(), QSize(57, 27));
        }
    }

    void slotsFollowTheRows_data()
    {
        // For example, "PM -M PM" is row 1 with both, row 2 with a mark only, and row 3 with both.
        QTest::addColumn<QString>("rows"); // per row: P picture or -, M mark or -
        QTest::addColumn<QList<int>>("slots"); // the row printed in each slot, 0 for blank

        QTest::newRow("no pictures: every slot blank") << QString() << QList<int>{0, 0, 0, 0, 0, 0};
        // Rows beyond the slot count are read but not printed.
        QTest::newRow("eight pictures: the first six rows in row order")
            << "PM PM PM PM PM PM PM PM" << QList<int>{1, 2, 3, 4, 5, 6};
        // A row without a picture is not moved up into the free slot.
        QTest::newRow("second row without picture leaves slot 2 blank, third row in slot 3")
            << "PM -M PM" << QList<int>{1, 0, 3, 0, 0, 0};
        // Row 2 takes slot 2 even though nothing is printed there, so seven rows fill only slots 1
        // to 6 and row 7 is dropped.
        QTest::newRow("a row without picture uses up a slot: the seventh row is not printed")
            << "PM -M PM PM PM PM PM" << QList<int>{1, 0, 3, 4, 5, 6};
        // Slot 1 shows its picture and caption and leaves its mark empty.
        QTest::newRow("picture without a mark keeps its caption") << "P- PM" << QList<int>{1, 2, 0, 0, 0, 0};
    }

    void slotsFollowTheRows()
    {
        QFETCH(QString, rows);
        QFETCH(QList<int>, slots);

        const Visit v = addVisit();
        const QStringList rowKinds = rows.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int row = 1; row <= rowKinds.size(); ++row) {
            const QString &kind = rowKinds[row - 1];
            // The first letter of each row string decides the picture and the second the mark, and
            // a null QByteArray stores NULL.
            addPicture(v.visit, kind[0] == u'P' ? pictureOf(row) : QByteArray(),
                       kind[1] == u'M' ? markOf() : QByteArray(), caption(row));
        }
        auto dialog = openDialog(v.keys());
        // Every row is counted, with or without a picture, so "PM -M PM" gives 3.
        QCOMPARE(dialog->pictureCount(), rowKinds.size());
        // The single modal dialog is the preview, so the fill-in did not stop with a message.
        QCOMPARE(preview(*dialog).size(), 1);
        QVERIFY2(m_dialogs.texts(QStringLiteral("error")).isEmpty(), qPrintable(m_dialogs.texts(QStringLiteral("error")).join(u'\n')));
        const PreparedReport &report = dialog->preparedReport();

        for (int slot = 1; slot <= VisitReportTemplate::kSlots; ++slot) {
            const int row = slots[slot - 1];
            const QImage picture = objectOf(report, VisitReportTemplate::pictureName(slot)).image;
            const QImage mark = objectOf(report, VisitReportTemplate::markName(slot)).image;
            const QString text = objectOf(report, VisitReportTemplate::captionName(slot)).text;
            const QByteArray where = QByteArray("slot ") + QByteArray::number(slot);
            // A blank slot has no picture, no mark and no caption.
            if (row == 0) {
                QVERIFY2(picture.isNull(), where);
                QVERIFY2(mark.isNull(), where);
                QVERIFY2(text.isEmpty(), where + ": " + text.toUtf8());
                continue;
            }
            QVERIFY2(!picture.isNull(), where);
            // The centre pixel's colour identifies the row the picture came from.
            QVERIFY2(near(picture.pixelColor(picture.rect().center()), rowColor(row)), where);
            // A mark is printed exactly when that row had one.
            QCOMPARE(mark.isNull(), rowKinds[row - 1][1] != u'M');
            QCOMPARE(text, caption(row));
        }

        // The last picture and mark written stay in the program folder.
        int lastPicture = 0, lastMark = 0;
        // Walks the slots in order and keeps the last row that printed, and the last printed row
        // that also had a mark. For "P- PM" both are 2. For "PM -M PM" the last picture is row 3.
        for (int row : slots) {
            if (row > 0) {
                lastPicture = row;
                if (rowKinds[row - 1][1] == u'M')
                    lastMark = row;
            }
        }
        if (lastPicture > 0) {
            QFile written(m_context.paths.inProgramDir(QStringLiteral("reporttmp.jpg")));
            QVERIFY(written.open(QIODevice::ReadOnly));
            // pictureOf at the default size gives the same bytes as the stored row, so equal bytes
            // mean the file holds that row's picture exactly as stored.
            QCOMPARE(written.readAll(), pictureOf(lastPicture));
        }
        if (lastMark > 0)
            QVERIFY(QFile::exists(m_context.paths.inProgramDir(QStringLiteral("reportfwtmp.jpg"))));
    }

    void emptyNotesPrintAnEmptyBlock_data()
    {
        QTest::addColumn<QByteArray>("notes");
        // Stored as NULL.
        QTest::newRow("notes NULL") << QByteArray();
        // Stored as an empty value that is not NULL.
        QTest::newRow("notes empty") << QByteArray("");
    }

    void emptyNotesPrintAnEmptyBlock()
    {
        QFETCH(QByteArray, notes);
        // The same value is used for both notes columns.
        const Visit v = addVisit(notes, notes);
        auto dialog = openDialog(v.keys());
        QCOMPARE(preview(*dialog).size(), 1);
        const PreparedReport &report = dialog->preparedReport();
        // The notes blocks come out empty, while the label blocks next to them keep their text.
        QCOMPARE(documentText(report, QStringLiteral("Rich1")), QString());
        QCOMPARE(documentText(report, QStringLiteral("Rich2")), QString());
        QCOMPARE(documentText(report, QStringLiteral("Rich11")), QStringLiteral("医生诊断:"));
        QCOMPARE(documentText(report, QStringLiteral("Rich13")), QStringLiteral("治疗方案:"));
        // The labels and the patient's name still print once each.
        if (test::havePdfToText()) {
            const test::PdfText pdf = pdfOf(report, QStringLiteral("empty-notes.pdf"));
            QCOMPARE(pdf.find(QStringLiteral("医生诊断:")).size(), 1);
            QCOMPARE(pdf.find(QStringLiteral("治疗方案:")).size(), 1);
            QCOMPARE(pdf.find(QStringLiteral("张三丰")).size(), 1);
        }
    }

    void previewAgainShowsTheSamePage()
    {
        auto dialog = openDialog(m_full.keys());
        QCOMPARE(preview(*dialog).size(), 1);
        // The rendered page is compared pixel for pixel, so a second fill-in that changed
        // anything, such as the pictures or the text, would fail.
        const QImage first = renderPage(dialog->preparedReport().page(0), 60);
        QCOMPARE(preview(*dialog).size(), 1);
        QCOMPARE(renderPage(dialog->preparedReport().page(0), 60), first);
    }

    void designerEditLastsUntilTheDialogCloses()
    {
        {
            // The inner block destroys this dialog before the next one opens, so the final checks
            // show whether the edit outlived it.
            auto dialog = openDialog(m_full.keys());
            bool sawEmptyMemo = false;
            // The designer is a modal dialog, so it is answered through the queue. It is rejected
            // if anything other than the designer appears or Rich4 cannot be selected.
            m_dialogs.modalActions.enqueue([&sawEmptyMemo](QDialog &d) {
                auto *designer = qobject_cast<ReportDesigner *>(&d);
                if (!designer)
                    return int(QDialog::Rejected);
                // No fill-in runs before the designer opens.
                sawEmptyMemo = designer->selectObject(QStringLiteral("Memo2")) && designer->selectedObject()->text.isEmpty();
                if (!designer->selectObject(QStringLiteral("Rich4")))
                    return int(QDialog::Rejected);
                // Edits the label through the designer's text editor, as a user would.
                designer->findChild<QPlainTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("门诊号:"));
                return int(QDialog::Accepted);
            });
            dialog->Button3->click();
            // The queued action was used, so the designer really was shown as a modal dialog.
            QVERIFY(m_dialogs.modalActions.isEmpty());
            QVERIFY(sawEmptyMemo);

            // Two previews in a row check that the edited template is kept and still filled in,
            // with Memo2 getting the patient's name.
            QCOMPARE(preview(*dialog).size(), 1);
            QCOMPARE(documentText(dialog->preparedReport(), QStringLiteral("Rich4")), QStringLiteral("门诊号:"));
            QCOMPARE(objectOf(dialog->preparedReport(), QStringLiteral("Memo2")).text, QStringLiteral("张三丰"));
            QCOMPARE(preview(*dialog).size(), 1);
            QCOMPARE(documentText(dialog->preparedReport(), QStringLiteral("Rich4")), QStringLiteral("门诊号:"));
        }
        // A new dialog starts again from the label the template ships with.
        auto next = openDialog(m_full.keys());
        QCOMPARE(preview(*next).size(), 1);
        QCOMPARE(documentText(next->preparedReport(), QStringLiteral("Rich4")), QStringLiteral("病历号:"));
    }

    void designerDeletedObjectIsLeftOut()
    {
        auto dialog = openDialog(m_full.keys());
        // Deletes Memo2 in the designer and accepts.
        m_dialogs.modalActions.enqueue([](QDialog &d) {
            auto *designer = qobject_cast<ReportDesigner *>(&d);
            if (designer && designer->selectObject(QStringLiteral("Memo2")))
                designer->deleteSelected();
            return int(QDialog::Accepted);
        });
        dialog->Button3->click();
        QCOMPARE(preview(*dialog).size(), 1);
        QVERIFY(m_dialogs.texts(QStringLiteral("error")).isEmpty());
        // The deleted object is absent from the prepared page, and filling the other objects still
        // works.
        QCOMPARE(dialog->preparedReport().page(0).page().indexOf(QStringLiteral("Memo2")), -1);
        QCOMPARE(objectOf(dialog->preparedReport(), QStringLiteral("Memo10")).text, QStringLiteral("20240315001"));
    }

    void printWithoutPreviewPreparesFirst()
    {
        // An installed printer would bring up a print dialog that the scripted dialogs cannot
        // answer.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is installed here; its print dialog cannot be answered");
        auto dialog = openDialog(m_full.keys());
        // Nothing is prepared until a button asks for it.
        QVERIFY(dialog->preparedReport().isEmpty());
        dialog->Button2->click();
        // The pages were there to print: only the lack of a printer stopped it.
        QCOMPARE(m_dialogs.texts(QStringLiteral("information")), QStringList{noPrinterMessage()});
        QVERIFY(m_dialogs.texts(QStringLiteral("error")).isEmpty());
        // Printing prepared the page itself before it found no printer.
        QCOMPARE(dialog->preparedReport().pageCount(), 1);
        QCOMPARE(objectOf(dialog->preparedReport(), QStringLiteral("Memo2")).text, QStringLiteral("张三丰"));
    }

    void printAndExportAreRecorded_data()
    {
        QTest::addColumn<QString>("how");    // dialog-print, preview-print, pdf, png
        QTest::addColumn<bool>("completes"); // the print is answered, the file chosen and writable
        QTest::addColumn<QString>("action"); // the event recorded; empty for none
        QTest::addColumn<QVariantMap>("content");
        const QVariantMap printed{{QStringLiteral("格式"), QStringLiteral("打印")}, {QStringLiteral("打印机"), QStringLiteral("诊室打印机")}};
        QTest::newRow("打印 in the dialog") << "dialog-print" << true << "打印" << printed;
        QTest::newRow("打印 in the preview") << "preview-print" << true << "打印" << printed;
        QTest::newRow("PDF from the preview") << "pdf" << true << "导出"
                                              << QVariantMap{{QStringLiteral("格式"), QStringLiteral("PDF")}};
        QTest::newRow("PNG from the preview") << "png" << true << "导出"
                                              << QVariantMap{{QStringLiteral("格式"), QStringLiteral("PNG")}};
        // The rows with false stand for a cancelled print dialog or an export into a folder that
        // does not exist.
        QTest::newRow("a cancelled print is not recorded") << "dialog-print" << false << "" << QVariantMap();
        QTest::newRow("a cancelled preview print is not recorded") << "preview-print" << false << "" << QVariantMap();
        QTest::newRow("a PDF that could not be written is not recorded") << "pdf" << false << "" << QVariantMap();
        QTest::newRow("a PNG that could not be written is not recorded") << "png" << false << "" << QVariantMap();
    }

    void printAndExportAreRecorded()
    {
        QFETCH(QString, how);
        QFETCH(bool, completes);
        QFETCH(QString, action);
        QFETCH(QVariantMap, content);

        // The writer set here must show up in the 用户 column of the recorded event.
        QVERIFY(m_dm.ADOCqm.setWriter(QStringLiteral("张医生")).ok());
        const Visit v = addVisit();
        // A completed export goes to a file named after the visit and the method, such as
        // "病历42.pdf" for visit 42. A failed one aims into a missing folder, so writing fails.
        const QString file = completes ? m_out.filePath(QStringLiteral("病历%1.%2").arg(v.visit).arg(how))
                                       : m_out.filePath(QStringLiteral("没有这个文件夹/病历.") + how);
        if (action == QStringLiteral("导出"))
            content.insert(QStringLiteral("文件"), QDir::toNativeSeparators(file));

        auto dialog = openDialog(v.keys());
        QVERIFY(dialog->isReady());
        // A printer that takes the pages, or a print dialog that is cancelled.
        dialog->printing = [completes](const PreparedReport &report, UserDialogs &, QWidget *, QString &printer) {
            // Refuses an empty report, so printing from the dialog is shown to have prepared the
            // pages first. A cancelled dialog reports aborted, not failure.
            if (report.isEmpty())
                return Status::failure(QStringLiteral("没有页面"));
            if (!completes)
                return Status::aborted();
            printer = QStringLiteral("诊室打印机");
            return Status();
        };
        if (how == QLatin1String("dialog-print")) {
            dialog->Button2->click();
        } else {
            // Answers the file chooser that the export will open from inside the preview.
            m_dialogs.fileAnswers.enqueue(file);
            // Only the preview is expected here. dynamic_cast on a reference throws std::bad_cast
            // for any other dialog.
            m_dialogs.modalActions.enqueue([&how](QDialog &d) {
                auto &preview = dynamic_cast<ReportPreview &>(d);
                if (how == QLatin1String("preview-print"))
                    preview.print();
                else if (how == QLatin1String("pdf"))
                    preview.exportPdf();
                else
                    preview.exportPng();
                return int(QDialog::Accepted);
            });
            dialog->Button1->click();
            // Printing from the preview asks for no file, so the unused answer is dropped.
            m_dialogs.fileAnswers.clear();
        }

        db::RecordSet events(m_dm.ADOCqm);
        // Reads the print and export events for this visit's row id, oldest first.
        events.setSql(QStringLiteral("select 动作, 表名, 行ID, 内容, 用户 from 修改记录 where 行ID=? and 动作 in (?, ?) order by ID"),
                      {v.visit, QStringLiteral("打印"), QStringLiteral("导出")});
        QVERIFY(events.open().ok());
        if (action.isEmpty()) {
            // A failure or cancellation leaves no event behind.
            QCOMPARE(events.recordCount(), 0);
            // A failed write says so; a cancelled print says nothing.
            QCOMPARE(m_dialogs.texts(QStringLiteral("error")).size(), how == QLatin1String("pdf") || how == QLatin1String("png") ? 1 : 0);
            return;
        }
        QVERIFY2(m_dialogs.texts(QStringLiteral("error")).isEmpty(), qPrintable(m_dialogs.texts(QStringLiteral("error")).join(u'\n')));
        QCOMPARE(events.recordCount(), 1);
        QCOMPARE(events.fieldByName(u"动作").asString(), action);
        QCOMPARE(events.fieldByName(u"表名").asString(), QStringLiteral("诊断表"));
        QCOMPARE(events.fieldByName(u"用户").asString(), QStringLiteral("张医生"));
        // Compares the whole parsed JSON map, so a missing or extra key fails.
        QCOMPARE(QJsonDocument::fromJson(events.fieldByName(u"内容").asString().toUtf8()).object().toVariantMap(), content);
    }

    void linkNeedsACurrentPatientAndVisit_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no patient current") << "none" << false;
        QTest::newRow("patient without a visit") << "patient" << false;
        QTest::newRow("visit being added has no key yet") << "adding" << false;
        QTest::newRow("patient and saved visit open the dialog") << "visit" << true;
    }

    void linkNeedsACurrentPatientAndVisit()
    {
        QFETCH(QString, state);
        QFETCH(bool, opens);

        const Visit v = addVisit();
        // A patient with no visit, for the "patient" state.
        const qint64 lonely = insert(QStringLiteral("insert into 患者信息 (患者姓名) values ('李四')"), {});
        MainForm ui;
        QWidget window;
        db::RecordSet patients(m_dm.ADOCqm), visits(m_dm.ADOCqm), pictures(m_dm.ADOCqm);
        // The shared state behind the main window, with its own record sets. The window stands for
        // the form that should own the dialog.
        MainShared shared(m_context, ui, patients, visits, pictures, &window);
        if (state != QLatin1String("none")) {
            // The "patient" state makes the patient without visits current.
            const qint64 patient = state == QLatin1String("patient") ? lonely : v.patient;
            patients.setSql(QStringLiteral("select * from 患者信息 where ID=?"), {patient});
            QVERIFY(patients.open().ok());
            // Sorted newest first, so the visit just added is the current row.
            visits.setSql(QStringLiteral("select * from 诊断表 where 患者ID=? order by 就诊时间 desc"), {patient});
            QVERIFY(visits.open().ok());
            // Appending makes a new unsaved row current, which has no key yet.
            if (state == QLatin1String("adding"))
                QVERIFY(visits.append().ok());
        }

        QString keysSeen;
        QWidget *owner = nullptr;
        // Records the keys the dialog received and its parent, then rejects it so the click
        // returns.
        m_dialogs.modalActions.enqueue([&](QDialog &d) {
            auto *report = qobject_cast<TfmFReport *>(&d);
            if (report) {
                keysSeen = report->patientKey() + u'-' + report->visitKey();
                owner = report->parentWidget();
            }
            return int(QDialog::Rejected);
        });
        // The same handler the link calls when clicked.
        Label26Click(shared);
        m_dialogs.modalActions.clear();

        if (opens) {
            QVERIFY(m_dialogs.texts(QStringLiteral("information")).isEmpty());
            QCOMPARE(keysSeen, v.keys());
            // The dialog is parented to the main window.
            QCOMPARE(owner, &window);
        } else {
            // The exact message, including its leading space, and no dialog opened.
            QCOMPARE(m_dialogs.texts(QStringLiteral("information")),
                     QStringList{QStringLiteral(" 目前无可打印内容!请确保已经有记录被定位!")});
            QVERIFY(m_dialogs.texts(QStringLiteral("modal")).isEmpty());
        }
    }

    void dialogClosesWhenThereIsNothingToPrint_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("kind"); // of the box shown
        // Each row is either a key text or a keyword that the test replaces with real ids.
        QTest::newRow("empty key text") << QString() << "information";
        QTest::newRow("no visit key") << "1-" << "information";
        QTest::newRow("visit of another patient") << "other" << "information";
        QTest::newRow("visit deleted meanwhile") << "deleted" << "information";
        QTest::newRow("database fails") << "broken" << "error";
    }

    void dialogClosesWhenThereIsNothingToPrint()
    {
        QFETCH(QString, keys);
        QFETCH(QString, kind);

        const bool broken = keys == QLatin1String("broken");
        if (keys == QLatin1String("other")) {
            const Visit a = addVisit(), b = addVisit();
            // Combines one patient with another patient's visit, so the pair does not match.
            keys = QStringLiteral("%1-%2").arg(a.patient).arg(b.visit);
        } else if (keys == QLatin1String("deleted")) {
            const Visit v = addVisit();
            insert(QStringLiteral("delete from 诊断表 where ID=?"), {v.visit});
            keys = v.keys();
        } else if (broken) {
            keys = m_full.keys();
            // Renames the pictures table so that reading the rows fails while the dialog opens.
            QVERIFY(m_dm.ADOCqm.execute(QStringLiteral("alter table 诊断图 rename to 诊断图_")).ok());
        }
        auto dialog = openDialog(keys);
        // Restored straight after opening, because the failure only has to happen during show().
        if (broken)
            QVERIFY(m_dm.ADOCqm.execute(QStringLiteral("alter table 诊断图_ rename to 诊断图")).ok());

        QVERIFY(!dialog->isReady());
        // Exactly one box of the expected kind is shown.
        const QStringList shown = m_dialogs.texts(kind);
        QCOMPARE(shown.size(), 1);
        // The database error must name the table it could not read.
        if (kind == QLatin1String("information"))
            QCOMPARE(shown.first(), TfmFReport::noContentMessage());
        else
            QVERIFY2(shown.first().contains(QStringLiteral("诊断图")), qPrintable(shown.first()));
        // The dialog closes after show() returns, so the check polls until it is hidden, and the
        // close counts as a rejection.
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    void fillInFailureLeavesTheDialogOpen_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<bool>("noProgramFolder");
        QTest::addColumn<QString>("error"); // a part of the message; empty when the page prints

        // A good 640 x 480 picture. The last row keeps only its first half.
        const QByteArray good = pictureOf(2, {640, 480});
        const QByteArray garbage("this is not a JPEG file at all, just text stored in the column");
        // Each message must mention the temporary file whose write or read failed.
        QTest::newRow("damaged picture") << garbage << markOf() << false << "reporttmp.jpg";
        QTest::newRow("damaged mark") << good << garbage << false << "reportfwtmp.jpg";
        QTest::newRow("program folder missing") << good << markOf() << true << "reporttmp.jpg";
        QTest::newRow("picture cut short prints what is there") << good.left(good.size() / 2) << markOf() << false << "";
    }

    void fillInFailureLeavesTheDialogOpen()
    {
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, mark);
        QFETCH(bool, noProgramFolder);
        QFETCH(QString, error);

        const Visit v = addVisit();
        // The faulty row is placed between two good ones.
        addPicture(v.visit, pictureOf(1), markOf(), caption(1));
        addPicture(v.visit, image, mark, caption(2));
        addPicture(v.visit, pictureOf(3), markOf(), caption(3));
        // A copy, so the shared context keeps its program folder.
        AppContext context = m_context;
        if (noProgramFolder)
            context.paths.programDir = m_out.filePath(QStringLiteral("gone"));

        auto dialog = openDialog(v.keys(), &context);
        // Reading the rows succeeds. The failure comes only later, when the pictures are filled
        // in.
        QVERIFY(dialog->isReady());
        const QStringList shown = preview(*dialog);
        const QStringList errors = m_dialogs.texts(QStringLiteral("error"));
        // A picture cut in half still prints without an error.
        if (error.isEmpty()) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
            QCOMPARE(shown.size(), 1);
            QVERIFY(!objectOf(dialog->preparedReport(), VisitReportTemplate::pictureName(2)).image.isNull());
            return;
        }
        // Exactly one error naming the file. No preview opens, nothing is prepared and the dialog
        // stays open.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
        QVERIFY(m_dialogs.texts(QStringLiteral("modal")).isEmpty()); // no preview
        QVERIFY(dialog->preparedReport().isEmpty());
        QVERIFY(dialog->isVisible());
    }
};

// Creates the application and runs the slots in declaration order, with initTestCase first. The
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFReport)
#include "tst_freport.moc"
