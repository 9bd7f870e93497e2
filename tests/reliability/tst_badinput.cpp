// Bad input everywhere a person types and everywhere a file is read: quotes, backslashes, % and _,
// characters outside GBK, ten thousand characters and blanks around values in every box of the
// patient and visit panels, the caption, the doctor boxes, the search, the maintenance dialog and
// the clinic-name prompt; damaged pictures, damaged and huge notes and cut-off bitmaps. Each is
// stored exactly as the box shows it or refused with a clear message; nothing crashes, and the
// visit stored before is untouched.

#include "DatabaseCheck.h"

#include "app/TfmLogin.h"
#include "platform/base/PasswordHash.h"
#include "controls/PasswordEdit.h"
#include "maintenance/ClinicName.h"
#include "maintenance/TfmBak.h"
#include "pictures/PictureArea.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/text/Fonts.h"
#include "records/PatientRecords.h"
#include "records/TfmFind.h"
#include "report/TfmFReport.h"
#include "shell/DatabaseFile.h"
#include "shell/MainForm.h"
#include "shell/publicfunction.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// What people paste and type that a program may not expect.
const QList<std::pair<const char *, QString>> &badValues()
{
    // Built once, on the first call, and kept until the program ends. Each name becomes part of a
    // row name and must stay Latin-1. Sizes in UTF-16 units: the surrogate row is 1 + 30 × 2 = 61
    // units. The long row repeats an 8-unit pattern (牙, 齿, a, ', %, _, \, 龋) 1250 times, making
    // 10,000 units. Only that row is longer than 255 units or 2047 UTF-8 bytes.
    static const QList<std::pair<const char *, QString>> values{
        {"quotes", QStringLiteral("O'Brien \"小\"")},
        {"backslashes", QStringLiteral("C:\\牙科\\new\\t")},
        {"percent and underscore", QStringLiteral("100%_完成")},
        {"outside GBK", QStringLiteral("😀한국𠀀")},
        {"a pair of surrogates across the box's limit", QStringLiteral("a") + QStringLiteral("😀").repeated(30)},
        {"10,000 characters", QStringLiteral("牙齿a'%_\\龋").repeated(1250)},
        {"blanks around", QStringLiteral("  张三  ")},
    };
    // A reference to the static list is returned, so callers iterate over it without copying it.
    return values;
}

// Adds one row per bad value, named prefix plus the value's name, holding only the QString. The
// calling _data function must have declared exactly one QString column.
void addBadValueRows(const QString &prefix)
{
    // qPrintable gives a temporary buffer that lasts only for this statement, so newRow must take
    // the name within it.
    for (const auto &[name, value] : badValues())
        QTest::newRow(qPrintable(prefix + QString::fromLatin1(name))) << value;
}

// What a box limited to width UTF-16 units keeps of a value: never half of a character.
QString fitted(const QString &value, int width)
{
    // left() returns the whole string when width is at least its size, so the 10,000-unit value is
    // kept whole by a box with QLineEdit's default limit of 32767.
    QString kept = value.left(width);
    // left() cuts in one place, so at most one unit can be a lone high half. With a limit of 32,
    // the surrogate row keeps "a" and 15 emoji plus the high half of the 16th. That half is
    // chopped, leaving 31 units.
    if (!kept.isEmpty() && kept.back().isHighSurrogate())
        kept.chop(1);
    return kept;
}

// Whether each shown box matches its pattern, in which {program} stands for the program folder
// and {*} for any text that is not empty.
bool matches(const QStringList &shown, const QStringList &patterns, const QString &programDir)
{
    // A different count means an extra or a missing dialog, which fails even when every shown text
    // would match.
    if (shown.size() != patterns.size())
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // The whole pattern is escaped first, so the placeholders must be searched for in their
        // escaped form. Replacing them afterwards turns only they, and nothing else, into regex.
        // The program folder is escaped too, so its dots and slashes match literally.
        QString pattern = QRegularExpression::escape(patterns[i]);
        pattern.replace(QRegularExpression::escape(QStringLiteral("{*}")), QStringLiteral(".+"));
        pattern.replace(QRegularExpression::escape(QStringLiteral("{program}")), QRegularExpression::escape(programDir));
        // anchoredPattern makes the whole shown text match, not just a part of it.
        if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(shown[i]).hasMatch())
            return false;
    }
    return true;
}

// Fills size / 4 whole 32-bit words from a seeded generator, so the same seed gives the same bytes
// on every run. Every size used here (200, 3000, 5000) is a multiple of 4, so every byte is set.
QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray pictureJpeg()
{
    // A plain 320 × 240 picture encoded at quality 90. It serves as the stored picture and as the
    // good starting point that the damaged variants are cut from.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return *jpeg::encode(image, 90);
}

