// The clinic's automatic copies: made from one moment beside the work, checked, let go in
// proportion, restored for a drill, and shown on the status line; on the file and the server.

#include "MaintenanceFixture.h"

#include "maintenance/AutoBackup.h"
#include "platform/database/Maintenance.h"
#include "shell/ClinicSchema.h"
#include "support/HistoryTamper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtTest>

using namespace tessaly;
using namespace tessaly::test;

namespace {

const QDateTime kNoon(QDate(2026, 12, 13), QTime(12, 3));

QStringList copiesIn(const QString &folder) { return filesIn(folder, QStringLiteral("Tessaly-*.BAK")); }

// A clinic with a few patients and pictures: enough pages for the copy to go in several slices.
struct Clinic : Installation {
    QString folder;
    Clinic(int pictures = 6, int pictureBytes = 700 * 1024)
    {
        addPatients(database(), {QStringLiteral("张三"), QStringLiteral("李四")});
        addPictures(database(), pictures, pictureBytes);
        folder = QDir(program.root()).filePath(QStringLiteral("备份"));
    }

    BackupRun run(db::Database &own, const QDateTime &now = kNoon)
    {
        BackupRun r;
        r.database = &own;
        r.settings.folder = folder;
        r.now = now;
        return r;
    }

    std::vector<BackupRecord> records()
    {
        Result<std::vector<BackupRecord>> read = backupRecords(database());
        if (!read)
            qWarning("%s", qPrintable(read.error()));
        return read ? *read : std::vector<BackupRecord>{};
    }

    qint64 count(const QString &sql)
    {
        Result<QVariant> value = database().scalar(sql);
        return value ? value->toLongLong() : -1;
    }
};

} // namespace

class TestAutoBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void makesCheckedCopyOnceADay();
    void failedCopyLeavesNothing_data();
    void failedCopyLeavesNothing();
    void secondFolder();
    void editsDuringCopy();
    void oneWorkstationAtATime();
    void drillFindsRewrittenHistory();
    void rotationKeepsProportion();
    void rotationOverMonthsOfCopies();
    void status_data();
    void status();
};

void TestAutoBackup::makesCheckedCopyOnceADay()
{
    Clinic clinic;
    db::Database own;
    QVERIFY(clinic.program.openDatabase(own).ok());
    const qint64 historyBefore = clinic.count(QStringLiteral("select count(*) from 修改记录"));

    const BackupOutcome made = makeAutomaticBackup(clinic.run(own));
    QVERIFY2(made.what == BackupOutcome::What::Made, qPrintable(made.message));
    QVERIFY2(made.warnings.isEmpty(), qPrintable(made.warnings.join(u'\n')));
    QCOMPARE(copiesIn(clinic.folder), QStringList{QStringLiteral("Tessaly-20261213-120300.BAK")});
    // Nothing else is left in the folder but the lock of the runs.
    QCOMPARE(filesIn(clinic.folder, QStringLiteral("*.partial")), QStringList());

    // The copy is a clinic file that opens with the clinic's key and holds its rows.
    db::Database copy;
    QVERIFY(copy.open(made.file, databasePassword()).ok());
    QCOMPARE(contentDigest(copy), contentDigest(clinic.database()));

    // Recorded, checked and, as the first, drilled; each in the history.
    const std::vector<BackupRecord> records = clinic.records();
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0].kind, automaticKind());
    QCOMPARE(records[0].result, verifiedResult());
    QCOMPARE(records[0].size, QFileInfo(made.file).size());
    QCOMPARE(records[0].drillResult, QStringLiteral("一致"));
    QVERIFY(records[0].chainHead.startsWith(QStringLiteral("修改记录")));
    QCOMPARE(clinic.count(QStringLiteral("select count(*) from 修改记录 where 动作 in ('自动备份', '恢复演练')")), 2);
    QVERIFY(clinic.count(QStringLiteral("select count(*) from 修改记录")) > historyBefore);

    // Within the day nothing more is made, unless asked; the next day another copy is.
    QVERIFY(makeAutomaticBackup(clinic.run(own, kNoon.addSecs(23 * 3600))).what == BackupOutcome::What::NotDue);
    const BackupOutcome next = makeAutomaticBackup(clinic.run(own, kNoon.addDays(1)));
    QVERIFY2(next.what == BackupOutcome::What::Made, qPrintable(next.message));
    QCOMPARE(copiesIn(clinic.folder).size(), 2);
    QVERIFY(!*backupDue(clinic.database(), kNoon.addDays(1)));
    QVERIFY(*backupDue(clinic.database(), kNoon.addDays(2).addSecs(1)));
}

