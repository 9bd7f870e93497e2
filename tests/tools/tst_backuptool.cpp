// tessaly-backup as a timer runs it: a checked copy in the folder when one is due and none
// otherwise, the settings' folders for the user's own clinic, a clear failure that leaves nothing
// behind, and a stop by signal that leaves no copy that is not whole.

#include "maintenance/AutoBackup.h"
#include "maintenance/MaintenanceFixture.h"
#include "platform/database/Maintenance.h"
#include "shell/ClinicSchema.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// The exit status of a child that could not give up root's right to write anywhere.
constexpr int kRootStaysRoot = 97;

struct Run {
    int exitCode = -1;
    QString out;
    QString errors;
};

// The environment of a user whose home is home and who set no XDG folders.
QProcessEnvironment userEnvironment(const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    return environment;
}

// Root writes into any folder: the tool runs without that right, so a folder's mode counts for it
// as for anyone else.
void withoutOverridingModes(QProcess &tool)
{
    tool.setChildProcessModifier([] {
        if (::geteuid() == 0
            && (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0
                || ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
            ::_exit(kRootStaysRoot);
    });
}

Run backup(const QStringList &args, const QString &home, const QString &program = QStringLiteral(TESSALY_BACKUP))
{
    QProcess tool;
    tool.setProcessEnvironment(userEnvironment(home));
    withoutOverridingModes(tool);
    tool.start(program, args);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(120000))
        tool.kill();
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromLocal8Bit(tool.readAllStandardOutput()), QString::fromLocal8Bit(tool.readAllStandardError())};
}

QStringList copiesIn(const QString &folder) { return filesIn(folder, QStringLiteral("Tessaly-*.BAK")); }
QStringList leftoversIn(const QString &folder) { return filesIn(folder, QStringLiteral("*.partial")); }

const QStringList kClinicTables = {QStringLiteral("患者信息"), QStringLiteral("诊断图"), QStringLiteral("用户表"),
                                   QStringLiteral("单位信息")};

db::TableRowCounts clinicRows(db::Database &clinic)
{
    db::TableRowCounts rows;
    for (const QString &table : kClinicTables)
        rows.insert(table, clinic.scalar(QStringLiteral("select count(*) from %1").arg(table))->toLongLong());
    return rows;
}

// A whole copy: it opens with the clinic's key, every page and index is sound, and it holds the
// clinic's rows.
void verifyWholeCopy(const QString &file, const db::TableRowCounts &rows)
{
    const Result<db::TableRowCounts> inspected = db::inspectDatabaseFile(file, databasePassword(), db::FileCheck::Integrity);
    QVERIFY2(inspected.ok(), qPrintable(file + QStringLiteral(": ") + inspected.error()));
    for (const QString &table : kClinicTables)
        QCOMPARE(inspected->value(table, -1), rows.value(table));
}

// A clinic file with patients and pictures, and a home for the user who runs the tool.
struct Clinic {
    TempProgram program;
    db::Database database;
    QString home;
    QString folder;

    explicit Clinic(int pictures = 2, int pictureBytes = 64 * 1024)
    {
        program.makeDatabase();
        const Status opened = program.openDatabase(database);
        if (!opened)
            qWarning("%s", qPrintable(opened.error()));
        addPatients(database, {QStringLiteral("张三"), QStringLiteral("李四")});
        addPictures(database, pictures, pictureBytes);
        home = QDir(program.root()).filePath(QStringLiteral("home"));
        folder = QDir(program.root()).filePath(QStringLiteral("备份 文件夹"));
        QDir().mkpath(home);
    }
    QString file() const { return program.databasePath(); }
};

} // namespace

class TestBackupTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copyWhenDue();
    void settingsFolders_data();
    void settingsFolders();
    void failures_data();
    void failures();
    void usage_data();
    void usage();
    void stoppedBySignal_data();
    void stoppedBySignal();
    void onServer();
};

