// Patient search on a clinic of 100,000 patients and 300,000 visits: a keystroke in the search
// box (statement replaced and opened, caption set, the first patient's visits and newest visit
// loaded behind the dialog) and 全显, against the same SELECT stepped bare on SQLite.
//
// The clinic is made once by the data generator and kept in $TESSALY_BENCH_DIR (default
// /tmp/tessaly-bench); delete it to make a new one.

#include "BenchMain.h"
#include "ClinicGenerator.h"
#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "controls/PasswordEdit.h"
#include "platform/base/Clock.h"
#include "platform/text/Fonts.h"
#include "records/TfmFind.h"
#include "shell/AppContext.h"
#include "shell/DatabaseFile.h"
#include "shell/MainForm.h"
#include "shell/TqimuDM.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <benchmark/benchmark.h>

// Defined before the header is read, so the SQLCipher declarations it selects are present for this
// file's calls on the clinic's handle.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <memory>

using namespace tessaly;

namespace {

// Each call reads TESSALY_BENCH_DIR again, falling back to /tmp/tessaly-bench, and makes the
// folder if it is missing. mkpath succeeds on an existing folder, so the repeated calls below are
// harmless.
QString clinicDir()
{
    const QString dir = qEnvironmentVariable("TESSALY_BENCH_DIR", QStringLiteral("/tmp/tessaly-bench"));
    QDir().mkpath(dir);
    return dir;
}

// Finds or generates the clinic file, points every path of the context at its folder, opens the
// data module and logs in through a scripted dialog. The search dialog then works on the main
// window's patient query.
struct Clinic {
    Clinic()
    {
        const QString path = clinicDir() + QStringLiteral("/") + databaseFileName();
        // Only a missing file is generated; an existing one is reused whatever its size, so a
        // changed ClinicSize takes effect only after the file is deleted.
        if (!QFile::exists(path)) {
            const Status made = generateClinic(path, ClinicSize{});
            if (!made)
                qFatal("cannot make the clinic: %s", qPrintable(made.error()));
        }
        context.paths.programDir = clinicDir();
        context.paths.settingsDir = clinicDir() + QStringLiteral("/settings");
        context.paths.tempDir = clinicDir();
        context.paths.homeDir = clinicDir();
        context.clock = &clock;
        context.dialogs = &dialogs;
        context.dm = &dm;
        (void)dm.DataModuleCreate(context.paths, dialogs);
        // Queued before TfmMain is made, so the modal login dialog raised during FormCreate finds
        // its answer waiting. The action treats that dialog as a TfmLogin, types the password and
        // returns the dialog's result.
        dialogs.modalActions.enqueue([](QDialog &dialog) {
            auto &login = static_cast<TfmLogin &>(dialog);
            login.edPass->setText(QStringLiteral("888888"));
            login.OKClick();
            return login.result();
        });
        main = std::make_unique<TfmMain>(context);
        if (!main->FormCreate())
            qFatal("login failed");
        // The dialog is given main's ADOQueryUserInfo, so its searches change that query; this is
        // why the benchmarks count rows on main->ADOQueryUserInfo.
        find = std::make_unique<TfmFind>(context, main->ADOQueryUserInfo, main.get());
    }

    ManualClock clock;
    test::ScriptedDialogs dialogs;
    TqimuDM dm;
    AppContext context;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<TfmFind> find;
};

// Every benchmark here shares one Clinic through this static slot, so generation and login happen
// on first use only.
Clinic &clinic()
{
    static std::unique_ptr<Clinic> instance;
    return bench::shared(instance, [] { return std::make_unique<Clinic>(); });
}

// Cycled in order by index modulo 5; the eighth keystroke (i = 7) types kTyped[2], "w".
const QStringList kTyped{QStringLiteral("z"), QStringLiteral("zs"), QStringLiteral("w"), QStringLiteral("lx"),
                         QStringLiteral("ch")};

void BM_SearchKeystroke(benchmark::State &state)
{
    Clinic &c = clinic();
    c.find->rbXM->setCurrentIndex(0); // 首拼
    c.find->rbGX->setCurrentIndex(0); // 包含
    qint64 rows = 0;
    int i = 0;
    for (auto _ : state) {
        c.find->edValue->setText(kTyped[i++ % kTyped.size()]); // searches on the change
        rows += c.main->ADOQueryUserInfo.recordCount();
    }
    // kAvgIterations divides the summed rows by the iteration count, giving the mean rows per
    // keystroke.
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same statements, prepared and stepped bare, every column read.
void BM_SearchBareSqlite(benchmark::State &state)
{
    Clinic &c = clinic();
    sqlite3 *db = c.dm.ADOCqm.handle();
    int i = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        // Wrapped in % on both sides to match anywhere, as the 包含 setting does; "zs" becomes
        // "%zs%".
        const QByteArray like = (u'%' + kTyped[i++ % kTyped.size()] + u'%').toUtf8();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select * from 患者信息 where 首拼 like ?", -1, &st, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not rely on like
        // outliving the statement.
        sqlite3_bind_text(st, 1, like.constData(), static_cast<int>(like.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Each column is read as text and passed to DoNotOptimize, so the bare run pays for
            // reading values as the dialog does.
            for (int col = 0; col < sqlite3_column_count(st); ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(st, col));
            ++rows;
        }
        sqlite3_finalize(st);
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchBareSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ShowAll(benchmark::State &state)
{
    Clinic &c = clinic();
    for (auto _ : state)
        c.find->SpeedButton1Click();
    // Taken after the loop, so it is the row count left by the last click.
    state.counters["rows"] = c.main->ADOQueryUserInfo.recordCount();
}
BENCHMARK(BM_ShowAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ShowAllBareSqlite(benchmark::State &state)
{
    Clinic &c = clinic();
    sqlite3 *db = c.dm.ADOCqm.handle();
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select * from 患者信息 order by id DESC", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int col = 0; col < sqlite3_column_count(st); ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(st, col));
        }
        sqlite3_finalize(st);
    }
}
BENCHMARK(BM_ShowAllBareSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, so the windows run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontsAndTranslations();
    return tessaly::bench::runBenchmarks(argc, argv);
}
