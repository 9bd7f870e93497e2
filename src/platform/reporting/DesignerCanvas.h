#pragma once

#include "platform/reporting/PreparedPage.h"
#include "platform/reporting/ReportCallbacks.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace tessaly::reporting {

class ReportTemplate;

// The designer's drawing of one template page: objects are drawn by the report renderer with
// their outlines; a click selects the top-most object under the mouse, dragging it moves it,
// dragging one of its handles resizes it (a line by its two ends; a mark, which takes the size
// of its picture, only moves). Arrow keys move the selected object by a quarter millimetre.
// Every change is made at once in the template the canvas was given.
class DesignerCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBorder = 24;      // pixels of desk around the paper
    static constexpr int kHandle = 7;       // size of a resize handle in pixels
    static constexpr double kMinSize = 1.0; // millimetres
    static constexpr double kNudge = 0.25;  // millimetres per arrow key

    DesignerCanvas(ReportTemplate &report, RichTextReader reader, QWidget *parent = nullptr);

    int pageIndex() const { return m_page; }
    void setPageIndex(int index);
    double pixelsPerMm() const { return m_ppm; }
    void setPixelsPerMm(double ppm);

    // Millimetres on the paper (from its top-left corner) to widget pixels, and back.
    QPointF toWidget(QPointF paperMm) const;
    QPointF toPaper(QPointF widget) const;
    // Where an object lies on the paper, as the designer shows it.
    QRectF paperRect(int index) const;

    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // The top-most object at a point of the paper, or -1.
    int objectAt(QPointF paperMm) const;

    // The laid-out text of an object, as it is drawn.
    QTextDocument *document(int index) const { return m_prepared.document(index); }

    // Takes over a change made to object index from outside (the property panel).
    void objectChanged(int index);
    // Takes over objects added, removed or renamed.
    void reload();

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionChanged(int index);
    // The canvas moved or resized the object.
    void objectEdited(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Handle { None, Move, Left, Top, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Start, End };

    QList<std::pair<Handle, QPointF>> handles(int index) const;
    Handle handleAt(QPointF widget) const;
    QRectF dragged(Handle handle, QPointF delta) const;
    void applyRect(int index, const QRectF &rect);
    void setCursorFor(Handle handle);
    ReportPage &templatePage();

    ReportTemplate &m_report;
    RichTextReader m_reader;
    int m_page = 0;
    PreparedPage m_prepared;
    int m_selected = -1;
    double m_ppm = 4.0;

    Handle m_drag = Handle::None;
    bool m_dragging = false; // the mouse has moved far enough from the press to change anything
    QPoint m_pressWidget;
    QPointF m_pressPaper;
    QRectF m_startRect;
};

} // namespace tessaly::reporting
