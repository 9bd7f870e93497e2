// Compaction of the database file and the file operations under backup and restore: the
// compacted copy holds every row, nothing is left behind, and every failure leaves the file as
// it was.

#include "MaintenanceFixture.h"
#include "maintenance/Compaction.h"
#include "platform/database/Maintenance.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace tessaly;
using namespace tessaly::test;

// Each slot builds its own Installation or TempProgram, so no test depends on files or connections
// left by another.
class TestCompaction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tempNameIsFreeAndBeginsWithSM();
    void tempNameInAFolderThatCannotExist();
    void compactionShrinksAndKeepsEveryRow();
    void compactionAcrossFileSystems();
    void compactionRemovesCopiesLeftByEndedOnes();
    void compactionFailureLeavesTheFile_data();
    void compactionFailureLeavesTheFile();
    void exportNeverWritesOverAFile();
    void inspectRefuses_data();
    void inspectRefuses();
    void copyOfTheDatabaseOntoItselfIsRefused();
    void copyWaitsForNoTransaction();
    void copyKeepsTheTargetsPermissions();
};

void TestCompaction::tempNameIsFreeAndBeginsWithSM()
{
    TempProgram program;
    // Only a name is produced and the file is not created. Two calls in a row must still give
    // different names.
    const QString first = MakeTempFileName(program.paths().tempDir);
    const QString second = MakeTempFileName(program.paths().tempDir);
    QVERIFY(QFileInfo(first).fileName().startsWith(QStringLiteral("~SM")));
    QCOMPARE(QFileInfo(first).absolutePath(), program.paths().tempDir);
    QVERIFY(!QFileInfo::exists(first));
    QVERIFY(first != second);
}

void TestCompaction::tempNameInAFolderThatCannotExist()
{
    TempProgram program;
    const QString file = program.paths().inTempDir(QStringLiteral("a-file"));
    writeFile(file, "x");
    // A path below a regular file can never become a folder, and this case yields an empty name
    // rather than a path.
    QCOMPARE(MakeTempFileName(file + QStringLiteral("/sub")), QString());
}

