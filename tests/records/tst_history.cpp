// 修改记录 as a person sees it from the main window: the entries of a visit and of a patient, a
// note's earlier version with what changed marked, the last change under the visit, the record of
// a patient opened through the search, and a deleted visit brought back by 管理员.

#include "app/TfmMain.h"
#include "controls/RichEdit.h"
#include "platform/database/Database.h"
#include "platform/database/History.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/text/Fonts.h"
#include "records/PatientRecords.h"
#include "records/TfmFind.h"
#include "records/TfmHistory.h"
#include "records/VisitRecords.h"
#include "shell/MainForm.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tessaly;
using State = db::RecordSet::State;

namespace {

// Being listed before ClinicWindow among Clinic's bases makes this base, and so its program member
// with the database already made, get constructed before ClinicWindow's constructor reads
// program.paths().
struct FreshProgram {
    FreshProgram() { program.makeDatabase(); }
    test::TempProgram program;
};

// The main window over a fresh clinic, logged in, 张医生 writing, with one patient 张三 and one
// visit V1 stored behind its back and shown.
struct Clinic : FreshProgram, test::ClinicWindow {
    // program.paths() is safe to read here because base classes are initialised in declaration
    // order, so FreshProgram has already made the database.
    Clinic() : ClinicWindow(program.paths())
    {
        // qFatal ends the whole test run, not just the current case, since nothing afterwards
        // could mean anything without a logged-in window.
        if (!loggedIn())
            qFatal("login failed");
        // The writer is set before the two inserts, so the 新增 entries of the patient and of V1 are
        // recorded under 张医生, as entriesNewestFirst and lastChangeUnderTheVisit expect.
        writer(QStringLiteral("张医生"));
        patient = insert(QStringLiteral("insert into 患者信息 (患者姓名, 首拼) values (?, ?)"), {QStringLiteral("张三"), QStringLiteral("ZS")});
        // These values (V1, 2026-01-05, 王医生, count 1) are what the expected history strings in
        // newestEntry and entriesNewestFirst spell out, so changing one means changing those
        // strings too.
        visit = insert(QStringLiteral("insert into 诊断表 (病历号, 患者ID, 就诊时间, 主治医生, 就诊次数) values (?, ?, ?, ?, ?)"),
                       {QStringLiteral("V1"), patient, QDateTime(QDate(2026, 1, 5), QTime(0, 0)), QStringLiteral("王医生"), 1});
        // The patient is opened only after both rows exist, so the window loads the visit along
        // with its patient.
        show(patient);
    }

    // Every later change made through dm.ADOCqm is recorded under this user until the next call,
    // which is how tests put a second name, such as 李医生, on the newest entries.
    void writer(const QString &user)
    {
        if (!dm.ADOCqm.setWriter(user))
            qFatal("no writer");
    }
    // Returns the new row's ID, or -1 when the statement fails or no ID comes back, so a failed
    // insert shows up as a wrong ID in a later comparison.
    qint64 insert(const QString &sql, const std::vector<QVariant> &params)
    {
        if (!run(sql, params))
            return -1;
        return dm.ADOCqm.lastInsertId().valueOr(-1);
    }
    // Writes go straight through the program's connection rather than the window's record sets, so
    // they are recorded in the history but the window does not see them until show() reopens the
    // patient.
    bool run(const QString &sql, const std::vector<QVariant> &params)
    {
        const Result<qint64> done = dm.ADOCqm.execute(sql, params);
        // On failure the database's message goes to the test log and false is returned, so a
        // QVERIFY at the call site fails with the reason visible.
        if (!done)
            qWarning("%s", qPrintable(done.error()));
        return done.ok();
    }
    // Re-selects the one patient by ID and reopens it, so the window picks up rows written behind
    // its back; a failure to open is fatal.
    void show(qint64 id)
    {
        patients().setSql(QStringLiteral("select * from 患者信息 where ID=?"), {id});
        if (!patients().open())
            qFatal("cannot show the patient");
    }

