// The visits' sign-offs without a window: confirming (once, whoever comes second), the trainee's
// waiting visit, the amendment's reason and the visits that confirm themselves, each read back
// from the table and from the history, on the clinic file and on a server.

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "shell/ClinicConfirmations.h"
#include "support/TempProgram.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace tessaly;

using State = Confirmation::State;
// Registers State with Qt's metatype system so QTest::addColumn<State> and QFETCH can carry it
// through the data rows.
Q_DECLARE_METATYPE(Confirmation::State)

namespace {

// A fixed moment used as the confirming time; setState stamps its confirmed rows one day earlier,
// so a test can tell an existing sign-off from one just written by its time.
const QDateTime kMorning(QDate(2026, 1, 5), QTime(9, 30));

// One row of the history as the tests compare it: the action, the table, and the content as
// parsed JSON (the engines write it differently).
struct Event {
    QString action;
    QString table;
    // The key of the changed record, which the tests compare with the visit's key.
    qint64 row = 0;
    QVariantMap content;
    // The writer the history recorded for the change.
    QString user;
};

// One fresh database per test, opened and given a writer, with a ClinicConfirmations bound to it.
// Every test checks opened before touching anything else.
struct Clinic {
    Clinic()
    {
        program.makeDatabase();
        opened = program.openDatabase(database);
        // setWriter runs only when opening worked, so opened keeps the first failure rather than
        // being overwritten by a later one.
        if (opened)
            opened = database.setWriter(QStringLiteral("张医生"));
    }

    // Fixture setup cannot use QVERIFY here because the helper returns a value, so any failed
    // statement ends the whole test program with qFatal. The result is the last inserted key, or
    // -1 when there is none.
    qint64 run(const QString &sql, const std::vector<QVariant> &params = {})
    {
        const Result<qint64> done = database.execute(sql, params);
        if (!done)
            qFatal("%s: %s", qPrintable(sql), qPrintable(done.error()));
        return database.lastInsertId().valueOr(-1);
    }

    // Inserts a patient and their first visit and returns the visit's key. The case number is "V"
    // followed by the patient's key, for example V7 for patient 7, so repeated calls in one test
    // never collide.
    qint64 visit()
    {
        const qint64 patient = run(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {QStringLiteral("张三")});
        return run(QStringLiteral("insert into 诊断表 (患者ID, 就诊次数, 病历号, 就诊时间) values (?, 1, ?, ?)"),
                   {patient, QStringLiteral("V%1").arg(patient), QStringLiteral("2026-01-05 00:00:00")});
    }

    // Writes the 就诊确认 row for a state straight through SQL, bypassing ClinicConfirmations. None
    // writes nothing. Confirmed names `by` and is stamped one day before kMorning.
    void setState(qint64 visit, State state, const QString &by = QStringLiteral("李医生"))
    {
        if (state == State::Waiting)
            run(QStringLiteral("insert into 就诊确认 (诊断ID, 状态) values (?, ?)"), {visit, QStringLiteral("待确认")});
        else if (state == State::Confirmed)
            run(QStringLiteral("insert into 就诊确认 (诊断ID, 状态, 确认人, 确认时间) values (?, ?, ?, ?)"),
                {visit, QStringLiteral("已确认"), by, kMorning.addDays(-1)});
    }

    qint64 historyRows()
    {
        // Gives -1 if the count fails, which no expected count can equal.
        return database.scalar(QStringLiteral("select count(*) from 修改记录")).valueOr(-1).toLongLong();
    }

    // The history from the row after `after`.
    QList<Event> eventsAfter(qint64 after)
    {
        // Reads the rows in key order, so index 0 is the earliest change after the mark.
        db::RecordSet rows(database);
        rows.setSql(QStringLiteral("select 动作, 表名, 行ID, 内容, 用户 from 修改记录 where ID>? order by ID"), {after});
        QList<Event> events;
        // A failed open yields an empty list, which then fails any comparison that expects events.
        if (!rows.open())
            return events;
        for (int i = 0; i < rows.recordCount(); ++i) {
            (void)rows.moveTo(i);
            events.append({rows.fields(0).asString(), rows.fields(1).asString(), rows.fields(2).asInteger(),
                           QJsonDocument::fromJson(rows.fields(3).asString().toUtf8()).object().toVariantMap(),
                           rows.fields(4).asString()});
        }
        return events;
    }

    qint64 lastHistoryKey()
    {
        // On an empty history, max gives a null that toLongLong turns into 0, so eventsAfter of
        // that mark reads every row.
        return database.scalar(QStringLiteral("select max(ID) from 修改记录")).valueOr(0).toLongLong();
    }