void TestCompaction::compactionShrinksAndKeepsEveryRow()
{
    Installation install;
    db::Database &database = install.database();
    // 240 pictures of 8000 bytes give the file enough data pages that the deletes below free a
    // measurable share of it.
    addPictures(database, 240, 8000);
    addPatients(database, {QStringLiteral("张三"), QStringLiteral("李四")});
    // Most pictures deleted (the history keeps them), and a large table dropped: its pages are
    // free space the compaction gives back.
    execute(database, QStringLiteral("delete from 诊断图 where ID % 6 <> 0"));
    execute(database, QStringLiteral("create table 草稿 (内容 blob)"));
    // 40 blobs of 500000 bytes put about 20 MB into 草稿. Dropping the table turns all of it into
    // free pages, which is why the file must end up below half its size.
    for (int i = 0; i < 40; ++i)
        execute(database, QStringLiteral("insert into 草稿 values (randomblob(500000))"));
    execute(database, QStringLiteral("drop table 草稿"));
    // Taken before compaction so the insert below can show that the key sequence carries on from
    // the largest ID ever used.
    const qint64 lastPictureId = column(database, QStringLiteral("select max(ID) from 诊断图")).value(0).toLongLong();
    const QByteArray before = contentDigest(database);
    const qint64 sizeBefore = QFileInfo(install.databasePath()).size();
    // The connection is closed first so the compaction works on a file that no handle of this test
    // holds open.
    database.close();

    const Status compacted = CompactDatabaseFile(install.databasePath(), databasePassword(),
                                                 install.program.paths().tempDir);
    QVERIFY2(compacted.ok(), qPrintable(compacted.error()));

    QVERIFY(QFileInfo(install.databasePath()).size() < sizeBefore / 2);
    QCOMPARE(filesIn(install.program.paths().tempDir), QStringList());
    // The program folder must hold only the database itself, with no renamed or leftover copy
    // beside it.
    QCOMPARE(filesIn(install.program.paths().programDir), QStringList{databaseFileName()});
    QVERIFY(database.open(install.databasePath(), databasePassword()).ok());
    QCOMPARE(contentDigest(database), before);
    // The compacted file must keep the header's user_version, here 1, as well as the rows.
    QCOMPARE(column(database, QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("1")});
    // Keys are never handed out twice: the next picture follows the last one ever stored.
    execute(database, QStringLiteral("insert into 诊断图 (说明) values ('新')"));
    QCOMPARE(database.lastInsertId().valueOr(-1), lastPictureId + 1);
    QCOMPARE(column(database, QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

// Copies an ended compaction left behind go at the next one; a fresh one, of a compaction that
// may be running, and other files stay.
void TestCompaction::compactionRemovesCopiesLeftByEndedOnes()
{
    Installation install;
    install.database().close();
    const Paths &paths = install.program.paths();
    // Writes a 4096-byte file and sets its modification time hoursAgo hours back, so the
    // compaction sees it as an old or fresh leftover.
    const auto leave = [&](const QString &name, int hoursAgo) {
        const QString path = paths.inTempDir(name);
        writeFile(path, QByteArray(4096, 'x'));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo),
                                 QFileDevice::FileModificationTime));
    };
    // Both ~SM files older than an hour (30 h and 2 h) count as left by ended compactions and must
    // go. The 0 h one may belong to a running compaction and stays. other.tmp stays at any age
    // because only the ~SM prefix is cleaned.
    leave(QStringLiteral("~SMold123.tmp"), 30);
    leave(QStringLiteral("~SMhour1.tmp"), 2);
    leave(QStringLiteral("~SMnow456.tmp"), 0);
    leave(QStringLiteral("other.tmp"), 30);

    const Status compacted = CompactDatabaseFile(install.databasePath(), databasePassword(), paths.tempDir);
    QVERIFY2(compacted.ok(), qPrintable(compacted.error()));
    QCOMPARE(filesIn(paths.tempDir), (QStringList{QStringLiteral("other.tmp"), QStringLiteral("~SMnow456.tmp")}));
}

void TestCompaction::compactionAcrossFileSystems()
{
    // The system's temporary folder may be another file system (tmpfs): the copy then goes
    // beside the database first and is renamed from there.
    QTemporaryDir shm(QStringLiteral("/dev/shm/tessaly-XXXXXX"));
    Installation install;
    // The test is only meaningful when the temporary folder and the program folder report
    // different st_dev, so a plain rename between them is impossible.
    struct stat program {}, temp {};
    if (!shm.isValid() || ::stat(QFile::encodeName(shm.path()).constData(), &temp) != 0
        || ::stat(QFile::encodeName(install.program.paths().programDir).constData(), &program) != 0
        || program.st_dev == temp.st_dev)
        QSKIP("no writable folder on another file system here");
    addPictures(install.database(), 40, 4000);
    const QByteArray before = contentDigest(install.database());
    install.database().close();

    // The shm folder is passed as the temporary folder, which forces the copy-beside-then-rename
    // path.
    const Status compacted = CompactDatabaseFile(install.databasePath(), databasePassword(), shm.path());
    QVERIFY2(compacted.ok(), qPrintable(compacted.error()));
    QCOMPARE(filesIn(shm.path()), QStringList());
    QCOMPARE(filesIn(install.program.paths().programDir), QStringList{databaseFileName()});
    QVERIFY(install.database().open(install.databasePath(), databasePassword()).ok());
    QCOMPARE(contentDigest(install.database()), before);
}

void TestCompaction::compactionFailureLeavesTheFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("fileReadsAfter");
    // fileReadsAfter is false only for the damaged page: that fault damages the database itself,
    // so the rows cannot be checked afterwards.
    QTest::newRow("temporary folder below a regular file") << "temp folder" << true;
    QTest::newRow("disk full while the copy is written") << "disk full" << true;
    QTest::newRow("a damaged page stops the copy") << "damaged page" << false;
    QTest::newRow("wrong password") << "wrong password" << true;
}

void TestCompaction::compactionFailureLeavesTheFile()
{
    QFETCH(QString, fault);
    QFETCH(bool, fileReadsAfter);
    Installation install;
    addPictures(install.database(), 120, 6000);
    execute(install.database(), QStringLiteral("delete from 诊断图 where ID % 2 = 0"));
    const QByteArray before = contentDigest(install.database());
    install.database().close();

    QString tempDir = install.program.paths().tempDir;
    QByteArray password = databasePassword();
    const qint64 size = QFileInfo(install.databasePath()).size();
    if (fault == QLatin1String("temp folder")) {
        writeFile(install.program.paths().inTempDir(QStringLiteral("plain")), "x");
        // The folder would have to be created below the regular file "plain", which cannot
        // succeed.
        tempDir = install.program.paths().inTempDir(QStringLiteral("plain/temp"));
    } else if (fault == QLatin1String("damaged page")) {
        writeFile(install.databasePath(), damagedCopy(fileBytes(install.databasePath())));
    } else if (fault == QLatin1String("wrong password")) {
        password = "not the password";
    }
    // These bytes are taken after the fault is set up, so in the damaged case the expectation is
    // that the damaged file stays byte for byte as it is, not that it is repaired.
    const QByteArray bytesBefore = fileBytes(install.databasePath());

    Status compacted;
    {
        // The limit lives only inside these braces and ends before the checks below read and
        // reopen the file. A quarter of the file size lets the copy start but not finish.
        std::optional<FileSizeLimit> limit;
        if (fault == QLatin1String("disk full"))
            limit.emplace(static_cast<rlim_t>(size / 4));
        compacted = CompactDatabaseFile(install.databasePath(), password, tempDir);
    }
    QVERIFY(!compacted.ok());
    QVERIFY(!compacted.error().isEmpty());

    // Whatever the failure, the original bytes are untouched, no extra file appears beside the
    // database, and no ~SM copy is left in the temporary folder.
    QCOMPARE(fileBytes(install.databasePath()), bytesBefore);
    QCOMPARE(filesIn(install.program.paths().programDir), QStringList{databaseFileName()});
    QCOMPARE(filesIn(install.program.paths().tempDir, QStringLiteral("~SM*")), QStringList());
    if (fileReadsAfter) {
        QVERIFY(install.database().open(install.databasePath(), databasePassword()).ok());
        QCOMPARE(contentDigest(install.database()), before);
    }
}

void TestCompaction::exportNeverWritesOverAFile()
{
    Installation install;
    // The target carries the compaction's temporary prefix and already exists. Export must fail
    // rather than replace it, and its contents are compared afterwards.
    const QString target = install.program.paths().inTempDir(QStringLiteral("~SMtaken.tmp"));
    writeFile(target, "someone else's file");
    const Result<db::TableRowCounts> exported = db::exportDatabase(install.database(), target, databasePassword());
    QVERIFY(!exported.ok());
    QCOMPARE(fileBytes(target), QByteArray("someone else's file"));
}

void TestCompaction::inspectRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << "text";
    QTest::newRow("another password") << "password";
    QTest::newRow("a copy cut short") << "truncated";
    QTest::newRow("a copy with one damaged page") << "damaged";
    QTest::newRow("no such file") << "missing";
}