void TestAutoBackup::failedCopyLeavesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");
    QTest::newRow("folder is a file") << "file" << "备份文件夹不能建立";
    QTest::newRow("folder not writable") << "readonly" << "";
    QTest::newRow("disk full") << "full" << "";
    QTest::newRow("copy damaged after writing") << "damaged" << "备份文件校验失败";
    QTest::newRow("copy cut short after writing") << "truncated" << "备份文件校验失败";
}

void TestAutoBackup::failedCopyLeavesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, said);
    if (fault == u"readonly" && runningAsRoot())
        QSKIP("root writes into any folder");
    Clinic clinic;
    db::Database own;
    QVERIFY(clinic.program.openDatabase(own).ok());
    const QByteArray before = contentDigest(clinic.database());
    BackupRun run = clinic.run(own);
    std::unique_ptr<FileSizeLimit> limit;
    if (fault == u"file") {
        writeFile(clinic.folder, "not a folder");
    } else if (fault == u"readonly") {
        QVERIFY(QDir().mkpath(clinic.folder));
        QFile::setPermissions(clinic.folder, QFile::ReadOwner | QFile::ExeOwner);
    } else if (fault == u"damaged") {
        run.afterWrite = [](const QString &partial) { writeFile(partial, damagedCopy(fileBytes(partial))); };
    } else if (fault == u"truncated") {
        run.afterWrite = [](const QString &partial) { QFile(partial).resize(QFileInfo(partial).size() / 2); };
    }
    if (fault == u"full")
        limit = std::make_unique<FileSizeLimit>(rlim_t(QFileInfo(clinic.databasePath()).size() / 2));
    const BackupOutcome failed = makeAutomaticBackup(run);
    limit.reset();
    QFile::setPermissions(clinic.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(failed.what == BackupOutcome::What::Failed);
    QVERIFY2(failed.message.contains(said), qPrintable(failed.message));
    if (QFileInfo(clinic.folder).isDir()) {
        QCOMPARE(copiesIn(clinic.folder), QStringList());
        QCOMPARE(filesIn(clinic.folder, QStringLiteral("*.partial")), QStringList());
    }
    QCOMPARE(contentDigest(clinic.database()), before);
    // The failure stays on the status line until a good copy is made.
    BackupSettings settings;
    settings.folder = clinic.folder;
    if (fault == u"damaged" || fault == u"truncated") {
        // (A full disk here is the clinic's disk too: its record may not fit either.)
        QCOMPARE(clinic.records().size(), size_t(1));
        QVERIFY(clinic.records()[0].result.contains(failed.message.left(8)));
    }
    QVERIFY(backupStatus(clinic.records(), settings, kNoon).warning);
    if (fault != u"file" && fault != u"readonly") {
        const BackupOutcome good = makeAutomaticBackup(clinic.run(own, kNoon.addSecs(60)));
        QVERIFY2(good.what == BackupOutcome::What::Made, qPrintable(good.message));
        QVERIFY(!backupStatus(clinic.records(), settings, kNoon.addSecs(120)).warning);
    }
}

