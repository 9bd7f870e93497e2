// The sign-off of a visit on the main window: who may confirm, a confirmed visit read-only, an
// amendment only with a reason and recorded with it, a trainee's visit waiting for a doctor,
// another doctor who confirmed first, and visits that confirm themselves by the clinic's
// setting, driven by the test's clock.

#include "app/TfmMain.h"
#include "platform/database/Database.h"
#include "platform/text/Fonts.h"
#include "records/PatientRecords.h"
#include "records/VisitConfirmation.h"
#include "records/VisitRecords.h"
#include "shell/ClinicConfirmations.h"
#include "shell/MainForm.h"
#include "shell/publicfunction.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"

#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace tessaly;
using State = db::RecordSet::State;

// Lets Role be the type of a QTest data column, as QTest::addColumn<Role> in the data functions
// needs.
Q_DECLARE_METATYPE(tessaly::Role)

namespace {

// The text a confirmed visit's locked controls carry as accessible description or tooltip, and the
// information box its delete handler shows.
const QString kLocked = QStringLiteral("这次就诊已经确认,不能直接修改。如需修改,请点击“修正”并说明原因。");

// Listed first among Clinic's bases, so the program and its database are made before
// ClinicWindow's constructor reads program.paths(), since bases are built in declaration order.
struct FreshProgram {
    FreshProgram() { program.makeDatabase(); }
    test::TempProgram program;
};

// One row of the 修改记录 history, with its JSON content already decoded into a map.
struct Event {
    QString action;
    QString table;
    QVariantMap content;
    QString user;
};

// The main window over a clinic with one patient and one stored visit, on 5 January 2026 at
// 9:30 by its clock.
struct Clinic : FreshProgram, test::ClinicWindow {
    // Stops the whole test binary with qFatal if the login or either insert fails, so no test runs
    // without its patient and visit.
    Clinic() : ClinicWindow(program.paths())
    {
        if (!loggedIn())
            qFatal("login failed");
        patient = run(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {QStringLiteral("张三")});
        // The visit's stored time is midnight; the 09:30 the tests expect in the label comes from
        // the window's clock, not from this row.
        visit = run(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊时间, 就诊次数, 主治医生, 患者主述) "
                                   "values (?, ?, ?, 1, ?, ?)"),
                    {patient, QStringLiteral("20260105001"), QStringLiteral("2026-01-05 00:00:00"),
                     QStringLiteral("王医生"), QStringLiteral("右下牙痛")});
    }

    // Runs one statement on the window's connection and returns the new row's key, or -1 when
    // lastInsertId has none; any failure is fatal, with the statement and its error.
    qint64 run(const QString &sql, const std::vector<QVariant> &params)
    {
        const Result<qint64> done = dm.ADOCqm.execute(sql, params);
        if (!done)
            qFatal("%s: %s", qPrintable(sql), qPrintable(done.error()));
        return dm.ADOCqm.lastInsertId().valueOr(-1);
    }

    // Sets the database writer to the same user before applying the session, so the history rows
    // written afterwards carry that user, as the tests compare against events' user.
    void logIn(Role role, const QString &user)
    {
        Session session;
        session.user = user;
        session.role = role;
        session.personalLogins = true;
        context.session = session;
        QVERIFY(dm.ADOCqm.setWriter(user).ok());
        main().applySession(context.session);
    }

    // Opens the patient record set on this one patient; the tests then read the visit's state from
    // the window.
    void showPatient()
    {
        patients().setSql(QStringLiteral("select * from 患者信息 where ID=?"), {patient});
        QVERIFY(patients().open().ok());
    }

    // Dereferences main().confirmation without a check, so the main window must have made it.
    VisitConfirmation &confirmation() const { return *main().confirmation; }
    QString stateShown() const { return ui().lbConfirm->text(); }

    // Reads history rows with a key above after, in key order; an unopenable set gives an empty
    // list, and content that is not a JSON object becomes an empty map.
    QList<Event> eventsAfter(qint64 after)
    {
        db::RecordSet rows(dm.ADOCqm);
        rows.setSql(QStringLiteral("select 动作, 表名, 内容, 用户 from 修改记录 where ID>? order by ID"), {after});
        QList<Event> events;
        if (!rows.open())
            return events;
        for (int i = 0; i < rows.recordCount(); ++i) {
            (void)rows.moveTo(i);
            events.append({rows.fields(0).asString(), rows.fields(1).asString(),
                           QJsonDocument::fromJson(rows.fields(2).asString().toUtf8()).object().toVariantMap(),
                           rows.fields(3).asString()});
        }
        return events;
    }
    // Taken before an action as a mark, so eventsAfter sees only the rows that action wrote.
    qint64 lastHistoryKey() { return count(QStringLiteral("select max(ID) from 修改记录")); }

    qint64 patient = 0;
    qint64 visit = 0;
};