void TestCompaction::inspectRefuses()
{
    QFETCH(QString, kind);
    Installation install;
    addPictures(install.database(), 60, 5000);
    // For "missing" nothing is written, so the candidate path does not exist at all.
    const QString path = install.program.paths().inHomeDir(QStringLiteral("candidate.BAK"));
    if (kind == QLatin1String("text")) {
        writeFile(path, QByteArray("这不是数据库\n").repeated(500));
    } else if (kind == QLatin1String("password")) {
        db::Database other;
        QVERIFY(other.create(path, "another password").ok());
        execute(other, QStringLiteral("create table 患者信息 (ID integer primary key)"));
    } else if (kind == QLatin1String("truncated")) {
        const QByteArray whole = fileBytes(install.databasePath());
        writeFile(path, whole.left(whole.size() - 2048)); // the last two pages are missing
    } else if (kind == QLatin1String("damaged")) {
        writeFile(path, damagedCopy(fileBytes(install.databasePath())));
    }
    const QByteArray bytesBefore = fileBytes(path);
    // EveryPage makes the check read the whole file. With 60 pictures stored, the page damaged in
    // the middle belongs to a picture, which a shallower check could miss.
    const Result<db::TableRowCounts> inspected = db::inspectDatabaseFile(path, databasePassword(), db::FileCheck::EveryPage);
    QVERIFY(!inspected.ok());
    // The error must name the file it refused, and the check must leave that file's bytes
    // unchanged.
    QVERIFY2(inspected.error().contains(path), qPrintable(inspected.error()));
    QCOMPARE(fileBytes(path), bytesBefore);

    // The whole file passes.
    const Result<db::TableRowCounts> whole = db::inspectDatabaseFile(install.databasePath(), databasePassword(), db::FileCheck::EveryPage);
    QVERIFY2(whole.ok(), qPrintable(whole.error()));
    // A passing check returns the row count per table, and 诊断图 holds the 60 pictures just added.
    QCOMPARE(whole->value(QStringLiteral("诊断图")), 60);
}

void TestCompaction::copyOfTheDatabaseOntoItselfIsRefused()
{
    Installation install;
    addPatients(install.database(), {QStringLiteral("张三")});
    const QByteArray before = fileBytes(install.databasePath());
    // Copying onto the open file itself must be refused before any byte is written, and the rows
    // stay readable through the same connection.
    QVERIFY(!db::copyDatabaseFile(install.database(), install.databasePath()).ok());
    QCOMPARE(fileBytes(install.databasePath()), before);
    QCOMPARE(column(install.database(), QStringLiteral("select 患者姓名 from 患者信息")), QStringList{QStringLiteral("张三")});
}

void TestCompaction::copyWaitsForNoTransaction()
{
    // Pages of an open write transaction may already be in the file: such a copy is refused.
    Installation install;
    // The transaction stays open across the first copy attempt, and the refusal must not leave a
    // partial target behind.
    execute(install.database(), QStringLiteral("begin"));
    addPatients(install.database(), {QStringLiteral("未提交")});
    const QString target = install.program.paths().inHomeDir(QStringLiteral("copy.BAK"));
    QVERIFY(!db::copyDatabaseFile(install.database(), target).ok());
    QVERIFY(!QFileInfo::exists(target));
    execute(install.database(), QStringLiteral("commit"));
    QVERIFY(db::copyDatabaseFile(install.database(), target).ok());
    // After commit the copy is taken again and must equal the database file byte for byte.
    QCOMPARE(fileBytes(target), fileBytes(install.databasePath()));
}

void TestCompaction::copyKeepsTheTargetsPermissions()
{
    Installation install;
    const QString target = install.program.paths().inHomeDir(QStringLiteral("copy.BAK"));
    writeFile(target, "old");
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    QVERIFY(db::copyFileReplacing(install.databasePath(), target).ok());
    QCOMPARE(fileBytes(target), fileBytes(install.databasePath()));
    // The bits for "this user" repeat the owner's; only owner, group and others are compared.
    const QFileDevice::Permissions mask(0xf0ff);
    QCOMPARE(QFile::permissions(target) & mask, permissions);
}

QTEST_GUILESS_MAIN(TestCompaction)
#include "tst_compaction.moc"
