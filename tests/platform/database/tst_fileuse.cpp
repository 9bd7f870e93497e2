// Who uses a clinic file, between processes: shared claims of windows in several programs, the
// exclusive use of a restore or a compaction in one of them, and a window started meanwhile.
//
// The other process is this test program started again as a holder:
//   tst_fileuse --hold shared|exclusive PATH
// It takes the file, says "held" (or "refused" and the message), gives the file back on a line
// "release" saying "released", and ends when its input ends.

#include "platform/database/FileUse.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <optional>

using namespace tessaly;

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int hold(const QString &mode, const QString &path)
{
    std::optional<QString> claim;
    db::ExclusiveFileUse alone;
    if (mode == u"shared") {
        Result<QString> claimed = db::fileuse::claimShared(path);
        if (!claimed) {
            say("refused\t" + claimed.error().toUtf8());
            return 1;
        }
        claim = *claimed;
    } else if (const Status taken = alone.acquire(path); !taken) {
        say("refused\t" + taken.error().toUtf8());
        return 1;
    }
    say("held");
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (qstrcmp(line, "release\n") != 0)
            continue;
        if (claim)
            db::fileuse::releaseShared(*claim);
        claim.reset();
        alone.release();
        say("released");
    }
    return 0;
}

// This program again, holding the file as the holder does until it is ended.
class Holder {
public:
    Holder(const QString &mode, const QString &path)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), mode, path});
        m_reply = readLine();
    }
    ~Holder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    // "held", or "refused" and the message, or empty when it did not answer.
    const QByteArray &reply() const { return m_reply; }
    qint64 pid() const { return m_process.processId(); }
    bool release()
    {
        m_process.write("release\n");
        return readLine() == "released";
    }

private:
    QByteArray readLine()
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(10000))
                return m_process.readAll().trimmed();
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    QByteArray m_reply;
};

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

} // namespace

class TestFileUse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void betweenProcesses_data();
    void betweenProcesses();
    void claimHereGivenBackAfterRename();
    void windowStartedDuringARestoreIsRefused();
};

void TestFileUse::betweenProcesses_data()
{
    QTest::addColumn<QString>("other");       // what the other process takes: shared or exclusive
    QTest::addColumn<bool>("renamed");        // the file then gets another name, used from here on
    QTest::addColumn<bool>("otherReleased");  // the other gives it back, and goes on running
    QTest::addColumn<QString>("here");        // what this process then asks for
    QTest::addColumn<QString>("refusal");     // empty: granted; else part of the message (%1: the other's pid)

    QTest::newRow("a window elsewhere keeps a restore here from starting, and is named")
        << "shared" << false << false << "exclusive" << "tst_fileuse (%1)";
    QTest::newRow("windows in two programs share the file")
        << "shared" << false << false << "shared" << "";
    QTest::newRow("a restore elsewhere keeps a window here from opening")
        << "exclusive" << false << false << "shared" << "恢复或修复压缩";
    QTest::newRow("a restore elsewhere keeps a compaction here from starting, and is named")
        << "exclusive" << false << false << "exclusive" << "tst_fileuse (%1)";
    QTest::newRow("a window closed elsewhere lets a restore here start")
        << "shared" << false << true << "exclusive" << "";
    QTest::newRow("a restore over elsewhere lets a window here open")
        << "exclusive" << false << true << "shared" << "";
    QTest::newRow("a window's claim holds the file under its new name")
        << "shared" << true << false << "exclusive" << "tst_fileuse (%1)";
    QTest::newRow("a window's claim taken before a rename is given back")
        << "shared" << true << true << "exclusive" << "";
    QTest::newRow("a restore's use holds the file under its new name")
        << "exclusive" << true << false << "shared" << "恢复或修复压缩";
}

void TestFileUse::betweenProcesses()
{
    QFETCH(QString, other);
    QFETCH(bool, renamed);
    QFETCH(bool, otherReleased);
    QFETCH(QString, here);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("诊所 数据.db"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("clinic");
    }
    Holder holder(other, path);
    QCOMPARE(holder.reply(), QByteArray("held"));
    if (renamed) {
        const QString moved = dir.filePath(QStringLiteral("改名.db"));
        QVERIFY(QFile::rename(path, moved));
        path = moved;
    }
    if (otherReleased)
        QVERIFY(holder.release());

    Status granted;
    std::optional<QString> claim;
    db::ExclusiveFileUse alone;
    if (here == u"shared") {
        Result<QString> claimed = db::fileuse::claimShared(path);
        granted = claimed.status();
        if (claimed)
            claim = *claimed;
    } else {
        granted = alone.acquire(path);
    }
    if (refusal.isEmpty()) {
        QVERIFY2(granted.ok(), qPrintable(granted.error()));
    } else {
        QVERIFY(!granted.ok());
        const QString expected = refusal.contains(QStringLiteral("%1")) ? refusal.arg(holder.pid()) : refusal;
        QVERIFY2(granted.error().contains(expected), qPrintable(granted.error()));
    }
    if (claim)
        db::fileuse::releaseShared(*claim);
    alone.release();
    // Whatever happened here was given back: the other process can take the file alone.
    if (!otherReleased)
        QVERIFY(holder.release());
    Holder after(QStringLiteral("exclusive"), path);
    QCOMPARE(after.reply(), QByteArray("held"));
}

// A window here that opened the file before it was renamed gives its claim back as it took it,
// and with that the file is free for a restore elsewhere.
void TestFileUse::claimHereGivenBackAfterRename()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qmDB.dll"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("clinic");
    }
    Result<QString> claim = db::fileuse::claimShared(path);
    QVERIFY(claim.ok());
    const QString moved = dir.filePath(QStringLiteral("qmDB.old"));
    QVERIFY(QFile::rename(path, moved));
    {
        Holder restore(QStringLiteral("exclusive"), moved);
        QVERIFY(restore.reply().startsWith("refused"));
    }
    db::fileuse::releaseShared(*claim);
    Holder restore(QStringLiteral("exclusive"), moved);
    QCOMPARE(restore.reply(), QByteArray("held"));
}

// The program started on a clinic file while another program restores it: the window does not
// open, says why, and leaves the file as it was.
void TestFileUse::windowStartedDuringARestoreIsRefused()
{
    test::TempProgram program;
    program.makeDatabase();
    const QString path = program.databasePath();
    const QByteArray before = hashOf(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    Holder restore(QStringLiteral("exclusive"), path);
    QCOMPARE(restore.reply(), QByteArray("held"));

    test::ClinicWindow window(program.paths());
    QVERIFY(!window.loggedIn());
    const QStringList errors = window.dialogs.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(QStringLiteral("恢复或修复压缩")), qPrintable(errors.constFirst()));
    QCOMPARE(hashOf(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QCOMPARE(QDir(program.paths().programDir).entryList({QStringLiteral("*-journal")}, QDir::Files), QStringList());
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        return hold(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestFileUse test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileuse.moc"
