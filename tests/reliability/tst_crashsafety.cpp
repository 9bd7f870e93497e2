// Crash safety: the writer (tessaly-crashwriter) is killed with SIGKILL at random moments while it
// records visits, snapshots and captions through the main window, and while it backs up, restores
// and compacts; it is started again on the same files each time. After every kill the database
// opens as the program opens it, passes the engine's checks, and holds every write that was
// acknowledged before the kill, exactly; the file being replaced (database, backup) is always the
// old one or the new one, whole.

#include "ChildLog.h"
#include "DatabaseCheck.h"

#include "platform/database/Database.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RecordSet.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/richtext/RtfReader.h"
#include "shell/DatabaseFile.h"
#include "support/TempProgram.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QtTest>

#include <optional>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// The seed of the kill moments; TESSALY_CRASH_SEED picks another run.
quint32 crashSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TESSALY_CRASH_SEED").toUInt(&ok);
    return ok ? seed : 20260105u;
}

QString sha(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
QString b64(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// The installation's folder as the writer takes it: program, settings, temp and home inside.
QString folderOf(const TempProgram &program)
{
    return QFileInfo(program.paths().programDir).absolutePath();
}

// One run of the writer: started, left to work for a while, killed. The output it wrote before.
struct Run {
    QByteArray output;
    QString failure; // set when the writer ended by itself or never started

    // Whether the kill landed between a "try" and its "ok".
    bool endedInsideWrite() const
    {
        const qsizetype end = output.lastIndexOf('\n');
        const qsizetype start = end > 0 ? output.lastIndexOf('\n', end - 1) + 1 : 0;
        return end > 0 && output.mid(start, end - start).startsWith("try\t");
    }
};

// Starts the writer and kills it delay ms after it is ready, or, with fromStart, delay ms after
// it was started (start-up, with its recovery of an interrupted write, is a moment like any other).
// The delay is the point of the test: it is where the kill lands, not a wait for a result.
Run runAndKill(const QStringList &arguments, int delay, bool fromStart)
{
    Run run;
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.start(QStringLiteral(TESSALY_CRASHWRITER), arguments);
    if (!writer.waitForStarted(10000)) {
        run.failure = writer.errorString();
        return run;
    }
    QElapsedTimer clock;
    clock.start();
    if (!fromStart) {
        while (!run.output.contains("ready\n")) {
            if (writer.state() != QProcess::Running || clock.hasExpired(30000))
                break;
            writer.waitForReadyRead(100);
            run.output += writer.readAllStandardOutput();
        }
        clock.restart();
    }
    while (writer.state() == QProcess::Running && !clock.hasExpired(delay)) {
        writer.waitForReadyRead(int(std::max<qint64>(1, delay - clock.elapsed())));
        run.output += writer.readAllStandardOutput();
    }
    if (writer.state() != QProcess::Running) {
        run.output += writer.readAllStandardOutput();
        run.failure = QStringLiteral("the writer ended by itself (exit %1): %2")
                          .arg(writer.exitCode())
                          .arg(QString::fromUtf8(writer.readAllStandardError()));
        return run;
    }
    writer.kill(); // SIGKILL
    writer.waitForFinished(10000);
    run.output += writer.readAllStandardOutput();
    return run;
}

// Checks the rows the visit writer acknowledged, and that every picture and note in the file
// reads whole. Returns what is wrong, one line each.
QStringList checkVisits(db::Database &database, const ChildLog &log)
{
    QStringList problems;
    const auto rowsOf = [&](const QString &sql) {
        auto set = std::make_unique<db::RecordSet>(database);
        set->setSql(sql);
        if (Status s = set->open(); !s)
            problems << sql + QStringLiteral(": ") + s.error();
        return set;
    };

    // Every row in the file is whole, acknowledged or not (a write may be committed an instant
    // before the kill took the writer's report of it).
    QMap<QString, QString> values;
    {
        auto patients = rowsOf(QStringLiteral("select ID, 患者姓名 from 患者信息"));
        for (int row = 0; row < patients->recordCount(); ++row)
            values.insert(QStringLiteral("patient:%1").arg(patients->valueAt(row, 0).toLongLong()),
                          b64(patients->valueAt(row, 1).toString()));
    }
    {
        auto visits = rowsOf(QStringLiteral("select ID, 患者ID, 医生诊断, 治疗方案, 患者主述 from 诊断表"));
        for (int row = 0; row < visits->recordCount(); ++row) {
            const QString subject = QStringLiteral("visit:%1").arg(visits->valueAt(row, 0).toLongLong());
            QStringList texts;
            for (int field : {2, 3}) {
                const QByteArray rtf = visits->valueAt(row, field).toByteArray();
                QTextDocument document;
                if (Status s = richtext::readRtf(rtf, &document); !s)
                    problems << subject + QStringLiteral(" note does not read: ") + s.error();
                texts << b64(document.toPlainText());
            }
            values.insert(subject, QStringList{visits->valueAt(row, 1).toString(),
                                               sha(visits->valueAt(row, 2).toByteArray()),
                                               sha(visits->valueAt(row, 3).toByteArray()),
                                               sha(visits->valueAt(row, 4).toString().toUtf8()), texts[0], texts[1]}
                                       .join(u'|'));
        }
    }
    {
        auto pictures = rowsOf(QStringLiteral("select ID, 诊断ID, 图像, 说明 from 诊断图"));
        for (int row = 0; row < pictures->recordCount(); ++row) {
            const qint64 id = pictures->valueAt(row, 0).toLongLong();
            const QByteArray jpeg = pictures->valueAt(row, 2).toByteArray();
            bool damaged = false;
            const Result<QImage> image = jpeg::decode(jpeg, &damaged);
            if (!image || damaged)
                problems << QStringLiteral("picture:%1 is not a whole JPEG (%2 bytes) %3")
                                .arg(id).arg(jpeg.size()).arg(image.error());
            values.insert(QStringLiteral("picture:%1").arg(id),
                          QStringLiteral("%1|%2").arg(pictures->valueAt(row, 1).toLongLong()).arg(sha(jpeg)));
            if (!pictures->valueAt(row, 3).isNull())
                values.insert(QStringLiteral("caption:%1").arg(id), b64(pictures->valueAt(row, 3).toString()));
        }
    }

    // Every acknowledged write is there with exactly what was written.
    for (const QString &subject : log.subjects()) {
        const auto it = values.constFind(subject);
        const std::optional<QString> actual = it == values.cend() ? std::nullopt : std::optional<QString>(*it);
        if (const QString wrong = log.check(subject, actual); !wrong.isEmpty())
            problems << wrong;
    }
    return problems;
}

// The state of a whole database file under a name the logs use: the digest, or "a"/"b" for the
// two restore sources. nullopt when there is no file.
std::optional<QString> fileValue(const QString &path, QStringList &problems,
                                 const QMap<QString, QString> &names = {})
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const Result<DatabaseState> state = inspectClinicFile(path);
    if (!state) {
        problems << path + QStringLiteral(": ") + state.error();
        return QStringLiteral("<unreadable>");
    }
    const QString digest = QString::fromLatin1(state->digest.toHex());
    return names.value(digest, digest);
}

// Pictures of noise so that the file is a few megabytes: copies and compactions then take long
// enough for kills to land inside them.
void fill(const QString &path, int pictures, quint32 seed)
{
    db::Database database;
    QVERIFY(database.open(path, databasePassword()).ok());
    QRandomGenerator random(seed);
    QVERIFY(database.execute(QStringLiteral("begin")).ok());
    for (int i = 0; i < pictures; ++i) {
        QByteArray bytes(50000, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QVERIFY(database.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"),
                                 {i, bytes, QStringLiteral("图%1").arg(i)})
                    .ok());
        if (i % 10 == 0)
            QVERIFY(database.execute(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"),
                                     {QStringLiteral("患者%1").arg(i)})
                        .ok());
    }
    QVERIFY(database.execute(QStringLiteral("commit")).ok());
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writerKilled();
    void maintenanceKilled_data();
    void maintenanceKilled();
    void cleanupTestCase();

private:
    quint32 m_seed = 0;
    int m_kills = 0;
    int m_killsInsideWrites = 0;
    int m_acknowledged = 0;
};

void TestCrashSafety::initTestCase()
{
    m_seed = crashSeed();
    qInfo("kill moments from seed %u (TESSALY_CRASH_SEED)", m_seed);
    QVERIFY2(QFileInfo::exists(QStringLiteral(TESSALY_CRASHWRITER)), TESSALY_CRASHWRITER);
}

void TestCrashSafety::writerKilled()
{
    TempProgram program;
    program.makeDatabase();
    QRandomGenerator random(m_seed);
    ChildLog log;
    int interruptedTransactions = 0;
    constexpr int kKills = 24;
    for (int kill = 0; kill < kKills; ++kill) {
        // One kill in five counts from the start: it may land in start-up, while the engine rolls
        // back what the last kill interrupted.
        const bool fromStart = random.bounded(5) == 0;
        const int delay = fromStart ? 200 + random.bounded(1300) : random.bounded(1500);
        const Run run = runAndKill({QStringLiteral("visits"), folderOf(program), QString::number(m_seed + quint32(kill))},
                                   delay, fromStart);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        log.feed(run.output);
        // The engine's journal outlives a transaction the kill interrupted; the next open rolls
        // it back.
        const bool interrupted = QFileInfo(program.databasePath() + QStringLiteral("-journal")).size() > 0;
        interruptedTransactions += interrupted ? 1 : 0;
        m_killsInsideWrites += interrupted || run.endedInsideWrite() ? 1 : 0;

        db::Database database;
        const Status opened = database.open(program.databasePath(), databasePassword());
        QVERIFY2(opened.ok(), qPrintable(QStringLiteral("after kill %1: %2").arg(kill).arg(opened.error())));
        const Status whole = checkIntegrity(database);
        QVERIFY2(whole.ok(), qPrintable(QStringLiteral("after kill %1: %2").arg(kill).arg(whole.error())));
        const QStringList problems = checkVisits(database, log);
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("after kill %1:\n").arg(kill) + problems.join(u'\n')));
        ++m_kills;
    }
    // The kills landed in real work: visits, snapshots, captions and corrections were acknowledged,
    // and some kills interrupted a transaction.
    QVERIFY2(interruptedTransactions > 0, "no kill landed inside a transaction");
    QVERIFY(log.subjects(QStringLiteral("visit:")).size() >= 5);
    QVERIFY(log.subjects(QStringLiteral("picture:")).size() >= 10);
    QVERIFY(log.subjects(QStringLiteral("caption:")).size() >= 5);
    m_acknowledged += log.acknowledgedWrites();
    qInfo("visit writer: %d kills (%d inside a transaction), %d acknowledged writes, %d visits, "
          "%d pictures, %d captions",
          kKills, interruptedTransactions, log.acknowledgedWrites(), int(log.subjects(QStringLiteral("visit:")).size()),
          int(log.subjects(QStringLiteral("picture:")).size()), int(log.subjects(QStringLiteral("caption:")).size()));
}

