// A clinic on a shared database server: backup into a clinic file, restore from one (all or
// nothing), moving a clinic file in, and a server that cannot be reached.

#include "MaintenanceFixture.h"

#include "maintenance/ServerMaintenance.h"
#include "maintenance/TfmBak.h"
#include "platform/database/RowStore.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicSchema.h"
#include "shell/ClinicServer.h"

#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// The maintenance dialog over a fresh clinic on the test server, with a patient, a visit with
// its notes and two pictures.
struct ServerClinic {
    Installation install;
    std::unique_ptr<TfmBak> dialog;
    int terminations = 0;

    ServerClinic()
    {
        db::Database &database = install.database();
        addPatients(database, {QStringLiteral("张三")});
        execute(database,
                QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊时间, 患者主述, 医生诊断) values (1, '20260105001', "
                               "'2026-01-05 09:30:00', '牙疼', ?)"),
                {QByteArray("{\\rtf1 龋齿}")});
        addPictures(database, 2, 30000);
        dialog = std::make_unique<TfmBak>(install.context, nullptr);
        dialog->requestTermination = [this] { ++terminations; };
    }
    db::Database &server() { return install.database(); }
    ScriptedDialogs &dialogs() { return install.dialogs; }
    QString home(const QString &name) const { return install.program.paths().inHomeDir(name); }

    void backupTo(const QString &path)
    {
        dialogs().fileAnswers.enqueue(path);
        dialog->Button1->click();
    }
};

std::unique_ptr<db::Database> openFile(const QString &path)
{
    auto file = std::make_unique<db::Database>();
    if (!file->open(path, databasePassword()))
        return {};
    return file;
}

} // namespace

class TestServerMaintenance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void backupIsAClinicFile();
    void backupSeesOneMoment();
    void backupFailureKeepsTheEarlierFile();
    void restoreOfABackup();
    void restoreIsAllOrNothing();
    void restoreDoesNotWaitBehindABackup();
    void upkeepNeedsTheTablesOwner();
    void moveIn();
    void unreachableServerIsSaid();
};

void TestServerMaintenance::initTestCase()
{
    if (qEnvironmentVariable("TESSALY_TEST_PG").isEmpty())
        QSKIP("no database server: run the tests with scripts/test.sh");
    qputenv("TESSALY_TEST_ENGINE", "server");
}

// 备份 writes a clinic file that opens anywhere with the program's password and holds every row
// of the server, pictures and notes byte for byte; a file of its own keeps numbering after them.
void TestServerMaintenance::backupIsAClinicFile()
{
    ServerClinic clinic;
    clinic.backupTo(clinic.home(QStringLiteral("clinic.BAK")));
    QCOMPARE(clinic.dialogs().texts(QStringLiteral("information")), QStringList{kBackupDone});
    std::unique_ptr<db::Database> file = openFile(clinic.home(QStringLiteral("clinic.BAK")));
    QVERIFY(file);
    QVERIFY(!file->isServer());
    const Status same = db::compareRows(clinic.server(), *file, clinicTables());
    QVERIFY2(same.ok(), qPrintable(same.error()));
    execute(*file, QStringLiteral("insert into 诊断图 (说明) values ('新')"));
    QCOMPARE(file->lastInsertId().valueOr(-1), 3);
    QCOMPARE(filesIn(clinic.install.program.paths().homeDir), QStringList{QStringLiteral("clinic.BAK")});
}

// What another workstation writes while the backup reads is not half in it: each of its saves
// (a patient with a visit, in one transaction) is in the copy whole or not at all.
void TestServerMaintenance::backupSeesOneMoment()
{
    ServerClinic clinic;
    addPictures(clinic.server(), 150, 20000); // a copy that takes a while
    std::atomic<bool> stop = false;
    std::atomic<int> saves = 0;
    QString writerFailure;
    const QString connection = clinic.install.program.serverConnection();
    std::unique_ptr<QThread> writer(QThread::create([&] {
        db::Database other;
        Status s = other.openServer(connection);
        for (int i = 0; s && !stop; ++i) {
            s = other.beginWrite();
            if (s)
                s = other.execute(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {QStringLiteral("W%1").arg(i)}).status();
            Result<qint64> patient = s ? other.lastInsertId() : Result<qint64>(s);
            if (patient)
                s = other.execute(QStringLiteral("insert into 诊断表 (患者ID, 病历号) values (?, ?)"), {*patient, QStringLiteral("W%1").arg(i)}).status();
            else
                s = patient.status();
            if (s)
                s = other.commit();
            if (s)
                ++saves;
        }
        if (!s)
            writerFailure = s.error();
    }));
    writer->start();
    QTRY_VERIFY(saves > 0 || !writerFailure.isEmpty());
    const int before = saves;
    clinic.backupTo(clinic.home(QStringLiteral("clinic.BAK")));
    const int after = saves;
    stop = true;
    writer->wait();
    QVERIFY2(writerFailure.isEmpty(), qPrintable(writerFailure));
    QCOMPARE(clinic.dialogs().texts(QStringLiteral("information")), QStringList{kBackupDone});
    QVERIFY2(after > before, "the other workstation saved nothing while the backup ran");

    std::unique_ptr<db::Database> file = openFile(clinic.home(QStringLiteral("clinic.BAK")));
    QVERIFY(file);
    const QStringList patients = column(*file, QStringLiteral("select count(*) from 患者信息 where 患者姓名 like 'W%'"));
    QCOMPARE(column(*file, QStringLiteral("select count(*) from 诊断表 where 病历号 like 'W%'")), patients);
    QCOMPARE(column(*file, QStringLiteral("select count(*) from 诊断表 d left join 患者信息 p on p.ID = d.患者ID "
                                          "where d.病历号 like 'W%' and p.ID is null")),
             QStringList{"0"});
    QVERIFY(patients.value(0).toInt() >= before);
}

