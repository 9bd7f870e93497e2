// The visit record from stored data to a PDF file: the fill-in as the report dialog does it
// (texts, the two rich-text notes, six 1920 x 1080 pictures and their marks, each written to the
// temporary JPEG file and loaded from there), preparing the page and writing the PDF. The parts
// are measured alone as well, with the preview's first drawing of the page. The report dialog
// itself is measured over a database: opening it for a stored visit, its fill-in, the page and
// the PDF.

#include "BenchMain.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/reporting/PlainRtf.h"
#include "platform/reporting/PreparedReport.h"
#include "platform/reporting/ReportOutput.h"
#include "platform/text/Fonts.h"
#include "report/TfmFReport.h"
#include "report/VisitReportTemplate.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#ifdef TESSALY_HAVE_RICHTEXT
#include "platform/richtext/RtfReader.h"
#else
#include "platform/reporting/TestRtf.h"
#endif

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tessaly;
using namespace tessaly::reporting;

namespace {

void readRtf(QByteArrayView rtf, QTextDocument &document)
{
#ifdef TESSALY_HAVE_RICHTEXT
    (void)richtext::readRtf(rtf, &document);
#else
    test::readTestRtf(rtf, document);
#endif
}

// A camera frame stand-in with shading, edges and noise, so the JPEG has a real photo's work.
QImage frame(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = random.bounded(-4, 5);
            const int dx = x - width / 2, dy = y - height / 2;
            const bool inside = dx * dx + dy * dy < (height / 3) * (height / 3);
            line[x] = qRgb(std::clamp((inside ? 220 : 120) + noise - y / 16, 0, 255),
                           std::clamp((inside ? 180 : 60) + noise + x / 32 + seed * 10, 0, 255),
                           std::clamp((inside ? 170 : 50) - noise + (x ^ y) % 24, 0, 255));
        }
    }
    return image;
}

struct StoredVisit {
    QList<QByteArray> pictures; // JPEG bytes as the picture rows hold them
    QList<QByteArray> marks;
    QByteArray diagnosis;
    QByteArray plan;
};

const StoredVisit &visit()
{
    static const StoredVisit stored = [] {
        StoredVisit v;
        for (int k = 1; k <= VisitReportTemplate::kSlots; ++k) {
            v.pictures.append(*jpeg::encode(frame(1920, 1080, k), 90));
            QImage mark(57, 27, QImage::Format_RGB32);
            mark.fill(Qt::white);
            v.marks.append(*jpeg::encode(mark, 90));
        }
        const ReportFont font = VisitReportTemplate::labelFont();
        v.diagnosis = plainTextToRtf(QStringLiteral("右下第一磨牙远中邻面深龋，冷测敏感，叩痛(-)。\n牙龈红肿，探诊出血。"), font);
        v.plan = plainTextToRtf(QStringLiteral("1. 去腐备洞，间接盖髓，玻璃离子垫底，树脂充填。\n2. 全口龈上洁治。\n3. 一周后复诊。"), font);
        return v;
    }();
    return stored;
}

enum class Loader { Qt, JpegLayer };

ImageLoader loaderFor(Loader which)
{
    if (which == Loader::Qt)
        return {};
    return [](const QString &path, QSize atLeast) -> Result<QImage> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Status::failure(file.errorString());
        return jpeg::decodeScaled(file.readAll(), atLeast);
    };
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The fill-in as the report dialog runs it.
ReportTemplate fillIn(const QTemporaryDir &dir, const ImageLoader &loader)
{
    const StoredVisit &v = visit();
    ReportTemplate report = VisitReportTemplate::build();
    (void)report.setText(QStringLiteral("mTitle"), QStringLiteral("华美口腔诊所"));
    const std::pair<const char *, const char *> fields[] = {
        {"Memo10", "20240315001"}, {"Memo2", "张三"},   {"Memo4", "35"},
        {"Memo6", "男"},           {"Memo8", "13812345678"}, {"Memo12", "北京市海淀区中关村大街1号"},
        {"Memo14", "010-62345678"}, {"Memo1", "李医生"}, {"Memo3", "王医生"},
        {"Memo24", "右下后牙冷热刺激痛两周"}};
    for (const auto &[name, value] : fields)
        (void)report.setText(QString::fromLatin1(name), QString::fromUtf8(value));
    (void)report.loadRichText(QStringLiteral("Rich1"), v.diagnosis);
    (void)report.loadRichText(QStringLiteral("Rich2"), v.plan);
    const QString picturePath = dir.filePath(QStringLiteral("reporttmp.jpg"));
    const QString markPath = dir.filePath(QStringLiteral("reportfwtmp.jpg"));
    for (int k = 1; k <= VisitReportTemplate::kSlots; ++k) {
        if (!writeFile(picturePath, v.pictures[k - 1])
            || !report.loadPictureFile(VisitReportTemplate::pictureName(k), picturePath, loader).ok()
            || !writeFile(markPath, v.marks[k - 1])
            || !report.loadPictureFile(VisitReportTemplate::markName(k), markPath, loader).ok())
            qFatal("fill-in failed");
        (void)report.setText(VisitReportTemplate::captionName(k), QStringLiteral("照片%1 颊侧").arg(k));
    }
    return report;
}

QByteArray pdfOf(const ReportTemplate &report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writePdf(PreparedReport::prepare(report, readRtf), buffer).ok())
        qFatal("PDF failed");
    return bytes;
}