    // Opens the history from its button and hands the window to look; it is closed after.
    void openHistory(QToolButton *button, const std::function<void(TfmHistory &)> &look)
    {
        // The queued action runs when the button opens its modal dialog; it hands the window to
        // look and then closes it as Accepted.
        dialogs.modalActions.enqueue([look](QDialog &dialog) {
            look(static_cast<TfmHistory &>(dialog));
            return int(QDialog::Accepted);
        });
        // A disabled button would do nothing on click, leaving the action queued, so this check
        // gives the clearer failure.
        QVERIFY(button->isEnabled());
        button->click();
        // An empty queue proves the click really opened a modal dialog and look ran; QVERIFY here
        // only returns from openHistory, so the caller's test goes on.
        QVERIFY(dialogs.modalActions.isEmpty());
    }

    // IDs of the patient and visit the constructor stored; other tests put them into SQL
    // parameters and expected texts.
    qint64 patient = 0;
    qint64 visit = 0;
};

// A note written as the editor writes it; bold where marked with *…*.
QByteArray rtf(const QString &marked)
{
    // The document is built with a cursor and written by the program's own RTF writer, so the
    // stored note matches what the editor would save.
    QTextDocument document;
    QTextCursor cursor(&document);
    // Splitting on '*' makes every odd-numbered part bold: "牙痛五天,*左上6*" gives "牙痛五天," normal,
    // "左上6" bold, and an empty part at the end.
    const QStringList parts = marked.split(u'*');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QTextCharFormat format;
        format.setFontWeight(i % 2 ? QFont::Bold : QFont::Normal);
        cursor.insertText(parts[i], format);
    }
    return richtext::writeRtf(document);
}

// A document's text with its marks: "[+x]" underlined green, "[-x]" struck red, plain otherwise.
QString marked(const QTextDocument &document)
{
    // Formats are compared exactly, so a mark in the wrong colour or with the wrong decoration
    // still changes the text and fails the comparison.
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Blocks are joined with a newline only between them, so a one-block document yields no
        // newline.
        if (block != document.begin())
            out += u'\n';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QColor colour = format.foreground().color();
            // The green is (0, 128, 0) and the red (192, 0, 0); a fragment with only one of
            // underline and colour, or strike and colour, falls through to "[?x]".
            if (format.fontUnderline() && colour == QColor(0, 128, 0))
                out += QStringLiteral("[+%1]").arg(fragment.text());
            else if (format.fontStrikeOut() && colour == QColor(192, 0, 0))
                out += QStringLiteral("[-%1]").arg(fragment.text());
            else if (format.fontUnderline() || format.fontStrikeOut())
                out += QStringLiteral("[?%1]").arg(fragment.text());
            else
                out += fragment.text();
        }
    }
    return out;
}

// The list's row as "动作 | 对象 | 修改内容".
QString row(const QTreeWidgetItem *item)
{
    // Columns 3 to 5 hold 动作, 对象 and 修改内容; the tests read column 0 as the time, 1 as the user and
    // 2 as the computer directly.
    return QStringLiteral("%1 | %2 | %3").arg(item->text(3), item->text(4), item->text(5));
}

// Each value picks one branch of the switch in newestEntry, which makes the change whose entry is
// then checked.
enum class Step { DoctorChanged, DayChanged, PictureAdded, CaptionChanged, NoteWritten, ComplaintWritten, VisitDeleted };

} // namespace

// Needed so Step and Role can serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(tessaly::Role)

class TestHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installFontsAndTranslations(); }
    void newestEntry_data();
    void newestEntry();
    void entriesNewestFirst();
    void noteVersions_data();
    void noteVersions();
    void lastChangeUnderTheVisit();
    void openedThroughTheSearch_data();
    void openedThroughTheSearch();
    void bringingBackADeletedVisit_data();
    void bringingBackADeletedVisit();
};