// The first run makes a checked copy, the next finds it less than a day old, --force makes
// another all the same; each written down in the clinic's history as the tool's.
void TestBackupTool::copyWhenDue()
{
    Clinic clinic;
    const db::TableRowCounts rows = clinicRows(clinic.database);
    const QStringList args{QStringLiteral("--file"), clinic.file(), QStringLiteral("--folder"), clinic.folder};

    const Run first = backup(args, clinic.home);
    QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
    const QStringList made = copiesIn(clinic.folder);
    QCOMPARE(made.size(), 1);
    QVERIFY2(first.out.contains(QDir(clinic.folder).filePath(made[0])), qPrintable(first.out));
    QVERIFY2(first.errors.contains(QStringLiteral("正在备份... 100%")), qPrintable(first.errors));
    QCOMPARE(leftoversIn(clinic.folder), QStringList());
    verifyWholeCopy(QDir(clinic.folder).filePath(made[0]), rows);

    const Run second = backup(args, clinic.home);
    QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
    QVERIFY2(second.out.contains(QStringLiteral("还不需要备份")), qPrintable(second.out));
    QCOMPARE(copiesIn(clinic.folder), made);

    const Run forced = backup(args + QStringList{QStringLiteral("--force"), QStringLiteral("--quiet")}, clinic.home);
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.errors));
    QCOMPARE(forced.errors, QString());
    // The day keeps its newest copy: the forced one takes the place of the first.
    const QStringList now = copiesIn(clinic.folder);
    QCOMPARE(now.size(), 1);
    QVERIFY(now != made);
    verifyWholeCopy(QDir(clinic.folder).filePath(now[0]), rows);

    QCOMPARE(column(clinic.database, QStringLiteral("select 用户 from 修改记录 where 动作 = '自动备份' order by ID")),
             (QStringList{QStringLiteral("tessaly-backup"), QStringLiteral("tessaly-backup")}));
}

// Without --file the clinic the installed program opens for this user, into the folders the
// settings file names; --folder and --second name others for this run.
void TestBackupTool::settingsFolders_data()
{
    QTest::addColumn<QStringList>("args");   // <other> stands for a third folder
    QTest::addColumn<QStringList>("copied"); // the folders that get a copy, of folder, second, other

    QTest::newRow("the settings' folder and second folder") << QStringList{} << QStringList{"folder", "second"};
    QTest::newRow("--folder in place of the settings' folder")
        << QStringList{"--folder", "<other>"} << QStringList{"other", "second"};
    QTest::newRow("--second in place of the settings' second folder")
        << QStringList{"--second", "<other>"} << QStringList{"folder", "other"};
    QTest::newRow("--second \"\" copies into no second folder") << QStringList{"--second", ""} << QStringList{"folder"};
}

void TestBackupTool::settingsFolders()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, copied);
    Clinic clinic;
    const db::TableRowCounts rows = clinicRows(clinic.database);

    // The installed layout: the tool in bin/, its read-only files in share/tessaly, the clinic in
    // the user's data folder.
    const QString installed = QDir(clinic.program.root()).filePath(QStringLiteral("usr"));
    QVERIFY(QDir().mkpath(installed + QStringLiteral("/bin")) && QDir().mkpath(installed + QStringLiteral("/share/tessaly")));
    const QString tool = installed + QStringLiteral("/bin/tessaly-backup");
    QVERIFY(QFile::copy(QStringLiteral(TESSALY_BACKUP), tool));
    Paths paths;
    paths.settingsDir = clinic.home + QStringLiteral("/.config/tessaly");
    paths.resourceDir = installed + QStringLiteral("/share/tessaly");
    paths.programDir = clinic.home + QStringLiteral("/.local/share/tessaly");
    QVERIFY(QDir().mkpath(paths.settingsDir) && QDir().mkpath(paths.programDir));
    QVERIFY(QFile::copy(clinic.file(), paths.inProgramDir(databaseFileName())));

    const QMap<QString, QString> folders{{QStringLiteral("folder"), clinic.folder},
                                         {QStringLiteral("second"), QDir(clinic.program.root()).filePath(QStringLiteral("U盘"))},
                                         {QStringLiteral("other"), QDir(clinic.program.root()).filePath(QStringLiteral("另一个"))}};
    QVERIFY(QDir().mkpath(folders[QStringLiteral("second")]) && QDir().mkpath(folders[QStringLiteral("other")]));
    BackupSettings settings;
    settings.folder = folders[QStringLiteral("folder")];
    settings.secondFolder = folders[QStringLiteral("second")];
    const Status written = writeBackupSettings(paths, settings);
    QVERIFY2(written.ok(), qPrintable(written.error()));

    args.replaceInStrings(QStringLiteral("<other>"), folders[QStringLiteral("other")]);
    const Run run = backup(args, clinic.home, tool);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    for (auto it = folders.begin(); it != folders.end(); ++it) {
        const QStringList copies = copiesIn(it.value());
        QVERIFY2(copies.size() == (copied.contains(it.key()) ? 1 : 0), qPrintable(it.key() + u' ' + copies.join(u' ')));
        if (!copies.isEmpty())
            verifyWholeCopy(QDir(it.value()).filePath(copies[0]), rows);
    }
    // The clinic that was copied is the user's: its records know the copy.
    db::Database users;
    QVERIFY(users.open(paths.inProgramDir(databaseFileName()), databasePassword()).ok());
    QCOMPARE(column(users, QStringLiteral("select count(*) from 备份记录 where 结果 = '已验证'")),
             QStringList{QString::number(copied.size())});
}