    qint64 confirmationRows(qint64 visit)
    {
        return database.scalar(QStringLiteral("select count(*) from 就诊确认 where 诊断ID=?"), {visit}).valueOr(-1).toLongLong();
    }

    test::TempProgram program;
    db::Database database;
    Status opened;
    // Declared after database, so it is built on an already constructed database object.
    ClinicConfirmations confirmations{database};
};

// Flattens each event to "action table", for example {确认, 诊断表} becomes "确认 诊断表", so a whole
// sequence is checked in one comparison.
QStringList actions(const QList<Event> &events)
{
    QStringList said;
    for (const Event &e : events)
        said << e.action + u' ' + e.table;
    return said;
}

} // namespace

class TestClinicConfirmations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void confirm_data();
    void confirm();
    void secondConfirmerIsTold();
    void confirmRefused_data();
    void confirmRefused();
    void traineeVisitWaits();
    void amendmentRecordsItsReasonAndNewConfirmer();
    void automaticConfirmation_data();
    void automaticConfirmation();
    void stateText_data();
    void stateText();
};

void TestClinicConfirmations::init()
{
    // Runs before every test function. When the engine variable asks for a server and none is
    // configured, each test fails instead of quietly running on the clinic file.
    if (qEnvironmentVariable("TESSALY_TEST_ENGINE") == QLatin1String("server") && !test::TempProgram::onServer())
        QFAIL("TESSALY_TEST_PG names no database server: run the tests with scripts/test.sh");
}

void TestClinicConfirmations::confirm_data()
{
    QTest::addColumn<State>("before");
    QTest::addColumn<bool>("already");
    // Columns: the state set up beforehand, whether confirm reports the visit was already
    // confirmed, who stands as confirmer afterwards, and the history actions expected. The
    // already-confirmed row keeps the earlier confirmer and writes no history.
    QTest::addColumn<QString>("confirmer"); // as it stands afterwards
    QTest::addColumn<QStringList>("recorded");
    QTest::newRow("a visit nobody signed off gets its row")
        << State::None << false << "张医生" << QStringList{"新增 就诊确认", "确认 诊断表"};
    QTest::newRow("a trainee's waiting visit is confirmed in its row")
        << State::Waiting << false << "张医生" << QStringList{"修改 就诊确认", "确认 诊断表"};
    QTest::newRow("a confirmed visit stays as it was")
        << State::Confirmed << true << "李医生" << QStringList();
}

void TestClinicConfirmations::confirm()
{
    QFETCH(State, before);
    QFETCH(bool, already);
    QFETCH(QString, confirmer);
    QFETCH(QStringList, recorded);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 visit = c.visit();
    c.setState(visit, before);
    // The history key before confirming, so only what confirm itself writes is compared.
    const qint64 mark = c.lastHistoryKey();

    const Result<ClinicConfirmations::Outcome> done = c.confirmations.confirm(visit, QStringLiteral("张医生"), kMorning);
    QVERIFY2(done.ok(), qPrintable(done.error()));
    QCOMPARE(done->already, already);
    QCOMPARE(done->confirmation.state, State::Confirmed);
    QCOMPARE(done->confirmation.by, confirmer);

    const Result<Confirmation> stands = c.confirmations.of(visit);
    QVERIFY(stands.ok());
    QCOMPARE(stands->state, State::Confirmed);
    QCOMPARE(stands->by, confirmer);
    // Only a new sign-off carries kMorning; an existing one keeps its earlier stamp.
    if (!already)
        QCOMPARE(stands->at, kMorning);
    // One row in every case: None inserts it, and Waiting updates the existing row rather than
    // adding a second.
    QCOMPARE(c.confirmationRows(visit), 1);

    const QList<Event> events = c.eventsAfter(mark);
    QCOMPARE(actions(events), recorded);
    for (const Event &e : events)
        QCOMPARE(e.user, QStringLiteral("张医生"));
    if (!events.isEmpty()) {
        // The last event is the confirmation, recorded against the visit.
        QCOMPARE(events.last().row, visit);
        QCOMPARE(events.last().content, (QVariantMap{{QStringLiteral("确认人"), QStringLiteral("张医生")}}));
        const QVariantMap change = events.first().content;
        // Changed fields are stored as a two-element list, and element 1 is the new value.
        QCOMPARE(change.value(QStringLiteral("状态")).toList().value(1).toString(), QStringLiteral("已确认"));
    }
}