// Joins each event's action and table with a space, e.g. "确认 诊断表", so a whole sequence can be
// compared in one QCOMPARE.
QStringList actions(const QList<Event> &events)
{
    QStringList said;
    for (const Event &e : events)
        said << e.action + u' ' + e.table;
    return said;
}

} // namespace

class TestVisitConfirmation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test function and every data row.
    void initTestCase() { installFontsAndTranslations(); }
    void confirmByRole_data();
    void confirmByRole();
    void confirmedVisitIsReadOnly();
    void amendment_data();
    void amendment();
    void amendmentGivenUpLeavesNoTrace();
    void traineeVisitWaitsForADoctor();
    void secondConfirmerIsTold();
    void confirmedElsewhereWhileEditing();
    void automaticConfirmation_data();
    void automaticConfirmation();
};

// Two roles that may confirm and two that are refused, each refusal with its own message.
void TestVisitConfirmation::confirmByRole_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("refusal"); // empty when the role confirms
    QTest::newRow("a doctor confirms") << Role::Doctor << "张医生" << "";
    QTest::newRow("管理员 confirms") << Role::Administrator << "管理员" << "";
    QTest::newRow("a trainee is refused") << Role::Trainee << "小刘" << "实习医生不能确认就诊,请医生确认。";
    QTest::newRow("the front desk is refused") << Role::FrontDesk << "前台小王" << "前台不能确认就诊。";
}

void TestVisitConfirmation::confirmByRole()
{
    QFETCH(Role, role);
    QFETCH(QString, user);
    QFETCH(QString, refusal);
    Clinic c;
    c.logIn(role, user);
    c.showPatient();
    QCOMPARE(c.stateShown(), QStringLiteral("待确认"));
    // The history mark is taken after login and display, so only what the confirm handler writes
    // is checked.
    const qint64 mark = c.lastHistoryKey();

    // The handler, whether or not its button could be pressed.
    c.confirmation().sbConfirmClick();

    // A refused role gets exactly its one information box, and the visit keeps its waiting state
    // with no confirmation row and no history.
    if (!refusal.isEmpty()) {
        QCOMPARE(c.dialogs.texts(QStringLiteral("information")), QStringList{refusal});
        QCOMPARE(c.stateShown(), QStringLiteral("待确认"));
        QCOMPARE(c.count(QStringLiteral("select count(*) from 就诊确认")), 0);
        QVERIFY(c.eventsAfter(mark).isEmpty());
        return;
    }
    // An allowed role sees no box at all; the label names the user and the clock's 09:30,
    // confirming is disabled, and amending becomes possible.
    QVERIFY(c.dialogs.shown.isEmpty());
    QCOMPARE(c.stateShown(), QStringLiteral("已确认: %1 2026-01-05 09:30").arg(user));
    QVERIFY(!c.ui().sbConfirm->isEnabled());
    QCOMPARE(c.ui().sbConfirm->accessibleDescription(), QStringLiteral("这次就诊已经确认。"));
    QVERIFY(c.ui().sbAmend->isEnabled());
    const QList<Event> events = c.eventsAfter(mark);
    // Two history rows in this order: the new confirmation row, then the confirm action on the
    // visit table, whose content holds only the confirmer.
    QCOMPARE(actions(events), (QStringList{"新增 就诊确认", "确认 诊断表"}));
    QCOMPARE(events.last().user, user);
    QCOMPARE(events.last().content, (QVariantMap{{QStringLiteral("确认人"), user}}));
}