// One case per kind of change, checking how the newest entry of the visit's or the patient's
// history reads.
void TestHistory::newestEntry_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<bool>("ofVisit");
    QTest::addColumn<Role>("role");
    QTest::addColumn<QString>("expected"); // the first row; {visit} and {picture} are keys
    const Role doctor = Role::Doctor;
    QTest::newRow("a field changed reads old → new")
        << Step::DoctorChanged << true << doctor << "修改 | 就诊 V1 | 主治医生: 王医生 → 李医生";
    QTest::newRow("a visit's date reads as its day") << Step::DayChanged << true << doctor << "修改 | 就诊 V1 | 就诊时间: 2026-01-05 → 2026-01-06";
    // The 3000 bytes the picture case stores are expected to read as 3 KB, and the new row lists
    // its fields one per line.
    QTest::newRow("a picture reads as its size")
        << Step::PictureAdded << true << doctor << "新增 | 图像 #{picture} | 诊断ID: {visit}\n图像: 图像 (3 KB)\n说明: 正面";
    // The update rewrites the same 3000 bytes along with the caption, so only 说明 should appear as
    // changed.
    QTest::newRow("a caption changed shows no change of the picture")
        << Step::CaptionChanged << true << doctor << "修改 | 图像 #{picture} | 说明: 正面 → 侧面";
    QTest::newRow("in the patient's history a picture says its visit")
        << Step::CaptionChanged << false << doctor << "修改 | 图像 #{picture} (就诊 V1) | 说明: 正面 → 侧面";
    QTest::newRow("a note reads as its text") << Step::NoteWritten << true << doctor << "修改 | 就诊 V1 | 医生诊断: (空) → 左上6龋齿";
    QTest::newRow("a text note reads as its text")
        << Step::ComplaintWritten << true << doctor << "修改 | 就诊 V1 | 患者主述: 牙痛 → 牙痛加重";
    // The same note change as the doctor's case, but with the 前台 role the new text is hidden and
    // only the fact of a change is shown.
    QTest::newRow("前台 sees that a note changed, not what it says")
        << Step::NoteWritten << true << Role::FrontDesk << "修改 | 就诊 V1 | 医生诊断: (空) → (不显示)";
    QTest::newRow("a deleted visit lists what it held")
        << Step::VisitDeleted << false << doctor
        << "删除 | 就诊 V1 | 病历号: V1\n患者ID: {patient}\n就诊时间: 2026-01-05\n主治医生: 王医生\n就诊次数: 1";
}