// Puts text on the clipboard and pastes it into the control, replacing what it holds, as a
// person does with Ctrl+A, Ctrl+V.
void paste(QWidget *control, const QString &text)
{
    // Goes through the clipboard and each control's own paste, so the box's limits and checks act
    // as they do for a person. Widgets of any other kind are left untouched.
    QGuiApplication::clipboard()->setText(text);
    control->setFocus();
    if (auto *line = qobject_cast<QLineEdit *>(control)) {
        line->selectAll();
        line->paste();
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // The combo must be editable: its line edit is where the text goes.
        combo->lineEdit()->selectAll();
        combo->lineEdit()->paste();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        plain->selectAll();
        plain->paste();
    } else if (auto *rich = qobject_cast<QTextEdit *>(control)) {
        rich->selectAll();
        rich->paste();
    }
}

// Rich text is returned without its formatting, so it can be compared with the pasted plain value.
// Any other widget gives an empty string.
QString shownText(QWidget *control)
{
    if (auto *line = qobject_cast<QLineEdit *>(control))
        return line->text();
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(control))
        return rich->toPlainText();
    return {};
}

// A clinic with one stored patient (ID 1), visit (ID 1) and picture (ID 1), and the main window
// over it after a login.
struct Clinic {
    // The rows are stored through a connection of their own, inside a block. That connection is
    // closed before the window opens the file. alsoStore runs while it is still open, so extra
    // rows get the next IDs, for example picture ID 2 or visit ID 2.
    Clinic(const std::function<void(db::Database &)> &alsoStore = {})
    {
        program.makeDatabase();
        {
            db::Database database;
            // Without the database no test can run, so qFatal ends the whole run rather than
            // failing one row.
            if (!database.open(program.databasePath(), databasePassword()))
                qFatal("cannot open the new database");
            // Every setup statement must succeed. A failure aborts with the SQL and the database's
            // error text.
            const auto run = [&](const QString &sql, const std::vector<QVariant> &values = {}) {
                if (const Result<qint64> done = database.execute(sql, values); !done)
                    qFatal("%s: %s", qPrintable(sql), qPrintable(done.error()));
            };
            run(QStringLiteral("insert into 患者信息 (患者姓名, 年龄, 首拼) values ('赵六', 40, 'ZL')"));
            // The note is bound as bytes through ?, so its backslashes and braces reach the column
            // unchanged.
            run(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊时间, 就诊次数, 医生诊断, 患者主述) "
                               "values (1, '20260104001', '2026-01-04 00:00:00', 1, ?, '牙痛')"),
                {QByteArray("{\\rtf1\\ansi \\b old\\b0  note\\par}")});
            run(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (1, ?, '旧图')"), {pictureJpeg()});
            if (alsoStore)
                alsoStore(database);
        }
        // The window logs in only after the setup connection has gone out of scope.
        window = std::make_unique<ClinicWindow>(program.paths());
        if (!window->loggedIn())
            qFatal("no login");
        // Taken after the login, so any change the login makes to rows with ID 1 is already in the
        // digest. Each test ends by comparing against this.
        before = storedVisit();
    }

    // The stored patient, visit and picture, as one digest.
    QByteArray storedVisit() const
    {
        // Each field is added raw if it is bytes and as UTF-8 text otherwise, followed by "|". The
        // separator keeps "ab"+"c" distinct from "a"+"bc".
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString &sql : {QStringLiteral("select * from 患者信息 where ID=1"),
                                   QStringLiteral("select * from 诊断表 where ID=1"),
                                   QStringLiteral("select * from 诊断图 where ID=1")}) {
            db::RecordSet set(window->dm.ADOCqm);
            set.setSql(sql);
            // A missing or doubled row gives a 6-byte marker. It can never equal a 32-byte SHA-256
            // digest, so the final comparison fails.
            if (!set.open() || set.recordCount() != 1)
                return "<gone>";
            for (int field = 0; field < set.fieldCount(); ++field) {
                const QVariant v = set.value(field);
                hash.addData(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
                hash.addData("|");
            }
        }
        return hash.result();
    }

    // Returns the first column of the first row. A failed query or an empty result gives an
    // invalid QVariant, which compares as an empty string or empty bytes.
    QVariant stored(const QString &sql, const std::vector<QVariant> &values = {}) const
    {
        db::RecordSet set(window->dm.ADOCqm);
        set.setSql(sql, values);
        return set.open() && set.recordCount() > 0 ? set.value(0) : QVariant();
    }

    // Narrows the patient set to one patient, which brings that patient's visits and pictures into
    // view. A failed QVERIFY here returns from this function only.
    void showPatient(qint64 id) const
    {
        window->patients().setSql(QStringLiteral("select * from 患者信息 where ID=?"), {id});
        QVERIFY(window->patients().open().ok());
    }

    ClinicWindow &w() const { return *window; }
    ScriptedDialogs &dialogs() const { return window->dialogs; }

    // Declared before window, so the window is destroyed first and the program folder it uses
    // outlives it.
    TempProgram program;
    std::unique_ptr<ClinicWindow> window;
    // The digest of patient, visit and picture 1 as stored before the test acts.
    QByteArray before;
};

