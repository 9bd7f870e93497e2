// Patients, visits and the patient search, driven through the main window as a person would.

#include "app/TfmMain.h"
#include "controls/ReadOnly.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSetModel.h"
#include "platform/richtext/RtfReader.h"
#include "platform/text/Fonts.h"
#include "records/PatientRecords.h"
#include "records/TfmFind.h"
#include "records/VisitRecords.h"
#include "shell/MainForm.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"
#include "support/Typing.h"

#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>


using namespace tessaly;
using State = db::RecordSet::State;

// These are the ways a visit can be started on the current patient; startVisitBy carries out each
// one.
enum class VisitStart { Menu, DiagnosingDoctorTyped, AttendingDoctorTyped };
// The metatype registration lets VisitStart be a column type for QTest::addColumn and QFETCH,
// which store values in QVariant.
Q_DECLARE_METATYPE(VisitStart)

namespace {

// A fresh clinic database, ahead of the window over it.
struct FreshProgram {
    // The database is made in the constructor body, so it exists as soon as FreshProgram is built.
    FreshProgram() { program.makeDatabase(); }
    test::TempProgram program;
};

// The main window over a fresh clinic database, logged in, on 5 January 2026, with patients
// stored behind its back.
struct Clinic : FreshProgram, test::ClinicWindow {
    // Bases are built in declaration order: FreshProgram comes first, so its database is made
    // before ClinicWindow reads program.paths().
    Clinic() : ClinicWindow(program.paths())
    {
        // A failed login makes every later check meaningless, so qFatal aborts the whole run
        // instead of failing one test.
        if (!loggedIn())
            qFatal("login failed");
    }

    // A stored patient with visits of the given ordinals; returns its ID.
    qint64 addPatient(const QString &name, QList<int> ordinals = {}, const QString &initials = QString())
    {
        // An empty initials argument stores NULL in 首拼, not an empty string. The search rows rely
        // on this when they test empty columns.
        Result<qint64> r = dm.ADOCqm.execute("insert into 患者信息 (患者姓名, 首拼) values (?, ?)",
                                             {name, initials.isEmpty() ? QVariant() : QVariant(initials)});
        // The ID is read right after the patient insert, before the visit inserts can change the
        // last inserted ID. It is -1 if none is known.
        const qint64 id = dm.ADOCqm.lastInsertId().valueOr(-1);
        // Each visit gets the case number V<id>-<ordinal>, for example V3-2, so its number is
        // unique. The results of these inserts are ignored.
        for (int ordinal : ordinals)
            (void)dm.ADOCqm.execute("insert into 诊断表 (患者ID, 就诊次数, 病历号) values (?, ?, ?)",
                                    {id, ordinal, QString("V%1-%2").arg(id).arg(ordinal)});
        return r.ok() ? id : -1;
    }

    void showPatient(qint64 id)
    {
        // Tests pass 0 to get an empty patient set, since no stored patient has that ID.
        patients().setSql("select * from 患者信息 where ID=?", {id});
        // On failure QVERIFY returns from this helper only; QTest still marks the test failed.
        QVERIFY(patients().open().ok());
    }
};

} // namespace

class TestRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test function of this class.
    void initTestCase() { installFontsAndTranslations(); }

    // Patients
    void newNameIsSavedAndStartsAVisit();
    void enterInTheNameBoxConfirms();
    void duplicateName_data();
    void duplicateName();
    void emptyNameIsVetoed();
    void saveWithoutLeavingTheNameBoxSavesNothing();
    void cancelNewPatientReturnsToThePreviousOne();
    void deletePatientKeepsVisits();
    void editPatientWithoutVisitsStartsOne();
    void renameKeepsInitials();
    void enablingFollowsTheLastSet();

    // Visits
    void caseNumbers_data();
    void caseNumbers();
    void caseNumberOfTheDay();
    void ordinalAfterDeletions();
    void notesStoredOnPostAndLoadedOnScroll();
    void cancelledNotesAreGivenUp();
    void movingOffAVisit_data();
    void movingOffAVisit();
    void deleteVisit();
    void newVisitBelongsToTheCurrentPatient_data();
    void newVisitBelongsToTheCurrentPatient();
    void noVisitWithoutAPatient_data();
    void noVisitWithoutAPatient();
    void failedCountStartsNoVisit_data();
    void failedCountStartsNoVisit();
    void accessibleChangeCountsAsTyped_data();
    void accessibleChangeCountsAsTyped();
    void accessibleNameOfANewPatient();
    void visitRefusedAfterItsPatientCanBeSavedAgain_data();
    void visitRefusedAfterItsPatientCanBeSavedAgain();

    // Search
    void searchStatements_data();
    void searchStatements();
    void search_data();
    void search();
    void showAllAndPicking();
    void pickingWithKeysAfterASearch_data();
    void pickingWithKeysAfterASearch();
};

// ---- patients -------------------------------------------------------------------------------

