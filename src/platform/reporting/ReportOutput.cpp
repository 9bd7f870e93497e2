/*
 * Turns prepared pages into output: a PDF on a device or in a file, one PNG file per page, a
 * single QImage, or pages on a printer. PDF and printing share one pattern: the first page's
 * layout is set before the painter begins, each later page gets its own layout before newPage, and
 * every page is drawn by ReportRenderer::drawPage under a millimetre transform. File outputs go
 * through writeFile, which writes into a QSaveFile and commits only after the write callback
 * succeeds. An empty report fails before any device is opened.
 */
#include "platform/reporting/ReportOutput.h"

#include "platform/reporting/PreparedReport.h"
#include "platform/reporting/ReportRenderer.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <cmath>

namespace tessaly::reporting {

namespace {

// Page sizes are portrait; a wide page is its portrait size turned.
QPageSize pageSizeOf(const PreparedPage &page)
{
    // QPageSize takes portrait dimensions and the orientation supplies the turn; for example,
    // 297×210 paper gives a 210×297 size and orientationOf returns Landscape. ExactMatch keeps the
    // custom size rather than snapping to a nearby standard size.
    const QSizeF size = page.page().paperSize;
    return QPageSize(QSizeF(std::min(size.width(), size.height()), std::max(size.width(), size.height())),
                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

QPageLayout::Orientation orientationOf(const PreparedPage &page)
{
    const QSizeF size = page.page().paperSize;
    // Square paper counts as portrait.
    return size.width() > size.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QPageLayout layoutOf(const PreparedPage &page)
{
    // Zero margins put the device origin at the paper's corner, since drawPage applies the
    // template's own margins.
    return QPageLayout(pageSizeOf(page), orientationOf(page), QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Runs write against a temporary save file, and the path only gets the new bytes once commit
// succeeds.
Status writeFile(const QString &path, const std::function<Status(QIODevice &)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString()));
    Status written = write(file);
    if (!written.ok()) {
        // Cancelling discards the temporary data, so the existing file keeps its old contents; the
        // callback's error is reported with the path.
        file.cancelWriting();
        return Status::failure(QStringLiteral("无法写入文件 %1: %2").arg(path, written.error()));
    }
    // Commit puts the written data in place of the file; if it fails, the old file is still there.
    if (!file.commit())
        return Status::failure(QStringLiteral("无法写入文件 %1: %2").arg(path, file.errorString()));
    return {};
}

} // namespace

Status writePdf(const PreparedReport &report, QIODevice &device)
{
    if (report.isEmpty())
        return Status::failure(QStringLiteral("报表没有页面"));
    // The first page's layout must be set before painter.begin, or page one would get the writer's
    // default size.
    QPdfWriter writer(&device);
    writer.setCreator(QStringLiteral("Tessaly"));
    writer.setPageLayout(layoutOf(report.page(0)));
    QPainter painter;
    if (!painter.begin(&writer))
        return Status::failure(QStringLiteral("无法生成 PDF 文件"));
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0) {
            // The layout has to change before newPage, because the new page starts with whatever
            // layout is current.
            writer.setPageLayout(layoutOf(report.page(i)));
            writer.newPage();
        }
        // save and restore keep the transform from carrying over to the next page; millimetres()
        // maps one unit to one millimetre at the writer's resolution.
        painter.save();
        painter.setTransform(ReportRenderer::millimetres(writer));
        ReportRenderer::drawPage(painter, report.page(i));
        painter.restore();
    }
    // Ending the painter finishes the PDF, and a failure there is reported too.
    if (!painter.end())
        return Status::failure(QStringLiteral("无法生成 PDF 文件"));
    return {};
}

Status writePdf(const PreparedReport &report, const QString &path)
{
    return writeFile(path, [&report](QIODevice &device) { return writePdf(report, device); });
}

QImage renderPage(const PreparedPage &page, double dpi)
{
    const QSizeF paper = page.page().paperSize;
    // For example, 210×297 mm paper at 300 dpi gives 2480×3508 pixels; the minimum of 1 keeps tiny
    // paper from producing a null image.
    const QSize pixels(std::max(1, int(std::lround(paper.width() * dpi / 25.4))),
                       std::max(1, int(std::lround(paper.height() * dpi / 25.4))));
    QImage image(pixels, QImage::Format_RGB32);
    // At 300 dpi this is 11811 dots per metre, so the PNG records its resolution.
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // The image starts with undefined pixels, so filling it gives white paper behind the objects.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Scales straight from the requested dpi, unlike PDF and printing, which use the device's
    // logical dpi.
    painter.setTransform(QTransform::fromScale(dpi / 25.4, dpi / 25.4));
    ReportRenderer::drawPage(painter, page);
    return image;
}

QString pngPagePath(const QString &path, int pageIndex, int pageCount)
{
    if (pageCount <= 1)
        return path;
    const QFileInfo info(path);
    // For example, "out/report.png" as page index 1 of 3 becomes "out/report-2.png", and
    // "out/report" becomes "out/report-2". Only the last suffix counts: "a.tar.gz" becomes
    // "a.tar-2.gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size());
    return base + QLatin1Char('-') + QString::number(pageIndex + 1) + suffix;
}

Status writePng(const PreparedReport &report, const QString &path, double dpi)
{
    if (report.isEmpty())
        return Status::failure(QStringLiteral("报表没有页面"));
    for (int i = 0; i < report.pageCount(); ++i) {
        // Pages are rendered and written one at a time; the first failure stops the loop and
        // leaves the pages already written in place.
        const QImage image = renderPage(report.page(i), dpi);
        Status written = writeFile(pngPagePath(path, i, report.pageCount()), [&image](QIODevice &device) {
            return image.save(&device, "PNG") ? Status() : Status::failure(QStringLiteral("PNG 编码失败"));
        });
        if (!written.ok())
            return written;
    }
    return {};
}

Status printPages(const PreparedReport &report, QPrinter &printer, int fromPage, int toPage)
{
    if (report.isEmpty())
        return Status::failure(QStringLiteral("报表没有可打印的页面"));
    // Page numbers count from 1 and are clamped to the report. With 5 pages: 0 and 0 give 1..5; 2
    // and 0 give 2..5; 7 and 3 give 5..5.
    const int first = fromPage > 0 ? std::min(fromPage, report.pageCount()) : 1;
    const int last = toPage > 0 ? std::clamp(toPage, first, report.pageCount()) : report.pageCount();
    // Full-page mode puts the origin at the paper's corner rather than at the printable area.
    printer.setFullPage(true);
    printer.setPageLayout(layoutOf(report.page(first - 1)));
    QPainter painter;
    if (!painter.begin(&printer))
        return Status::failure(QStringLiteral("无法开始打印: 打印机“%1”不可用").arg(printer.printerName()));
    for (int i = first - 1; i < last; ++i) {
        if (i > first - 1) {
            printer.setPageLayout(layoutOf(report.page(i)));
            // When the printer refuses a page, the painter is ended before returning so the job is
            // not left open.
            if (!printer.newPage()) {
                painter.end();
                return Status::failure(QStringLiteral("打印中断: 打印机“%1”不接受新的页面").arg(printer.printerName()));
            }
        }
        painter.save();
        painter.setTransform(ReportRenderer::millimetres(printer));
        ReportRenderer::drawPage(painter, report.page(i));
        painter.restore();
    }
    if (!painter.end())
        return Status::failure(QStringLiteral("打印失败: 打印机“%1”").arg(printer.printerName()));
    return {};
}

} // namespace tessaly::reporting
