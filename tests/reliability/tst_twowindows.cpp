// Two windows of the program on one clinic (a file, or a database server two workstations
// share): neither overwrites what the other saved, case numbers stay unique, restore and
// compaction of a file wait until the other window is gone, and on a server each window shows
// what the other stored.

#include "maintenance/ServerMaintenance.h"
#include "maintenance/TfmBak.h"
#include "platform/database/Database.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RecordSet.h"
#include "platform/database/RowStore.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicSchema.h"
#include "platform/text/Fonts.h"
#include "shell/DatabaseFile.h"
#include "shell/MainForm.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"
#include "support/Typing.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSysInfo>
#include <QtTest>

#include <memory>

using namespace tessaly;
using State = db::RecordSet::State;

namespace {

// One clinic file and the windows open on it, each with its own connection.
struct Clinic {
    Clinic() { program.makeDatabase(); }

    test::ClinicWindow &open()
    {
        windows.push_back(std::make_unique<test::ClinicWindow>(program.paths()));
        return *windows.back();
    }

    qint64 addPatientWithVisit()
    {
        db::Database database;
        if (!program.openDatabase(database))
            return -1;
        (void)database.execute("insert into 患者信息 (患者姓名) values ('张三')", {});
        const qint64 patient = database.lastInsertId().valueOr(-1);
        // A visit as the program stores it: its day at midnight, a treatment plan written.
        (void)database.execute("insert into 诊断表 (患者ID, 就诊次数, 病历号, 就诊时间, 患者主述, 主治医生, 治疗方案) "
                               "values (?, 1, '20260104001', '2026-01-04 00:00:00', '牙疼', '李医生', ?)",
                               {patient, QByteArray("{\\rtf1\\ansi \\u27927?\\u29273?}")});
        return patient;
    }

    static void show(test::ClinicWindow &window, qint64 patient)
    {
        window.patients().setSql("select * from 患者信息 where ID=?", {patient});
        QVERIFY(window.patients().open().ok());
    }

    // Two windows both showing the patient, each hearing of the other's changes.
    std::pair<test::ClinicWindow &, test::ClinicWindow &> twoWindowsShowing(qint64 patient)
    {
        test::ClinicWindow &first = open();
        test::ClinicWindow &second = open();
        show(first, patient);
        show(second, patient);
        return {first, second};
    }

    // The patient's second visit, on 5 January, stored over a connection of its own (or over
    // through's when given: another workstation's).
    void addSecondVisit(qint64 patient, db::Database *through = nullptr)
    {
        db::Database own;
        if (!through) {
            QVERIFY(program.openDatabase(own).ok());
            through = &own;
        }
        QVERIFY(through->execute("insert into 诊断表 (患者ID, 就诊次数, 病历号, 就诊时间) "
                                 "values (?, 2, '20260105001', '2026-01-05 00:00:00')",
                                 {patient})
                    .ok());
    }

    // A patient with one visit, shown in two windows. On a server the second window has not yet
    // heard of the first one's changes (the news is on its way): it works on what it read.
    std::pair<test::ClinicWindow &, test::ClinicWindow &> twoWindowsOnOneVisit()
    {
        const qint64 patient = addPatientWithVisit();
        test::ClinicWindow &first = open();
        test::ClinicWindow &second = open();
        show(first, patient);
        show(second, patient);
        second.dm.ADOCqm.blockSignals(true);
        return {first, second};
    }

    // What a clinic holds: the file's bytes, or every row of a server's tables.
    QByteArray fileHash() const
    {
        if (test::TempProgram::onServer()) {
            db::Database database;
            if (!program.openDatabase(database))
                return {};
            QByteArray rows;
            for (const QString &table : clinicTables()) {
                std::vector<db::FieldInfo> fields;
                db::RowStore store;
                if (!database.select("select * from " + table + " order by ID", {}, fields, store))
                    return {};
                for (int r = 0; r < store.rowCount(); ++r)
                    for (const QVariant &v : store.row(r))
                        rows += v.toByteArray() + '\x1f';
            }
            return QCryptographicHash::hash(rows, QCryptographicHash::Sha1);
        }
        QFile file(program.databasePath());
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                              : QByteArray();
    }