void TestRecords::newNameIsSavedAndStartsAVisit()
{
    Clinic c;
    // A patient stored beforehand shows that the set after saving holds only the new patient: the
    // record count checked below is 1.
    c.addPatient("王五", {1});
    c.enterNewPatient("张三");
    // dialogs.shown records every dialog raised; it is empty here because no namesake exists.
    QVERIFY(c.dialogs.shown.isEmpty()); // no namesake, no question
    QCOMPARE(c.count("select count(*) from 患者信息 where 患者姓名='张三' and 首拼='ZS'"), 1);
    // The set holds just the saved patient, in edit state for the other fields.
    QCOMPARE(c.patients().recordCount(), 1);
    QCOMPARE(c.patients().state(), State::Edit);
    QCOMPARE(c.patients().fieldByName(u"患者姓名").asString(), QString("张三"));
    // Its first visit is started with today's case number.
    QCOMPARE(c.visits().state(), State::Insert);
    QCOMPARE(c.visits().fieldByName(u"患者ID").asInteger(), c.patients().fieldByName(u"ID").asInteger());
    // The case number is the date as yyyyMMdd followed by the day's visit count plus one, padded
    // to three digits: 20260105 and 001.
    QCOMPARE(c.visits().fieldByName(u"病历号").asString(), QString("20260105001"));
    QCOMPARE(c.ui().DBEdit8->text(), QString("20260105001"));
    // The visit time is midnight of the clinic's date, not the current time of day.
    QCOMPARE(c.visits().fieldByName(u"就诊时间").asDateTime(), QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
    QCOMPARE(c.main().focusWidget(), static_cast<QWidget *>(c.ui().RzDBComboBox1));

    // 保存 stores both; the visit gets ordinal 1.
    c.ui().sbSave->click();
    QCOMPARE(c.patients().state(), State::Browse);
    QCOMPARE(c.visits().state(), State::Browse);
    QCOMPARE(c.count("select 就诊次数 from 诊断表 where 病历号='20260105001'"), 1);
}

void TestRecords::enterInTheNameBoxConfirms()
{
    Clinic c;
    // The window must be really active for focus to move and for key clicks to reach the name box.
    c.main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&c.main()));
    c.ui().sbAdd->click();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(c.ui().DBEdit1));
    QTest::keyClicks(c.ui().DBEdit1, "Li Lei");
    // Return in the name box confirms the name, just as leaving the box does.
    QTest::keyClick(c.ui().DBEdit1, Qt::Key_Return);
    // A Latin name passes through the initials unchanged, so 首拼 equals the name, space included.
    QCOMPARE(c.count("select count(*) from 患者信息 where 患者姓名='Li Lei' and 首拼='Li Lei'"), 1);
    QCOMPARE(c.visits().state(), State::Insert);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(c.ui().RzDBComboBox1));
}

void TestRecords::duplicateName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("answer");
    QTest::newRow("returning patient (OK)") << "张三" << true;
    QTest::newRow("namesake (Cancel)") << "张三" << false;
    // The surrounding blanks are stripped before the namesake lookup, so the question still comes
    // for "张三".
    QTest::newRow("blanks around the name are not looked up") << "  张三 " << true;
}

void TestRecords::duplicateName()
{
    QFETCH(QString, typed);
    QFETCH(bool, answer);
    Clinic c;
    // The first namesake has three visits and the second one. The message below reports 3, not the
    // 4 of both together.
    const qint64 first = c.addPatient("张三", {1, 2, 3});
    c.addPatient("张三", {1});
    c.dialogs.confirmAnswers.enqueue(answer);
    c.enterNewPatient(typed);

    QCOMPARE(c.dialogs.shown.size(), 1);
    QCOMPARE(c.dialogs.shown[0].caption, QString("患者存在提示"));
    QCOMPARE(c.dialogs.shown[0].text,
             QString("您输入的患者姓名已经在本所进行过3次就诊!\n"
                     "您确定是该患者继续就诊还是纯属同名,如果纯属同名则需要重新调整,比\n"
                     "如在姓名后加个1!\n"
                     "按【确定】表示继续就诊,【取消】表示重新调整!"));
    // With OK the new record is not kept: only the two stored namesakes remain, and the name box
    // is locked.
    if (answer) {
        // Both namesakes are shown, the first is current and gets the new visit.
        QCOMPARE(c.count("select count(*) from 患者信息"), 2);
        QCOMPARE(c.patients().recordCount(), 2);
        QCOMPARE(c.patients().state(), State::Browse);
        QCOMPARE(c.patients().fieldByName(u"ID").asInteger(), first);
        QCOMPARE(c.visits().state(), State::Insert);
        QCOMPARE(c.visits().fieldByName(u"患者ID").asInteger(), first);
        QVERIFY(isReadOnly(c.ui().DBEdit1));
        c.ui().sbSave->click();
        // The new visit continues the first namesake's ordinals: 3 + 1 = 4.
        QCOMPARE(c.count(QString("select max(就诊次数) from 诊断表 where 患者ID=%1").arg(first)), 4);
    } else {
        // A second patient of the same name, left in edit state to be told apart.
        QCOMPARE(c.count("select count(*) from 患者信息"), 3);
        QCOMPARE(c.patients().state(), State::Edit);
        QVERIFY(c.patients().fieldByName(u"ID").asInteger() > first);
        QCOMPARE(c.visits().state(), State::Insert);
    }
}

void TestRecords::emptyNameIsVetoed()
{
    Clinic c;
    c.enterNewPatient("");
    // The message text, with its padding spaces, must match exactly.
    QCOMPARE(c.dialogs.texts("information"), QStringList{"        患者姓名不能为空!       "});
    // The patient stays in Insert and nothing is stored, so the name can be typed again; no visit
    // is started.
    QCOMPARE(c.patients().state(), State::Insert);
    QCOMPARE(c.count("select count(*) from 患者信息"), 0);
    QCOMPARE(c.visits().state(), State::Browse);
}