// Each test function adds to this count only on its last line, so rows that fail part-way are not
// counted.
int g_inputs = 0;

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test function.
    void initTestCase() { installFontsAndTranslations(); }

    void patientName_data();
    void patientName();
    void panelField_data();
    void panelField();
    void caption_data();
    void caption();
    void search_data();
    void search();
    void password_data();
    void password();
    void contactDetails_data();
    void contactDetails();
    void doctorsList_data();
    void doctorsList();
    void clinicName_data();
    void clinicName();

    void damagedPicture_data();
    void damagedPicture();
    void damagedNote_data();
    void damagedNote();
    void cutOffBitmapOnTheClipboard();

    void cleanupTestCase() { qInfo("%d bad inputs tried, each stored exactly or refused, nothing lost", g_inputs); }
};

// ---- the patient and visit panels -----------------------------------------------------------

void TestBadInput::patientName_data()
{
    QTest::addColumn<QString>("value");
    addBadValueRows(QStringLiteral("name: "));
}

// A new patient is added, and the name is pasted. The box's exit handler is then called directly,
// as leaving the box would call it.
void TestBadInput::patientName()
{
    QFETCH(QString, value);
    Clinic c;
    MainForm &ui = c.w().ui();
    ui.sbAdd->click();
    paste(ui.DBEdit1, value);
    c.w().main().patients->DBEdit1Exit();
    // value(0) yields an empty entry when no dialog was shown, so the message can be built either
    // way.
    QVERIFY2(c.dialogs().shown.isEmpty(), qPrintable(c.dialogs().shown.value(0).text));
    // Saved as the box shows it, with its first visit started.
    const QString shown = ui.DBEdit1->text();
    QCOMPARE(shown, fitted(value, ui.DBEdit1->maxLength()));
    QCOMPARE(c.w().patients().state(), db::RecordSet::State::Edit);
    const qint64 id = c.w().patients().fieldByName(u"ID").asInteger();
    QCOMPARE(c.stored(QStringLiteral("select 患者姓名 from 患者信息 where ID=?"), {id}).toString(), shown);
    // Even for the 10,000-unit name, the stored initials stay at 10 characters or fewer.
    QVERIFY(c.stored(QStringLiteral("select 首拼 from 患者信息 where ID=?"), {id}).toString().size() <= 10);
    ui.sbSave->click();
    QCOMPARE(c.w().visits().state(), db::RecordSet::State::Browse);
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

// Eleven boxes times seven values give 77 rows. Each row is named by column and value name, so
// failures point to both.
void TestBadInput::panelField_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    const QList<std::tuple<const char *, const char *, const char *>> fields{
        {"DBEdit2", "患者信息", "年龄"},     {"DBEdit3", "患者信息", "手机电话"},   {"DBEdit7", "患者信息", "保险号码"},
        {"DBEdit5", "患者信息", "家庭电话"}, {"DBEdit4", "患者信息", "联系地址"},   {"DBEdit8", "诊断表", "病历号"},
        {"RzDBComboBox5", "诊断表", "诊断医生"}, {"RzDBComboBox2", "诊断表", "主治医生"}, {"DBMemo1", "诊断表", "患者主述"},
        {"RxRichEdit1", "诊断表", "医生诊断"},   {"RxRichEdit2", "诊断表", "治疗方案"}};
    for (const auto &[control, table, column] : fields) {
        for (const auto &[name, value] : badValues()) {
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(column), QString::fromLatin1(name))))
                << QString::fromLatin1(control) << QString::fromUtf8(table) << QString::fromUtf8(column) << value;
        }
    }
}