void TestVisitConfirmation::confirmedVisitIsReadOnly()
{
    Clinic c;
    c.logIn(Role::Doctor, QStringLiteral("张医生"));
    c.showPatient();
    c.confirmation().sbConfirmClick();

    // 修改 edits the patient; the confirmed visit is not let into edit state.
    c.ui().sbEdit->click();
    QCOMPARE(c.patients().state(), State::Edit);
    QCOMPARE(c.visits().state(), State::Browse);
    // After cancelling, asking the visit set to edit is refused as aborted, not silently allowed.
    c.ui().sbCancel->click();
    QVERIFY(c.visits().edit().isAborted());
    for (QWidget *box : {static_cast<QWidget *>(c.ui().RzDBComboBox5), static_cast<QWidget *>(c.ui().RzDBComboBox2)}) {
        QVERIFY(!box->isEnabled());
        QCOMPARE(box->accessibleDescription(), kLocked);
    }
    QVERIFY(!c.ui().N7->isEnabled());
    QCOMPARE(c.ui().N7->toolTip(), kLocked);
    // Its handler, reached anyway, keeps the visit.
    c.main().visits->N7Click();
    // The handler answers with the locked message alone and asks no confirm question, and the
    // visit row is still there.
    QCOMPARE(c.dialogs.texts(QStringLiteral("information")), QStringList{kLocked});
    QVERIFY(c.dialogs.texts(QStringLiteral("confirm")).isEmpty());
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断表")), 1);
    QVERIFY(c.ui().DBMemo1->isReadOnly());
    QVERIFY(c.ui().RxRichEdit1->isReadOnly());
    // Typed at anyway (an automation tool), nothing changes.
    c.ui().DBMemo1->setPlainText(QStringLiteral("改过的主述"));
    QCOMPARE(c.visits().state(), State::Browse);
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断表 where 患者主述='右下牙痛'")), 1);
    QVERIFY(c.dialogs.texts(QStringLiteral("error")).isEmpty());
}

void TestVisitConfirmation::amendment_data()
{
    QTest::addColumn<std::optional<QString>>("reason"); // nullopt: the box is cancelled
    QTest::addColumn<QString>("said");                   // the box shown after it, if any
    QTest::addColumn<bool>("amends");
    // The same message serves both the empty and the all-blank reason.
    const QString empty = QStringLiteral("修正必须说明原因。没有填写原因,这次就诊没有改动。");
    // A nullopt reason stands for the input box being cancelled; that case shows no information
    // box at all.
    QTest::newRow("a reason lets the visit be changed once") << std::optional<QString>(QStringLiteral("漏记过敏史")) << "" << true;
    QTest::newRow("the reason is kept without the blanks around it")
        << std::optional<QString>(QStringLiteral("  漏记过敏史 ")) << "" << true;
    QTest::newRow("an empty reason is refused") << std::optional<QString>(QString()) << empty << false;
    QTest::newRow("blanks are no reason") << std::optional<QString>(QStringLiteral("   ")) << empty << false;
    QTest::newRow("a cancelled box changes nothing") << std::optional<QString>() << "" << false;
}