void TestRecords::saveWithoutLeavingTheNameBoxSavesNothing()
{
    Clinic c;
    c.ui().sbAdd->click();
    // The name is confirmed only on Enter or on leaving the box; a click on 保存 while the text is
    // still in the box stores nothing and stays in Insert.
    QTest::keyClicks(c.ui().DBEdit1, "Tom");
    c.ui().sbSave->click();
    QCOMPARE(c.patients().state(), State::Insert);
    QCOMPARE(c.count("select count(*) from 患者信息"), 0);
}

void TestRecords::cancelNewPatientReturnsToThePreviousOne()
{
    Clinic c;
    c.addPatient("甲", {1});
    const qint64 second = c.addPatient("乙", {1, 2});
    // Ordering by ID makes index 1 the second patient, 乙, with its two visits.
    c.patients().setSql("select * from 患者信息 order by ID");
    QVERIFY(c.patients().open().ok());
    QVERIFY(c.patients().moveTo(1).ok());
    QCOMPARE(c.visits().recordCount(), 2);
    c.ui().sbAdd->click();
    QCOMPARE(c.visits().recordCount(), 0); // a new patient has no visits
    // Cancel returns to the patient that was current before 新增 and reloads that patient's visits.
    c.ui().sbCancel->click();
    QCOMPARE(c.patients().fieldByName(u"ID").asInteger(), second);
    QCOMPARE(c.visits().recordCount(), 2);
    QCOMPARE(c.visits().fieldByName(u"就诊次数").asInteger(), 2); // newest first
}

void TestRecords::deletePatientKeepsVisits()
{
    Clinic c;
    const qint64 id = c.addPatient("甲", {1, 2});
    c.addPatient("乙");
    c.patients().setSql("select * from 患者信息 order by ID");
    QVERIFY(c.patients().open().ok());
    // The first confirmation is refused, so both patients remain.
    c.dialogs.confirmAnswers.enqueue(false);
    c.ui().sbDel->click();
    QCOMPARE(c.count("select count(*) from 患者信息"), 2);
    c.dialogs.confirmAnswers.enqueue(true);
    c.ui().sbDel->click();
    QCOMPARE(c.dialogs.shown.last().caption, QString("删除确认"));
    QCOMPARE(c.dialogs.shown.last().text, QString("您确认要删除本记录吗?"));
    QCOMPARE(c.count("select count(*) from 患者信息"), 1);
    // Deleting the patient leaves its visits in 诊断表.
    QCOMPARE(c.count(QString("select count(*) from 诊断表 where 患者ID=%1").arg(id)), 2);
    // After the delete the current row is the remaining patient.
    QCOMPARE(c.patients().fieldByName(u"患者姓名").asString(), QString("乙"));
    // Nothing to delete: nothing asked.
    c.dialogs.shown.clear();
    // An empty set means there is nothing to delete, so no confirmation is shown.
    c.showPatient(0);
    c.ui().sbDel->click();
    QVERIFY(c.dialogs.shown.isEmpty());
}

void TestRecords::editPatientWithoutVisitsStartsOne()
{
    Clinic c;
    const qint64 id = c.addPatient("甲");
    c.showPatient(id);
    c.ui().sbEdit->click();
    QCOMPARE(c.patients().state(), State::Edit);
    QCOMPARE(c.visits().state(), State::Insert);
    // Edit on a patient without visits starts the first visit, numbered as the first of the day.
    QCOMPARE(c.visits().fieldByName(u"病历号").asString(), QString("20260105001"));
    QCOMPARE(c.visits().fieldByName(u"患者ID").asInteger(), id);
    c.ui().sbSave->click();
    QCOMPARE(c.count(QString("select count(*) from 诊断表 where 患者ID=%1 and 就诊次数=1").arg(id)), 1);
}

void TestRecords::renameKeepsInitials()
{
    Clinic c;
    const qint64 id = c.addPatient("张三", {1}, "ZS");
    c.showPatient(id);
    c.ui().sbEdit->click();
    // setText alone does not emit textEdited, so the signal is sent by hand to mark the field as
    // typed. DBEdit1Exit stands in for leaving the box.
    c.ui().DBEdit1->setText("李四");
    Q_EMIT c.ui().DBEdit1->textEdited("李四");
    c.main().patients->DBEdit1Exit(); // no duplicate check outside insert
    c.ui().sbSave->click();
    QVERIFY(c.dialogs.shown.isEmpty());
    // The stored initials are kept after a rename; they are not recomputed from the new name.
    QCOMPARE(c.count("select count(*) from 患者信息 where 患者姓名='李四' and 首拼='ZS'"), 1);
}

