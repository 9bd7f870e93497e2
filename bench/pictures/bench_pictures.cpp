// Showing a visit's pictures: from opening the picture set to every view of both grids painted,
// against decoding the same pictures with bare libjpeg-turbo at the reductions the views need
// (1/4 for a 304 x 231 panel, 1/8 for a 71 x 52 thumbnail), measured in the same run.
//
//   BM_ShowVisit/N     N pictures of 1920 x 1080: the first 4 in the large grid, up to 8 thumbnails
//   BM_BareDecode/N    the same pictures: 4 decodes at 1/4 and min(N, 8) at 1/8
//   BM_OpenPictureSet/N  only reading the rows from the database

#include "pictures/PictureFixture.h"

#include "BenchMain.h"
#include "pictures/CtrlGrid.h"
#include "pictures/DBPictureView.h"
#include "pictures/PicturePanel.h"
#include "pictures/ThumbnailPanel.h"

#include <QApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// A camera frame stand-in: shading, a bright rounded shape, edges and sensor noise, so the
// decoder has about the work of a real intra-oral picture.
QImage cameraFrame(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const int cx = size.width() / 2 + int(seed % 200), cy = size.height() / 2;
    const int r2 = (size.height() / 3) * (size.height() / 3);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = random.bounded(-6, 7);
            const int dx = x - cx, dy = y - cy;
            const bool inside = dx * dx + dy * dy < r2;
            line[x] = qRgb(std::clamp((inside ? 225 : 130) + noise - y / 14, 0, 255),
                           std::clamp((inside ? 190 : 70) + noise + x / 30, 0, 255),
                           std::clamp((inside ? 175 : 60) - noise + (x ^ y) % 24, 0, 255));
        }
    }
    return image;
}

// Counts the paint events of the picture views.
class PaintCounter : public QObject {
public:
    int painted = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted;
        return false;
    }
};

struct Visit {
    PictureFixture fixture;
    PaintCounter counter;
    qint64 visit = 0;
    QList<QByteArray> jpegs;
    QString sql;

    explicit Visit(int pictures)
    {
        const qint64 patient = fixture.addPatient();
        visit = fixture.addVisit(patient);
        for (int i = 0; i < pictures; ++i) {
            jpegs << jpegOf(cameraFrame(QSize(1920, 1080), quint32(i + 1)), 90);
            fixture.addPicture(visit, jpegs.last(), {}, QStringLiteral("第%1张").arg(i + 1));
        }
        fixture.showPatient(patient);
        // Painting needs the window on the (offscreen) screen.
        if (!QTest::qWaitForWindowExposed(&fixture.window))
            qFatal("the window was not shown");
        for (int i = 0; i < 4; ++i)
            fixture.area->largePanel(i)->ImageEnDBView1->installEventFilter(&counter);
        for (int i = 0; i < 8; ++i)
            fixture.area->thumbnailPanel(i)->ImageEnDBVect1->installEventFilter(&counter);
        sql = QStringLiteral("select * from 诊断图 where 诊断ID=") + QString::number(visit);
    }

    void show()
    {
        fixture.pictures.setSql(sql);
        if (!fixture.pictures.open())
            qFatal("cannot open the picture set");
        fixture.ui.DBCtrlGrid1->repaint();
        fixture.ui.DBCtrlGrid2->repaint();
    }

    // Every panel with a row has its picture on the screen.
    bool allShown() const
    {
        PictureArea &area = *fixture.area;
        const int rows = fixture.pictures.recordCount();
        for (int i = 0; i < 4; ++i) {
            const bool live = i < rows;
            if (area.largePanel(i)->isLive() != live
                || (live && area.largePanel(i)->ImageEnDBView1->shownImage().size() != QSize(304, 171)))
                return false;
        }
        for (int i = 0; i < 8; ++i) {
            const bool live = i < rows;
            if (area.thumbnailPanel(i)->isLive() != live
                || (live && area.thumbnailPanel(i)->ImageEnDBVect1->shownImage().size() != QSize(71, 39)))
                return false;
        }
        return true;
    }
};

Visit &visitWith(int pictures)
{
    static std::map<int, std::unique_ptr<Visit>> visits;
    return bench::shared(visits[pictures], [pictures] { return std::make_unique<Visit>(pictures); });
}

void BM_ShowVisit(benchmark::State &state)
{
    Visit &visit = visitWith(int(state.range(0)));
    PictureCache &cache = visit.fixture.area->pictureCache();
    const int pictures = int(state.range(0));
    const int views = std::min(pictures, 4) + std::min(pictures, 8);
    const int decodesBefore = cache.decodeCount();
    visit.counter.painted = 0;
    for (auto _ : state) {
        // A visit not seen before: nothing decoded yet.
        cache.clear();
        visit.show();
    }
    const double runs = double(state.iterations());
    state.counters["views_painted"] = visit.counter.painted / runs;
    state.counters["decodes"] = (cache.decodeCount() - decodesBefore) / runs;
    if (visit.counter.painted < views * state.iterations() || !visit.allShown())
        state.SkipWithError("not every view was painted with its picture");
}

// The share of the database: reading the rows with their pictures, nothing painted.
void BM_OpenPictureSet(benchmark::State &state)
{
    Visit &visit = visitWith(int(state.range(0)));
    for (auto _ : state) {
        visit.fixture.pictures.setSql(visit.sql);
        if (!visit.fixture.pictures.open())
            qFatal("cannot open the picture set");
    }
}

// ---- bare libjpeg-turbo -------------------------------------------------------------------

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void failed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure *>(info->err)->jump, 1);
}

// Decodes at 1/denominator the way a viewer would: fast DCT, no fancy upsampling, into a buffer
// of four bytes a pixel.
size_t bareDecode(const QByteArray &data, unsigned denominator, std::vector<unsigned char> &pixels)
{
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = denominator;
    info.out_color_space = JCS_EXT_BGRA;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels.size();
}

void BM_BareDecode(benchmark::State &state)
{
    const Visit &visit = visitWith(int(state.range(0)));
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        size_t bytes = 0;
        for (int i = 0; i < visit.jpegs.size(); ++i) {
            if (i < 4)
                bytes += bareDecode(visit.jpegs[i], 4, pixels);
            if (i < 8)
                bytes += bareDecode(visit.jpegs[i], 8, pixels);
        }
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

BENCHMARK(BM_ShowVisit)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenPictureSet)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareDecode)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tessaly::bench::runBenchmarks(argc, argv);
}
