#pragma once

#include "platform/reporting/PreparedReport.h"
#include "platform/reporting/ReportPrinting.h"

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QScrollArea;

namespace tessaly {
class UserDialogs;
}

namespace tessaly::reporting {

class PageView;

// The preview window of prepared pages: print (through the print dialog), export to PDF or PNG,
// zoom in and out, fit the page or its width into the window, and move between pages. Message
// boxes and file choosers go through the user-dialog seam.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 8.0;
    static constexpr double kZoomStep = 1.25;

    ReportPreview(PreparedReport report, UserDialogs &dialogs, QWidget *parent = nullptr);

    const PreparedReport &report() const { return m_report; }
    int pageIndex() const { return m_page; }
    double zoom() const;

    void setPageIndex(int index);
    void firstPage() { setPageIndex(0); }
    void previousPage() { setPageIndex(m_page - 1); }
    void nextPage() { setPageIndex(m_page + 1); }
    void lastPage() { setPageIndex(m_report.pageCount() - 1); }

    void setZoom(double zoom);
    void zoomIn() { setZoom(zoom() * kZoomStep); }
    void zoomOut() { setZoom(zoom() / kZoomStep); }
    void fitPage();
    void fitWidth();

    void print();
    void exportPdf();
    void exportPng();

    // How print() prints: through the print dialog unless set otherwise.
    PrintFunction printing = dialogPrinting();
    // Told once pages were printed or written to a file.
    std::function<void(const OutputDone &)> onOutput;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QAction *addAction(const QString &text, const QString &name, const QKeySequence &key,
                       const std::function<void()> &slot);
    void updateState();

    PreparedReport m_report;
    UserDialogs &m_dialogs;
    int m_page = 0;
    bool m_fitted = false;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QAction *m_first = nullptr;
    QAction *m_previous = nullptr;
    QAction *m_next = nullptr;
    QAction *m_last = nullptr;
};

} // namespace tessaly::reporting
