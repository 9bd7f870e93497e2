// Cost of a snapshot's first step: taking the current camera frame and writing it as a 24-bit
// BMP file, at the sizes intra-oral cameras deliver, from the test-pattern device. The parts
// are measured too: wrapping the latest frame as an image, and encoding the BMP in memory.

#include "BenchMain.h"
#include "platform/video/BmpFile.h"
#include "platform/video/CaptureSession.h"
#include "platform/video/VideoDevices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace tessaly;
using namespace tessaly::video;

namespace {

// One running test pattern per size, opened on first use and kept for all benchmarks.
CaptureSession *session(int width, int height)
{
    static std::map<std::pair<int, int>, std::unique_ptr<CaptureSession>> sessions;
    auto &slot = sessions[{width, height}];
    if (!slot) {
        slot = std::make_unique<CaptureSession>();
        if (!slot->open(testPatternDevice(), VideoFormat{{width, height}, 30, 1, false}))
            slot.reset();
    }
    return slot.get();
}

void sizeArgs(benchmark::internal::Benchmark *bench)
{
    bench->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

void BM_SaveFrameAsBmp(benchmark::State &state)
{
    CaptureSession *capture = session(int(state.range(0)), int(state.range(1)));
    QTemporaryDir dir;
    if (!capture || !dir.isValid()) {
        state.SkipWithError("test pattern or temporary folder unavailable");
        return;
    }
    const QString path = dir.filePath(QStringLiteral("1.bmp"));
    for (auto _ : state) {
        if (!capture->saveFrame(path).ok()) {
            state.SkipWithError("saving failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * (54 + state.range(0) * 3 * state.range(1)));
}

void BM_CurrentFrame(benchmark::State &state)
{
    CaptureSession *capture = session(int(state.range(0)), int(state.range(1)));
    if (!capture) {
        state.SkipWithError("test pattern unavailable");
        return;
    }
    for (auto _ : state) {
        QImage frame = capture->currentFrame();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_EncodeBmp(benchmark::State &state)
{
    CaptureSession *capture = session(int(state.range(0)), int(state.range(1)));
    if (!capture) {
        state.SkipWithError("test pattern unavailable");
        return;
    }
    const QImage frame = capture->currentFrame().copy();
    for (auto _ : state) {
        QByteArray file = bmp::encode(frame);
        benchmark::DoNotOptimize(file.constData());
    }
    state.SetBytesProcessed(state.iterations() * (54 + state.range(0) * 3 * state.range(1)));
}

} // namespace

BENCHMARK(BM_SaveFrameAsBmp)->Apply(sizeArgs);
BENCHMARK(BM_CurrentFrame)->Apply(sizeArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeBmp)->Apply(sizeArgs);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the session posts its frame notices to this thread
    return tessaly::bench::runBenchmarks(argc, argv);
}