void TestRecords::enablingFollowsTheLastSet()
{
    Clinic c;
    const qint64 id = c.addPatient("甲", {1});
    c.showPatient(id);
    // While browsing, 新增 is offered, 保存 is not, and the editors are read-only.
    QVERIFY(c.ui().sbAdd->isEnabled());
    QVERIFY(!c.ui().sbSave->isEnabled());
    QVERIFY(isReadOnly(c.ui().DBEdit1));
    QVERIFY(isReadOnly(c.ui().RxRichEdit1));
    // Edit reverses each of these: 新增 off, 保存 on, and the editors writable. 查找 stays enabled.
    c.ui().sbEdit->click();
    QVERIFY(!c.ui().sbAdd->isEnabled());
    QVERIFY(c.ui().sbSave->isEnabled());
    QVERIFY(!isReadOnly(c.ui().DBEdit1));
    QVERIFY(!isReadOnly(c.ui().RxRichEdit1));
    QVERIFY(!isReadOnly(c.ui().DBMemo1));
    QVERIFY(c.ui().sbFind->isEnabled());
    // A doctor chosen while browsing starts edit state on the visit.
    c.ui().sbCancel->click();
    QCOMPARE(c.visits().state(), State::Browse);
    // addItem emits no activated signal, so activated is emitted by hand as a user's choice would.
    // That choice alone switches the visit to Edit.
    c.ui().RzDBComboBox2->addItem("王医生");
    Q_EMIT c.ui().RzDBComboBox2->activated(0);
    QCOMPARE(c.visits().state(), State::Edit);
    QVERIFY(c.ui().sbSave->isEnabled());
}

// ---- visits ---------------------------------------------------------------------------------

void TestRecords::caseNumbers_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<QString>("number");
    QTest::newRow("first of the day") << 0 << "20080307001";
    QTest::newRow("third") << 2 << "20080307003";
    QTest::newRow("tenth") << 9 << "20080307010";
    QTest::newRow("hundredth") << 99 << "20080307100";
    // The count is padded to three digits only, so 999 earlier visits give 1000 and a
    // twelve-character number.
    QTest::newRow("from 1000 without padding") << 999 << "200803071000";
}

void TestRecords::caseNumbers()
{
    QFETCH(int, already);
    QFETCH(QString, number);
    QCOMPARE(VisitRecords::caseNumber(QDate(2008, 3, 7), already), number);
}

void TestRecords::caseNumberOfTheDay()
{
    Clinic c;
    const qint64 id = c.addPatient("甲");
    // Two visits today, one yesterday (dates at midnight, as stored).
    for (const char *day : {"2026-01-05 00:00:00", "2026-01-05 00:00:00", "2026-01-04 00:00:00"})
        QVERIFY(c.dm.ADOCqm.execute("insert into 诊断表 (患者ID, 就诊时间) values (?, ?)", {id, QString(day)}).ok());
    c.showPatient(id);
    // N8Click is the handler of the "add visit for the current patient" menu item.
    c.main().visits->N8Click();
    QCOMPARE(c.visits().fieldByName(u"病历号").asString(), QString("20260105003"));
    c.ui().sbCancel->click(); // a cancelled visit uses no number
    c.main().visits->N8Click();
    // The number is taken from the stored visits, so the cancelled visit frees 003 again.
    QCOMPARE(c.visits().fieldByName(u"病历号").asString(), QString("20260105003"));
}

void TestRecords::ordinalAfterDeletions()
{
    Clinic c;
    const qint64 id = c.addPatient("甲", {1, 2, 3});
    // Only ordinal 3 is left. The next ordinal is the maximum plus one, 4, not the count plus one,
    // which would be 2.
    QVERIFY(c.dm.ADOCqm.execute(QString("delete from 诊断表 where 患者ID=%1 and 就诊次数<3").arg(id)).ok());
    c.showPatient(id);
    c.main().visits->N8Click();
    c.ui().sbSave->click();
    QCOMPARE(c.count(QString("select max(就诊次数) from 诊断表 where 患者ID=%1").arg(id)), 4);
}

void TestRecords::notesStoredOnPostAndLoadedOnScroll()
{
    Clinic c;
    const qint64 id = c.addPatient("甲", {1, 2});
    c.showPatient(id);
    QCOMPARE(c.visits().fieldByName(u"就诊次数").asInteger(), 2);
    c.ui().sbEdit->click();
    // The two rich editors hold the notes, which are written into the record when it is posted.
    // 患者主述 is set through its field instead.
    c.ui().RxRichEdit1->setHtml("<b>龋齿</b> 左上6");
    c.ui().RxRichEdit2->setPlainText("充填\n复查");
    QVERIFY(c.visits().fieldByName(u"患者主述").setValue("牙痛一周").ok());
    c.ui().sbSave->click();
    QCOMPARE(c.visits().state(), State::Browse);
    const QByteArray stored = c.visits().fieldByName(u"医生诊断").asBytes();
    // The diagnosis is stored as RTF bytes.
    QVERIFY(stored.startsWith("{\\rtf1"));

    // Moving to another visit reloads the editors from that visit's record; the older visit has no
    // notes, so the editor is empty.
    QVERIFY(c.visits().moveTo(1).ok()); // the older visit has no notes
    QCOMPARE(c.ui().RxRichEdit1->toPlainText(), QString());
    QVERIFY(c.visits().moveTo(0).ok());
    QCOMPARE(c.ui().RxRichEdit1->toPlainText(), QString("龋齿 左上6"));
    QCOMPARE(c.ui().RxRichEdit2->toPlainText(), QString("充填\n复查"));
    QTextCursor cursor(c.ui().RxRichEdit1->document());
    // Position 1 lies inside the bold word, so the formatting survived the RTF round trip.
    cursor.setPosition(1);
    QVERIFY(cursor.charFormat().font().bold());
    QCOMPARE(c.ui().DBMemo1->toPlainText(), QString("牙痛一周"));
}