// The role is set on the session before any window opens, and 李医生 becomes the writer, so the entry
// being checked carries 李医生 while the constructor's entries carry 张医生.
void TestHistory::newestEntry()
{
    QFETCH(Step, step);
    QFETCH(bool, ofVisit);
    QFETCH(Role, role);
    QFETCH(QString, expected);
    Clinic c;
    c.context.session.role = role;
    c.writer(QStringLiteral("李医生"));
    qint64 picture = 0;
    switch (step) {
    case Step::DoctorChanged:
        QVERIFY(c.run(QStringLiteral("update 诊断表 set 主治医生 = ? where ID = ?"), {QStringLiteral("李医生"), c.visit}));
        break;
    case Step::DayChanged:
        QVERIFY(c.run(QStringLiteral("update 诊断表 set 就诊时间 = ? where ID = ?"), {QDateTime(QDate(2026, 1, 6), QTime(0, 0)), c.visit}));
        break;
    case Step::PictureAdded:
    // CaptionChanged falls through into the insert and then updates the same picture, so its
    // newest entry is the update rather than the insert.
    case Step::CaptionChanged:
        picture = c.insert(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"),
                           {c.visit, QByteArray(3000, 'p'), QStringLiteral("正面")});
        if (step == Step::CaptionChanged)
            QVERIFY(c.run(QStringLiteral("update 诊断图 set 图像 = ?, 说明 = ? where ID = ?"),
                          {QByteArray(3000, 'p'), QStringLiteral("侧面"), picture}));
        break;
    case Step::NoteWritten:
        QVERIFY(c.run(QStringLiteral("update 诊断表 set 医生诊断 = ? where ID = ?"), {rtf(QStringLiteral("左上6龋齿")), c.visit}));
        break;
    case Step::ComplaintWritten:
        // The complaint is written twice so that the newest entry reads old → new text instead of
        // (空) → 牙痛.
        QVERIFY(c.run(QStringLiteral("update 诊断表 set 患者主述 = ? where ID = ?"), {QStringLiteral("牙痛"), c.visit}));
        QVERIFY(c.run(QStringLiteral("update 诊断表 set 患者主述 = ? where ID = ?"), {QStringLiteral("牙痛加重"), c.visit}));
        break;
    case Step::VisitDeleted:
        QVERIFY(c.run(QStringLiteral("delete from 诊断表 where ID = ?"), {c.visit}));
        break;
    }
    // The changes were made behind the window's back, so the patient is reopened before the
    // history button is pressed.
    c.show(c.patient);
    // The placeholders in the expected text can only be filled now, once the IDs of this run are
    // known; picture stays 0 when no picture was added.
    expected.replace(QStringLiteral("{visit}"), QString::number(c.visit))
        .replace(QStringLiteral("{picture}"), QString::number(picture))
        .replace(QStringLiteral("{patient}"), QString::number(c.patient));
    c.openHistory(ofVisit ? c.ui().sbVisitHistory : c.ui().sbPatientHistory, [&](TfmHistory &window) {
        QCOMPARE(window.windowTitle(), ofVisit ? QStringLiteral("修改记录 - 第 1 次就诊(病历号 V1)") : QStringLiteral("修改记录 - 张三"));
        // More than one row is required because the constructor's own 新增 entries always sit below
        // the change made here.
        QVERIFY(window.lvHistory->topLevelItemCount() > 1);
        const QTreeWidgetItem *first = window.lvHistory->topLevelItem(0);
        QCOMPARE(row(first), expected);
        QCOMPARE(first->text(1), QStringLiteral("李医生"));
        QVERIFY(!first->text(2).isEmpty()); // the computer
        // The time column must parse exactly as yyyy-MM-dd HH:mm:ss, seconds included.
        QVERIFY(QDateTime::fromString(first->text(0), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
        QCOMPARE(window.lvHistory->currentItem(), first);
    });
    // The dialogs fixture records each message box, so an error shown anywhere during the case
    // fails it.
    QVERIFY(c.dialogs.texts("error").isEmpty());
}

// Changes to the patient and to its visit both appear in the patient's history, newest first, each
// under the user who made it.
void TestHistory::entriesNewestFirst()
{
    Clinic c;
    c.writer(QStringLiteral("李医生"));
    QVERIFY(c.run(QStringLiteral("update 患者信息 set 年龄 = ? where ID = ?"), {30, c.patient}));
    QVERIFY(c.run(QStringLiteral("update 诊断表 set 主治医生 = ? where ID = ?"), {QStringLiteral("李医生"), c.visit}));
    c.show(c.patient);
    c.openHistory(c.ui().sbPatientHistory, [&](TfmHistory &window) {
        QStringList rows;
        for (int i = 0; i < window.lvHistory->topLevelItemCount(); ++i)
            rows << window.lvHistory->topLevelItem(i)->text(1) + QStringLiteral(" | ") + row(window.lvHistory->topLevelItem(i));
        QCOMPARE(rows, (QStringList{QStringLiteral("李医生 | 修改 | 就诊 V1 | 主治医生: 王医生 → 李医生"),
                                    QStringLiteral("李医生 | 修改 | 患者 | 年龄: (空) → 30"),
                                    QStringLiteral("张医生 | 新增 | 就诊 V1 | 病历号: V1\n患者ID: %1\n就诊时间: 2026-01-05\n主治医生: 王医生\n就诊次数: 1")
                                        .arg(c.patient),
                                    QStringLiteral("张医生 | 新增 | 患者 | 患者姓名: 张三\n首拼: ZS")}));
        // A change of a field shows no note and offers no bringing back.
        QVERIFY(!window.cbNote->isEnabled());
        QVERIFY(window.reVersion->toPlainText().isEmpty());
        QVERIFY(!window.btRestore->isEnabled());
    });
}

// The three diagnosis versions give list rows 0 (牙痛五天), 1 (with bold 左上6) and 2 (牙痛三天); each row's
// marks compare its version with the one before it.
void TestHistory::noteVersions_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("versions"); // in the order written; an RTF note bold where *…*
    QTest::addColumn<int>("chosen");            // the row of the list chosen, 0 the newest
    QTest::addColumn<QString>("shown");         // the version as the view shows it
    QTest::addColumn<QString>("bold");          // what of it is bold
    QTest::addColumn<QString>("marks");
    const QStringList diagnosis{QStringLiteral("牙痛三天"), QStringLiteral("牙痛五天,*左上6*"), QStringLiteral("牙痛五天")};
    QTest::newRow("an earlier version of a diagnosis as it looked, its changes marked")
        << "医生诊断" << diagnosis << 1 << "牙痛五天,左上6" << "左上6" << "牙痛[-三][+五]天[+,左上6]";
    QTest::newRow("the newest version, what was taken out struck")
        << "医生诊断" << diagnosis << 0 << "牙痛五天" << "" << "牙痛五天[-,左上6]";
    // The oldest version has nothing before it, so its whole text is marked added; the column is
    // 治疗方案 to show the versions are kept per column.
    QTest::newRow("the first version all added") << "治疗方案" << diagnosis << 2 << "牙痛三天" << "" << "[+牙痛三天]";
    QTest::newRow("a complaint's versions as text")
        << "患者主述" << QStringList{QStringLiteral("牙痛"), QStringLiteral("牙痛加重")} << 0 << "牙痛加重" << ""
        << "牙痛[+加重]";
}

void TestHistory::noteVersions()
{
    QFETCH(QString, column);
    QFETCH(QStringList, versions);
    QFETCH(int, chosen);
    QFETCH(QString, shown);
    QFETCH(QString, bold);
    QFETCH(QString, marks);
    Clinic c;
    for (const QString &version : versions) {
        // RTF note columns are stored as RTF bytes and other columns as plain text, so 患者主述 goes
        // in unconverted.
        const QVariant value = TfmHistory::isRtfNote(column) ? QVariant(rtf(version)) : QVariant(version);
        QVERIFY(c.run(QStringLiteral("update 诊断表 set %1 = ? where ID = ?").arg(column), {value, c.visit}));
    }
    c.show(c.patient);
    c.openHistory(c.ui().sbVisitHistory, [&](TfmHistory &window) {
        // Choosing a row is what fills cbNote, reVersion and teChanges; nothing is clicked.
        window.lvHistory->setCurrentItem(window.lvHistory->topLevelItem(chosen));
        QVERIFY(window.cbNote->isEnabled());
        QCOMPARE(window.cbNote->currentText(), column);
        QCOMPARE(window.reVersion->toPlainText(), shown);
        QVERIFY(window.reVersion->isReadOnly());
        QString boldText;
        for (QTextBlock block = window.reVersion->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                // Weights are compared with >=, so any weight from Bold upwards counts as bold.
                if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                    boldText += it.fragment().text();
            }
        }
        QCOMPARE(boldText, bold);
        QCOMPARE(marked(*window.teChanges->document()), marks);
    });
}