    test::TempProgram program;
    std::vector<std::unique_ptr<test::ClinicWindow>> windows;
};

std::unique_ptr<db::Database> openBackup(const QString &path)
{
    auto file = std::make_unique<db::Database>();
    if (!file->open(path, databasePassword()))
        return {};
    return file;
}

// 修改, a complaint typed over the stored one.
void retypeComplaint(test::ClinicWindow &window, const QString &text)
{
    window.ui().sbEdit->click();
    window.ui().DBMemo1->selectAll();
    test::typeText(window.ui().DBMemo1, text);
}

} // namespace

class TestTwoWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installFontsAndTranslations(); }
    void staleSaveIsRefused_data();
    void staleSaveIsRefused();
    void changedVisitIsNotDeleted();
    void visitDeletedElsewhereIsNotSaved();
    void refusedDeleteWhileEditingKeepsTheOtherChange();
    void twoNewVisitsOfOnePatient();
    void twoNewVisitsInOneSecond();
    void maintenanceWaitsForTheOtherWindow_data();
    void maintenanceWaitsForTheOtherWindow();
    void otherWorkstationsChangesAppear();
    void othersChangesKeepWhatTheUserChose();
    void savedNoteLetsTheWindowFollow();
    void notificationDuringAStatementIsNotLost();
    void newPatientIsReadBackByItsKey();
    void closingKeepsARefusedSave();
    void caseNumberInUseIsRefused_data();
    void caseNumberInUseIsRefused();
    void heldWriteTurnEndsTheWait();
};

void TestTwoWindows::staleSaveIsRefused_data()
{
    QTest::addColumn<bool>("sameColumn"); // the second window changes what the first changed
    QTest::addColumn<QString>("firstComplaint"); // what the first window stores
    QTest::newRow("both change the complaint") << true << "牙疼三天";
    QTest::newRow("one changes the complaint, the other the doctor") << false << "牙疼三天";
    // Case-blind columns: a change of letter case alone is a change all the same.
    QTest::newRow("the first changes only the letter case") << true << "牙疼 PAIN";
}

// Both windows read the visit; the first saves a change. The second window's save does not
// overwrite it: it is refused with a message, the typed text stays, the row is read again, and
// saving again applies the typed text over what the first window stored.
void TestTwoWindows::staleSaveIsRefused()
{
    QFETCH(bool, sameColumn);
    QFETCH(QString, firstComplaint);
    Clinic c;
    const bool caseOnly = firstComplaint.contains("PAIN");
    if (caseOnly) {
        db::Database database;
        QVERIFY(c.program.openDatabase(database).ok());
        c.addPatientWithVisit();
        QVERIFY(database.execute("update 诊断表 set 患者主述='牙疼 pain'", {}).ok());
    }
    test::ClinicWindow &first = c.open();
    test::ClinicWindow &second = c.open();
    const qint64 patient = caseOnly ? 1 : c.addPatientWithVisit();
    Clinic::show(first, patient);
    Clinic::show(second, patient);
    second.dm.ADOCqm.blockSignals(true);
    QVERIFY(first.loggedIn() && second.loggedIn());

    retypeComplaint(first, firstComplaint);
    test::typeText(first.ui().RxRichEdit1, "龋齿"); // and the diagnosis
    first.ui().sbSave->click();
    QVERIFY(first.dialogs.shown.isEmpty());

    if (sameColumn) {
        retypeComplaint(second, "牙龈出血");
    } else {
        second.ui().sbEdit->click();
        second.ui().RzDBComboBox2->lineEdit()->selectAll();
        test::typeText(second.ui().RzDBComboBox2->lineEdit(), "王医生");
    }
    second.ui().sbSave->click();
    QCOMPARE(second.dialogs.texts("error").size(), sameColumn ? 1 : 0);
    if (sameColumn) {
        QVERIFY(second.dialogs.texts("error").constFirst().contains("其他用户修改"));
        QCOMPARE(first.count("select count(*) from 诊断表 where 患者主述='" + firstComplaint + "'"), 1);
        // The typed text is still there, and the visit still being edited.
        QCOMPARE(second.ui().DBMemo1->toPlainText(), QString("牙龈出血"));
        QCOMPARE(second.visits().state(), State::Edit);
        // The note it did not write in shows what the first window stored.
        QCOMPARE(second.ui().RxRichEdit1->toPlainText(), QString("龋齿"));
        second.dialogs.shown.clear();
        second.ui().sbSave->click(); // applied again, knowingly
        QVERIFY(second.dialogs.shown.isEmpty());
        QCOMPARE(second.count("select count(*) from 诊断表 where 患者主述='牙龈出血'"), 1);
        QCOMPARE(second.storedDiagnosis(second.visits().fieldByName(u"ID").asInteger()), QString("龋齿"));
    } else {
        // Different columns: both changes are kept.
        QCOMPARE(second.count("select count(*) from 诊断表 where 患者主述='牙疼三天' and 主治医生='王医生'"), 1);
        QCOMPARE(second.storedDiagnosis(second.visits().fieldByName(u"ID").asInteger()), QString("龋齿"));
    }
}

