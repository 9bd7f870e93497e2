// The automatic copy killed at random moments: this test program, started again as a child,
// makes copies of a clinic and is killed with SIGKILL part-way. After every kill the copies made
// before are as they were, every file named as a copy is a whole, sound clinic, and the clinic
// itself is whole with its history unbroken. The kill moments come from a seed that is logged.

#include "maintenance/AutoBackup.h"
#include "platform/database/Database.h"
#include "platform/database/History.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RowStore.h"
#include "shell/ClinicServer.h"
#include "shell/DatabaseFile.h"
#include "support/TempProgram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

using namespace tessaly;

namespace {

quint32 killSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TESSALY_CRASH_SEED").toUInt(&ok);
    return ok ? seed : 20261213u;
}

// The child: one automatic copy of the clinic of the installation under base, made at day.
int copier(const QString &base, const QString &folder, const QString &day)
{
    const Paths paths = test::TempProgram::layoutUnder(base);
    db::Database database;
    if (Status s = openClinicDatabase(database, paths); !s) {
        std::fprintf(stderr, "%s\n", qPrintable(s.error()));
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    BackupRun run;
    run.database = &database;
    run.settings.folder = folder;
    run.now = QDateTime::fromString(day, Qt::ISODate);
    run.force = true;
    const BackupOutcome made = makeAutomaticBackup(run);
    std::printf("%s\n", made.what == BackupOutcome::What::Made ? "made" : qPrintable(made.message));
    return made.what == BackupOutcome::What::Made ? 0 : 1;
}

QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Everything the clinic's people wrote: the six tables' rows, as one digest.
QByteArray clinicDigest(db::Database &database)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &table : {QStringLiteral("患者信息"), QStringLiteral("诊断表"), QStringLiteral("诊断图"),
                                 QStringLiteral("医生表"), QStringLiteral("用户表"), QStringLiteral("单位信息")}) {
        std::vector<db::FieldInfo> fields;
        db::RowStore rows;
        if (!database.select(QStringLiteral("select * from %1 order by ID").arg(table), {}, fields, rows).ok())
            return {};
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (int c = 0; c < int(fields.size()); ++c) {
                const QVariant v = rows.value(r, c);
                hash.addData(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
                hash.addData("|");
            }
        }
    }
    return hash.result();
}

} // namespace

class TestBackupKills : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedCopiesLeaveNothingHalfMade();
};

void TestBackupKills::killedCopiesLeaveNothingHalfMade()
{
    test::TempProgram program;
    program.makeDatabase();
    db::Database clinic;
    QVERIFY(program.openDatabase(clinic).ok());
    // Enough pictures for a copy to take a while, so the kills land inside it.
    QRandomGenerator fill(5);
    QByteArray picture(512 * 1024, Qt::Uninitialized);
    QVERIFY(clinic.beginWrite().ok());
    QVERIFY(clinic.execute(QStringLiteral("insert into 患者信息 (患者姓名) values ('张三')")).ok());
    for (int i = 0; i < 24; ++i) {
        fill.fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
        QVERIFY(clinic.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (1, ?, ?)"),
                               {picture, QStringLiteral("第%1张").arg(i)})
                    .ok());
    }
    QVERIFY(clinic.commit().ok());
    const QString folder = QDir(program.root()).filePath(QStringLiteral("copies"));
    const QString base = QFileInfo(program.paths().programDir).absolutePath();

    // A copy made before the kills, and how long one takes.
    QElapsedTimer timer;
    timer.start();
    BackupRun first;
    first.database = &clinic;
    first.settings.folder = folder;
    first.now = QDateTime(QDate(2026, 12, 1), QTime(12, 0));
    const BackupOutcome made = makeAutomaticBackup(first);
    QVERIFY2(made.what == BackupOutcome::What::Made, qPrintable(made.message));
    const qint64 copyMs = std::max<qint64>(timer.elapsed(), 50);
    const QByteArray earlier = fileDigest(made.file);
    const QByteArray rows = clinicDigest(clinic);

    const quint32 seed = killSeed();
    qInfo("kill moments from seed %u (TESSALY_CRASH_SEED), a copy takes %lld ms", seed, copyMs);
    QRandomGenerator random(seed);
    int killedInside = 0;
    for (int kill = 0; kill < 8; ++kill) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QDateTime day(QDate(2026, 12, 2 + kill), QTime(12, 0));
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--copier"), base, folder, day.toString(Qt::ISODate)});
        QVERIFY(child.waitForReadyRead(30000));
        // The point of the wait: where in the copy the kill lands.
        const int delay = int(random.bounded(quint32(copyMs * 3 / 2 + 1)));
        if (!child.waitForFinished(delay)) {
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));
            ++killedInside;
        }

        // The copy made before is as it was; whatever bears a copy's name is whole and sound.
        QCOMPARE(fileDigest(made.file), earlier);
        for (const QString &name : QDir(folder).entryList({QStringLiteral("Tessaly-*.BAK")}, QDir::Files)) {
            const Result<db::TableRowCounts> sound =
                db::inspectDatabaseFile(QDir(folder).filePath(name), databasePassword(), db::FileCheck::Integrity);
            QVERIFY2(sound.ok(), qPrintable(QStringLiteral("kill %1 (seed %2): %3: %4").arg(kill).arg(seed).arg(name, sound.error())));
        }
        // The clinic is whole, its rows as they were, its history unbroken.
        db::Database after;
        QVERIFY(program.openDatabase(after).ok());
        QCOMPARE(clinicDigest(after), rows);
        const Result<db::ChainCheck> chain = db::checkHistory(after);
        QVERIFY2(chain.ok() && !chain->broken, qPrintable(chain ? chain->reason : chain.error()));
    }
    qInfo("%d of 8 kills landed inside a copy", killedInside);
    QVERIFY(killedInside > 0);

    // The next run makes the copy, and clears what the kills left behind.
    BackupRun again = first;
    again.now = QDateTime(QDate(2026, 12, 20), QTime(12, 0));
    const BackupOutcome next = makeAutomaticBackup(again);
    QVERIFY2(next.what == BackupOutcome::What::Made, qPrintable(next.message));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden), QStringList());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--copier") == 0)
        return copier(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    TestBackupKills test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backupkills.moc"