void TestServerMaintenance::backupFailureKeepsTheEarlierFile()
{
    ServerClinic clinic;
    addPictures(clinic.server(), 20, 4000);
    const QString target = clinic.home(QStringLiteral("clinic.BAK"));
    writeFile(target, "last week's backup");
    {
        FileSizeLimit diskFull(8192);
        clinic.backupTo(target);
    }
    QCOMPARE(clinic.dialogs().texts(QStringLiteral("information")), QStringList{kBackupFailed});
    QCOMPARE(fileBytes(target), QByteArray("last week's backup"));
    QCOMPARE(filesIn(clinic.install.program.paths().homeDir), QStringList{QStringLiteral("clinic.BAK")});
}

// 恢复 puts the backup's rows back on the server, keys included, and the program starts again.
void TestServerMaintenance::restoreOfABackup()
{
    ServerClinic clinic;
    const QString backup = clinic.home(QStringLiteral("monday.BAK"));
    clinic.backupTo(backup);
    addPatients(clinic.server(), {QStringLiteral("备份后的患者")});
    execute(clinic.server(), QStringLiteral("delete from 诊断图 where ID=1"));

    clinic.dialogs().fileAnswers.enqueue(backup);
    clinic.dialog->Button2->click();
    QCOMPARE(clinic.dialogs().texts(QStringLiteral("information")).value(1), kRestoreDone);
    QCOMPARE(clinic.terminations, 1);
    QVERIFY(!clinic.server().isOpen());

    db::Database server;
    QVERIFY(clinic.install.program.openDatabase(server).ok());
    std::unique_ptr<db::Database> file = openFile(backup);
    QVERIFY(file);
    const Status same = db::compareRows(server, *file, clinicTables());
    QVERIFY2(same.ok(), qPrintable(same.error()));
    // New rows are numbered after the restored ones.
    addPatients(server, {QStringLiteral("李四")});
    QCOMPARE(server.lastInsertId().valueOr(-1), 2);
}

// A clinic file whose rows the server cannot take (a doctor's name longer than its column,
// which the file's engine let in, in a table copied after the patients, visits and pictures) is
// refused as a whole: nothing of it is on the server, and new rows are numbered after today's.
void TestServerMaintenance::restoreIsAllOrNothing()
{
    ServerClinic clinic;
    const QString backup = clinic.home(QStringLiteral("odd.BAK"));
    clinic.backupTo(backup);
    {
        std::unique_ptr<db::Database> file = openFile(backup);
        QVERIFY(file);
        addPatients(*file, {QStringLiteral("王五")});
        execute(*file, QStringLiteral("insert into 医生表 (医生姓名) values (?)"), {QString(30, u'长')});
    }
    addPatients(clinic.server(), {QStringLiteral("今天的患者"), QStringLiteral("今天的第二位")});
    const QStringList before = column(clinic.server(), QStringLiteral("select 患者姓名 from 患者信息 order by ID"));

    clinic.dialogs().fileAnswers.enqueue(backup);
    clinic.dialog->Button2->click();
    QCOMPARE(clinic.dialogs().texts(QStringLiteral("information")).value(1), kRestoreFailed);
    QCOMPARE(clinic.terminations, 0);
    QVERIFY(clinic.server().isOpen());
    QCOMPARE(column(clinic.server(), QStringLiteral("select 患者姓名 from 患者信息 order by ID")), before);
    QCOMPARE(column(clinic.server(), QStringLiteral("select count(*) from 诊断图")), QStringList{"2"});
    QCOMPARE(column(clinic.server(), QStringLiteral("select count(*) from 医生表")), QStringList{"0"});
    // The key counters were not left at the backup's keys.
    addPatients(clinic.server(), {QStringLiteral("明天的患者")});
    QCOMPARE(clinic.server().lastInsertId().valueOr(-1), 4);
    addPictures(clinic.server(), 1, 100);
}

