// The process list: name matching on plain names, and real child processes found and ended.

#include "platform/processes/ProcessFunctions.h"
#include "platform/processes/ProcessList.h"
#include "platform/processes/ProcessName.h"
#include "support/NamedChild.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tessaly;

namespace {

// Names unique to this run, so that no other process is ever ended by a test.
QString snapName()
{
    // Embedding the test's own pid keeps the name unique to this run; for pid 1234 it gives
    // "snap1234.exe".
    return QStringLiteral("snap%1.exe").arg(QCoreApplication::applicationPid());
}

// A child that runs until it is ended. "symlink" starts sleep through a link with the program's
// name (argv[0] is the link's path); "wine" and "ignores TERM" run cat with argv[0] set to a
// Windows path, the latter with SIGTERM ignored. cat echoes a line once it runs, which tells us
// the exec has happened.
std::unique_ptr<QProcess> startChild(const QString &how, const QString &name,
                                     const QTemporaryDir &dir)
{
    auto child = std::make_unique<QProcess>();
    if (how == QStringLiteral("symlink")) {
        const QString link = dir.filePath(name);
        // The link is made only when missing, so a second child with the same name in the same
        // folder reuses it.
        if (!QFile::exists(link))
            QFile::link(QStandardPaths::findExecutable(QStringLiteral("sleep")), link);
        // sleep 30 keeps the child alive long enough for the test to find and end it.
        child->start(link, {QStringLiteral("30")});
        // Returns null when the child does not start within 5 s, which the caller's QVERIFY(child)
        // turns into a failure.
        if (!child->waitForStarted(5000))
            return nullptr;
        return child;
    }
    // Only the "ignores TERM" case passes the trap text as a prefix; "wine" passes an empty
    // string.
    return test::startNamedChild(name, how == QStringLiteral("ignores TERM") ? QStringLiteral("trap '' TERM; ")
                                                                           : QString());
}

// A linear scan over the list, giving a pointer into it; the pointer is valid only while that list
// lives, and it is null when no entry has the pid.
const processes::ProcessEntry *findPid(const QList<processes::ProcessEntry> &list, qint64 pid)
{
    for (const processes::ProcessEntry &entry : list) {
        if (entry.pid == pid)
            return &entry;
    }
    return nullptr;
}

} // namespace

// QtTest runs the private slots in the order declared, and runs each slot that has a _data
// companion once per row of that table.
class TestProcesses : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileNamePart_data();
    void fileNamePart();
    void upperAscii_data();
    void upperAscii();
    void nameMatches_data();
    void nameMatches();
    void matchesEitherName_data();
    void matchesEitherName();
    void listShowsOurOwnProcess();
    void endsRunningProgram_data();
    void endsRunningProgram();
    void endsEveryInstanceInOneCall();
    void nothingRunning();
    void neverEndsItself();
};

// The rows show that '\\', '/' and the ':' after a drive letter all split the path, and that only
// the text after the last of them is kept.
void TestProcesses::fileNamePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("part");
    QTest::newRow("Windows path") << "C:\\Tools\\ABC.EXE" << "ABC.EXE";
    QTest::newRow("Unix path") << "/opt/cam/snap.exe" << "snap.exe";
    QTest::newRow("drive letter without a folder") << "D:Snap.exe" << "Snap.exe";
    QTest::newRow("mixed separators, the last one counts") << "C:\\Cam/bin\\x.exe" << "x.exe";
    QTest::newRow("no separator is the whole name") << "snap.exe" << "snap.exe";
    QTest::newRow("trailing separator leaves nothing") << "C:\\Cam\\" << "";
    QTest::newRow("empty") << "" << "";
}

void TestProcesses::fileNamePart()
{
    QFETCH(QString, path);
    QFETCH(QString, part);
    QCOMPARE(processes::fileNamePart(path), part);
}

// Only a to z are raised; every other character, including accented, German and Turkish letters
// and Chinese text, comes back as it was.
void TestProcesses::upperAscii_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    QTest::newRow("a to z") << "abcxyz.exe" << "ABCXYZ.EXE";
    QTest::newRow("accented letters keep their case") << "snäp é" << "SNäP é";
    QTest::newRow("Chinese text unchanged") << "拍照abc.exe" << "拍照ABC.EXE";
    QTest::newRow("sharp s and dotless i unchanged") << "ßı" << "ßı";
}

void TestProcesses::upperAscii()
{
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QCOMPARE(processes::upperAscii(text), upper);
}