void TestVisitConfirmation::amendment()
{
    QFETCH(std::optional<QString>, reason);
    QFETCH(QString, said);
    QFETCH(bool, amends);
    Clinic c;
    c.logIn(Role::Doctor, QStringLiteral("张医生"));
    c.showPatient();
    c.confirmation().sbConfirmClick();
    c.logIn(Role::Doctor, QStringLiteral("李医生"));
    // 60 × 60 × 1000 ms is one hour, so the new confirmation after the amendment reads 10:30
    // rather than the first 09:30.
    c.clock.advance(60 * 60 * 1000);
    const qint64 mark = c.lastHistoryKey();

    // The answer is queued before the click, so the input box the amend button opens returns it at
    // once.
    c.dialogs.inputAnswers.enqueue(reason);
    c.ui().sbAmend->click();
    // Exactly one input box is shown, and it is the first dialog, captioned 修正.
    QCOMPARE(c.dialogs.texts(QStringLiteral("input")).size(), 1);
    QCOMPARE(c.dialogs.shown.first().caption, QStringLiteral("修正"));
    // A refused or cancelled amendment leaves the visit in browse, still read-only, with nothing
    // written.
    if (!amends) {
        QCOMPARE(c.dialogs.texts(QStringLiteral("information")), said.isEmpty() ? QStringList() : QStringList{said});
        QCOMPARE(c.visits().state(), State::Browse);
        QVERIFY(c.ui().DBMemo1->isReadOnly());
        QVERIFY(c.eventsAfter(mark).isEmpty());
        return;
    }
    QCOMPARE(c.visits().state(), State::Edit);
    QVERIFY(!c.ui().DBMemo1->isReadOnly());
    QVERIFY(c.ui().RzDBComboBox2->isEnabled());
    c.ui().DBMemo1->setPlainText(QStringLiteral("右下牙痛,青霉素过敏"));
    c.ui().sbSave->click();
    QVERIFY2(c.dialogs.texts(QStringLiteral("error")).isEmpty(), qPrintable(c.dialogs.texts(QStringLiteral("error")).join(u'\n')));
    QCOMPARE(c.visits().state(), State::Browse);

    // The change, its reason and the new confirmer, in that order; the earlier text stays in the
    // history.
    const QList<Event> events = c.eventsAfter(mark);
    // The edit, then the amendment with its reason, then the confirmation row rewritten for the
    // new confirmer.
    QCOMPARE(actions(events), (QStringList{"修改 诊断表", "修正 诊断表", "修改 就诊确认"}));
    // The changed field's history value is a pair, old text first and new text second.
    QCOMPARE(events[0].content.value(QStringLiteral("患者主述")).toList(),
             (QVariantList{QStringLiteral("右下牙痛"), QStringLiteral("右下牙痛,青霉素过敏")}));
    // Both reason rows expect the same stored text, so the blanks around the second row's reason
    // must be trimmed before storing.
    QCOMPARE(events[1].content, (QVariantMap{{QStringLiteral("原因"), QStringLiteral("漏记过敏史")}}));
    // Every row names 李医生, the writer set by the second login, not the first confirmer.
    for (const Event &e : events)
        QCOMPARE(e.user, QStringLiteral("李医生"));
    // Confirmed again, read-only again: once only.
    QCOMPARE(c.stateShown(), QStringLiteral("已确认: 李医生 2026-01-05 10:30"));
    QVERIFY(c.ui().DBMemo1->isReadOnly());
    // Once saved, the amendment is used up: editing is aborted again until another amendment.
    QVERIFY(c.visits().edit().isAborted());
}

void TestVisitConfirmation::amendmentGivenUpLeavesNoTrace()
{
    Clinic c;
    c.logIn(Role::Doctor, QStringLiteral("张医生"));
    c.showPatient();
    c.confirmation().sbConfirmClick();
    const qint64 mark = c.lastHistoryKey();
    c.dialogs.inputAnswers.enqueue(QStringLiteral("写错了"));
    c.ui().sbAmend->click();
    QCOMPARE(c.visits().state(), State::Edit);
    c.ui().DBMemo1->setPlainText(QStringLiteral("不要了"));
    // Cancelling after the reason was accepted must restore the stored text, write no history and
    // clear the pending reason.
    c.ui().sbCancel->click();

    QCOMPARE(c.visits().state(), State::Browse);
    QCOMPARE(c.ui().DBMemo1->toPlainText(), QStringLiteral("右下牙痛"));
    QVERIFY(c.eventsAfter(mark).isEmpty());
    QVERIFY(c.confirmation().amendmentReason().isEmpty());
    QVERIFY(c.visits().edit().isAborted());
}