// The first window changed the visit; the second, which read it before, asks to delete it.
void TestTwoWindows::changedVisitIsNotDeleted()
{
    Clinic c;
    auto [first, second] = c.twoWindowsOnOneVisit();
    retypeComplaint(first, "牙疼三天");
    first.ui().sbSave->click();

    second.dialogs.confirmAnswers.enqueue(true);
    second.ui().N7->trigger(); // 删除当前诊断数据
    QCOMPARE(second.dialogs.texts("error").size(), 1);
    QVERIFY(second.dialogs.texts("error").constFirst().contains("没有删除"));
    QCOMPARE(second.count("select count(*) from 诊断表"), 1);
    // The second window now shows what is stored.
    QCOMPARE(second.ui().DBMemo1->toPlainText(), QString("牙疼三天"));
}

void TestTwoWindows::visitDeletedElsewhereIsNotSaved()
{
    Clinic c;
    auto [first, second] = c.twoWindowsOnOneVisit();
    first.dialogs.confirmAnswers.enqueue(true);
    first.ui().N7->trigger();
    QCOMPARE(first.count("select count(*) from 诊断表"), 0);

    retypeComplaint(second, "牙龈出血");
    second.ui().sbSave->click();
    QCOMPARE(second.dialogs.texts("error").size(), 1);
    QVERIFY(second.dialogs.texts("error").constFirst().contains("其他用户删除"));
    QCOMPARE(second.count("select count(*) from 诊断表"), 0); // not brought back either
}

// A delete refused because the other window changed the visit, while this one was editing it:
// the save that follows writes only what was typed here.
void TestTwoWindows::refusedDeleteWhileEditingKeepsTheOtherChange()
{
    Clinic c;
    auto [first, second] = c.twoWindowsOnOneVisit();
    retypeComplaint(first, "牙疼三天");
    first.ui().sbSave->click();

    second.ui().sbEdit->click();
    second.ui().RzDBComboBox2->lineEdit()->selectAll();
    test::typeText(second.ui().RzDBComboBox2->lineEdit(), "王医生");
    second.dialogs.confirmAnswers.enqueue(true);
    second.ui().N7->trigger();
    QCOMPARE(second.dialogs.texts("error").size(), 1);
    QCOMPARE(second.ui().DBMemo1->toPlainText(), QString("牙疼三天"));
    second.dialogs.shown.clear();
    second.ui().sbSave->click();
    QVERIFY(second.dialogs.shown.isEmpty());
    QCOMPARE(second.count("select count(*) from 诊断表 where 患者主述='牙疼三天' and 主治医生='王医生'"), 1);
}

// Two windows add a visit for the same patient at once: the ordinals differ.
void TestTwoWindows::twoNewVisitsOfOnePatient()
{
    Clinic c;
    auto [first, second] = c.twoWindowsOnOneVisit();
    first.ui().N8->trigger();
    second.ui().N8->trigger();
    QCOMPARE(first.visits().state(), State::Insert);
    QCOMPARE(second.visits().state(), State::Insert);
    first.ui().sbSave->click();
    second.ui().sbSave->click();
    QVERIFY(first.dialogs.shown.isEmpty());
    // Both were given the day's first case number; the second was told of its next one.
    QCOMPARE(second.dialogs.texts("information").size(), 1);
    QVERIFY(second.dialogs.texts("error").isEmpty());
    QCOMPARE(first.count("select count(distinct 病历号) from 诊断表"), 3);
    QCOMPARE(first.count("select count(distinct 就诊次数) from 诊断表"), 3);
    QCOMPARE(first.count("select max(就诊次数) from 诊断表"), 3);
}