void TestHistory::lastChangeUnderTheVisit()
{
    // Only the time written by this program can be pinned, so the minute is checked only when the
    // history is not kept on a server.
    const bool fileClock = !test::TempProgram::onServer(); // a server writes its own time
    // The history clock is fixed so the label's time can be compared; the scope guard restores the
    // real clock however the test ends, including an early return from a failed QVERIFY.
    db::setHistoryClockForTests([] { return QDateTime(QDate(2026, 12, 13), QTime(10, 5, 7)); });
    const auto done = qScopeGuard([] { db::setHistoryClockForTests({}); });
    Clinic c;
    // The label shows the time to the minute, so the fixed 10:05:07 appears as 10:05.
    const QRegularExpression said(QStringLiteral("^最后修改: (\\S+) (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d)$"));
    // Returns the writer's name on a match, or a text saying what the label showed, so a failing
    // QTRY_COMPARE prints the actual label.
    const auto who = [&]() -> QString {
        const QRegularExpressionMatch match = said.match(c.ui().LaLastChange->text());
        if (!match.hasMatch())
            return QStringLiteral("(not said: %1)").arg(c.ui().LaLastChange->text());
        if (fileClock && match.captured(2) != QLatin1String("2026-12-13 10:05"))
            return QStringLiteral("(at %1)").arg(match.captured(2));
        return match.captured(1);
    };
    // The visit has only its insert so far, made by 张医生 in the constructor.
    QTRY_COMPARE(who(), QStringLiteral("张医生"));

    // Changed and saved here by another user.
    c.writer(QStringLiteral("李医生"));
    // This edit goes through the window's own visit record set and is saved with its button,
    // unlike the changes the other tests make with run().
    QVERIFY(c.visits().edit().ok());
    QVERIFY(c.visits().fieldByName(u"主治医生").setValue(QStringLiteral("赵医生")).ok());
    c.ui().sbSave->click();
    QCOMPARE(c.visits().state(), State::Browse);
    QTRY_COMPARE(who(), QStringLiteral("李医生"));

    // A new visit has no last change until it is saved; then it is its own.
    c.writer(QStringLiteral("王医生"));
    // N8 starts a new visit; while it is unsaved it has no entries, so the label is empty and its
    // history button disabled.
    c.ui().N8->trigger();
    QCOMPARE(c.visits().state(), State::Insert);
    QTRY_COMPARE(c.ui().LaLastChange->text(), QString());
    QVERIFY(!c.ui().sbVisitHistory->isEnabled());
    c.ui().sbSave->click();
    QCOMPARE(c.visits().state(), State::Browse);
    QTRY_COMPARE(who(), QStringLiteral("王医生"));
    QVERIFY(c.ui().sbVisitHistory->isEnabled());

    // Moving to the first visit shows its own.
    QVERIFY(c.visits().locate(QStringLiteral("ID"), c.visit));
    QTRY_COMPARE(who(), QStringLiteral("李医生"));
    QVERIFY(c.dialogs.texts("error").isEmpty());
}

