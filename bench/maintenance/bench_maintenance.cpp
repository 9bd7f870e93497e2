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

#include "BenchClinic.h"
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