// Two chairs start a visit in the same second: both are shown the same number, and the one
// saved second takes the next one.
void TestTwoWindows::twoNewVisitsInOneSecond()
{
    Clinic c;
    test::ClinicWindow &first = c.open();
    test::ClinicWindow &second = c.open();
    QVERIFY(first.enterNewPatient("张三"));
    QVERIFY(second.enterNewPatient("李四"));
    QCOMPARE(first.visits().fieldByName(u"病历号").asString(), QString("20260105001"));
    QCOMPARE(second.visits().fieldByName(u"病历号").asString(), QString("20260105001"));
    first.ui().sbSave->click();
    second.ui().sbSave->click();
    QVERIFY(first.dialogs.shown.isEmpty());
    // The second is told that its visit took another number than the one shown.
    QCOMPARE(second.dialogs.texts("information"),
             QStringList{"病历号 20260105001 已经被另一次就诊使用,这次就诊保存为病历号 20260105002。"});
    QCOMPARE(second.visits().fieldByName(u"病历号").asString(), QString("20260105002"));
    QCOMPARE(second.ui().DBEdit8->text(), QString("20260105002"));
    QCOMPARE(first.count("select count(distinct 病历号) from 诊断表"), 2);
}

void TestTwoWindows::maintenanceWaitsForTheOtherWindow_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("holder"); // window: another window of the program; process: any other program
    QTest::newRow("restore while another window is open") << "restore" << "window";
    QTest::newRow("compaction while another window is open") << "compact" << "window";
    QTest::newRow("restore while another program has the file open") << "restore" << "process";
    QTest::newRow("compaction while another program has the file open") << "compact" << "process";
}

void TestTwoWindows::maintenanceWaitsForTheOtherWindow()
{
    QFETCH(QString, operation);
    QFETCH(QString, holder);
    const bool server = test::TempProgram::onServer();
    Clinic c;
    c.addPatientWithVisit();
    test::ClinicWindow &first = c.open();
    QVERIFY(first.loggedIn());
    const QString backup = c.program.paths().inHomeDir("backup.BAK");
    QVERIFY(server ? backupServer(first.dm.ADOCqm, backup, databasePassword()).ok()
                   : db::copyFileReplacing(c.program.databasePath(), backup).ok());
    // The clinic goes on after the backup, so a restore would change the file.
    QCOMPARE(first.count("select count(*) from 患者信息"), 1);
    QVERIFY(first.dm.ADOCqm.execute("insert into 患者信息 (患者姓名) values ('李四')", {}).ok());

    QProcess other;
    db::Database otherConnection;
    if (holder == "window") {
        QVERIFY(c.open().loggedIn());
    } else if (server) {
        QVERIFY(c.program.openDatabase(otherConnection).ok());
    } else {
        other.start("sh", {"-c", "exec 3<\"$0\"; echo ready; exec sleep 60", c.program.databasePath()});
        QVERIFY(other.waitForReadyRead(5000));
    }
    const QByteArray before = c.fileHash();

    const auto run = [&] {
        TfmBak dialog(first.context, &first.main());
        first.dialogs.shown.clear();
        if (operation == "restore") {
            first.dialogs.fileAnswers.enqueue(backup);
            dialog.Button2->click();
        } else {
            dialog.Button4->click();
        }
    };
    run();
    if (server && operation == "compact") {
        // The server's upkeep runs under everyone's work: nothing to wait for, nothing lost.
        QCOMPARE(first.dialogs.texts("information"), QStringList{"    数据已经成功修复压缩!       "});
        QCOMPARE(first.count("select count(*) from 患者信息"), 2);
        return;
    }
    QCOMPARE(first.dialogs.texts("information").size(), 1);
    QVERIFY(first.dialogs.texts("information").constFirst().contains("正在被其他窗口或程序使用"));
    // Every workstation logs in as the same server user: the message names the computer.
    if (server && holder == "window")
        QVERIFY2(first.dialogs.texts("information").constFirst().contains("电脑 " + QSysInfo::machineHostName()),
                 qPrintable(first.dialogs.texts("information").constFirst()));
    QCOMPARE(c.fileHash(), before);
    // The window goes on working on its file.
    QVERIFY(first.dm.ADOCqm.isOpen());
    QCOMPARE(first.count("select count(*) from 患者信息"), 2);

    // Once the other has gone, it is done.
    if (holder == "window") {
        c.windows.pop_back();
    } else if (server) {
        otherConnection.close();
    } else {
        other.kill();
        QVERIFY(other.waitForFinished(5000));
    }
    // The server notices a connection closed a moment after the workstation closed it.
    QTRY_VERIFY(!server || otherServerUsers(first.dm.ADOCqm).valueOr("?").isEmpty());
    run();
    const QStringList said = first.dialogs.texts("information");
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.constFirst().contains(operation == "restore" ? "成功恢复数据" : "成功修复压缩"), qPrintable(said.constFirst()));
    if (server && operation == "restore") {
        db::Database check;
        QVERIFY(c.program.openDatabase(check).ok());
        QVERIFY(db::compareRows(check, *openBackup(backup), clinicTables()).ok());
    }
}

