/*
 * Shows one prepared page at a zoom, centred on a grey desk with a drop shadow. The widget sizes
 * itself to the paper plus the desk border. The paper is drawn once into an image cache that
 * setPage and setZoom clear, and later paints only copy that image. Only a pointer to the page is
 * held, so it must outlive its use here.
 */
#include "platform/reporting/PageView.h"

#include "platform/reporting/PreparedPage.h"
#include "platform/reporting/ReportRenderer.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace tessaly::reporting {

PageView::PageView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("预览页面"));
}

void PageView::setPage(const PreparedPage *page)
{
    m_page = page;
    m_cache = QImage();
    resize(sizeHint());
    update();
}

void PageView::setZoom(double zoom)
{
    // An unchanged zoom keeps the cached image.
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    m_cache = QImage();
    resize(sizeHint());
    update();
}

double PageView::pixelsPerMm() const
{
    // Example: at 96 logical dpi this is 3.78 pixels per mm, so an A4 width of 210 mm is about 794
    // pixels at zoom 1.
    return logicalDpiX() / 25.4;
}

QSizeF PageView::pageSizeAt(double zoom) const
{
    if (!m_page)
        return {};
    return m_page->page().paperSize * (pixelsPerMm() * zoom);
}

QSize PageView::sizeHint() const
{
    const QSizeF page = pageSizeAt(m_zoom);
    return QSize(int(std::ceil(page.width())) + 2 * kDesk, int(std::ceil(page.height())) + 2 * kDesk);
}

void PageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(128, 128, 128));
    if (!m_page)
        return;
    const QSizeF page = pageSizeAt(m_zoom);
    const QRectF paper(kDesk, kDesk, page.width(), page.height());
    painter.fillRect(paper.translated(4, 4), QColor(64, 64, 64));
    const double ratio = devicePixelRatioF();
    if (m_cache.isNull()) {
        // The image is sized in device pixels, doubled at a ratio of 2, and tagged with that ratio
        // so it draws at the page's logical size and stays sharp.
        m_cache = QImage(QSize(int(std::ceil(page.width() * ratio)), int(std::ceil(page.height() * ratio))),
                         QImage::Format_RGB32);
        m_cache.setDevicePixelRatio(ratio);
        m_cache.fill(Qt::white);
        QPainter pagePainter(&m_cache);
        pagePainter.setRenderHint(QPainter::Antialiasing);
        pagePainter.setRenderHint(QPainter::TextAntialiasing);
        const double scale = pixelsPerMm() * m_zoom;
        pagePainter.scale(scale, scale);
        ReportRenderer::drawPage(pagePainter, *m_page);
    }
    painter.drawImage(paper.topLeft(), m_cache);
}

} // namespace tessaly::reporting