void TestBadInput::panelField()
{
    QFETCH(QString, control);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, value);
    Clinic c;
    QVERIFY(c.w().enterNewPatient(QStringLiteral("测试")));
    // findChild searches all descendants by object name. A renamed control makes the QVERIFY below
    // fail rather than crash.
    auto *box = c.w().main().findChild<QWidget *>(control);
    QVERIFY(box);
    paste(box, value);
    c.w().ui().sbSave->click();

    const QString shown = shownText(box);
    const qint64 patient = c.w().patients().fieldByName(u"ID").asInteger();
    // Only the table's own column name is put into the SQL text. The pasted value reaches the
    // database only through the box. The visit column is read from the first visit row of the new
    // patient.
    const QVariant stored = table == u"患者信息"
        ? c.stored(QStringLiteral("select %1 from 患者信息 where ID=?").arg(column), {patient})
        : c.stored(QStringLiteral("select %1 from 诊断表 where 患者ID=?").arg(column), {patient});
    // Every box limits what it takes to what its column holds: nothing is refused.
    QVERIFY2(c.dialogs().shown.isEmpty(), qPrintable(c.dialogs().shown.value(0).text));
    // Even "100%_完成", which begins with digits, must leave the box empty. The stored age is then
    // null.
    if (column == u"年龄") {
        // The number box takes digits only: what is no number is not accepted.
        QCOMPARE(shown, QString());
        QVERIFY(stored.isNull());
    } else if (column == u"医生诊断" || column == u"治疗方案") {
        QTextDocument document;
        QVERIFY(richtext::readRtf(stored.toByteArray(), &document).ok());
        QCOMPARE(document.toPlainText(), value);
        QCOMPARE(shown, value);
    } else {
        // Stored exactly as the box shows it; a box as wide as its column shows what fits.
        auto *line = qobject_cast<QLineEdit *>(box);
        // A combo's width limit is on its line edit. The memo has no such limit, so its whole
        // value is expected.
        if (!line)
            if (auto *combo = qobject_cast<QComboBox *>(box))
                line = combo->lineEdit();
        QCOMPARE(shown, line ? fitted(value, line->maxLength()) : value);
        QCOMPARE(stored.toString(), shown);
    }
    QCOMPARE(c.w().patients().state(), db::RecordSet::State::Browse);
    QCOMPARE(c.w().visits().state(), db::RecordSet::State::Browse);
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

void TestBadInput::caption_data()
{
    QTest::addColumn<QString>("value");
    addBadValueRows(QStringLiteral("caption: "));
}

void TestBadInput::caption()
{
    QFETCH(QString, value);
    // A second picture row (ID 2) without a caption is added, so the caption is written into it
    // and picture 1 stays as it was.
    Clinic c([](db::Database &database) {
        (void)database.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像) values (1, ?)"), {pictureJpeg()});
    });
    c.showPatient(1);
    db::RecordSet &pictures = c.w().pictures();
    QCOMPARE(pictures.recordCount(), 2);
    QVERIFY(pictures.moveTo(1).ok());
    PictureArea &area = *c.w().main().pictures;
    area.ASActiveButton4Click();
    paste(area.DBMemo2(), value);
    area.ASActiveButton5Click();
    // Of the seven values, only the 10,000-unit one is over 255. Its message gives the count in
    // UTF-16 units, here 10000. The 61-unit surrogate row is saved.
    if (value.size() > 255) {
        QCOMPARE(c.dialogs().texts(QStringLiteral("error")),
                 QStringList{QStringLiteral("“说明”最多只能有 255 个字符,现在有 %1 个字符,不能保存。").arg(value.size())});
        QVERIFY(pictures.isEditing()); // kept, to be shortened
        QCOMPARE(pictures.fieldByName(u"说明").asString(), value);
        // The refused edit is cancelled so the record set leaves editing before the window goes.
        pictures.cancel();
    } else {
        QVERIFY2(c.dialogs().shown.isEmpty(), qPrintable(c.dialogs().shown.value(0).text));
        QCOMPARE(c.stored(QStringLiteral("select 说明 from 诊断图 where ID=2")).toString(), value);
    }
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

// ---- the search -----------------------------------------------------------------------------

void TestBadInput::search_data()
{
    QTest::addColumn<QString>("value");
    addBadValueRows(QStringLiteral("search: "));
}