void TestBackupTool::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");

    QTest::newRow("a folder that may not be written") << "unwritable" << "备份文件夹不能写入";
    QTest::newRow("a file where the folder should be") << "file in the way" << "备份文件夹不能建立";
    QTest::newRow("no clinic file there") << "no clinic" << "找不到诊所的数据库文件";
    QTest::newRow("a file that is no clinic") << "not a clinic" << "打不开诊所的数据库文件";
}

// Each failure exits 1, says why on stderr in the program's words, and leaves nothing in the
// folder.
void TestBackupTool::failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, said);
    Clinic clinic;
    QString file = clinic.file();
    QString folder = clinic.folder;
    if (fault == QStringLiteral("unwritable")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    } else if (fault == QStringLiteral("file in the way")) {
        folder = QDir(clinic.program.root()).filePath(QStringLiteral("备份"));
        writeFile(folder, "not a folder");
        folder += QStringLiteral("/Tessaly");
    } else if (fault == QStringLiteral("no clinic")) {
        file = QDir(clinic.program.root()).filePath(QStringLiteral("没有/qmDB.dll"));
    } else {
        file = QDir(clinic.program.root()).filePath(QStringLiteral("other.dll"));
        writeFile(file, noise(64 * 1024, 3));
    }

    const Run run = backup({QStringLiteral("--file"), file, QStringLiteral("--folder"), folder}, clinic.home);
    if (run.exitCode == kRootStaysRoot)
        QSKIP("root cannot give up writing into any folder here");
    QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + u' ' + run.errors + run.out));
    QVERIFY2(run.errors.startsWith(QStringLiteral("tessaly-backup: ")), qPrintable(run.errors));
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
    QCOMPARE(run.out, QString());
    QCOMPARE(filesIn(folder), QStringList());
}

void TestBackupTool::usage_data()
{
    QTest::addColumn<QStringList>("args");

    QTest::newRow("--server and --file") << QStringList{"--server", "host=/nowhere dbname=clinic", "--file", "/tmp/qmDB.dll"};
    QTest::newRow("--password-file without --server") << QStringList{"--password-file", "/tmp/pw", "--file", "/tmp/qmDB.dll"};
    QTest::newRow("--folder without a folder") << QStringList{"--folder"};
    QTest::newRow("--folder twice") << QStringList{"--folder", "/tmp/a", "--folder", "/tmp/b"};
    QTest::newRow("an option it does not know") << QStringList{"--verify"};
    QTest::newRow("a word that is no option") << QStringList{"/tmp/qmDB.dll"};
}

// A usage error says how to use it, exits 2 and opens no clinic.
void TestBackupTool::usage()
{
    QFETCH(QStringList, args);
    QTemporaryDir home;
    const Run run = backup(args, home.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.startsWith(QStringLiteral("用法: tessaly-backup")), qPrintable(run.errors));
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    const Run help = backup({QStringLiteral("--help")}, home.path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("--second")));
}

void TestBackupTool::stoppedBySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("SIGTERM, as systemd stops a unit") << int(SIGTERM) << 143;
    QTest::newRow("SIGINT, as Ctrl-C stops it") << int(SIGINT) << 130;
}

