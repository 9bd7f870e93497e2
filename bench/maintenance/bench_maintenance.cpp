// Backup and compaction of a large clinic database, each beside the bare operation it is built
// on, measured in the same run over the same file:
//   BM_BareFileCopy        the file copied as a file manager would (no flush to disk)
//   BM_BareFileCopySynced  the same, flushed to disk before it counts as done
//   BM_Backup              the backup: read under the connection's lock, written beside the
//                          target, flushed, size checked, renamed into place
//   BM_BareExport          ATTACH ... KEY; SELECT sqlcipher_export(...); DETACH with the engine's
//                          defaults
//   BM_Compaction          the compaction: export, reopen and count every table, put in place
//
// The database is built once per run in a temporary folder. Its size in MB comes from
// TESSALY_BENCH_DB_MB (default 200); the folder from TESSALY_BENCH_DIR (default the system's
// temporary folder). For the 1 GB case:
//   TESSALY_BENCH_DB_MB=1024 build/bench/maintenance/bench_maintenance
// Every benchmark runs five times; --benchmark_filter picks some.

#include "SuppliedDatabase.h"
#include "maintenance/Compaction.h"
#include "platform/database/Database.h"
#include "platform/database/Maintenance.h"
#include "shell/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include <unistd.h>

using namespace tessaly;

namespace {

struct BenchDatabase {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    QString tempDir;
    qint64 bytes = 0;
};

int sizeInMegabytes()
{
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("TESSALY_BENCH_DB_MB", &ok);
    return ok && mb > 0 ? mb : 200;
}

// Patients, visits and, for the bulk, pictures of 256 KiB as a camera gives them (JPEG data does
// not compress, and encrypted pages never do: noise stands in well).
const BenchDatabase &benchDatabase()
{
    static BenchDatabase made = [] {
        BenchDatabase b;
        const QString base = qEnvironmentVariable("TESSALY_BENCH_DIR", QDir::tempPath());
        b.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tessaly-bench-XXXXXX"));
        b.path = b.dir->filePath(databaseFileName());
        b.tempDir = b.dir->filePath(QStringLiteral("temp"));
        QDir().mkpath(b.tempDir);
        if (!createSuppliedDatabase(b.path, defaultClinicName()).ok())
            qFatal("cannot make the bench database in %s", qPrintable(b.dir->path()));
        db::Database database;
        if (!database.open(b.path, databasePassword()).ok())
            qFatal("cannot open the bench database");
        constexpr int kPicture = 256 * 1024;
        const int pictures = sizeInMegabytes() * 4;
        QRandomGenerator random(7);
        QByteArray picture(kPicture, Qt::Uninitialized);
        (void)database.execute(QStringLiteral("begin"));
        for (int i = 0; i < pictures / 4; ++i) {
            (void)database.execute(QStringLiteral("insert into 患者信息 (患者姓名, 首拼, 手机电话) values (?, ?, ?)"),
                                   {QStringLiteral("患者%1").arg(i), QStringLiteral("HZ%1").arg(i),
                                    QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))});
            (void)database.execute(QStringLiteral("insert into 诊断表 (病历号, 患者ID, 患者主述) values (?, ?, ?)"),
                                   {QStringLiteral("BL%1").arg(i), i + 1, QStringLiteral("牙痛三天")});
        }
        for (int i = 0; i < pictures; ++i) {
            random.fillRange(reinterpret_cast<quint32 *>(picture.data()), kPicture / 4);
            (void)database.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"),
                                   {i / 4 + 1, picture, QStringLiteral("第%1张").arg(i)});
        }
        if (!database.execute(QStringLiteral("commit")).ok())
            qFatal("cannot fill the bench database");
        database.close();
        b.bytes = QFileInfo(b.path).size();
        return b;
    }();
    return made;
}

void setBytes(benchmark::State &state, qint64 bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["MB"] = double(bytes) / (1 << 20);
}

void syncFile(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        ::fsync(file.handle());
}

void BM_BareFileCopy(benchmark::State &state)
{
    const BenchDatabase &b = benchDatabase();
    const QString target = b.dir->filePath(QStringLiteral("copy.BAK"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        if (!QFile::copy(b.path, target))
            state.SkipWithError("copy failed");
    }
    QFile::remove(target);
    setBytes(state, b.bytes);
}

void BM_BareFileCopySynced(benchmark::State &state)
{
    const BenchDatabase &b = benchDatabase();
    const QString target = b.dir->filePath(QStringLiteral("copy.BAK"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        if (!QFile::copy(b.path, target))
            state.SkipWithError("copy failed");
        syncFile(target);
    }
    QFile::remove(target);
    setBytes(state, b.bytes);
}

void BM_Backup(benchmark::State &state)
{
    const BenchDatabase &b = benchDatabase();
    const QString target = b.dir->filePath(QStringLiteral("backup.BAK"));
    db::Database database;
    if (!database.open(b.path, databasePassword()).ok()) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) {
        // As for the bare copies, freeing the previous round's file is not part of the figure.
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        if (Status s = db::copyDatabaseFile(database, target); !s)
            state.SkipWithError(qPrintable(s.error()));
    }
    QFile::remove(target);
    setBytes(state, b.bytes);
}

void BM_BareExport(benchmark::State &state)
{
    const BenchDatabase &b = benchDatabase();
    const QString target = b.dir->filePath(QStringLiteral("export.db"));
    db::Database database;
    if (!database.open(b.path, databasePassword()).ok()) {
        state.SkipWithError("cannot open");
        return;
    }
    QString key = QString::fromLatin1(databasePassword());
    key.replace(u'\'', QStringLiteral("''"));
    QString file = target;
    file.replace(u'\'', QStringLiteral("''"));
    const QString sql = QStringLiteral("ATTACH DATABASE '%1' AS c KEY '%2'; SELECT sqlcipher_export('c'); DETACH DATABASE c;")
                            .arg(file, key);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        QFile empty(target); // the connection may not create files: start from an empty one
        empty.open(QIODevice::WriteOnly);
        empty.close();
        state.ResumeTiming();
        if (Status s = database.execute(sql); !s)
            state.SkipWithError(qPrintable(s.error()));
    }
    QFile::remove(target);
    setBytes(state, b.bytes);
}

void BM_Compaction(benchmark::State &state)
{
    const BenchDatabase &b = benchDatabase();
    for (auto _ : state) {
        if (Status s = CompactDatabaseFile(b.path, databasePassword(), b.tempDir); !s)
            state.SkipWithError(qPrintable(s.error()));
    }
    setBytes(state, QFileInfo(b.path).size());
}

void configure(benchmark::internal::Benchmark *bench)
{
    bench->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}

BENCHMARK(BM_BareFileCopy)->Apply(configure);
BENCHMARK(BM_BareFileCopySynced)->Apply(configure);
BENCHMARK(BM_Backup)->Apply(configure);
BENCHMARK(BM_BareExport)->Apply(configure);
BENCHMARK(BM_Compaction)->Apply(configure);

} // namespace

BENCHMARK_MAIN();