// 取消 gives up what was written in the notes along with the fields: the editors show the stored
// notes again, and a later save of another field does not store the cancelled text.
void TestRecords::cancelledNotesAreGivenUp()
{
    Clinic c;
    c.showPatient(c.addPatient("甲", {1}));
    c.ui().sbEdit->click();
    c.ui().RxRichEdit1->setPlainText("龋齿");
    c.ui().sbSave->click();
    QCOMPARE(c.visits().state(), State::Browse);

    c.ui().sbEdit->click();
    c.ui().RxRichEdit1->setPlainText("写错了");
    c.ui().RxRichEdit2->setPlainText("也写错了");
    // Cancel puts back the stored notes: the diagnosis again, and nothing for the treatment plan,
    // which was never stored.
    c.ui().sbCancel->click();
    QCOMPARE(c.visits().state(), State::Browse);
    QCOMPARE(c.ui().RxRichEdit1->toPlainText(), QString("龋齿"));
    QCOMPARE(c.ui().RxRichEdit2->toPlainText(), QString());

    c.ui().sbEdit->click();
    // A later save of another field must not bring back the cancelled notes text.
    QVERIFY(c.visits().fieldByName(u"患者主述").setValue("牙痛").ok());
    c.ui().sbSave->click();
    QCOMPARE(c.visits().state(), State::Browse);
    QTextDocument stored;
    QVERIFY(richtext::readRtf(c.visits().fieldByName(u"医生诊断").asBytes(), &stored).ok());
    QCOMPARE(stored.toPlainText(), QString("龋齿"));
    QVERIFY(c.visits().fieldByName(u"治疗方案").asBytes().isEmpty());
}

void TestRecords::movingOffAVisit_data()
{
    QTest::addColumn<bool>("changeField");
    QTest::addColumn<bool>("saved");
    QTest::newRow("a changed field posts the visit with its notes") << true << true;
    // Both rows expect a save: notes written without any field change still count as a change
    // worth posting.
    QTest::newRow("notes alone post the visit too: nothing written is lost") << false << true;
}

void TestRecords::movingOffAVisit()
{
    QFETCH(bool, changeField);
    QFETCH(bool, saved);
    Clinic c;
    const qint64 id = c.addPatient("甲", {1, 2});
    c.showPatient(id);
    c.ui().sbEdit->click();
    c.ui().RxRichEdit1->setPlainText("新写的诊断");
    if (changeField)
        QVERIFY(c.visits().fieldByName(u"主治医生").setValue("王医生").ok());
    // Making row 1 current in the grid moves the visit set, which posts the visit being edited
    // first.
    c.ui().FlatDBGridjd1->selectionModel()->setCurrentIndex(c.main().visits->model()->index(1, 0),
                                                           QItemSelectionModel::ClearAndSelect);
    QCOMPARE(c.visits().currentIndex(), 1);
    QCOMPARE(c.visits().state(), State::Browse);
    // Exactly one visit has a non-null diagnosis after the move, the one that was edited.
    const bool stored = c.count("select count(*) from 诊断表 where 医生诊断 is not null") == 1;
    QCOMPARE(stored, saved);
}

void TestRecords::deleteVisit()
{
    Clinic c;
    const qint64 id = c.addPatient("甲", {1, 2});
    (void)c.dm.ADOCqm.execute("insert into 诊断图 (诊断ID) select ID from 诊断表");
    c.showPatient(id);
    c.dialogs.confirmAnswers.enqueue(true);
    // N7 deletes the current visit (ordinal 2, newest first) after the queued confirmation; the
    // remaining visit becomes current.
    c.ui().N7->trigger();
    QCOMPARE(c.count("select count(*) from 诊断表"), 1);
    QCOMPARE(c.count("select count(*) from 诊断图"), 2); // its pictures stay
    QCOMPARE(c.visits().fieldByName(u"就诊次数").asInteger(), 1);
}

// How a visit can start on a patient: the menu, or a doctor typed into one of the doctor boxes.
static void startVisitBy(Clinic &c, VisitStart how)
{
    switch (how) {
    case VisitStart::Menu:
        c.ui().N8->trigger();
        break;
    case VisitStart::DiagnosingDoctorTyped:
        // The text goes into the combo box's line edit, as a user would type it, not through a
        // chosen item.
        test::typeText(c.ui().RzDBComboBox5->lineEdit(), "王医生");
        break;
    case VisitStart::AttendingDoctorTyped:
        test::typeText(c.ui().RzDBComboBox2->lineEdit(), "王医生");
        break;
    }
}

void TestRecords::newVisitBelongsToTheCurrentPatient_data()
{
    QTest::addColumn<bool>("newPatient"); // confirmed, then its first visit cancelled
    QTest::addColumn<VisitStart>("how");
    QTest::newRow("new patient, first visit cancelled, diagnosing doctor typed") << true << VisitStart::DiagnosingDoctorTyped;
    QTest::newRow("new patient, first visit cancelled, attending doctor typed") << true << VisitStart::AttendingDoctorTyped;
    QTest::newRow("new patient, first visit cancelled, 添加当前患者诊断信息") << true << VisitStart::Menu;
    QTest::newRow("stored patient without visits, doctor typed") << false << VisitStart::DiagnosingDoctorTyped;
}

