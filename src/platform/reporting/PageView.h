#pragma once

#include <QImage>
#include <QWidget>

namespace tessaly::reporting {

class PreparedPage;

// The preview's page: the paper drawn by the report renderer at a zoom (1.0 is the page's real
// size on the screen), on a grey desk with a shadow. The drawn page is kept until the page or
// the zoom changes, so scrolling costs nothing.
class PageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesk = 16;

    explicit PageView(QWidget *parent = nullptr);

    void setPage(const PreparedPage *page);
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // Screen pixels per millimetre at zoom 1.
    double pixelsPerMm() const;
    // The page's size on the screen at the given zoom.
    QSizeF pageSizeAt(double zoom) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PreparedPage *m_page = nullptr;
    double m_zoom = 1.0;
    QImage m_cache;
};

} // namespace tessaly::reporting