// Each inner list is one opening of the search dialog, and the names in it are typed in turn into
// the same box.
void TestHistory::openedThroughTheSearch_data()
{
    QTest::addColumn<QList<QStringList>>("searches"); // per opening of the search, the names looked for
    QTest::addColumn<QStringList>("opened");          // the patients whose opening is recorded, in order
    QTest::newRow("a patient found is opened once")
        << QList<QStringList>{{QStringLiteral("李四")}} << QStringList{QStringLiteral("李四")};
    QTest::newRow("looking through several patients opens only the one left current")
        << QList<QStringList>{{QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("李四")}}
        << QStringList{QStringLiteral("李四")};
    QTest::newRow("the current patient found again is not opened again")
        << QList<QStringList>{{QStringLiteral("李四")}, {QStringLiteral("李四")}} << QStringList{QStringLiteral("李四")};
    QTest::newRow("back to an earlier patient is another opening")
        << QList<QStringList>{{QStringLiteral("李四")}, {QStringLiteral("王五")}, {QStringLiteral("李四")}}
        << QStringList{QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("李四")};
    QTest::newRow("a search that finds no one opens nothing")
        << QList<QStringList>{{QStringLiteral("无此人")}} << QStringList{};
    // 张三 is already current when the search runs, so finding them records no opening.
    QTest::newRow("the patient shown before the search is not opened by finding them")
        << QList<QStringList>{{QStringLiteral("张三")}} << QStringList{};
}