void TestClinicConfirmations::secondConfirmerIsTold()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 visit = c.visit();
    c.setState(visit, State::Waiting);
    // A second workstation that saw the visit waiting, as the first did.
    db::Database other;
    QVERIFY(c.program.openDatabase(other).ok());
    QVERIFY(other.setWriter(QStringLiteral("李医生")).ok());
    ClinicConfirmations second(other);
    QCOMPARE(second.of(visit).valueOr({}).state, State::Waiting);

    const Result<ClinicConfirmations::Outcome> first = c.confirmations.confirm(visit, QStringLiteral("张医生"), kMorning);
    QVERIFY2(first.ok() && !first->already, qPrintable(first.error()));
    // A minute later, the second call neither fails nor overwrites. It reports already and returns
    // the first confirmer and the first time.
    const Result<ClinicConfirmations::Outcome> late = second.confirm(visit, QStringLiteral("李医生"), kMorning.addSecs(60));
    QVERIFY2(late.ok(), qPrintable(late.error()));
    QVERIFY(late->already);
    QCOMPARE(late->confirmation.by, QStringLiteral("张医生"));
    QCOMPARE(late->confirmation.at, kMorning);

    QCOMPARE(c.confirmationRows(visit), 1);
    // Only one 确认 event reaches the history even though two confirmations were attempted.
    QCOMPARE(c.database.scalar(QStringLiteral("select count(*) from 修改记录 where 动作=?"), {QStringLiteral("确认")})
                 .valueOr(-1)
                 .toLongLong(),
             1);
    // The table itself keeps one sign-off per visit, whoever writes past the turns.
    QVERIFY(!other.execute(QStringLiteral("insert into 就诊确认 (诊断ID, 状态) values (?, ?)"), {visit, QStringLiteral("待确认")}).ok());
}

void TestClinicConfirmations::confirmRefused_data()
{
    // Which kind of visit to confirm, and a fragment the error text must contain.
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("error");
    QTest::newRow("a visit not saved yet") << "unsaved" << "还没有保存";
    QTest::newRow("a visit deleted meanwhile") << "deleted" << "已经被删除";
}

void TestClinicConfirmations::confirmRefused()
{
    QFETCH(QString, which);
    QFETCH(QString, error);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    // Stays a null QVariant for the unsaved case, standing for a key not assigned yet.
    QVariant visit;
    if (which == QLatin1String("deleted")) {
        const qint64 gone = c.visit();
        c.run(QStringLiteral("delete from 诊断表 where ID=?"), {gone});
        visit = gone;
    }
    const qint64 rows = c.historyRows();
    const Result<ClinicConfirmations::Outcome> done = c.confirmations.confirm(visit, QStringLiteral("张医生"), kMorning);
    QVERIFY(!done.ok());
    QVERIFY2(done.error().contains(error), qPrintable(done.error()));
    // A refusal writes no history and leaves no transaction open behind it.
    QCOMPARE(c.historyRows(), rows);
    QVERIFY(!c.database.inTransaction());
}

void TestClinicConfirmations::traineeVisitWaits()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 visit = c.visit();
    // A visit with no 就诊确认 row reads as None, and `of` still succeeds.
    QCOMPARE(c.confirmations.of(visit).valueOr({}).state, State::None);
    QVERIFY(c.confirmations.markWaiting(visit).ok());
    const Result<Confirmation> stands = c.confirmations.of(visit);
    QVERIFY(stands.ok());
    QCOMPARE(stands->state, State::Waiting);
    QVERIFY(stands->by.isEmpty());
    // A waiting visit has no confirmer, and its text equals what stateText expects for None.
    QCOMPARE(confirmationText(*stands), QStringLiteral("待确认"));
}

void TestClinicConfirmations::amendmentRecordsItsReasonAndNewConfirmer()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 visit = c.visit();
    c.setState(visit, State::Confirmed, QStringLiteral("李医生"));
    const qint64 mark = c.lastHistoryKey();

    // The amended visit's write: its change and what goes with it, in one transaction.
    QVERIFY(c.database.beginWrite().ok());
    c.run(QStringLiteral("update 诊断表 set 患者主述=? where ID=?"), {QStringLiteral("补记: 左上牙龈肿痛"), visit});
    QVERIFY(c.confirmations.recordAmendment(visit, QStringLiteral("漏记主诉"), QStringLiteral("张医生"), kMorning).ok());
    QVERIFY(c.database.commit().ok());

    const QList<Event> events = c.eventsAfter(mark);
    // The expected order is the field change, then the 修正 event carrying only the reason, then the
    // confirmer's change on the existing row.
    QCOMPARE(actions(events), (QStringList{"修改 诊断表", "修正 诊断表", "修改 就诊确认"}));
    QCOMPARE(events[0].content.value(QStringLiteral("患者主述")).toList().value(1).toString(), QStringLiteral("补记: 左上牙龈肿痛"));
    QCOMPARE(events[1].row, visit);
    QCOMPARE(events[1].content, (QVariantMap{{QStringLiteral("原因"), QStringLiteral("漏记主诉")}}));
    // The confirmer change pairs the earlier confirmer with the amending user, as [old, new].
    QCOMPARE(events[2].content.value(QStringLiteral("确认人")).toList(),
             (QVariantList{QStringLiteral("李医生"), QStringLiteral("张医生")}));
    const Result<Confirmation> stands = c.confirmations.of(visit);
    QCOMPARE(stands->state, State::Confirmed);
    QCOMPARE(stands->by, QStringLiteral("张医生"));
}