// Stopped in the middle of writing the copy: the copy is thrown away, no file of a copy's name is
// left, and the next run makes the day's copy as if nothing had been begun.
void TestBackupTool::stoppedBySignal()
{
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    Clinic clinic(60, 1024 * 1024);
    const db::TableRowCounts rows = clinicRows(clinic.database);
    const QStringList args{QStringLiteral("--file"), clinic.file(), QStringLiteral("--folder"), clinic.folder};

    QProcess tool;
    tool.setProcessEnvironment(userEnvironment(clinic.home));
    tool.setReadChannel(QProcess::StandardError);
    tool.start(QStringLiteral(TESSALY_BACKUP), args);
    QByteArray said;
    while (!QString::fromLocal8Bit(said).contains(QStringLiteral("正在备份")) && tool.waitForReadyRead(60000))
        said += tool.readAll();
    QVERIFY2(QString::fromLocal8Bit(said).contains(QStringLiteral("正在备份... 10%")), said.constData());
    QVERIFY(::kill(static_cast<pid_t>(tool.processId()), signal) == 0);
    QVERIFY(tool.waitForFinished(60000));
    said += tool.readAll();
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    if (tool.exitCode() == 0) {
        // The copy was whole before the signal came: then it must be whole indeed.
        QCOMPARE(copiesIn(clinic.folder).size(), 1);
        verifyWholeCopy(QDir(clinic.folder).filePath(copiesIn(clinic.folder)[0]), rows);
        QSKIP("the copy was made before the signal came");
    }
    QVERIFY2(tool.exitCode() == exitCode, said.constData());
    QVERIFY2(QString::fromLocal8Bit(said).contains(QStringLiteral("备份被中止")), said.constData());
    QCOMPARE(copiesIn(clinic.folder), QStringList());
    QCOMPARE(leftoversIn(clinic.folder), QStringList());

    const Run next = backup(args + QStringList{QStringLiteral("--quiet")}, clinic.home);
    QVERIFY2(next.exitCode == 0, qPrintable(next.errors));
    QCOMPARE(copiesIn(clinic.folder).size(), 1);
    verifyWholeCopy(QDir(clinic.folder).filePath(copiesIn(clinic.folder)[0]), rows);
}

// A clinic on the database server, copied by the server's own computer with the password from a
// file: the copy is a clinic file, and the next run finds it on the server's records.
void TestBackupTool::onServer()
{
    if (qEnvironmentVariable("TESSALY_TEST_PG").isEmpty())
        QSKIP("no database server: run the tests with scripts/test.sh");
    TempProgram program;
    program.makeEmptyServerDatabase();
    db::Database server;
    Status s = server.openServer(program.serverConnection());
    if (s)
        s = makeClinicTables(server);
    if (s)
        s = fillNewClinic(server, QStringLiteral("服务器口腔诊所"));
    QVERIFY2(s.ok(), qPrintable(s.error()));
    addPatients(server, {QStringLiteral("王五")});
    const db::TableRowCounts rows = clinicRows(server);

    const QString home = program.paths().homeDir;
    const QString passwordFile = QDir(home).filePath(QStringLiteral("server-password"));
    writeFile(passwordFile, "any password\n");
    QVERIFY(::chmod(QFile::encodeName(passwordFile).constData(), 0600) == 0);
    const QString folder = QDir(program.root()).filePath(QStringLiteral("服务器备份"));
    const QStringList args{QStringLiteral("--server"), program.serverConnection(), QStringLiteral("--password-file"),
                           passwordFile, QStringLiteral("--folder"), folder, QStringLiteral("--quiet")};

    const Run first = backup(args, home);
    QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
    QCOMPARE(copiesIn(folder).size(), 1);
    verifyWholeCopy(QDir(folder).filePath(copiesIn(folder)[0]), rows);
    db::Database copy;
    QVERIFY(copy.open(QDir(folder).filePath(copiesIn(folder)[0]), databasePassword()).ok());
    QCOMPARE(column(copy, QStringLiteral("select 单位信息 from 单位信息")), QStringList{QStringLiteral("服务器口腔诊所")});

    const Run second = backup(args, home);
    QVERIFY2(second.exitCode == 0 && second.out.contains(QStringLiteral("还不需要备份")), qPrintable(second.out + second.errors));
    QCOMPARE(copiesIn(folder).size(), 1);
}

QTEST_GUILESS_MAIN(TestBackupTool)
#include "tst_backuptool.moc"