void TestRecords::newVisitBelongsToTheCurrentPatient()
{
    QFETCH(bool, newPatient);
    QFETCH(VisitStart, how);
    Clinic c;
    qint64 patient = -1;
    if (newPatient) {
        // enterNewPatient reports success; the new patient's ID is read before Cancel gives up the
        // first visit.
        QVERIFY(c.enterNewPatient("张三"));
        patient = c.patients().fieldByName(u"ID").asInteger();
        c.ui().sbCancel->click();
    } else {
        patient = c.addPatient("张三");
        c.showPatient(patient);
    }
    // Precondition for every row: the patient has no visits and nothing is being edited.
    QCOMPARE(c.visits().recordCount(), 0);
    QVERIFY(!c.visits().isEditing());

    startVisitBy(c, how);
    QCOMPARE(c.visits().state(), State::Insert);
    QCOMPARE(c.visits().fieldByName(u"患者ID").asInteger(), patient);
    QCOMPARE(c.visits().fieldByName(u"病历号").asString(), QString("20260105001"));
    c.ui().sbSave->click();
    QVERIFY(c.dialogs.texts("error").isEmpty());
    QCOMPARE(c.count(QString("select count(*) from 诊断表 where 患者ID=%1").arg(patient)), 1);

    // The patient loaded again reaches its visit.
    c.showPatient(patient);
    QCOMPARE(c.visits().recordCount(), 1);
    QCOMPARE(c.visits().fieldByName(u"病历号").asString(), QString("20260105001"));
}

void TestRecords::noVisitWithoutAPatient_data()
{
    QTest::addColumn<VisitStart>("how");
    QTest::newRow("添加当前患者诊断信息") << VisitStart::Menu;
    QTest::newRow("diagnosing doctor typed") << VisitStart::DiagnosingDoctorTyped;
    QTest::newRow("attending doctor typed") << VisitStart::AttendingDoctorTyped;
}

void TestRecords::noVisitWithoutAPatient()
{
    QFETCH(VisitStart, how);
    Clinic c;
    c.showPatient(0);
    startVisitBy(c, how);
    // Without a patient no way of starting gives a visit or a case number, and a later save
    // neither stores a visit nor shows an error.
    QVERIFY(!c.visits().isEditing());
    QVERIFY(c.ui().DBEdit8->text().isEmpty());
    c.ui().sbSave->click();
    QCOMPARE(c.count("select count(*) from 诊断表"), 0);
    QVERIFY(c.dialogs.texts("error").isEmpty());
}

void TestRecords::failedCountStartsNoVisit_data()
{
    QTest::addColumn<VisitStart>("how");
    QTest::newRow("添加当前患者诊断信息") << VisitStart::Menu;
    QTest::newRow("doctor typed on a patient without visits") << VisitStart::DiagnosingDoctorTyped;
}

void TestRecords::failedCountStartsNoVisit()
{
    QFETCH(VisitStart, how);
    Clinic c;
    c.showPatient(c.addPatient("张三"));
    // The day's visits can no longer be counted.
    QVERIFY(c.dm.ADOCqm.execute("alter table 诊断表 rename to 诊断表旧", {}).ok());

    startVisitBy(c, how);
    QCOMPARE(c.dialogs.texts("error").size(), 1);
    QVERIFY(c.dialogs.texts("error").constFirst().contains("诊断表"));
    QVERIFY(!c.visits().isEditing());
    QVERIFY(c.ui().DBEdit8->text().isEmpty());
}

// A value set through the accessibility interface, as a screen reader or an automation tool
// sets it, reaches the record as if typed.
void TestRecords::accessibleChangeCountsAsTyped_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored"); // a statement that counts the stored value
    QTest::newRow("年龄") << "DBEdit2" << "42" << "select count(*) from 患者信息 where 年龄=42";
    QTest::newRow("手机电话") << "DBEdit3" << "13800138000" << "select count(*) from 患者信息 where 手机电话='13800138000'";
    QTest::newRow("联系地址") << "DBEdit4" << "北京路1号" << "select count(*) from 患者信息 where 联系地址='北京路1号'";
    QTest::newRow("诊断医生 (the box's own text field)") << "RzDBComboBox5" << "王医生" << "select count(*) from 诊断表 where 诊断医生='王医生'";
    QTest::newRow("患者主述") << "DBMemo1" << "牙疼三天" << "select count(*) from 诊断表 where 患者主述='牙疼三天'";
}

void TestRecords::accessibleChangeCountsAsTyped()
{
    QFETCH(QString, box);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    Clinic c;
    c.showPatient(c.addPatient("张三", {1}));
    c.ui().sbEdit->click();
    // The box is found by its object name. For a combo box the value is set on its line edit, the
    // box's own text field.
    QWidget *control = c.main().findChild<QWidget *>(box);
    QVERIFY(control);
    if (auto *combo = qobject_cast<QComboBox *>(control))
        control = combo->lineEdit();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    // The value arrives through the accessibility interface only, with no key events.
    accessible->setText(QAccessible::Value, value);
    c.ui().sbSave->click();
    QVERIFY(c.dialogs.shown.isEmpty());
    QCOMPARE(c.count(stored), 1);
}