void TestCrashSafety::maintenanceKilled_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("backup: the target is the old backup or the new one") << "backup";
    QTest::newRow("restore: the database is the old file or the restored one") << "restore";
    QTest::newRow("compaction: the database is the old file or the compacted one") << "compact";
}

void TestCrashSafety::maintenanceKilled()
{
    QFETCH(QString, operation);
    TempProgram program;
    program.makeDatabase();
    fill(program.databasePath(), 160, m_seed);
    if (QTest::currentTestFailed())
        return;
    const QString folder = folderOf(program);
    const QString target = program.paths().inHomeDir(QStringLiteral("备份 1.BAK"));
    const QString a = program.paths().inHomeDir(QStringLiteral("a.BAK"));
    const QString b = program.paths().inHomeDir(QStringLiteral("b.BAK"));
    QMap<QString, QString> names; // digest → name in the log
    QStringList arguments{operation, folder};
    QStringList setupProblems;
    std::optional<QString> initialDb = fileValue(program.databasePath(), setupProblems);
    if (operation == u"backup") {
        arguments << target;
    } else if (operation == u"restore") {
        // Two backups that differ: b has more patients and pictures than a.
        QVERIFY(db::copyFileReplacing(program.databasePath(), a).ok());
        fill(program.databasePath(), 30, m_seed + 1);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(db::copyFileReplacing(program.databasePath(), b).ok());
        names.insert(fileValue(a, setupProblems).value_or(QString()), QStringLiteral("a"));
        names.insert(fileValue(b, setupProblems).value_or(QString()), QStringLiteral("b"));
        initialDb = QStringLiteral("b");
        arguments << a << b;
    }

    QVERIFY2(setupProblems.isEmpty(), qPrintable(setupProblems.join(u'\n')));

    QRandomGenerator random(m_seed ^ qHash(operation));
    ChildLog log;
    int insideOperation = 0;
    constexpr int kKills = 10;
    for (int kill = 0; kill < kKills; ++kill) {
        const Run run = runAndKill(arguments, random.bounded(1200), false);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        log.feed(run.output);
        const bool inside = run.endedInsideWrite();
        insideOperation += inside ? 1 : 0;
        m_killsInsideWrites += inside ? 1 : 0;

        QStringList problems;
        const std::optional<QString> db = fileValue(program.databasePath(), problems, names);
        if (const QString wrong = log.check(QStringLiteral("db"), db, initialDb); !wrong.isEmpty())
            problems << wrong;
        if (operation == u"backup") {
            const std::optional<QString> copy = fileValue(target, problems);
            if (const QString wrong = log.check(QStringLiteral("target"), copy); !wrong.isEmpty())
                problems << wrong;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("after kill %1:\n").arg(kill) + problems.join(u'\n')));
        ++m_kills;
    }
    QVERIFY2(log.acknowledgedWrites() >= 3, "the operation never completed between kills");
    QVERIFY2(insideOperation > 0, "no kill landed inside the operation");
    m_acknowledged += log.acknowledgedWrites();
    // A kill leaves the temporary file it was writing; a later run neither trips over it nor
    // mistakes it for data.
    qInfo("%s: %d kills (%d inside a write), %d acknowledged; files: %s", qPrintable(operation), kKills,
          insideOperation, log.acknowledgedWrites(),
          qPrintable((leftovers(program.paths().programDir, QStringLiteral("*.*"))
                      + leftovers(program.paths().tempDir, QStringLiteral("~SM*"))
                      + leftovers(program.paths().homeDir, QStringLiteral("*.*")))
                         .join(u' ')));
}

void TestCrashSafety::cleanupTestCase()
{
    qInfo("survived %d kills (%d inside a write) with %d acknowledged writes, none lost", m_kills,
          m_killsInsideWrites, m_acknowledged);
}

QTEST_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