// A bare program name is compared with the file-name part of the process name, while a program
// name holding a path must match the whole process name; both comparisons ignore case in a to z
// only.
void TestProcesses::nameMatches_data()
{
    QTest::addColumn<QString>("processName");
    QTest::addColumn<QString>("programName");
    QTest::addColumn<bool>("match");

    // clang-format off
    QTest::newRow("same bare name") << "snap.exe" << "snap.exe" << true;
    QTest::newRow("Windows path, file name in capitals") << "C:\\Tools\\ABC.EXE" << "abc.exe" << true;
    QTest::newRow("bare name in capitals") << "ABC.EXE" << "abc.exe" << true;
    QTest::newRow("Unix path") << "/opt/cam/snap.exe" << "SNAP.EXE" << true;
    QTest::newRow("Wine argv0 with blanks in the folder")
        << "C:\\Program Files\\Cam\\SNAP.EXE" << "snap.exe" << true;
    QTest::newRow("drive letter without a folder") << "D:Snap.exe" << "snap.exe" << true;
    QTest::newRow("name differing only in a-z case") << "D:\\Cam\\Snap.exe" << "sNAP.EXE" << true;
    QTest::newRow("full path matches the same path in other case")
        << "C:\\Tools\\ABC.EXE" << "c:\\tools\\abc.exe" << true;
    QTest::newRow("full path does not match another folder")
        << "D:\\Tools\\ABC.EXE" << "C:\\Tools\\ABC.EXE" << false;
    // A path in the program name is never cut down, so a process known only by its bare name
    // cannot match it.
    QTest::newRow("full path does not match a bare record")
        << "ABC.EXE" << "C:\\Tools\\ABC.EXE" << false;
    QTest::newRow("Unix full path matches itself") << "/usr/bin/sleep" << "/usr/bin/sleep" << true;
    QTest::newRow("Unix full path does not match another folder")
        << "/usr/bin/sleep" << "/bin/sleep" << false;
    // Names must match in full: no extension is added or dropped and no prefix counts.
    QTest::newRow("name without its extension") << "snap.exe" << "snap" << false;
    QTest::newRow("longer file name") << "snapshot.exe" << "snap.exe" << false;
    // Only the part after the last separator is compared, so a folder with the program's name does
    // not count.
    QTest::newRow("folder named like the program") << "C:\\snap.exe\\other.exe" << "snap.exe" << false;
    QTest::newRow("empty program name matches nothing") << "snap.exe" << "" << false;
    QTest::newRow("empty process name matches nothing") << "" << "" << false;
    // Ä and ä differ because only ASCII letters are folded; the next row matches because the
    // accented letter has the same case on both sides.
    QTest::newRow("accented letter in another case does not match")
        << "/opt/SNÄP.EXE" << "snäp.exe" << false;
    QTest::newRow("accented letter in the same case matches") << "/opt/snäp.exe" << "SNäP.EXE" << true;
    QTest::newRow("Chinese file name") << "C:\\相机\\拍照.exe" << "拍照.EXE" << true;
    // clang-format on
}

void TestProcesses::nameMatches()
{
    QFETCH(QString, processName);
    QFETCH(QString, programName);
    QFETCH(bool, match);
    QCOMPARE(processes::nameMatches(processName, programName), match);
}

// An entry matches when either its executable path or its argv0 matches the name. The rows cover
// argv0 alone, the executable alone, an empty executable and neither.
void TestProcesses::matchesEitherName_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<bool>("match");
    QTest::newRow("Wine program found by its argv0")
        << "/usr/lib/wine/wine64-preloader" << "C:\\Program Files\\Cam\\SNAP.EXE" << true;
    QTest::newRow("found by the executable when argv0 differs")
        << "/opt/cam/snap.exe" << "snapd" << true;
    QTest::newRow("another user's process: argv0 alone") << "" << "/opt/cam/Snap.exe" << true;
    QTest::newRow("neither name") << "/usr/bin/cat" << "cat" << false;
}

void TestProcesses::matchesEitherName()
{
    QFETCH(QString, executable);
    QFETCH(QString, argv0);
    QFETCH(bool, match);
    // Fields are set in declaration order: pid, executablePath, argv0.
    const processes::ProcessEntry entry{4242, executable, argv0};
    QCOMPARE(processes::matches(entry, QStringLiteral("snap.exe")), match);
}