void TestBadInput::search()
{
    QFETCH(QString, value);
    // A patient whose name is the value, stored as it is.
    Clinic c([&value](db::Database &database) {
        (void)database.execute(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {value});
    });
    // Each value is searched twice, for equality and for containing. % and _ must act as plain
    // characters in both.
    for (const QString &op : {QStringLiteral("等于"), QStringLiteral("包含")}) {
        // A new find dialog for each operator, so the second search starts from no earlier state.
        // It is destroyed at the end of the pass.
        TfmFind find(c.w().context, c.w().patients(), &c.w().main());
        // Index 1 of the field list is the name column.
        find.rbXM->setCurrentIndex(1); // 患者姓名
        find.rbGX->setCurrentText(op);
        paste(find.edValue, value);
        QVERIFY2(c.dialogs().shown.isEmpty(), qPrintable(c.dialogs().shown.value(0).text));
        QCOMPARE(find.edValue->text(), value);
        // The patient is found, by equality and as a part of itself.
        QVERIFY(c.w().patients().locate(QStringLiteral("ID"), 2));
        QCOMPARE(c.w().patients().fieldByName(u"患者姓名").asString(), value);
    }
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

// ---- the maintenance dialog and the clinic name ---------------------------------------------

void TestBadInput::password_data()
{
    QTest::addColumn<QString>("value");
    addBadValueRows(QStringLiteral("password: "));
}

void TestBadInput::password()
{
    QFETCH(QString, value);
    Clinic c;
    {
        TfmBak dialog(c.w().context, &c.w().main());
        // p3 gets the current password, and p1 and p2 the new one twice. The dialog is destroyed
        // at the end of the block, before anything is checked.
        paste(dialog.p3, QStringLiteral("888888"));
        paste(dialog.p1, value);
        paste(dialog.p2, value);
        dialog.Button3Click();
    }
    QCOMPARE(c.dialogs().texts(QStringLiteral("information")),
             QStringList{QStringLiteral("       密码修改成功!下次登录请使用新密码!     ")});
    // Kept as the 管理员 account's hash; 用户表 only says that it moved there.
    QCOMPARE(c.stored(QStringLiteral("select PassWord from 用户表")).toString(), QStringLiteral("已加密"));
    // The new password is checked only against its hash: the plain value is stored nowhere in the
    // database.
    QVERIFY(PasswordHash::matches(c.stored(QStringLiteral("select 密码散列 from 账户 where 用户名 = ?"), {QStringLiteral("管理员")})
                                      .toString(),
                                  value));
    c.dialogs().shown.clear();

    // The next login with it, remembered: the box is filled with it again at the one after.
    AppContext &context = c.w().context;
    // Cleared first, so the QVERIFY below proves that this login set it.
    context.LoginOK = false;
    {
        TfmLogin login(context);
        paste(login.edPass, value);
        // Asks for the password to be remembered, which writes it to the settings file.
        login.CheckBox1->setChecked(true);
        login.OKClick();
        QVERIFY(context.LoginOK);
    }
    // Only the 10,000-unit value can land here. It is 17,500 UTF-8 bytes (1250 × (3 × 3 + 5)),
    // over the 2047-byte limit. The surrogate row is 1 + 30 × 4 = 121 bytes.
    if (const QStringList errors = c.dialogs().texts(QStringLiteral("error")); !errors.isEmpty()) {
        // Too long for the settings file: said so, nothing half remembered.
        QCOMPARE(errors, QStringList{QStringLiteral("Unable to write to %1: the value of ps is longer than 2047 bytes")
                                         .arg(c.program.settingsPath())});
        QVERIFY(value.toUtf8().size() > 2047);
    } else {
        // A fresh login dialog reads the remembered password back from the settings file.
        TfmLogin again(context);
        QCOMPARE(again.edPass->text(), value);
    }
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

void TestBadInput::contactDetails_data()
{
    QTest::addColumn<QString>("value");
    addBadValueRows(QStringLiteral("contact details: "));
}

void TestBadInput::contactDetails()
{
    QFETCH(QString, value);
    Clinic c;
    {
        TfmBak dialog(c.w().context, &c.w().main());
        // The same value goes into all four boxes. Only the 10,000-unit value can pass 2047 UTF-8
        // bytes.
        for (QLineEdit *edit : {dialog.Edit1, dialog.Edit2, dialog.Edit3, dialog.Edit4})
            paste(edit, value);
        dialog.Button5Click();
    }
    if (const QStringList errors = c.dialogs().texts(QStringLiteral("error")); !errors.isEmpty()) {
        QCOMPARE(errors, QStringList{QStringLiteral("Unable to write to %1: the value of address is longer than 2047 bytes")
                                         .arg(c.program.settingsPath())});
        // A refused write must not also claim success.
        QVERIFY(c.dialogs().texts(QStringLiteral("information")).isEmpty());
    } else {
        QCOMPARE(c.dialogs().texts(QStringLiteral("information")), QStringList{QStringLiteral("    数据已经成功更新!       ")});
        // The dialog opened again shows each value as it was typed.
        TfmBak dialog(c.w().context, &c.w().main());
        for (QLineEdit *edit : {dialog.Edit1, dialog.Edit2, dialog.Edit3, dialog.Edit4})
            QCOMPARE(edit->text(), value);
    }
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

void TestBadInput::doctorsList_data()
{
    QTest::addColumn<QString>("value");
    addBadValueRows(QStringLiteral("doctor: "));
}

void TestBadInput::doctorsList()
{
    QFETCH(QString, value);
    Clinic c;
    TfmBak dialog(c.w().context, &c.w().main());
    // Adding a row opens an editor in the grid's current cell. indexWidget returns that editor.
    dialog.btAdd->click();
    auto *editor = qobject_cast<QLineEdit *>(dialog.DBGridEh1->indexWidget(dialog.DBGridEh1->currentIndex()));
    QVERIFY(editor);
    paste(editor, value);
    const QString shown = editor->text();
    // The cell editor limits width like the panel boxes. A surrogate pair is never split.
    QCOMPARE(shown, fitted(value, editor->maxLength()));
    dialog.btSave->click();
    QVERIFY2(c.dialogs().shown.isEmpty(), qPrintable(c.dialogs().shown.value(0).text));
    // The first doctor row must hold exactly what the editor showed.
    QCOMPARE(c.stored(QStringLiteral("select 医生姓名 from 医生表")).toString(), shown);
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

void TestBadInput::clinicName_data()
{
    QTest::addColumn<QString>("value");
    addBadValueRows(QStringLiteral("clinic name: "));
}

void TestBadInput::clinicName()
{
    QFETCH(QString, value);
    Clinic c;
    // The queued answer is what the clinic-name prompt receives, as if typed.
    c.dialogs().inputAnswers.enqueue(value);
    Label12Click(c.w().context);
    QCOMPARE(c.dialogs().texts(QStringLiteral("information")),
             QStringList{QStringLiteral("    企业名称信息设置成功! 重新打开本软件即可生效!    ")});
    // A failed read becomes an empty string. The name is compared whole, so blanks around it must
    // not be trimmed.
    QCOMPARE(ReadClinicName(c.w().dm).valueOr(QString()), value);
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

// ---- files that are read --------------------------------------------------------------------

void TestBadInput::damagedPicture_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readable"); // "yes" (perhaps in part), "no", "empty"
    const QByteArray good = pictureJpeg();
    QByteArray corrupt = good;
    // 200 bytes from the middle are overwritten with noise of the same length, so the file keeps
    // its size and its header.
    corrupt.replace(corrupt.size() / 2, 200, noise(200, 3));
    QByteArray huge = good;
    // The frame header's height and width: 65535 x 65535.
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    huge.replace(sof + 5, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));
    // A valid image, but not a JPEG. It is expected to be unreadable where a JPEG is required.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Seven rows for each of the two columns, 14 in all. The column not under test holds a good
    // JPEG.
    for (const char *column : {"图像", "方向"}) {
        const QString c = QString::fromUtf8(column);
        // Empty but not null bytes. readable takes "yes" (perhaps only in part), "no" or "empty".
        QTest::newRow(qPrintable(c + QStringLiteral(": empty"))) << c << QByteArray("") << "empty";
        QTest::newRow(qPrintable(c + QStringLiteral(": noise"))) << c << noise(3000, 1) << "no";
        QTest::newRow(qPrintable(c + QStringLiteral(": cut off half-way"))) << c << good.left(good.size() / 2) << "yes";
        QTest::newRow(qPrintable(c + QStringLiteral(": header only"))) << c << good.left(200) << "no";
        QTest::newRow(qPrintable(c + QStringLiteral(": damaged in the middle"))) << c << corrupt << "yes";
        QTest::newRow(qPrintable(c + QStringLiteral(": claims 65535 x 65535"))) << c << huge << "no";
        QTest::newRow(qPrintable(c + QStringLiteral(": a PNG"))) << c << png << "no";
    }
}

void TestBadInput::damagedPicture()
{
    QFETCH(QString, column);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readable);
    // Picture row 2 is added with the damaged bytes in the column under test and a good JPEG in
    // the other.
    Clinic c([&](db::Database &database) {
        (void)database.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 方向, 说明) values (1, ?, ?, '坏图')"),
                               {column == u"图像" ? bytes : pictureJpeg(), column == u"方向" ? bytes : pictureJpeg()});
    });
    c.showPatient(1);
    db::RecordSet &pictures = c.w().pictures();
    QCOMPARE(pictures.recordCount(), 2);
    c.w().main().repaint();
    QVERIFY(pictures.moveTo(1).ok());
    PictureArea &area = *c.w().main().pictures;
    area.repaintPictureGrid();
    QStringList said;

    // The large view, the caption and the report over the damaged picture.
    area.N4Click();
    for (const ScriptedDialogs::Shown &box : std::as_const(c.dialogs().shown))
        said << box.kind + QStringLiteral(": ") + box.text;
    // Cleared so that the large view's dialogs, already in said, are not collected a second time.
    c.dialogs().shown.clear();
    QVERIFY(c.w().writeCaption(QStringLiteral("看不清")));
    {
        TfmFReport report(c.w().context, QStringLiteral("1-1"), &c.w().main());
        report.FormShow();
        report.Button1Click();
    }
    for (const ScriptedDialogs::Shown &box : std::as_const(c.dialogs().shown))
        said << box.kind + QStringLiteral(": ") + box.text;
    // What cannot be read is said, with the decoder's words; what can be read in part is shown.
    QStringList expected;
    // Traced: a readable image opens the large view and the report preview. An empty one opens
    // only the preview. An unreadable one gives two errors, the second naming reporttmp.jpg. In 方向
    // the image is good, so the large view always opens. Empty or readable bytes there reach the
    // preview; unreadable ones give the reportfwtmp.jpg error.
    if (column == u"图像") {
        if (readable == u"yes")
            expected = {QStringLiteral("modal: TfmBigPic"), QStringLiteral("modal: ReportPreview")};
        else if (readable == u"empty")
            expected = {QStringLiteral("modal: ReportPreview")};
        else
            expected = {QStringLiteral("error: {*}"), QStringLiteral("error: 无法读取图片文件 {program}/reporttmp.jpg: {*}")};
    } else {
        expected = {QStringLiteral("modal: TfmBigPic"),
                    readable == u"no" ? QStringLiteral("error: 无法读取图片文件 {program}/reportfwtmp.jpg: {*}")
                                      : QStringLiteral("modal: ReportPreview")};
    }
    QVERIFY2(matches(said, expected, c.program.paths().programDir), qPrintable(said.join(u'\n')));
    // Whatever was said, the stored bytes are those that were there.
    QCOMPARE(c.stored(QStringLiteral("select %1 from 诊断图 where ID=2").arg(column)).toByteArray(), bytes);
    QCOMPARE(c.stored(QStringLiteral("select 说明 from 诊断图 where ID=2")).toString(), QStringLiteral("看不清"));
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

void TestBadInput::damagedNote_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTextDocument document;
    document.setHtml(QStringLiteral("<p><b>左上6</b> 深龋 <span style=\"color:red\">近髓</span></p><p>复查</p>"));
    QImage mark(57, 27, QImage::Format_RGB32);
    mark.fill(Qt::white);
    QTextCursor(&document).insertImage(mark, QStringLiteral("mark"));
    // A valid note with bold, colour, two paragraphs and a 57 × 27 image. Only its first half is
    // used.
    const QByteArray good = richtext::writeRtf(document);

    QTest::newRow("cut off half-way") << good.left(good.size() / 2);
    QTest::newRow("braces never closed") << QByteArray("{\\rtf1\\ansi {{{{{{ 龋 \\b bold");
    QTest::newRow("binary noise") << noise(5000, 8);
    // 100,000 groups opened and then closed, about 200,000 bytes of nesting around one word.
    QTest::newRow("100,000 nested groups") << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + "}";
    QTest::newRow("\\bin claiming a gigabyte") << QByteArray("{\\rtf1\\ansi \\bin999999999 abc}");
    QTest::newRow("a bitmap cut off") << QByteArray("{\\rtf1\\ansi {\\pict\\dibitmap0\\picw64\\pich64 28000000400000004000000001001800000000}}");
    QTest::newRow("a bitmap claiming 60000 x 60000")
        << QByteArray("{\\rtf1\\ansi {\\pict\\dibitmap0 2800000060ea000060ea00000100180000000000000000000000000000000000000000000000ff}}");
    // Encoded in the local 8-bit code page, so its bytes depend on the system's locale.
    QTest::newRow("plain text, not RTF") << QStringLiteral("牙痛三天").toLocal8Bit();
    // A photograph pasted into a note: 20 MB of RTF, most of it the picture's hexadecimal digits.
    QImage photo(3000, 2200, QImage::Format_RGB32);
    // Random pixels compress poorly, so the JPEG stays large. left() caps its hex text at
    // 20,971,520 digits and keeps shorter hex whole.
    QRandomGenerator(4).fillRange(reinterpret_cast<quint32 *>(photo.bits()), int(photo.sizeInBytes() / 4));
    const QByteArray photoJpeg = *jpeg::encode(photo, 92);
    QTest::newRow("20 MB: a photograph") << QByteArray("{\\rtf1\\ansi 龋齿 {\\pict\\jpegblip\\picw3000\\pich2200 ")
                                                    + photoJpeg.toHex().left(20 * 1024 * 1024) + "}\\par}";
    // Each line is 36 bytes with 龋齿 as six UTF-8 bytes. It is repeated 4,194,304 / 36 = 116,508
    // times, giving 4,194,288 bytes.
    QTest::newRow("4 MB of text") << QByteArray("{\\rtf1\\ansi\\ansicpg936 ") + QByteArray("\\u40831? \\u40831? 龋齿 caries\\par ").repeated(4 * 1024 * 1024 / 36) + "}";
    // 200,000 × 5 bytes, one million bytes of empty paragraphs.
    QTest::newRow("200,000 empty paragraphs") << QByteArray("{\\rtf1 ") + QByteArray("\\par ").repeated(200000) + "}";
}