// A new patient's name set through the accessibility interface is confirmed on leaving the box.
void TestRecords::accessibleNameOfANewPatient()
{
    Clinic c;
    c.main().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&c.main()));
    c.ui().sbAdd->click();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(c.ui().DBEdit1));
    QAccessible::queryAccessibleInterface(c.ui().DBEdit1)->setText(QAccessible::Value, "张三");
    QTest::keyClick(c.ui().DBEdit1, Qt::Key_Return);
    // No "name is empty" message appears, so the accessible value reached the record before Return
    // confirmed it.
    QVERIFY(c.dialogs.texts("information").isEmpty());
    QCOMPARE(c.count("select count(*) from 患者信息 where 患者姓名='张三' and 首拼='ZS'"), 1);
    QCOMPARE(c.visits().state(), State::Insert);
}

// The patient is saved and the visit refused: 保存 stays offered for the visit still being edited,
// a new one or a stored one.
void TestRecords::visitRefusedAfterItsPatientCanBeSavedAgain_data()
{
    QTest::addColumn<bool>("newPatient");
    QTest::newRow("new patient, first visit") << true;
    QTest::newRow("stored patient and visit") << false;
}

void TestRecords::visitRefusedAfterItsPatientCanBeSavedAgain()
{
    QFETCH(bool, newPatient);
    Clinic c;
    if (newPatient) {
        QVERIFY(c.enterNewPatient("张三"));
    } else {
        c.showPatient(c.addPatient("张三", {1}));
        c.ui().sbEdit->click();
        QVERIFY(c.patients().fieldByName(u"手机电话").setValue(QStringLiteral("13800138000")).ok());
    }
    QCOMPARE(c.patients().state(), State::Edit);
    QVERIFY(c.visits().isEditing());
    // The 21 characters are one past the column width, so posting the visit fails while the
    // patient posts.
    QVERIFY(c.visits().fieldByName(u"病历号").setValue(QString(21, u'1')).ok()); // one past the width
    c.ui().sbSave->click();
    // After the one error the patient is in Browse, but the visit is still being edited, so 保存 and
    // 取消 stay offered.
    QCOMPARE(c.dialogs.texts("error").size(), 1);
    QCOMPARE(c.patients().state(), State::Browse);
    QVERIFY(c.visits().isEditing());
    QVERIFY(c.ui().sbSave->isEnabled());
    QVERIFY(c.ui().sbCancel->isEnabled());
    // Nothing is offered that would drop the visit being entered.
    QVERIFY(!c.ui().sbAdd->isEnabled());
    QVERIFY(!c.ui().sbEdit->isEnabled());
    QVERIFY(!c.ui().sbDel->isEnabled());

    // With a valid number a second save stores the visit; the error count stays at 1.
    QVERIFY(c.visits().fieldByName(u"病历号").setValue(QStringLiteral("20260105001")).ok());
    c.ui().sbSave->click();
    QCOMPARE(c.dialogs.texts("error").size(), 1);
    QCOMPARE(c.visits().state(), State::Browse);
    QVERIFY(!c.ui().sbSave->isEnabled());
    QCOMPARE(c.count("select count(*) from 诊断表 where 病历号='20260105001'"), 1);
}

// ---- search ---------------------------------------------------------------------------------

void TestRecords::searchStatements_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bound");
    // Operator 0 wraps the value in % for like, 1 is equality and 2 is <>. The value is always
    // bound as a parameter, never put into the text.
    QTest::newRow("包含") << "首拼" << 0 << "where 首拼 like ?" << "%zs%";
    QTest::newRow("等于") << "患者姓名" << 1 << "where 患者姓名=?" << "zs";
    QTest::newRow("不等于") << "手机电话" << 2 << "where 手机电话<>?" << "zs";
    // With no operator selected there is neither a condition nor a parameter.
    QTest::newRow("no operator selected") << "首拼" << -1 << "" << "";
}

void TestRecords::searchStatements()
{
    QFETCH(QString, field);
    QFETCH(int, op);
    QFETCH(QString, text);
    QFETCH(QString, bound);
    const db::Database file;
    const TfmFind::Condition where = TfmFind::condition(file, field, op, "zs");
    QCOMPARE(where.text, text);
    // No parameter is compared as an empty string, matching the empty bound column.
    QCOMPARE(where.params.empty() ? QString() : where.params[0].toString(), bound);
}

void TestRecords::search_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("found");
    // 首拼 is stored as ZS, so lower-case zs still finding both rows shows that the match ignores
    // case.
    QTest::newRow("lower-case initials find upper-case ones") << 0 << "包含" << "zs" << QStringList{"张三", "赵四"};
    // An empty value with 包含 becomes like '%%', which matches no NULL column; only 张三 has a 手机电话.
    QTest::newRow("empty value lists only filled columns") << 2 << "包含" << "" << QStringList{"张三"};
    // The quote goes in as a bound value, so it needs no escaping.
    QTest::newRow("quote is just a character") << 1 << "等于" << "O'Neil" << QStringList{"O'Neil"};
    // The value is not escaped, so a % typed into it acts as a wildcard inside 包含.
    QTest::newRow("percent is a wildcard with 包含") << 1 << "包含" << "O%l" << QStringList{"O'Neil"};
    // <> against a NULL column is not true in SQL, so patients without a phone number are left
    // out.
    QTest::newRow("不等于 skips empty columns") << 2 << "不等于" << "x" << QStringList{"张三"};
    // Text typed into the operator box that matches no entry gives no condition, and every patient
    // is listed.
    QTest::newRow("typed operator that is no entry: everyone") << 0 << "大约" << "zs"
                                                           << QStringList{"张三", "赵四", "O'Neil"};
}