void TestAutoBackup::secondFolder()
{
    Clinic clinic(2, 10 * 1024);
    db::Database own;
    QVERIFY(clinic.program.openDatabase(own).ok());
    const QString usb = QDir(clinic.program.root()).filePath(QStringLiteral("usb"));
    BackupRun run = clinic.run(own);
    run.settings.secondFolder = usb;

    // A USB disk not plugged in: the copy is made, the missing folder is said and shown.
    BackupOutcome made = makeAutomaticBackup(run);
    QVERIFY2(made.what == BackupOutcome::What::Made, qPrintable(made.message));
    QVERIFY(made.warnings.join(u'\n').contains(QStringLiteral("第二个备份文件夹不在")));
    BackupStatus shown = backupStatus(clinic.records(), run.settings, kNoon);
    QVERIFY(shown.warning);
    QVERIFY2(shown.text.contains(usb), qPrintable(shown.text));

    // Plugged in: both folders get a checked copy.
    QVERIFY(QDir().mkpath(usb));
    run.now = kNoon.addDays(1);
    made = makeAutomaticBackup(run);
    QVERIFY2(made.what == BackupOutcome::What::Made && made.warnings.isEmpty(), qPrintable(made.warnings.join(u'\n')));
    QCOMPARE(copiesIn(usb), QStringList{QStringLiteral("Tessaly-20261214-120300.BAK")});
    QCOMPARE(fileBytes(QDir(usb).filePath(copiesIn(usb)[0])), fileBytes(made.file));
    int verified = 0;
    for (const BackupRecord &r : clinic.records())
        verified += r.verified() ? 1 : 0;
    QCOMPARE(verified, 3);
    QVERIFY(!backupStatus(clinic.records(), run.settings, kNoon.addDays(1)).warning);
}

void TestAutoBackup::editsDuringCopy()
{
    Clinic clinic;
    db::Database own;
    QVERIFY(clinic.program.openDatabase(own).ok());
    BackupRun run = clinic.run(own);
    int slices = 0;
    // Between slices the window writes: its writes go through at once, are kept, and the copy
    // still describes one moment.
    run.progress = [&](int perMille) {
        if (perMille < 900 && ++slices == 2)
            addPatients(clinic.database(), {QStringLiteral("复制时新增")});
    };
    // After the moment copied: not in the copy, still in the clinic.
    run.afterWrite = [&](const QString &) { addPatients(clinic.database(), {QStringLiteral("复制后新增")}); };
    const BackupOutcome made = makeAutomaticBackup(run);
    QVERIFY2(made.what == BackupOutcome::What::Made, qPrintable(made.message));

    db::Database copy;
    QVERIFY(copy.open(made.file, databasePassword()).ok());
    QCOMPARE(column(copy, QStringLiteral("select count(*) from 患者信息 where 患者姓名 = '复制后新增'")), QStringList{QStringLiteral("0")});
    QCOMPARE(column(clinic.database(), QStringLiteral("select count(*) from 患者信息 where 患者姓名 like '复制%'")),
             QStringList{TempProgram::onServer() ? QStringLiteral("1") : QStringLiteral("2")});
    // The copy's history ends where the clinic's did at its moment: a row of the clinic later on.
    const Result<QString> later = db::compareWithCopy(clinic.database(), copy);
    QVERIFY2(later && later->isEmpty(), qPrintable(later ? *later : later.error()));
}

void TestAutoBackup::oneWorkstationAtATime()
{
    Clinic clinic(1, 1024);
    db::Database own, other;
    QVERIFY(clinic.program.openDatabase(own).ok());
    QVERIFY(clinic.program.openDatabase(other).ok());
    // Another workstation (or window) holds the day's copy.
    std::unique_ptr<QLockFile> lockFile;
    if (own.isServer()) {
        QVERIFY(other.scalar(QStringLiteral("select pg_advisory_lock(7302)")).ok());
    } else {
        QVERIFY(QDir().mkpath(clinic.folder));
        lockFile = std::make_unique<QLockFile>(QDir(clinic.folder).filePath(QStringLiteral(".Tessaly备份.lock")));
        QVERIFY(lockFile->tryLock(0));
    }
    QVERIFY(makeAutomaticBackup(clinic.run(own)).what == BackupOutcome::What::Elsewhere);
    QCOMPARE(copiesIn(clinic.folder), QStringList());
    if (own.isServer())
        QVERIFY(other.scalar(QStringLiteral("select pg_advisory_unlock(7302)")).ok());
    lockFile.reset();
    // Once it is made there, a run here finds it made.
    QVERIFY(makeAutomaticBackup(clinic.run(other)).what == BackupOutcome::What::Made);
    QVERIFY(makeAutomaticBackup(clinic.run(own, kNoon.addSecs(600))).what == BackupOutcome::What::NotDue);
}