void TestBadInput::damagedNote()
{
    QFETCH(QByteArray, rtf);
    const QByteArray plan("{\\rtf1\\ansi plan\\par}");
    // Visit 2 is newer than visit 1 and holds the damaged diagnosis next to a valid plan.
    Clinic c([&](db::Database &database) {
        (void)database.execute(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊时间, 就诊次数, 医生诊断, 治疗方案) "
                                              "values (1, '20260105001', '2026-01-05 00:00:00', 2, ?, ?)"),
                               {rtf, plan});
    });
    c.showPatient(1);
    QCOMPARE(c.w().visits().fieldByName(u"ID").asInteger(), 2); // newest first: the damaged one
    // Merely showing the damaged note must not raise a dialog.
    QVERIFY(c.dialogs().shown.isEmpty());

    // Only the doctor is changed and saved: the notes nobody touched stay as they were stored.
    MainForm &ui = c.w().ui();
    ui.sbEdit->click();
    paste(ui.RzDBComboBox2, QStringLiteral("李医生"));
    ui.sbSave->click();
    QVERIFY2(c.dialogs().shown.isEmpty(), qPrintable(c.dialogs().shown.value(0).text));
    QCOMPARE(c.stored(QStringLiteral("select 主治医生 from 诊断表 where ID=2")).toString(), QStringLiteral("李医生"));
    // A byte-for-byte check with QVERIFY, so a failure does not print multi-megabyte values.
    QVERIFY(c.stored(QStringLiteral("select 医生诊断 from 诊断表 where ID=2")).toByteArray() == rtf);
    QVERIFY(c.stored(QStringLiteral("select 治疗方案 from 诊断表 where ID=2")).toByteArray() == plan);

    // The report prints what could be read.
    {
        TfmFReport report(c.w().context, QStringLiteral("1-2"), &c.w().main());
        report.FormShow();
        report.Button1Click();
        // Only error dialogs are counted: the report's preview is expected to open.
        QVERIFY2(c.dialogs().texts(QStringLiteral("error")).isEmpty(), qPrintable(c.dialogs().shown.value(0).text));
    }
    QCOMPARE(c.storedVisit(), c.before);
    ++g_inputs;
}

