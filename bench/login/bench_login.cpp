// What a login costs: one Argon2id hash of a password at the full cost the program uses (making a
// new password's hash and checking a typed one cost the same), and the whole check of a login by
// ClinicAccounts on a clinic file, hash and history event included. Meant to take about 0.5 to
// 1 s here: slow enough that a stolen clinic file gives up no password to guessing, quick enough
// for a person at the login.
//   build/bench/login/bench_login

#include "SuppliedDatabase.h"
#include "platform/base/PasswordHash.h"
#include "platform/database/Database.h"
#include "shell/ClinicAccounts.h"
#include "shell/ClinicSchema.h"
#include "shell/DatabaseFile.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>


using namespace tessaly;

namespace {

void BM_HashAtFullCost(benchmark::State &state)
{
    const PasswordHash::Cost cost = PasswordHash::fullCost();
    state.SetLabel(std::to_string(cost.passes) + " passes over " + std::to_string(cost.memoryBytes >> 20) + " MiB");
    for (auto _ : state) {
        Result<QString> hash = PasswordHash::make(QStringLiteral("888888"));
        if (!hash)
            state.SkipWithError(qPrintable(hash.error()));
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_HashAtFullCost)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoginOnAClinicFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qmDB.dll"));
    if (Status made = createSuppliedDatabase(path, defaultClinicName()); !made) {
        state.SkipWithError(qPrintable(made.error()));
        return;
    }
    db::Database database;
    if (Status opened = database.open(path, databasePassword()); !opened) {
        state.SkipWithError(qPrintable(opened.error()));
        return;
    }
    ClinicAccounts accounts(database);
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        Result<ClinicAccounts::Answer> answer = accounts.login(QStringLiteral("管理员"), QStringLiteral("888888"), now);
        if (!answer || answer->outcome != ClinicAccounts::Outcome::Admitted)
            state.SkipWithError("the login was refused");
    }
}
BENCHMARK(BM_LoginOnAClinicFile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