void TestAutoBackup::drillFindsRewrittenHistory()
{
    Clinic clinic(1, 1024);
    db::Database own;
    QVERIFY(clinic.program.openDatabase(own).ok());
    const BackupOutcome made = makeAutomaticBackup(clinic.run(own));
    QVERIFY(made.what == BackupOutcome::What::Made);
    QCOMPARE(drillRestore(made.file, clinic.program.paths().tempDir), QString());

    // A history rewritten in the copy after it was made: the drill's check of the chain shows it.
    {
        db::Database copy;
        QVERIFY(copy.open(made.file, databasePassword()).ok());
        unguardHistory(copy);
        execute(copy, QStringLiteral("update 修改记录 set 用户 = '别人' where ID = (select min(ID) from 修改记录)"));
    }
    const QString drilled = drillRestore(made.file, clinic.program.paths().tempDir);
    QVERIFY2(drilled.contains(QStringLiteral("修改记录第")), qPrintable(drilled));
}

void TestAutoBackup::rotationKeepsProportion()
{
    // A copy every day at noon for 400 days, twice on some days; what is let go is let go for
    // good (each day's keep is taken from what the day before kept).
    std::vector<QDateTime> kept;
    const QDate first(2025, 11, 9);
    for (int day = 0; day < 400; ++day) {
        kept.push_back(QDateTime(first.addDays(day), QTime(12, 0)));
        if (day % 9 == 0)
            kept.push_back(QDateTime(first.addDays(day), QTime(18, 30)));
        const std::vector<bool> keep = copiesToKeep(kept);
        std::vector<QDateTime> next;
        for (size_t i = 0; i < kept.size(); ++i) {
            if (keep[i])
                next.push_back(kept[i]);
        }
        kept = next;
    }
    std::sort(kept.begin(), kept.end(), std::greater<>());
    QCOMPARE(kept.size(), size_t(7 + 4 + 12));
    const QDate last = first.addDays(399);
    // The last seven days, one copy each (the later of a day's two).
    for (int i = 0; i < 7; ++i)
        QCOMPARE(kept[size_t(i)].date(), last.addDays(-i));
    QCOMPARE(kept[0].time(), QTime(12, 0));
    // Then four weeks and twelve months, one copy for each.
    QSet<int> weeks, months;
    for (size_t i = 7; i < 11; ++i)
        weeks.insert(kept[i].date().weekNumber());
    for (size_t i = 11; i < kept.size(); ++i)
        months.insert(kept[i].date().year() * 100 + kept[i].date().month());
    QCOMPARE(weeks.size(), 4);
    QCOMPARE(months.size(), 12);
    QVERIFY(kept.back().date() > first);
}