void TestVisitConfirmation::traineeVisitWaitsForADoctor()
{
    Clinic c;
    c.logIn(Role::Trainee, QStringLiteral("小刘"));
    c.showPatient();
    // N8 starts a new visit for the shown patient, putting the visit set into insert state.
    c.ui().N8->trigger();
    QCOMPARE(c.visits().state(), State::Insert);
    c.ui().DBMemo1->setPlainText(QStringLiteral("复诊"));
    c.ui().sbSave->click();
    QVERIFY2(c.dialogs.texts(QStringLiteral("error")).isEmpty(), qPrintable(c.dialogs.texts(QStringLiteral("error")).join(u'\n')));
    QCOMPARE(c.visits().state(), State::Browse);
    const qint64 newVisit = c.visits().fieldByName(u"ID").asInteger();
    QVERIFY(newVisit != c.visit);
    // Saving a trainee's visit also creates a waiting confirmation row for the new visit's key,
    // which is put into the SQL with arg.
    QCOMPARE(c.count(QStringLiteral("select count(*) from 就诊确认 where 诊断ID=%1 and 状态='待确认'").arg(newVisit)), 1);
    QCOMPARE(c.stateShown(), QStringLiteral("待确认"));
    // Still the trainee's to change until a doctor confirms it.
    QVERIFY(c.visits().edit().ok());
    c.visits().cancel();
    // The trainee's confirm button is disabled, while the same visit gets an enabled one once a
    // doctor logs in.
    QVERIFY(!c.ui().sbConfirm->isEnabled());

    c.logIn(Role::Doctor, QStringLiteral("张医生"));
    // Changing the session keeps the visit set on the new visit, so the doctor confirms that visit
    // and not the stored one.
    QCOMPARE(c.visits().fieldByName(u"ID").asInteger(), newVisit);
    QCOMPARE(c.stateShown(), QStringLiteral("待确认"));
    QVERIFY(c.ui().sbConfirm->isEnabled());
    c.ui().sbConfirm->click();
    // The clock was not moved, so the time shown is still 09:30.
    QCOMPARE(c.stateShown(), QStringLiteral("已确认: 张医生 2026-01-05 09:30"));
    QCOMPARE(c.count(QStringLiteral("select count(*) from 就诊确认 where 诊断ID=%1 and 状态='已确认'").arg(newVisit)), 1);
}

void TestVisitConfirmation::secondConfirmerIsTold()
{
    Clinic c;
    c.logIn(Role::Doctor, QStringLiteral("张医生"));
    c.showPatient();
    QCOMPARE(c.stateShown(), QStringLiteral("待确认"));
    // Another doctor at another workstation confirms the visit this window shows as waiting.
    db::Database other;
    QVERIFY(c.program.openDatabase(other).ok());
    QVERIFY(other.setWriter(QStringLiteral("李医生")).ok());
    QVERIFY(ClinicConfirmations(other).confirm(c.visit, QStringLiteral("李医生"), QDateTime(QDate(2026, 1, 5), QTime(9, 10))).ok());

    // Instead of confirming again, the handler reports the earlier confirmer and time and
    // refreshes the label to them; the counts show that no second confirmation row and no second
    // confirm history row were written.
    c.confirmation().sbConfirmClick();
    QCOMPARE(c.dialogs.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("这次就诊已经由 李医生 在 2026-01-05 09:10 确认过了。")});
    QCOMPARE(c.stateShown(), QStringLiteral("已确认: 李医生 2026-01-05 09:10"));
    QCOMPARE(c.count(QStringLiteral("select count(*) from 就诊确认")), 1);
    QCOMPARE(c.count(QStringLiteral("select count(*) from 修改记录 where 动作='确认'")), 1);
}

