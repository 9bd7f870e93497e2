// A whole snapshot, from the button to the posted picture row, at the sizes intra-oral cameras
// deliver, from the test-pattern device, against the least any snapshot must do: encode the
// frame with libjpeg-turbo and insert the bytes with one SQLite statement. Both are measured on
// the same frame, the same database and in the same iterations, so the ratio holds whatever
// machine runs it. The visit holds eight earlier pictures, as one in the middle of a session
// does; each new row is taken away again outside the timing.

#include "BenchMain.h"
#include "capture/CameraFixture.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>
#include <turbojpeg.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace tessaly;

namespace {

using Clock = std::chrono::steady_clock;

// Pictures the visit holds already; the picture set reads them all at every snapshot.
constexpr int kEarlierPictures = 8;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The camera area with the device started at the given size and a visit with eight pictures.
std::unique_ptr<test::CameraFixture> startedAt(int width, int height, qint64 *visit)
{
    auto f = std::make_unique<test::CameraFixture>();
    *visit = f->showVisit();
    f->camera->sbStartClick();
    const QString size = QStringLiteral("%1 x %2").arg(width).arg(height);
    f->dialogs.modalActions.enqueue([size](QDialog &dialog) {
        auto *sizes = dialog.findChild<QComboBox *>(QStringLiteral("sizeBox"));
        if (!sizes || sizes->findText(size) < 0)
            return int(QDialog::Rejected);
        sizes->setCurrentIndex(sizes->findText(size));
        return int(QDialog::Accepted);
    });
    f->camera->N2Click();
    if (!f->camera->Capture.Connected() || f->camera->Capture.VideoWidth() != width)
        return nullptr;
    for (int i = 0; i < kEarlierPictures; ++i) {
        if (!f->camera->ASActiveButton1Click())
            return nullptr;
    }
    return f;
}

class BareInsert {
public:
    explicit BareInsert(sqlite3 *db) : m_db(db)
    {
        sqlite3_prepare_v2(db, "insert into 诊断图 (诊断ID, 图像) values (?, ?)", -1, &m_statement, nullptr);
    }
    ~BareInsert() { sqlite3_finalize(m_statement); }
    bool operator()(qint64 visit, const unsigned char *bytes, unsigned long size)
    {
        sqlite3_reset(m_statement);
        sqlite3_bind_int64(m_statement, 1, visit);
        sqlite3_bind_blob(m_statement, 2, bytes, int(size), SQLITE_STATIC);
        return sqlite3_step(m_statement) == SQLITE_DONE;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// The encoding a snapshot needs at least: quality 90, 4:2:0, straight from the frame's pixels.
class BareEncoder {
public:
    BareEncoder() : m_handle(tjInitCompress()) {}
    ~BareEncoder()
    {
        tjFree(m_buffer);
        tjDestroy(m_handle);
    }
    bool operator()(const QImage &frame)
    {
        const unsigned long capacity = tjBufSize(frame.width(), frame.height(), TJSAMP_420);
        if (!m_buffer) {
            m_buffer = tjAlloc(int(capacity));
        }
        m_size = capacity;
        return tjCompress2(m_handle, frame.constBits(), frame.width(), int(frame.bytesPerLine()), frame.height(),
                           TJPF_BGRX, &m_buffer, &m_size, TJSAMP_420, 90, TJFLAG_NOREALLOC)
               == 0;
    }
    const unsigned char *data() const { return m_buffer; }
    unsigned long size() const { return m_size; }

private:
    tjhandle m_handle;
    unsigned char *m_buffer = nullptr;
    unsigned long m_size = 0;
};

void sizeArgs(benchmark::internal::Benchmark *bench)
{
    bench->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseManualTime();
}

// Reported time: the snapshot. Counters: the bare encode + insert of the same frame in the same
// iterations (bare_ms) and the ratio of the two.
void BM_Snapshot(benchmark::State &state)
{
    qint64 visit = 0;
    auto f = startedAt(int(state.range(0)), int(state.range(1)), &visit);
    if (!f) {
        state.SkipWithError("the test pattern would not start at this size");
        return;
    }
    BareEncoder encode;
    BareInsert insert(f->dm.ADOCqm.handle());
    const QString dropNewRows = QStringLiteral("delete from 诊断图 where ID > %1").arg(kEarlierPictures);
    double snapshotMs = 0;
    double bareMs = 0;
    qsizetype jpegBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool stored = f->camera->ASActiveButton1Click();
        const double took = msSince(start);
        if (!stored) {
            state.SkipWithError("the snapshot failed");
            break;
        }
        state.SetIterationTime(took / 1000.0);
        snapshotMs += took;
        jpegBytes = f->pictures.fieldByName(u"图像").asBytes().size();

        const QImage frame = f->camera->Capture.CurrentFrame();
        const auto bareStart = Clock::now();
        if (!encode(frame) || !insert(visit, encode.data(), encode.size())) {
            state.SkipWithError("bare encoding or insert failed");
            break;
        }
        bareMs += msSince(bareStart);
        (void)f->dm.ADOCqm.execute(dropNewRows);
    }
    const double n = double(state.iterations());
    if (n > 0) {
        state.counters["bare_ms"] = bareMs / n;
        state.counters["ratio"] = snapshotMs / bareMs;
        state.counters["jpeg_kB"] = double(jpegBytes) / 1024.0;
    }
}

} // namespace

BENCHMARK(BM_Snapshot)->Apply(sizeArgs);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the window's controls and the session's frame notices
    return tessaly::bench::runBenchmarks(argc, argv);
}