void TestHistory::openedThroughTheSearch()
{
    QFETCH(QList<QStringList>, searches);
    QFETCH(QStringList, opened);
    Clinic c;
    // The two patients are inserted without 首拼; names maps every ID to its name so the recorded
    // row IDs can be read back as names.
    QHash<qint64, QString> names{{c.patient, QStringLiteral("张三")}};
    for (const QString &name : {QStringLiteral("李四"), QStringLiteral("王五")})
        names.insert(c.insert(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {name}), name);
    for (const QStringList &typed : searches) {
        // One action is queued per search: search 患者姓名 by 等于, set each name in turn, then accept.
        c.dialogs.modalActions.enqueue([typed](QDialog &dialog) {
            auto &find = static_cast<TfmFind &>(dialog);
            find.rbXM->setCurrentIndex(1); // 患者姓名
            find.rbGX->setCurrentIndex(1); // 等于
            for (const QString &name : typed)
                find.edValue->setText(name);
            return int(QDialog::Accepted);
        });
        c.ui().sbFind->click();
    }
    std::vector<db::FieldInfo> fields;
    db::RowStore rows;
    // Only 打开病历 entries are selected, in the order they were recorded.
    QVERIFY(c.dm.ADOCqm.select(QStringLiteral("select 行ID, 表名 from 修改记录 where 动作 = ? order by ID"), {QStringLiteral("打开病历")},
                               fields, rows)
                .ok());
    QStringList recorded;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QCOMPARE(rows.value(r, 1).toString(), QStringLiteral("患者信息"));
        // An ID not in names reads as an empty string, which fails the final comparison.
        recorded << names.value(rows.value(r, 0).toLongLong());
    }
    QCOMPARE(recorded, opened);
    QVERIFY(c.dialogs.texts("error").isEmpty());
}

// The same deletion is restored once or twice, by 管理员 or by a doctor, and the messages shown are
// compared in order.
void TestHistory::bringingBackADeletedVisit_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<bool>("twice"); // the same deletion brought back a second time
    QTest::addColumn<QStringList>("said");
    QTest::newRow("管理员 brings a deleted visit back with its pictures")
        << Role::Administrator << false << QStringList{QStringLiteral("这次就诊(病历号 V2)已经恢复,连同 2 张图像。")};
    QTest::newRow("a visit brought back cannot be brought back again")
        << Role::Administrator << true
        << QStringList{QStringLiteral("这次就诊(病历号 V2)已经恢复,连同 2 张图像。"),
                       QStringLiteral("就诊编号 {visit} 已经有一次就诊在用(也许这次就诊已经恢复过了),不能恢复。")};
    QTest::newRow("a doctor is not offered it and cannot") << Role::Doctor << false
                                                           << QStringList{QStringLiteral("只有管理员可以恢复删除的就诊。")};
}