void TestRecords::search()
{
    QFETCH(int, field);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QStringList, found);
    Clinic c;
    c.addPatient("张三", {1}, "ZS");
    QVERIFY(c.dm.ADOCqm.execute("update 患者信息 set 手机电话='13800138000' where 患者姓名='张三'").ok());
    c.addPatient("赵四", {}, "ZS");
    c.addPatient("O'Neil", {}, "ON");
    TfmFind find(c.context, c.patients(), &c.main());
    QCOMPARE(find.windowTitle(), QString("数据查询"));
    find.rbXM->setCurrentIndex(field);
    find.rbGX->setEditText(op);
    find.edValue->setText(value);
    // setText("") on an already empty box emits no change, so the handler is called by hand.
    if (value.isEmpty())
        find.edValueChange(); // deleting the last character is a change too
    QStringList names;
    for (int i = 0; i < c.patients().recordCount(); ++i)
        names << c.patients().valueAt(i, c.patients().fieldIndex(u"患者姓名")).toString();
    QCOMPARE(names, found);
    // After the search the title carries the record count.
    QCOMPARE(find.windowTitle(), QString("数据查询 记录数〖%1〗").arg(found.size()));
    QVERIFY(c.dialogs.texts("error").isEmpty());
}

void TestRecords::showAllAndPicking()
{
    Clinic c;
    c.addPatient("甲", {1});
    const qint64 second = c.addPatient("乙", {1, 2, 3});
    TfmFind find(c.context, c.patients(), &c.main());
    // SpeedButton1 is 全显: it lists every patient, newest first.
    find.SpeedButton1->click();
    QCOMPARE(find.windowTitle(), QString("数据查询 记录数〖2〗"));
    QCOMPARE(c.patients().fieldByName(u"ID").asInteger(), second); // newest first
    QCOMPARE(c.visits().recordCount(), 3);
    // Column 4 carries the ▲ sort mark in its header, and column 0 is hidden.
    QCOMPARE(find.FlatDBGridjd1->model()->headerData(4, Qt::Horizontal).toString(), QString("▲手机电话"));
    QVERIFY(find.FlatDBGridjd1->isColumnHidden(0));
    // Picking a row in the search grid moves the main patient set, and the visits follow.
    find.FlatDBGridjd1->selectionModel()->setCurrentIndex(find.FlatDBGridjd1->model()->index(1, 1),
                                                          QItemSelectionModel::ClearAndSelect);
    QCOMPARE(c.patients().fieldByName(u"患者姓名").asString(), QString("甲"));
    QCOMPARE(c.visits().recordCount(), 1); // the main window followed
}

// Right after a search the arrow keys move through the patients and Enter takes one, without a
// click into the grid first.
void TestRecords::pickingWithKeysAfterASearch_data()
{
    QTest::addColumn<QString>("typed"); // empty: 全显
    QTest::newRow("after 全显") << "";
    QTest::newRow("after typing into the search box") << "张";
}

void TestRecords::pickingWithKeysAfterASearch()
{
    QFETCH(QString, typed);
    Clinic c;
    c.addPatient("张一", {1}, "ZY");
    c.addPatient("张二", {1, 2}, "ZE");
    c.addPatient("张三", {1, 2, 3}, "ZS");
    TfmFind find(c.context, c.patients(), &c.main());
    // A really active dialog is needed for the Tab and arrow key clicks to reach their widgets.
    find.show();
    find.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&find));
    if (typed.isEmpty()) {
        find.SpeedButton1->click();
    } else {
        // Index 1 of the field box is 患者姓名.
        find.rbXM->setCurrentIndex(1); // 患者姓名
        test::typeText(find.edValue, typed);
    }
    QCOMPARE(c.patients().recordCount(), 3);
    // The row current after the search is the base for the moves below.
    const int first = c.patients().currentIndex();
    // Tab moves focus from the search box into the grid, with no click needed.
    QTest::keyClick(find.edValue, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(find.FlatDBGridjd1));

    // Each arrow key moves the patient set itself by one row.
    QTest::keyClick(find.FlatDBGridjd1, Qt::Key_Down);
    QCOMPARE(c.patients().currentIndex(), first + 1);
    QTest::keyClick(find.FlatDBGridjd1, Qt::Key_Down);
    QCOMPARE(c.patients().currentIndex(), first + 2);
    QTest::keyClick(find.FlatDBGridjd1, Qt::Key_Up);
    QCOMPARE(c.patients().currentIndex(), first + 1);
    const QString chosen = c.patients().fieldByName(u"患者姓名").asString();
    // The three patients have 1, 2 and 3 visits, so the visit count shows that the main window
    // followed the move.
    QCOMPARE(c.visits().recordCount(), chosen == "张一" ? 1 : chosen == "张二" ? 2 : 3);

    // Return takes the current patient and closes the dialog as accepted, keeping that patient
    // current.
    QTest::keyClick(find.FlatDBGridjd1, Qt::Key_Return);
    QVERIFY(!find.isVisible());
    QCOMPARE(find.result(), int(QDialog::Accepted));
    QCOMPARE(c.patients().fieldByName(u"患者姓名").asString(), chosen);
}

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