void TestVisitConfirmation::confirmedElsewhereWhileEditing()
{
    Clinic c;
    c.logIn(Role::Doctor, QStringLiteral("张医生"));
    c.showPatient();
    c.ui().sbEdit->click();
    QCOMPARE(c.visits().state(), State::Edit);
    c.ui().DBMemo1->setPlainText(QStringLiteral("右下牙痛加重"));
    db::Database other;
    QVERIFY(c.program.openDatabase(other).ok());
    QVERIFY(ClinicConfirmations(other).confirm(c.visit, QStringLiteral("李医生"), QDateTime(QDate(2026, 1, 5), QTime(9, 10))).ok());

    // The save is refused with one error box whose start names the other confirmer, while the
    // window's typed text and the stored text both stay as they were.
    c.ui().sbSave->click();
    const QStringList errors = c.dialogs.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("这次就诊已经由 李医生 确认,您的修改没有保存。")), qPrintable(errors.first()));
    // Nothing stored; what was typed is still there to be given up.
    QCOMPARE(c.visits().state(), State::Edit);
    QCOMPARE(c.ui().DBMemo1->toPlainText(), QStringLiteral("右下牙痛加重"));
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断表 where 患者主述='右下牙痛'")), 1);
    c.ui().sbCancel->click();
    // Cancelling then reloads the visit, and the label shows the confirmation made elsewhere.
    QCOMPARE(c.stateShown(), QStringLiteral("已确认: 李医生 2026-01-05 09:10"));
}

// Off cases use 1000 hours, so only the setting can keep them off; a 24-hour setting confirms at
// 25 hours but not at 23, and " 2 " still counts as 2 after trimming.
void TestVisitConfirmation::automaticConfirmation_data()
{
    QTest::addColumn<QString>("setting"); // [confirm] autohours; "-" for none in the file
    QTest::addColumn<int>("hoursLater");  // the clock, after the visit was written
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("off when the file says nothing") << "-" << 1000 << false;
    QTest::newRow("off at 0") << "0" << 1000 << false;
    QTest::newRow("off for what is no number") << "一天" << 1000 << false;
    QTest::newRow("off for a negative number") << "-24" << 1000 << false;
    QTest::newRow("not before the hours are over") << "24" << 23 << false;
    QTest::newRow("after the hours without a change") << "24" << 25 << true;
    QTest::newRow("blanks around the number") << " 2 " << 3 << true;
}

void TestVisitConfirmation::automaticConfirmation()
{
    QFETCH(QString, setting);
    QFETCH(int, hoursLater);
    QFETCH(bool, confirmed);
    Clinic c;
    c.logIn(Role::Doctor, QStringLiteral("张医生"));
    c.showPatient();
    // The "-" row writes nothing, testing a settings file with no autohours key.
    if (setting != QLatin1String("-"))
        QVERIFY(OpenSettingsFile(c.context.paths).writeString(QStringLiteral("confirm"), QStringLiteral("autohours"), setting).ok());
    // The visit was written just now by the history's clock; the window's clock moves on.
    const QDateTime now = QDateTime::currentDateTime().addSecs(qint64(hoursLater) * 3600);
    c.clock.setNow(now);

    // The call succeeds whether or not it confirms anything, and it never shows a dialog.
    QVERIFY(c.confirmation().confirmAutomatically());
    QVERIFY(c.dialogs.shown.isEmpty());
    if (!confirmed) {
        QCOMPARE(c.stateShown(), QStringLiteral("待确认"));
        QCOMPARE(c.count(QStringLiteral("select count(*) from 就诊确认")), 0);
        return;
    }
    // Automatic confirmations name 自动确认 as the confirmer and the clock's time to the minute.
    QCOMPARE(c.stateShown(), QStringLiteral("已确认: 自动确认 ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    QVERIFY(c.visits().edit().isAborted());
    // A second round finds nothing left to do.
    QVERIFY(c.confirmation().confirmAutomatically());
    QCOMPARE(c.count(QStringLiteral("select count(*) from 修改记录 where 动作='确认'")), 1);
}

// Builds the test program's main function; the moc include after it is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestVisitConfirmation)
#include "tst_visitconfirmation.moc"