void TestHistory::bringingBackADeletedVisit()
{
    QFETCH(Role, role);
    QFETCH(bool, twice);
    QFETCH(QStringList, said);
    Clinic c;
    c.context.session.role = role;
    // A second visit V2 is made with an RTF note and, next, two 2000-byte pictures, so restoring
    // it has a note and pictures to bring back.
    const qint64 gone = c.insert(QStringLiteral("insert into 诊断表 (病历号, 患者ID, 就诊时间, 就诊次数, 医生诊断) values (?, ?, ?, ?, ?)"),
                                 {QStringLiteral("V2"), c.patient, QDateTime(QDate(2026, 1, 6), QTime(0, 0)), 2,
                                  rtf(QStringLiteral("左上6龋齿"))});
    for (const QString &caption : {QStringLiteral("正面"), QStringLiteral("侧面")})
        c.insert(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"), {gone, QByteArray(2000, 'x'), caption});
    c.show(c.patient);
    QCOMPARE(c.visits().recordCount(), 2);
    // Deleted in the window as a person does: its pictures, then the visit.
    c.writer(QStringLiteral("李医生"));
    // Deleting the pictures first, as 李医生, puts a picture deletion directly below the visit's
    // deletion in the history.
    QVERIFY(c.run(QStringLiteral("delete from 诊断图 where 诊断ID = ?"), {gone}));
    QVERIFY(c.visits().first().ok());
    // V2 must be the first row of the window's visit list, because N7 deletes the current visit.
    QCOMPARE(c.visits().fieldByName(u"ID").asInteger(), gone);
    // The queued true answers the confirmation that N7 asks for.
    c.dialogs.confirmAnswers.enqueue(true);
    c.ui().N7->trigger();
    QCOMPARE(c.visits().recordCount(), 1);

    // The writer takes the role's name, so the entry added by restoring is recorded under 管理员 for
    // the administrator's case.
    c.writer(roleName(role));
    c.openHistory(c.ui().sbPatientHistory, [&](TfmHistory &window) {
        // The restore button is shown only to 管理员, yet it is enabled for both roles.
        QCOMPARE(window.btRestore->isVisibleTo(&window), role == Role::Administrator);
        QCOMPARE(row(window.lvHistory->topLevelItem(0)).section(u'|', 0, 1).trimmed(), QStringLiteral("删除 | 就诊 V2"));
        QVERIFY(window.btRestore->isEnabled());
        // Row 1 is the deletion of one picture, which cannot be restored on its own.
        window.lvHistory->setCurrentItem(window.lvHistory->topLevelItem(1)); // a picture's deletion
        QVERIFY(!window.btRestore->isEnabled());
        window.lvHistory->setCurrentItem(window.lvHistory->topLevelItem(0));
        c.dialogs.confirmAnswers.enqueue(true);
        // The slot is called directly, so the doctor's case still reaches the role check and its
        // message.
        window.btRestoreClick();
        if (twice) {
            // The deletion is still the entry below what bringing it back added.
            for (int i = 0; i < window.lvHistory->topLevelItemCount(); ++i) {
                if (window.lvHistory->topLevelItem(i)->text(3) == QStringLiteral("删除")
                    && window.lvHistory->topLevelItem(i)->text(4) == QStringLiteral("就诊 V2")) {
                    window.lvHistory->setCurrentItem(window.lvHistory->topLevelItem(i));
                    break;
                }
            }
            c.dialogs.confirmAnswers.enqueue(true);
            window.btRestoreClick();
        }
        if (role == Role::Administrator) {
            // What bringing it back did is in the list at once.
            QCOMPARE(window.lvHistory->topLevelItem(0)->text(3), QStringLiteral("恢复就诊"));
            QCOMPARE(window.lvHistory->topLevelItem(0)->text(1), QStringLiteral("管理员"));
        }
    });
    // Only information and error boxes are kept, in the order shown, since confirmations were
    // answered from the queue.
    QStringList shown;
    for (const auto &box : c.dialogs.shown) {
        if (box.kind == QLatin1String("information") || box.kind == QLatin1String("error"))
            shown << box.text;
    }
    for (QString &text : said)
        text.replace(QStringLiteral("{visit}"), QString::number(gone));
    QCOMPARE(shown, said);
    // back is 1 when the administrator restored the visit and 0 otherwise; a second restore must
    // add nothing.
    const qint64 back = role == Role::Administrator ? 1 : 0;
    // Restored with its own ID, the visit counts once and its two pictures twice, or both count
    // zero for the doctor.
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断表 where ID = %1").arg(gone)), back);
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断图 where 诊断ID = %1").arg(gone)), 2 * back);
    // The main window's list shows it again, its note as it was.
    QCOMPARE(c.visits().recordCount(), int(1 + back));
    if (back)
        QCOMPARE(c.storedDiagnosis(gone), QStringLiteral("左上6龋齿"));
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