void TestAutoBackup::rotationOverMonthsOfCopies()
{
    if (TempProgram::onServer())
        QSKIP("the rotation does not depend on the engine; the file's copies are quicker");
    // 400 days of copies, by the test clock, with copies made by hand among them.
    Clinic clinic(1, 1024);
    db::Database own;
    QVERIFY(clinic.program.openDatabase(own).ok());
    QVERIFY(QDir().mkpath(clinic.folder));
    QStringList byHand;
    for (int day = 0; day < 400; ++day) {
        const QDateTime now = kNoon.addDays(day - 399);
        const BackupOutcome made = makeAutomaticBackup(clinic.run(own, now));
        QVERIFY2(made.what == BackupOutcome::What::Made, qPrintable(QStringLiteral("第%1天: %2").arg(day).arg(made.message)));
        if (day % 100 == 50) {
            const QString manual = QDir(clinic.folder).filePath(QStringLiteral("手动-%1.BAK").arg(day));
            QVERIFY(db::copyDatabaseFile(clinic.database(), manual).ok());
            QVERIFY(recordManualBackup(clinic.database(), manual, now, verifiedResult(), QString()).ok());
            byHand << QFileInfo(manual).fileName();
        }
    }
    QCOMPARE(copiesIn(clinic.folder).size(), 7 + 4 + 12);
    for (const QString &name : byHand)
        QVERIFY2(QFileInfo::exists(QDir(clinic.folder).filePath(name)), qPrintable(name));
    // The records agree with the folder; every deletion is in the history.
    int kept = 0, deleted = 0;
    for (const BackupRecord &r : clinic.records()) {
        if (r.kind != automaticKind())
            continue;
        QCOMPARE(QFileInfo::exists(r.file), r.kept());
        (r.kept() ? kept : deleted) += 1;
    }
    QCOMPARE(kept, 23);
    QCOMPARE(clinic.count(QStringLiteral("select count(*) from 修改记录 where 动作 = '删除备份'")), deleted);
    // A drill a month.
    QCOMPARE(clinic.count(QStringLiteral("select count(*) from 修改记录 where 动作 = '恢复演练'")), 14);
}

void TestAutoBackup::status_data()
{
    QTest::addColumn<QStringList>("records"); // time|result, newest first
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warning");
    QTest::newRow("none yet") << QStringList() << QString() << "备份警告: 还没有验证过的备份" << true;
    QTest::newRow("today") << QStringList{QStringLiteral("2026-12-13 12:03:00|已验证")} << QString()
                           << "上次备份: 今天 12:03，已验证" << false;
    QTest::newRow("yesterday") << QStringList{QStringLiteral("2026-12-12 18:40:00|已验证")} << QString()
                               << "上次备份: 昨天 18:40，已验证" << false;
    QTest::newRow("three days") << QStringList{QStringLiteral("2026-12-10 09:00:00|已验证")} << QString()
                                << "上次备份: 12月10日 09:00，已验证" << false;
    QTest::newRow("four days") << QStringList{QStringLiteral("2026-12-09 09:00:00|已验证")} << QString()
                               << "备份警告: 上次备份 12月9日 09:00，已超过3天" << true;
    QTest::newRow("check failed since")
        << QStringList{QStringLiteral("2026-12-13 12:03:00|备份文件校验失败: 坏"), QStringLiteral("2026-12-12 12:00:00|已验证")} << QString()
        << "备份警告: 上次备份没有通过校验(备份文件校验失败: 坏)" << true;
    QTest::newRow("failed before a good one")
        << QStringList{QStringLiteral("2026-12-13 12:03:00|已验证"), QStringLiteral("2026-12-12 12:00:00|备份文件校验失败: 坏")} << QString()
        << "上次备份: 今天 12:03，已验证" << false;
    QTest::newRow("usb missing") << QStringList{QStringLiteral("2026-12-13 12:03:00|已验证")} << "/nonexistent/usb"
                                 << "备份警告: 第二个备份文件夹不在: /nonexistent/usb" << true;
}

void TestAutoBackup::status()
{
    QFETCH(QStringList, records);
    QFETCH(QString, second);
    QFETCH(QString, text);
    QFETCH(bool, warning);
    std::vector<BackupRecord> list;
    for (const QString &line : records) {
        BackupRecord r;
        r.time = QDateTime::fromString(line.section(u'|', 0, 0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        r.result = line.section(u'|', 1);
        r.kind = automaticKind();
        list.push_back(r);
    }
    BackupSettings settings;
    settings.folder = QDir::tempPath();
    settings.secondFolder = second;
    const BackupStatus shown =
        backupStatus(list, settings, QDateTime(QDate(2026, 12, 13), QTime(15, 0)));
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.warning, warning);
}

QTEST_MAIN(TestAutoBackup)
#include "tst_autobackup.moc"