// A restore asked for while another workstation's backup reads the clinic refuses at once and
// names who is connected, instead of waiting behind the backup with every other workstation
// waiting behind it in turn.
void TestServerMaintenance::restoreDoesNotWaitBehindABackup()
{
    ServerClinic clinic;
    const QString backup = clinic.home(QStringLiteral("monday.BAK"));
    clinic.backupTo(backup);
    db::Database reading;
    QVERIFY(clinic.install.program.openDatabase(reading).ok());
    QVERIFY(reading.beginSnapshot().ok());
    QCOMPARE(column(reading, QStringLiteral("select count(*) from 患者信息")), QStringList{"1"});

    clinic.dialogs().fileAnswers.enqueue(backup);
    clinic.dialog->Button2->click();
    const QString said = clinic.dialogs().texts(QStringLiteral("information")).value(1);
    QVERIFY2(said.contains(QStringLiteral("正在被其他窗口或程序使用")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("电脑 ") + QSysInfo::machineHostName()), qPrintable(said));
    QCOMPARE(clinic.terminations, 0);
    reading.rollback();
}

// The server's upkeep needs the tables' owner: a workstation logged in as another user is told
// so, not told that it was done.
void TestServerMaintenance::upkeepNeedsTheTablesOwner()
{
    ServerClinic clinic;
    const QString role = QStringLiteral("chair_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(clinic.server()
                .execute(QStringLiteral("create role %1 login; grant all on all tables in schema public to %1; "
                                        "grant all on all sequences in schema public to %1")
                             .arg(role))
                .ok());
    {
        db::Database chair;
        const Status opened = chair.openServer(clinic.install.program.serverConnection() + QStringLiteral(" user=") + role);
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
        const Status maintained = maintainServer(chair);
        QVERIFY(!maintained.ok());
        QVERIFY2(maintained.error().contains(QStringLiteral("属于用户")), qPrintable(maintained.error()));
    }
    QVERIFY(maintainServer(clinic.server()).ok());
    QVERIFY(clinic.server().execute(QStringLiteral("drop owned by %1; drop role %1").arg(role)).ok());
}

// tessaly-makedb --server ... --from FILE moves a clinic file into an empty server database,
// and refuses one that holds a clinic already.
void TestServerMaintenance::moveIn()
{
    TempProgram source;
    qputenv("TESSALY_TEST_ENGINE", "file");
    source.makeDatabase();
    qputenv("TESSALY_TEST_ENGINE", "server");
    {
        db::Database file;
        QVERIFY(file.open(source.databasePath(), databasePassword()).ok());
        addPatients(file, {QStringLiteral("张三"), QStringLiteral("O'Neil")});
        addPictures(file, 3, 20000);
        execute(file, QStringLiteral("delete from 患者信息 where ID=1")); // keys with a gap
    }
    TempProgram target;
    target.makeEmptyServerDatabase();
    const auto makedb = [&](const QStringList &args) {
        QProcess tool;
        tool.start(QStringLiteral(TESSALY_MAKEDB), args);
        tool.waitForFinished(60000);
        return std::make_pair(tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardError()));
    };
    const auto [moved, said] = makedb({QStringLiteral("--server"), target.serverConnection(),
                                       QStringLiteral("--from"), source.databasePath()});
    QVERIFY2(moved == 0, qPrintable(said));
    db::Database server;
    QVERIFY(target.openDatabase(server).ok());
    db::Database file;
    QVERIFY(file.open(source.databasePath(), databasePassword()).ok());
    const Status same = db::compareRows(file, server, clinicTables());
    QVERIFY2(same.ok(), qPrintable(same.error()));
    addPatients(server, {QStringLiteral("李四")});
    QCOMPARE(server.lastInsertId().valueOr(-1), 3);

    const auto [again, refusal] = makedb({QStringLiteral("--server"), target.serverConnection(),
                                          QStringLiteral("--from"), source.databasePath()});
    QCOMPARE(again, 1);
    QVERIFY2(refusal.contains(QStringLiteral("已经有诊所的数据")), qPrintable(refusal));
    QCOMPARE(column(server, QStringLiteral("select count(*) from 患者信息")), QStringList{"2"});
}

// A server that cannot be reached is said at start-up, with the server's own words.
void TestServerMaintenance::unreachableServerIsSaid()
{
    TempProgram program;
    writeFile(program.paths().inSettingsDir(serverSettingsFileName()),
              QStringLiteral("[server]\nhost=%1/nowhere\ndatabase=x\n").arg(program.root()).toUtf8());
    ScriptedDialogs dialogs;
    TqimuDM dm;
    QVERIFY(!dm.DataModuleCreate(program.paths(), dialogs).ok());
    const QStringList errors = dialogs.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().startsWith(QStringLiteral("不能连接诊所的数据库服务器")), qPrintable(errors.constFirst()));
    QVERIFY2(errors.constFirst().contains(QStringLiteral("nowhere")), qPrintable(errors.constFirst()));
}

QTEST_MAIN(TestServerMaintenance)
#include "tst_servermaintenance.moc"
