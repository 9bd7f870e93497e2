// Reading and writing a long note: 20 pages of 40 lines of mixed Chinese and Latin text with
// some formatting, and 50 tooth-position symbols.
#include "BenchMain.h"
#include "platform/richtext/PictureCache.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace tessaly::richtext;

namespace {

constexpr int kLines = 20 * 40;
constexpr int kSymbols = 50;

QFont baseFont()
{
    QFont f(u"宋体"_s);
    f.setPointSizeF(9);
    return f;
}

// A white symbol with the cross and a few tooth numbers' worth of black pixels, different for
// every seed.
QImage toothSymbol(int seed)
{
    const bool large = seed % 5 == 0;
    const int w = large ? 107 : 57;
    const int h = large ? 34 : 27;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < w; ++x)
        image.setPixel(x, large ? 16 : 13, qRgb(0, 0, 0));
    for (int y = 0; y < h; ++y)
        image.setPixel(large ? 52 : 28, y, qRgb(0, 0, 0));
    for (int i = 0; i < 40; ++i)
        image.setPixel((seed * 13 + i * 7) % w, (seed * 5 + i * 3) % h, qRgb(0, 0, 0));
    return image;
}

void buildNote(QTextDocument &doc)
{
    doc.setDefaultFont(baseFont());
    QTextCursor c(&doc);
    QTextCharFormat plain;
    QTextCharFormat label;
    label.setFontWeight(QFont::Bold);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    QTextCharFormat latin;
    latin.setFontFamilies({u"Arial"_s});
    latin.setFontPointSize(10.5);
    latin.setFontItalic(true);
    QTextCharFormat kai;
    kai.setFontFamilies({u"楷体_GB2312"_s});
    kai.setFontUnderline(true);

    int symbols = 0;
    for (int line = 0; line < kLines; ++line) {
        if (line > 0)
            c.insertBlock();
        c.insertText(u"第%1行："_s.arg(line + 1), label);
        c.insertText(u"患者主诉左下后牙咬合痛，冷热刺激加重，"_s, plain);
        c.insertText(u"tooth 36 deep caries, percussion (+) "_s, latin);
        if (line % 5 == 0)
            c.insertText(u"牙髓活力测试异常"_s, red);
        c.insertText(u"，建议根管治疗并择期冠修复。"_s, line % 3 == 0 ? kai : plain);
        if (line % 16 == 0 && symbols < kSymbols) {
            const QString name = u"symbol%1"_s.arg(symbols);
            doc.addResource(QTextDocument::ImageResource, QUrl(name), toothSymbol(symbols));
            QTextImageFormat image;
            image.setName(name);
            c.insertImage(image);
            ++symbols;
        }
    }
}

void setCounters(benchmark::State &state, const QByteArray &rtf)
{
    state.counters["rtf_bytes"] = double(rtf.size());
}

// The usual case: the pictures were encoded before (read from the database or saved once).
void BM_WriteNote(benchmark::State &state)
{
    QTextDocument doc;
    buildNote(doc);
    QByteArray rtf = writeRtf(doc);
    for (auto _ : state) {
        rtf = writeRtf(doc);
        benchmark::DoNotOptimize(rtf.data());
    }
    setCounters(state, rtf);
}
BENCHMARK(BM_WriteNote)->Unit(benchmark::kMillisecond);

// Every picture new to the writer: each is encoded as PNG.
void BM_WriteNoteNewPictures(benchmark::State &state)
{
    QTextDocument doc;
    buildNote(doc);
    QByteArray rtf;
    for (auto _ : state) {
        state.PauseTiming();
        PictureCache::instance().clear();
        state.ResumeTiming();
        rtf = writeRtf(doc);
        benchmark::DoNotOptimize(rtf.data());
    }
    setCounters(state, rtf);
}
BENCHMARK(BM_WriteNoteNewPictures)->Unit(benchmark::kMillisecond);

// Moving between visits reloads the same notes: the pictures are decoded once.
void BM_ReadNote(benchmark::State &state)
{
    QTextDocument source;
    buildNote(source);
    const QByteArray rtf = writeRtf(source);
    QTextDocument doc;
    doc.setDefaultFont(baseFont());
    for (auto _ : state) {
        const tessaly::Status status = readRtf(rtf, &doc);
        benchmark::DoNotOptimize(status.ok());
    }
    setCounters(state, rtf);
}
BENCHMARK(BM_ReadNote)->Unit(benchmark::kMillisecond);

// A note never seen before: every picture is decoded from its PNG data.
void BM_ReadNoteNewPictures(benchmark::State &state)
{
    QTextDocument source;
    buildNote(source);
    const QByteArray rtf = writeRtf(source);
    QTextDocument doc;
    doc.setDefaultFont(baseFont());
    for (auto _ : state) {
        state.PauseTiming();
        PictureCache::instance().clear();
        state.ResumeTiming();
        const tessaly::Status status = readRtf(rtf, &doc);
        benchmark::DoNotOptimize(status.ok());
    }
    setCounters(state, rtf);
}
BENCHMARK(BM_ReadNoteNewPictures)->Unit(benchmark::kMillisecond);

// The same into a document that has a layout, as an editor's has (the layout's own work is
// included).
void BM_ReadNoteWithLayout(benchmark::State &state)
{
    QTextDocument source;
    buildNote(source);
    const QByteArray rtf = writeRtf(source);
    QTextDocument doc;
    doc.setDefaultFont(baseFont());
    doc.setTextWidth(250);
    (void)doc.documentLayout();
    for (auto _ : state) {
        const tessaly::Status status = readRtf(rtf, &doc);
        benchmark::DoNotOptimize(status.ok());
    }
    setCounters(state, rtf);
}
BENCHMARK(BM_ReadNoteWithLayout)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return tessaly::bench::runBenchmarks(argc, argv);
}
