/*
 * Handles interactive printing. It checks that a printer exists, presets a high-resolution printer
 * to the first page's paper, runs the print dialog through the UserDialogs seam, and passes the
 * chosen page range to printPages. dialogPrinting wraps this in the PrintFunction form that the
 * preview window calls.
 */
#include "platform/reporting/ReportPrinting.h"

#include "platform/dialogs/UserDialogs.h"
#include "platform/reporting/PreparedReport.h"
#include "platform/reporting/ReportOutput.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace tessaly::reporting {

QString noPrinterMessage()
{
    return QStringLiteral("没有找到可用的打印机，无法打印。\n请先在系统中添加打印机；也可以在预览窗口中把报表导出为 PDF 文件。");
}

PrintFunction dialogPrinting()
{
    return [](const PreparedReport &report, UserDialogs &dialogs, QWidget *parent, QString &printer) {
        return printWithDialog(report, dialogs, parent, &printer);
    };
}

Status printWithDialog(const PreparedReport &report, UserDialogs &dialogs, QWidget *parent, QString *printerName)
{
    if (report.isEmpty())
        return Status::failure(QStringLiteral("报表没有可打印的页面"));
    // There are two separate checks: no printers installed, or a default printer that is not
    // valid. Both show the message and return aborted, so the caller shows nothing more.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        dialogs.information(noPrinterMessage());
        return Status::aborted();
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!printer.isValid()) {
        dialogs.information(noPrinterMessage());
        return Status::aborted();
    }
    // Presetting the first page's paper lets the dialog show a matching size; printPages sets each
    // page's own layout anyway.
    const QSizeF paper = report.page(0).page().paperSize;
    printer.setPageSize(QPageSize(QSizeF(std::min(paper.width(), paper.height()),
                                         std::max(paper.width(), paper.height())),
                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(paper.width() > paper.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);

    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, report.pageCount());
    // The range option is offered only when there is more than one page to choose from.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, report.pageCount() > 1);
    if (dialogs.runModal(dialog) != QDialog::Accepted)
        return Status::aborted();
    const bool range = printer.printRange() == QPrinter::PageRange;
    // "All" is passed as 0 and 0, which printPages reads as every page.
    const Status printed = printPages(report, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
    if (printed && printerName)
        *printerName = printer.printerName();
    return printed;
}

} // namespace tessaly::reporting