void TestClinicConfirmations::automaticConfirmation_data()
{
    // The visits are written now, by the history's clock; the rule is told when "now" is.
    QTest::addColumn<State>("before");
    // 24*60+5 is 1445 minutes, five past the 24-hour setting; 24*60-5 is 1435, five short of it.
    QTest::addColumn<int>("minutesLater"); // how long after the visit's last change the round runs
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("unchanged longer than the setting") << State::None << 24 * 60 + 5 << true;
    QTest::newRow("a waiting visit unchanged longer") << State::Waiting << 24 * 60 + 5 << true;
    QTest::newRow("changed within the setting") << State::None << 24 * 60 - 5 << false;
    QTest::newRow("a waiting visit changed within it") << State::Waiting << 60 << false;
}

void TestClinicConfirmations::automaticConfirmation()
{
    QFETCH(State, before);
    QFETCH(int, minutesLater);
    QFETCH(bool, confirmed);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    // Taken before the inserts, so the history's stamps for the visit fall at or after this
    // moment.
    const QDateTime written = QDateTime::currentDateTime();
    const qint64 visit = c.visit();
    c.setState(visit, before);
    // A confirmed visit is left alone however old it is.
    const qint64 signedOff = c.visit();
    c.setState(signedOff, State::Confirmed);
    const qint64 mark = c.lastHistoryKey();

    const QDateTime now = written.addSecs(qint64(minutesLater) * 60);
    // With 1445 minutes the cutoff is five minutes after `written`, so the visit counts as
    // unchanged; with 1435 the cutoff is five minutes before it, so it does not.
    const Result<int> done = c.confirmations.confirmUnchangedSince(now.addSecs(-24 * 3600), now, 24);
    QVERIFY2(done.ok(), qPrintable(done.error()));
    // The count covers only the visit under test; the signed-off one is never counted.
    QCOMPARE(*done, confirmed ? 1 : 0);
    const Result<Confirmation> stands = c.confirmations.of(visit);
    QCOMPARE(stands->state, confirmed ? State::Confirmed : before);
    QCOMPARE(c.confirmations.of(signedOff).valueOr({}).by, QStringLiteral("李医生"));
    const QList<Event> events = c.eventsAfter(mark);
    if (!confirmed) {
        QVERIFY(events.isEmpty());
        return;
    }
    QCOMPARE(stands->by, QStringLiteral("自动确认"));
    // Kept to the second.
    QCOMPARE(stands->at, QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
    QCOMPARE(actions(events).last(), QStringLiteral("确认 诊断表"));
    // The event names the automatic confirmer and the hour setting that applied.
    QCOMPARE(events.last().content, (QVariantMap{{QStringLiteral("确认人"), QStringLiteral("自动确认")},
                                                 {QStringLiteral("未改动小时"), 24}}));
}

void TestClinicConfirmations::stateText_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("text");
    // The confirmed text gives the confirmer and the time to the minute.
    QTest::newRow("confirmed names who and when") << State::Confirmed << "已确认: 张医生 2026-01-05 09:30";
    QTest::newRow("waiting") << State::Waiting << "待确认";
    // A visit nobody touched reads the same as a waiting one.
    QTest::newRow("nobody signed it off yet") << State::None << "待确认";
}

void TestClinicConfirmations::stateText()
{
    QFETCH(State, state);
    QFETCH(QString, text);
    Confirmation c;
    c.state = state;
    if (state == State::Confirmed) {
        c.by = QStringLiteral("张医生");
        c.at = kMorning;
    }
    QCOMPARE(tessaly::confirmationText(c), text);
}

QTEST_MAIN(TestClinicConfirmations)
#include "tst_clinicconfirmations.moc"