// On a server, a visit and a picture another workstation adds appear in the window showing that
// patient, without a search; while the window edits the visit nothing changes under the user,
// and what waited appears once the edit is saved.
void TestTwoWindows::otherWorkstationsChangesAppear()
{
    if (!test::TempProgram::onServer())
        QSKIP("workstations tell each other their changes through a database server");
    Clinic c;
    const qint64 patient = c.addPatientWithVisit();
    test::ClinicWindow &first = c.open();
    test::ClinicWindow &second = c.open();
    Clinic::show(first, patient);
    Clinic::show(second, patient);
    QCOMPARE(second.visits().recordCount(), 1);
    const qint64 visit = second.visits().fieldByName(u"ID").asInteger();

    first.ui().N8->trigger();
    first.ui().sbSave->click();
    QVERIFY(first.dialogs.shown.isEmpty());
    QTRY_COMPARE(second.visits().recordCount(), 2);
    QCOMPARE(second.visits().fieldByName(u"ID").asInteger(), visit); // still on its visit

    QVERIFY(first.dm.ADOCqm.execute("insert into 诊断图 (诊断ID, 说明) values (?, '另一台电脑拍的')", {visit}).ok());
    QTRY_COMPARE(second.pictures().recordCount(), 1);
    QCOMPARE(second.pictures().fieldByName(u"说明").asString(), QString("另一台电脑拍的"));

    // Editing: the typed complaint and the rows stay as they are until it is saved.
    retypeComplaint(second, "牙龈出血");
    first.ui().N8->trigger();
    first.ui().sbSave->click();
    QTest::qWait(500);
    QCOMPARE(second.visits().recordCount(), 2);
    QCOMPARE(second.visits().state(), State::Edit);
    QCOMPARE(second.ui().DBMemo1->toPlainText(), QString("牙龈出血"));
    second.ui().sbSave->click();
    QVERIFY(second.dialogs.shown.isEmpty());
    QTRY_COMPARE(second.visits().recordCount(), 3);
    QCOMPARE(second.count("select count(*) from 诊断表 where 患者主述='牙龈出血'"), 1);
}

// A change anywhere (here the patient's phone, saved at the reception desk) reads the rows again,
// and the visit and the picture the doctor picked stay current: the next snapshot or save lands
// where the doctor is, not on the newest visit.
void TestTwoWindows::othersChangesKeepWhatTheUserChose()
{
    if (!test::TempProgram::onServer())
        QSKIP("workstations tell each other their changes through a database server");
    Clinic c;
    const qint64 patient = c.addPatientWithVisit();
    const qint64 older = 1;
    {
        db::Database database;
        QVERIFY(c.program.openDatabase(database).ok());
        c.addSecondVisit(patient, &database);
        for (const char *caption : {"左上", "右上"})
            QVERIFY(database.execute("insert into 诊断图 (诊断ID, 说明) values (?, ?)", {older, QString(caption)}).ok());
    }
    auto [first, second] = c.twoWindowsShowing(patient);
    QCOMPARE(second.visits().recordCount(), 2);
    QVERIFY(second.visits().locate("ID", older)); // last week's visit, to add photos to it
    QCOMPARE(second.pictures().recordCount(), 2);
    QVERIFY(second.pictures().locate("说明", "右上"));
    const qint64 picture = second.pictures().fieldByName(u"ID").asInteger();

    first.ui().sbEdit->click();
    first.ui().DBEdit3->selectAll();
    test::typeText(first.ui().DBEdit3, "13800000000");
    first.ui().sbSave->click();
    QVERIFY(first.dialogs.shown.isEmpty());
    QTRY_COMPARE(second.ui().DBEdit3->text(), QString("13800000000"));
    QCOMPARE(second.visits().fieldByName(u"ID").asInteger(), older);
    QCOMPARE(second.pictures().fieldByName(u"ID").asInteger(), picture);

    // Another picture of the same visit from elsewhere: shown, and the picked one stays current.
    QVERIFY(first.dm.ADOCqm.execute("insert into 诊断图 (诊断ID, 说明) values (?, '下颌')", {older}).ok());
    QTRY_COMPARE(second.pictures().recordCount(), 3);
    QCOMPARE(second.pictures().fieldByName(u"ID").asInteger(), picture);
    QCOMPARE(second.visits().fieldByName(u"ID").asInteger(), older);
    QVERIFY(second.dialogs.shown.isEmpty());
}