// The entry for this test must carry the canonical path of its binary, with links resolved, and an
// argv0 whose file name is the test's name. The list must come back in ascending pid order.
void TestProcesses::listShowsOurOwnProcess()
{
    const QList<processes::ProcessEntry> list = processes::list();
    const processes::ProcessEntry *self = findPid(list, QCoreApplication::applicationPid());
    QVERIFY(self);
    QCOMPARE(self->executablePath,
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    QCOMPARE(QFileInfo(self->argv0).fileName(), QStringLiteral("tst_processes"));
    QVERIFY2(std::is_sorted(list.cbegin(), list.cend(),
                            [](const auto &a, const auto &b) { return a.pid < b.pid; }),
             "walk in pid order");
}

// For pid 1234 the name is "snap1234.exe" and winePath is "C:\\Program Files\\Cam\\SNAP1234.EXE",
// so every row looks up a name that only this run's child carries.
void TestProcesses::endsRunningProgram_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("argv0");
    QTest::addColumn<QString>("lookup");
    const QString name = snapName();
    const QString winePath = QStringLiteral("C:\\Program Files\\Cam\\") + name.toUpper();
    // The lookup in capitals finds the child only through argv0, the link's path, because its
    // executable path resolves to sleep.
    QTest::newRow("linked program found by its name in capitals")
        << "symlink" << name << name.toUpper();
    QTest::newRow("Wine program found by its .exe name") << "wine" << winePath << name;
    // The whole Windows path, lowered, still matches the capitalised argv0, since path comparisons
    // ignore case in a to z.
    QTest::newRow("Wine program found by its whole path in other case")
        << "wine" << winePath << winePath.toLower();
    QTest::newRow("program ignoring SIGTERM is killed") << "ignores TERM" << winePath << name;
}

void TestProcesses::endsRunningProgram()
{
    QFETCH(QString, how);
    QFETCH(QString, argv0);
    QFETCH(QString, lookup);
    // The temporary folder holds the link and removes it when the test ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::unique_ptr<QProcess> child = startChild(how, argv0, dir);
    QVERIFY(child);

    const processes::ProcessEntry *entry = nullptr;
    const QList<processes::ProcessEntry> list = processes::list();
    entry = findPid(list, child->processId());
    QVERIFY(entry);
    // Through a link, argv0 keeps the link's path while the executable path is the real sleep
    // binary, which is why matching has to look at both.
    if (how == QStringLiteral("symlink")) {
        QCOMPARE(entry->argv0, dir.filePath(argv0));
        QCOMPARE(
            entry->executablePath,
            QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath());
    } else {
        QCOMPARE(entry->argv0, argv0);
    }

    QVERIFY(ProcessExists(lookup));
    // The count is the number of processes ended; it is 1 because the name is unique to this run.
    QCOMPARE(KillProcess(lookup), 1);
    // Ended, even before we reap it: the next look finds nothing.
    QVERIFY(!ProcessExists(lookup));
    QVERIFY(child->waitForFinished(5000));
    // QProcess reports CrashExit for a child ended by a signal. The row that ignores SIGTERM still
    // ends, so KillProcess does not rely on SIGTERM alone.
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
}

// The two children carry the name in different ways, one through a link path and one through a
// Windows argv0 in another folder. The single bare lookup matches both, so one call must end 2.
void TestProcesses::endsEveryInstanceInOneCall()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::unique_ptr<QProcess> first = startChild(QStringLiteral("symlink"), snapName(), dir);
    const std::unique_ptr<QProcess> second =
        startChild(QStringLiteral("wine"), QStringLiteral("D:\\Cam\\") + snapName(), dir);
    QVERIFY(first);
    QVERIFY(second);

    QCOMPARE(KillProcess(snapName()), 2);
    // Waiting for both reaps the children, so the final check cannot see them.
    QVERIFY(first->waitForFinished(5000));
    QVERIFY(second->waitForFinished(5000));
    QVERIFY(!ProcessExists(snapName()));
}

// This relies on snapName being unique, so nothing of that name runs; an empty name finds nothing
// and ends nothing.
void TestProcesses::nothingRunning()
{
    QVERIFY(!ProcessExists(snapName()));
    QCOMPARE(KillProcess(snapName()), 0);
    QVERIFY2(!ProcessExists(QString()), "an empty name finds nothing");
    QCOMPARE(KillProcess(QString()), 0);
}

// The test's own file path would match its own entry, yet ProcessExists, KillProcess and terminate
// must all pass over the calling process.
void TestProcesses::neverEndsItself()
{
    const QString self = QCoreApplication::applicationFilePath();
    QVERIFY(!ProcessExists(self));
    QCOMPARE(KillProcess(self), 0);
    QVERIFY(!processes::terminate(QCoreApplication::applicationPid()));
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
