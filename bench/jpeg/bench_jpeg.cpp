// Speed of the picture codec at camera frame sizes: encoding a snapshot at quality 90, opening
// a stored picture at full size, and the reduced decodes the picture grid and thumbnails use.
// Qt's own JPEG reader is measured alongside as a yardstick.

#include "platform/jpeg/JpegCodec.h"

#include <QImage>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tessaly;

namespace {

// A camera frame stand-in: smooth shading, edges and sensor noise, so the encoder has about
// the work of a real intra-oral picture (a flat image would flatter it).
QImage frame(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = random.bounded(-4, 5);
            const int dx = x - width / 2, dy = y - height / 2;
            const bool inside = dx * dx + dy * dy < (height / 3) * (height / 3);
            line[x] = qRgb(std::clamp((inside ? 220 : 120) + noise - y / 16, 0, 255),
                           std::clamp((inside ? 180 : 60) + noise + x / 32, 0, 255),
                           std::clamp((inside ? 170 : 50) - noise + (x ^ y) % 24, 0, 255));
        }
    }
    return image;
}

const QByteArray &encodedFrame(int width)
{
    static QByteArray hd = *jpeg::encode(frame(1920, 1080), 90);
    static QByteArray small = *jpeg::encode(frame(1280, 720), 90);
    return width == 1920 ? hd : small;
}

void sizeArgs(benchmark::internal::Benchmark *bench)
{
    bench->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

void BM_EncodeQuality90(benchmark::State &state)
{
    const QImage image = frame(int(state.range(0)), int(state.range(1)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        Result<QByteArray> data = jpeg::encode(image, 90);
        bytes = data->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["KiB"] = double(bytes) / 1024;
}
BENCHMARK(BM_EncodeQuality90)->Apply(sizeArgs);

void BM_DecodeFull(benchmark::State &state)
{
    const QByteArray &data = encodedFrame(int(state.range(0)));
    for (auto _ : state) {
        Result<QImage> image = jpeg::decode(data);
        benchmark::DoNotOptimize(image->constBits());
    }
}
BENCHMARK(BM_DecodeFull)->Apply(sizeArgs);

// state.range(2) is the reduction: 4 or 8.
void BM_DecodeReduced(benchmark::State &state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const auto denominator = int(state.range(2));
    const QByteArray &data = encodedFrame(width);
    const QSize atLeast(width / denominator, height / denominator);
    for (auto _ : state) {
        Result<QImage> image = jpeg::decodeScaled(data, atLeast);
        benchmark::DoNotOptimize(image->constBits());
    }
}
BENCHMARK(BM_DecodeReduced)
    ->Args({1280, 720, 4})
    ->Args({1280, 720, 8})
    ->Args({1920, 1080, 4})
    ->Args({1920, 1080, 8})
    ->Unit(benchmark::kMillisecond);

void BM_ImageSizeFromHeader(benchmark::State &state)
{
    const QByteArray &data = encodedFrame(1920);
    for (auto _ : state) {
        Result<QSize> size = jpeg::imageSize(data);
        benchmark::DoNotOptimize(size->width());
    }
}
BENCHMARK(BM_ImageSizeFromHeader)->Unit(benchmark::kMicrosecond);

void BM_QtReaderDecodeFull(benchmark::State &state)
{
    const QByteArray &data = encodedFrame(int(state.range(0)));
    for (auto _ : state) {
        QImage image = QImage::fromData(data, "JPEG");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QtReaderDecodeFull)->Apply(sizeArgs);

} // namespace

BENCHMARK_MAIN();
