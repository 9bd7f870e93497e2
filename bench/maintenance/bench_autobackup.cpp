// The automatic copy of a large clinic, beside the bare operation it is measured against, in the
// same run over the same file:
//   BM_BareExport            ATTACH ... KEY; SELECT sqlcipher_export(...); DETACH
//   BM_AutomaticCopy         the day's copy: written page by page beside writers, flushed,
//                            read back whole (integrity_check), its rows and history compared,
//                            renamed into place and recorded (no restore drill: that is monthly)
//   BM_WindowIdle            the user-interface thread's timer ticking every 5 ms for as long as
//                            a copy takes, with nothing else running: counter longest_gap_ms
//   BM_WindowDuringCopy      the same loop while the copy runs on its own thread and connection
//
// For the 1 GB case:
//   TESSALY_BENCH_DB_MB=1024 build/bench/maintenance/bench_autobackup

#include "BenchClinic.h"
#include "BenchMain.h"
#include "maintenance/AutoBackup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace tessaly;

namespace {

QString copiesFolder() { return benchDatabase().dir->filePath(QStringLiteral("copies")); }

// One automatic copy of the bench clinic, made now whatever was made before.
BackupOutcome copyOnce(db::Database &database)
{
    BackupRun run;
    run.database = &database;
    run.settings.folder = copiesFolder();
    run.now = QDateTime::currentDateTime();
    run.force = true;
    return makeAutomaticBackup(run);
}

// Opens the bench clinic with its first copy made: the month's drill is behind it.
bool openWithFirstCopy(db::Database &database, benchmark::State &state)
{
    if (Status s = database.open(benchDatabase().path, databasePassword()); !s) {
        state.SkipWithError(qPrintable(s.error()));
        return false;
    }
    static bool drilled = false;
    if (!drilled) {
        const BackupOutcome first = copyOnce(database);
        if (first.what != BackupOutcome::What::Made) {
            state.SkipWithError(qPrintable(first.message));
            return false;
        }
        drilled = true;
    }
    return true;
}

void BM_AutomaticCopy(benchmark::State &state)
{
    db::Database database;
    if (!openWithFirstCopy(database, state))
        return;
    for (auto _ : state) {
        const BackupOutcome made = copyOnce(database);
        if (made.what != BackupOutcome::What::Made)
            state.SkipWithError(qPrintable(made.message));
    }
    setBytes(state, benchDatabase().bytes);
}

// Ticks a 5 ms timer on this thread until done says so; the longest gap between two ticks.
qint64 longestGap(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer since;
    qint64 longest = 0;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        longest = std::max(longest, since.restart());
        if (done())
            loop.quit();
    });
    tick.start(5);
    since.start();
    loop.exec();
    return longest;
}

qint64 g_copyMs = 3000; // how long the idle loop runs: as long as the last copy took

void BM_WindowIdle(benchmark::State &state)
{
    qint64 longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        longest = std::max(longest, longestGap([&] { return clock.elapsed() >= g_copyMs; }));
    }
    state.counters["longest_gap_ms"] = double(longest);
}

void BM_WindowDuringCopy(benchmark::State &state)
{
    {
        db::Database first;
        if (!openWithFirstCopy(first, state))
            return;
    }
    qint64 longest = 0;
    for (auto _ : state) {
        std::atomic<bool> finished = false;
        QString failed;
        QElapsedTimer clock;
        clock.start();
        std::thread copier([&] {
            db::Database own;
            if (Status s = own.open(benchDatabase().path, databasePassword()); !s)
                failed = s.error();
            else if (BackupOutcome made = copyOnce(own); made.what != BackupOutcome::What::Made)
                failed = made.message;
            finished = true;
        });
        longest = std::max(longest, longestGap([&] { return finished.load(); }));
        copier.join();
        g_copyMs = clock.elapsed();
        if (!failed.isEmpty())
            state.SkipWithError(qPrintable(failed));
    }
    state.counters["longest_gap_ms"] = double(longest);
}

void configure(benchmark::internal::Benchmark *bench)
{
    bench->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

BENCHMARK(BM_BareExport)->Apply(configure);
BENCHMARK(BM_AutomaticCopy)->Apply(configure);
BENCHMARK(BM_WindowDuringCopy)->Apply(configure);
BENCHMARK(BM_WindowIdle)->Apply(configure);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return tessaly::bench::runBenchmarks(argc, argv);
}