// A note written and saved is the visit's again: the window goes on showing what others add.
void TestTwoWindows::savedNoteLetsTheWindowFollow()
{
    if (!test::TempProgram::onServer())
        QSKIP("workstations tell each other their changes through a database server");
    Clinic c;
    const qint64 patient = c.addPatientWithVisit();
    auto [first, second] = c.twoWindowsShowing(patient);
    second.ui().sbEdit->click();
    test::typeText(second.ui().RxRichEdit1, "龋齿");
    second.ui().sbSave->click();
    QVERIFY(second.dialogs.shown.isEmpty());
    QCOMPARE(second.storedDiagnosis(1), QString("龋齿"));

    first.ui().N8->trigger();
    first.ui().sbSave->click();
    QVERIFY(first.dialogs.shown.isEmpty());
    QTRY_COMPARE(second.visits().recordCount(), 2);
}

// The news of another workstation's change that comes in while this window runs a statement of
// its own is read with that statement's answer; it is told all the same.
void TestTwoWindows::notificationDuringAStatementIsNotLost()
{
    if (!test::TempProgram::onServer())
        QSKIP("workstations tell each other their changes through a database server");
    Clinic c;
    const qint64 patient = c.addPatientWithVisit();
    auto [first, second] = c.twoWindowsShowing(patient);
    QCoreApplication::processEvents();
    c.addSecondVisit(patient, &first.dm.ADOCqm);
    // No event is looked at before this: the news arrives during it.
    QCOMPARE(second.count("select count(*) from pg_sleep(0.2)"), 1);
    QTRY_COMPARE(second.visits().recordCount(), 2);
}

// The new patient is read back by the key it was given: another workstation's patient saved a
// moment later does not take its place, nor its first visit.
void TestTwoWindows::newPatientIsReadBackByItsKey()
{
    Clinic c;
    {
        db::Database database;
        QVERIFY(c.program.openDatabase(database).ok());
        // Another workstation saves a patient right after each of ours.
        const Status made = database.isServer()
            ? database.execute("create function 另一台电脑() returns trigger language plpgsql as $$ begin "
                               "if new.患者姓名 = '张三' then insert into 患者信息 (患者姓名) values ('李四'); end if; "
                               "return null; end $$; create trigger 另一台电脑 after insert on 患者信息 "
                               "for each row execute function 另一台电脑()")
            : database.execute("create trigger 另一台电脑 after insert on 患者信息 when new.患者姓名 = '张三' "
                               "begin insert into 患者信息 (患者姓名) values ('李四'); end");
        QVERIFY2(made.ok(), qPrintable(made.error()));
    }
    test::ClinicWindow &window = c.open();
    QVERIFY(window.enterNewPatient("张三"));
    QCOMPARE(window.patients().fieldByName(u"患者姓名").asString(), QString("张三"));
    QCOMPARE(window.ui().DBEdit1->text(), QString("张三"));
    window.ui().sbSave->click();
    QVERIFY(window.dialogs.shown.isEmpty());
    QCOMPARE(window.count("select count(*) from 诊断表 d join 患者信息 p on p.ID = d.患者ID where p.患者姓名 = '张三'"), 1);
    QCOMPARE(window.count("select count(*) from 诊断表"), 1);
}