void BM_FillInAndPdf(benchmark::State &state)
{
    const QTemporaryDir dir;
    const ImageLoader loader = loaderFor(Loader(state.range(0)));
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray pdf = pdfOf(fillIn(dir, loader));
        size = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_kB"] = double(size) / 1024;
}
BENCHMARK(BM_FillInAndPdf)->ArgName("jpeg_layer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FillInOnly(benchmark::State &state)
{
    const QTemporaryDir dir;
    const ImageLoader loader = loaderFor(Loader(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(fillIn(dir, loader).pageCount());
}
BENCHMARK(BM_FillInOnly)->ArgName("jpeg_layer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PrepareAndPdf(benchmark::State &state)
{
    const QTemporaryDir dir;
    const ReportTemplate report = fillIn(dir, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(pdfOf(report).size());
}
BENCHMARK(BM_PrepareAndPdf)->Unit(benchmark::kMillisecond);

// Full-size pictures put in directly, as a caller without the reduced decode would: the renderer
// still hands the PDF pictures of no more than 300 dpi.
void BM_PdfWithFullSizePictures(benchmark::State &state)
{
    ReportTemplate report = VisitReportTemplate::build();
    for (int k = 1; k <= VisitReportTemplate::kSlots; ++k)
        (void)report.setPicture(VisitReportTemplate::pictureName(k), frame(1920, 1080, k));
    for (auto _ : state)
        benchmark::DoNotOptimize(pdfOf(report).size());
}
BENCHMARK(BM_PdfWithFullSizePictures)->Unit(benchmark::kMillisecond);

void BM_PreviewFirstDraw(benchmark::State &state)
{
    const QTemporaryDir dir;
    const PreparedReport prepared = PreparedReport::prepare(fillIn(dir, {}), readRtf);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderPage(prepared.page(0), 96.0 * state.range(0) / 100).bits());
}
BENCHMARK(BM_PreviewFirstDraw)->ArgName("zoom_percent")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// A stored visit in a temporary installation: the patient, the visit with both notes, and six
// 1920 x 1080 pictures with their marks and captions, as the report dialog finds them.
struct StoredInstallation {
    test::TempProgram program;
    test::ScriptedDialogs dialogs;
    TqimuDM dm;
    AppContext context;
    QString keys;

    StoredInstallation()
    {
        program.makeDatabase(QStringLiteral("华美口腔诊所"));
        context.paths = program.paths();
        context.dialogs = &dialogs;
        context.dm = &dm;
        if (!dm.DataModuleCreate(context.paths, dialogs).ok())
            qFatal("cannot open the database");
        const auto run = [this](const QString &sql, const std::vector<QVariant> &values) {
            if (!dm.ADOCqm.execute(sql, values).ok())
                qFatal("%s", qPrintable(sql));
            return dm.ADOCqm.lastInsertId().valueOr(-1);
        };
        const StoredVisit &v = visit();
        const qint64 patient = run(QStringLiteral("insert into 患者信息 (患者姓名, 年龄, 性别, 手机电话, 联系地址, 家庭电话) values (?, ?, ?, ?, ?, ?)"),
                                   {QStringLiteral("张三"), 35, QStringLiteral("男"), QStringLiteral("13812345678"),
                                    QStringLiteral("北京市海淀区中关村大街1号"), QStringLiteral("010-62345678")});
        const qint64 id = run(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 诊断医生, 主治医生, 患者主述, 医生诊断, 治疗方案) values (?, ?, ?, ?, ?, ?, ?)"),
                              {patient, QStringLiteral("20240315001"), QStringLiteral("李医生"), QStringLiteral("王医生"),
                               QStringLiteral("右下后牙冷热刺激痛两周"), v.diagnosis, v.plan});
        for (int k = 1; k <= VisitReportTemplate::kSlots; ++k)
            run(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 方向, 说明) values (?, ?, ?, ?)"),
                {id, v.pictures[k - 1], v.marks[k - 1], QStringLiteral("照片%1 颊侧").arg(k)});
        keys = QStringLiteral("%1-%2").arg(patient).arg(id);
    }
};

StoredInstallation &installation()
{
    static StoredInstallation stored;
    return stored;
}

// From the click to the file: the dialog reads the clinic, the visit and its pictures, fills the
// template in, prepares the page and writes the PDF.
void BM_ReportDialogFromDatabaseToPdf(benchmark::State &state)
{
    StoredInstallation &stored = installation();
    qint64 size = 0;
    for (auto _ : state) {
        TfmFReport dialog(stored.context, stored.keys, nullptr);
        dialog.FormShow();
        if (!dialog.FillReport().ok())
            qFatal("fill-in failed");
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!writePdf(PreparedReport::prepare(dialog.report(), &TfmFReport::readRichText), buffer).ok())
            qFatal("PDF failed");
        size = bytes.size();
    }
    state.counters["pdf_kB"] = double(size) / 1024;
}
BENCHMARK(BM_ReportDialogFromDatabaseToPdf)->Unit(benchmark::kMillisecond);

// The parts of it: opening the dialog (its queries), and one fill-in of an open dialog.
void BM_ReportDialogOpen(benchmark::State &state)
{
    StoredInstallation &stored = installation();
    for (auto _ : state) {
        TfmFReport dialog(stored.context, stored.keys, nullptr);
        dialog.FormShow();
        benchmark::DoNotOptimize(dialog.isReady());
    }
}
BENCHMARK(BM_ReportDialogOpen)->Unit(benchmark::kMillisecond);

void BM_ReportDialogFillReport(benchmark::State &state)
{
    StoredInstallation &stored = installation();
    TfmFReport dialog(stored.context, stored.keys, nullptr);
    dialog.FormShow();
    for (auto _ : state) {
        if (!dialog.FillReport().ok())
            qFatal("fill-in failed");
    }
}
BENCHMARK(BM_ReportDialogFillReport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontsAndTranslations();
    return tessaly::bench::runBenchmarks(argc, argv);
}
