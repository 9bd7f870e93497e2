/*
 * Shows one prepared page at a time in a PageView inside a scroll area, and offers printing, PDF
 * and PNG export, zoom and page navigation. The toolbar actions are also added to the dialog
 * itself, so their shortcuts work across the dialog. Page changes and zoom changes both end in
 * updateState, which refreshes the two labels and enables or disables the navigation actions.
 * PageView holds the zoom; setZoom clamps it to kMinZoom..kMaxZoom, and fitPage and fitWidth
 * derive it from the viewport size. Successful outputs go to onOutput, and errors go through the
 * UserDialogs seam.
 */
#include "platform/reporting/ReportPreview.h"

#include "platform/dialogs/UserDialogs.h"
#include "platform/reporting/PageView.h"
#include "platform/reporting/ReportOutput.h"
#include "platform/reporting/ReportPrinting.h"

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tessaly::reporting {

ReportPreview::ReportPreview(PreparedReport report, UserDialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_report(std::move(report)), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("预览"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("previewToolbar"));
    // Created without a parent; setWidget below gives it one.
    m_view = new PageView;
    m_view->setObjectName(QStringLiteral("pageView"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Filtering the viewport catches Ctrl+wheel before the scroll area uses the wheel to scroll.
    m_scroll->viewport()->installEventFilter(this);

    toolbar->addAction(addAction(QStringLiteral("打印"), QStringLiteral("actionPrint"), QKeySequence::Print,
                                 [this] { print(); }));
    toolbar->addAction(addAction(QStringLiteral("导出PDF"), QStringLiteral("actionExportPdf"), {},
                                 [this] { exportPdf(); }));
    toolbar->addAction(addAction(QStringLiteral("导出图片"), QStringLiteral("actionExportPng"), {},
                                 [this] { exportPng(); }));
    toolbar->addSeparator();
    toolbar->addAction(addAction(QStringLiteral("放大"), QStringLiteral("actionZoomIn"), QKeySequence::ZoomIn,
                                 [this] { zoomIn(); }));
    toolbar->addAction(addAction(QStringLiteral("缩小"), QStringLiteral("actionZoomOut"), QKeySequence::ZoomOut,
                                 [this] { zoomOut(); }));
    toolbar->addAction(addAction(QStringLiteral("整页"), QStringLiteral("actionFitPage"), {},
                                 [this] { fitPage(); }));
    toolbar->addAction(addAction(QStringLiteral("页宽"), QStringLiteral("actionFitWidth"), {},
                                 [this] { fitWidth(); }));
    m_zoomLabel = new QLabel(toolbar);
    m_zoomLabel->setObjectName(QStringLiteral("zoomLabel"));
    m_zoomLabel->setMinimumWidth(48);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    toolbar->addWidget(m_zoomLabel);
    toolbar->addSeparator();
    // The navigation actions are created first and placed later, so the page label can sit between
    // previous and next.
    m_first = addAction(QStringLiteral("首页"), QStringLiteral("actionFirstPage"), QKeySequence(Qt::CTRL | Qt::Key_Home),
                        [this] { firstPage(); });
    m_previous = addAction(QStringLiteral("上一页"), QStringLiteral("actionPreviousPage"),
                           QKeySequence(Qt::Key_PageUp), [this] { previousPage(); });
    m_next = addAction(QStringLiteral("下一页"), QStringLiteral("actionNextPage"), QKeySequence(Qt::Key_PageDown),
                       [this] { nextPage(); });
    m_last = addAction(QStringLiteral("末页"), QStringLiteral("actionLastPage"), QKeySequence(Qt::CTRL | Qt::Key_End),
                       [this] { lastPage(); });
    toolbar->addAction(m_first);
    toolbar->addAction(m_previous);
    m_pageLabel = new QLabel(toolbar);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_pageLabel->setMinimumWidth(96);
    toolbar->addWidget(m_pageLabel);
    toolbar->addAction(m_next);
    toolbar->addAction(m_last);
    toolbar->addSeparator();
    toolbar->addAction(addAction(QStringLiteral("关闭"), QStringLiteral("actionClose"), {}, [this] { close(); }));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_scroll, 1);

    // This must run after the labels and navigation actions exist, because updateState uses them;
    // it also handles an empty report.
    setPageIndex(0);
    updateState();
}

QAction *ReportPreview::addAction(const QString &text, const QString &name, const QKeySequence &key,
                                  const std::function<void()> &slot)
{
    // The action is parented to the dialog. The base-class addAction has to be named explicitly,
    // because this class's own addAction hides it.
    auto *action = new QAction(text, this);
    action->setObjectName(name);
    if (!key.isEmpty())
        action->setShortcut(key);
    connect(action, &QAction::triggered, this, slot);
    QWidget::addAction(action);
    return action;
}

double ReportPreview::zoom() const
{
    return m_view->zoom();
}

QSize ReportPreview::sizeHint() const
{
    return QSize(760, 800);
}

void ReportPreview::setPageIndex(int index)
{
    // With no pages, the view shows nothing and m_page stays 0, so every navigation action ends up
    // disabled.
    if (m_report.isEmpty()) {
        m_view->setPage(nullptr);
        updateState();
        return;
    }
    // The clamp makes previousPage on the first page and nextPage on the last page do nothing
    // visible.
    m_page = std::clamp(index, 0, m_report.pageCount() - 1);
    m_view->setPage(&m_report.page(m_page));
    updateState();
}

void ReportPreview::setZoom(double zoom)
{
    m_view->setZoom(std::clamp(zoom, kMinZoom, kMaxZoom));
    updateState();
}

void ReportPreview::fitPage()
{
    // The page's pixel size at 100%, which is empty when there is no page.
    const QSizeF page = m_view->pageSizeAt(1.0);
    if (page.isEmpty())
        return;
    // One pixel to spare: the page's size is rounded up to whole pixels.
    const QSize room = m_scroll->maximumViewportSize() - QSize(2 * PageView::kDesk + 1, 2 * PageView::kDesk + 1);
    // The tighter dimension decides. For example, a page of 800×1130 pixels at 100% in 660×720 of
    // room gives min(0.825, 0.637), so the zoom is 0.637.
    setZoom(std::min(room.width() / page.width(), room.height() / page.height()));
}

void ReportPreview::fitWidth()
{
    const QSizeF page = m_view->pageSizeAt(1.0);
    if (page.isEmpty())
        return;
    // Room is left for a vertical scroll bar, which a page taller than the window will show at
    // this width; otherwise a horizontal scroll bar would appear as well.
    const int scrollBar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll->verticalScrollBar());
    setZoom((m_scroll->maximumViewportSize().width() - 2 * PageView::kDesk - scrollBar - 1) / page.width());
}

void ReportPreview::print()
{
    QString printer;
    const Status printed = printing(m_report, m_dialogs, this, printer);
    // An aborted status, from a cancelled dialog or a missing printer, shows no error; the
    // no-printer message is already shown by printWithDialog.
    if (printed && onOutput)
        onOutput({OutputDone::Kind::Printed, printer});
    if (!printed.ok() && !printed.isAborted())
        m_dialogs.error(printed.error());
}

void ReportPreview::exportPdf()
{
    const QString path =
        m_dialogs.saveFileName(QStringLiteral("导出PDF"), QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"),
                           UserDialogs::Replacing::Ask);
    // An empty path means the file chooser was cancelled.
    if (path.isEmpty())
        return;
    const Status written = writePdf(m_report, path);
    if (!written.ok())
        m_dialogs.error(written.error());
    else if (onOutput)
        onOutput({OutputDone::Kind::Pdf, path});
}

void ReportPreview::exportPng()
{
    const QString path =
        m_dialogs.saveFileName(QStringLiteral("导出图片"), QStringLiteral("PNG 图片 (*.png)"), QStringLiteral("png"),
                           UserDialogs::Replacing::Ask);
    if (path.isEmpty())
        return;
    // Uses the default 300 dpi. A multi-page report writes several files, but onOutput is given
    // only the chosen path.
    const Status written = writePng(m_report, path);
    if (!written.ok())
        m_dialogs.error(written.error());
    else if (onOutput)
        onOutput({OutputDone::Kind::Png, path});
}

void ReportPreview::updateState()
{
    const int count = m_report.pageCount();
    m_pageLabel->setText(count == 0 ? QStringLiteral("无页面")
                                    : QStringLiteral("第 %1 页 / 共 %2 页").arg(m_page + 1).arg(count));
    // For example, a zoom of 1.25 shows as "125%".
    m_zoomLabel->setText(QStringLiteral("%1%").arg(qRound(zoom() * 100)));
    // With a single page, or none, m_page is 0 and count is at most 1, so all four actions are
    // disabled.
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < count);
    m_last->setEnabled(m_page + 1 < count);
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Each wheel event moves one zoom step whatever the size of its delta. The event is
        // consumed even when y is 0, so Ctrl+wheel never scrolls.
        if (wheel->modifiers() & Qt::ControlModifier) {
            if (wheel->angleDelta().y() > 0)
                zoomIn();
            else if (wheel->angleDelta().y() < 0)
                zoomOut();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The whole page in view when the window first opens.
    if (!m_fitted) {
        // The flag keeps fitPage to the first show, so showing the window again keeps the user's
        // zoom.
        m_fitted = true;
        fitPage();
    }
}

} // namespace tessaly::reporting