// The program is closed with a visit being edited and 确定 to saving it; the save is refused
// (another window changed the visit): the program says why and stays, the typed text kept.
void TestTwoWindows::closingKeepsARefusedSave()
{
    Clinic c;
    auto [first, second] = c.twoWindowsOnOneVisit();
    retypeComplaint(first, "牙疼三天");
    first.ui().sbSave->click();

    retypeComplaint(second, "牙龈出血");
    second.dialogs.confirmAnswers.enqueue(true);
    QVERIFY(!second.main().close());
    QCOMPARE(second.dialogs.texts("error").size(), 1);
    QVERIFY(second.dialogs.texts("error").constFirst().contains("其他用户修改"));
    QCOMPARE(second.visits().state(), State::Edit);
    QCOMPARE(second.ui().DBMemo1->toPlainText(), QString("牙龈出血"));
    // Closed again, it saves what was typed, now knowingly over the other change.
    second.dialogs.shown.clear();
    second.dialogs.confirmAnswers.enqueue(true);
    QVERIFY(second.main().close());
    QVERIFY(second.dialogs.texts("error").isEmpty());
    QCOMPARE(first.count("select count(*) from 诊断表 where 患者主述='牙龈出血'"), 1);
}

void TestTwoWindows::caseNumberInUseIsRefused_data()
{
    QTest::addColumn<bool>("newVisit"); // typed over a new visit's number, or into a stored visit
    QTest::newRow("typed over a new visit's number") << true;
    QTest::newRow("typed into a stored visit under 修改") << false;
}

// A case number typed by hand that another visit has is refused; the visit stays as typed.
void TestTwoWindows::caseNumberInUseIsRefused()
{
    QFETCH(bool, newVisit);
    Clinic c;
    const qint64 patient = c.addPatientWithVisit(); // 20260104001
    c.addSecondVisit(patient);
    test::ClinicWindow &window = c.open();
    Clinic::show(window, patient);
    if (newVisit)
        window.ui().N8->trigger();
    else
        window.ui().sbEdit->click(); // on the newest visit, 20260105001
    window.ui().DBEdit8->selectAll();
    test::typeText(window.ui().DBEdit8, "20260104001");
    window.ui().sbSave->click();
    const QStringList errors = window.dialogs.texts("error");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains("病历号 20260104001 已经被另一次就诊使用"), qPrintable(errors.constFirst()));
    QCOMPARE(window.visits().state(), newVisit ? State::Insert : State::Edit);
    QCOMPARE(window.ui().DBEdit8->text(), QString("20260104001"));
    QCOMPARE(window.count("select count(*) from 诊断表 where 病历号='20260104001'"), 1);
    QCOMPARE(window.count("select count(*) from 诊断表"), 2);

    // A free number is taken.
    window.dialogs.shown.clear();
    window.ui().DBEdit8->selectAll();
    test::typeText(window.ui().DBEdit8, "20260105009");
    window.ui().sbSave->click();
    QVERIFY(window.dialogs.shown.isEmpty());
    QCOMPARE(window.count("select count(*) from 诊断表 where 病历号='20260105009'"), 1);
}

// A workstation that went quiet in the middle of a save (gone from the network) holds the
// clinic's write turn: a save elsewhere waits a few seconds, not for ever, and says who holds it.
void TestTwoWindows::heldWriteTurnEndsTheWait()
{
    if (!test::TempProgram::onServer())
        QSKIP("the write turn of a clinic file is the database engine's own lock");
    Clinic c;
    const qint64 patient = c.addPatientWithVisit();
    test::ClinicWindow &window = c.open();
    Clinic::show(window, patient);
    db::Database gone;
    QVERIFY(c.program.openDatabase(gone).ok());
    QVERIFY(gone.beginWrite().ok());

    window.ui().N8->trigger();
    window.ui().DBMemo1->setFocus();
    test::typeText(window.ui().DBMemo1, "牙龈出血");
    window.ui().sbSave->click();
    const QStringList errors = window.dialogs.texts("error");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains("另一台电脑正在保存"), qPrintable(errors.constFirst()));
    QVERIFY2(errors.constFirst().contains("电脑 " + QSysInfo::machineHostName()), qPrintable(errors.constFirst()));
    QCOMPARE(window.visits().state(), State::Insert);
    QCOMPARE(window.ui().DBMemo1->toPlainText(), QString("牙龈出血"));

    gone.rollback();
    window.dialogs.shown.clear();
    window.ui().sbSave->click();
    QVERIFY(window.dialogs.shown.isEmpty());
    QCOMPARE(window.count("select count(*) from 诊断表 where 患者主述='牙龈出血'"), 1);
}

QTEST_MAIN(TestTwoWindows)
#include "tst_twowindows.moc"