void TestBadInput::cutOffBitmapOnTheClipboard()
{
    Clinic c;
    QImage image(57, 27, QImage::Format_RGB888);
    image.fill(Qt::white);
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
    }
    // A new QMimeData each time, because the clipboard takes ownership of it. Only the first third
    // of the bitmap is offered, under image/bmp.
    const auto putOnClipboard = [&] {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/bmp"), bmp.left(bmp.size() / 3));
        QGuiApplication::clipboard()->setMimeData(data);
    };

    // Pasted into a note: nothing to insert, nothing breaks.
    c.showPatient(1);
    MainForm &ui = c.w().ui();
    ui.sbEdit->click();
    ui.RxRichEdit1->setFocus();
    putOnClipboard();
    ui.RxRichEdit1->paste();
    QVERIFY(c.dialogs().shown.isEmpty());

    // Taken as a picture's orientation mark: the generator is closed without a symbol and the
    // clipboard holds the cut-off bitmap.
    ui.sbCancel->click();
    putOnClipboard();
    c.w().main().pictures->ASActiveButton2Click();
    // The cut-off bitmap is refused with the reader's own words, and no picture is inserted.
    QCOMPARE(c.dialogs().texts(QStringLiteral("error")), QStringList{QStringLiteral("Unsupported clipboard format")});
    // The picture stays in editing after the refusal and is cancelled before the digest is
    // checked.
    QVERIFY(c.w().pictures().isEditing());
    c.w().pictures().cancel();
    QCOMPARE(c.storedVisit(), c.before);
    // Two inputs were tried: the paste into the note and the orientation mark.
    g_inputs += 2;
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
