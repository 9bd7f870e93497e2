/*
 * Draws one template page as a widget and turns mouse and key input into changes of object
 * rectangles. The template is drawn from a PreparedPage rebuilt from the template's current page.
 * Each edit goes into the template first, then refreshes only that object in the prepared copy,
 * then repaints and emits objectEdited. Object indices mean the same in both copies, so every
 * change to the set of objects must come through reload. A drag records the press point and the
 * object's starting rectangle, then recomputes the rectangle from those on each move.
 */
#include "platform/reporting/DesignerCanvas.h"

#include "platform/reporting/ReportRenderer.h"
#include "platform/reporting/ReportTemplate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessaly::reporting {

namespace {

using Kind = ReportObject::Kind;

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // t is the position of the nearest point along a to b, clamped to the segment; a zero-length
    // segment counts as the point a. Example: p (5,3), a (0,0), b (10,0) gives t 0.5, nearest
    // (5,0), distance 3.
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// Positions are kept to a hundredth of a millimetre, as a person would type them.
double tidy(double mm)
{
    // Example: 12.345678 mm becomes round(1234.5678) / 100 = 12.35.
    return std::round(mm * 100.0) / 100.0;
}

QRectF tidy(const QRectF &r)
{
    return QRectF(tidy(r.left()), tidy(r.top()), tidy(r.width()), tidy(r.height()));
}

} // namespace

DesignerCanvas::DesignerCanvas(ReportTemplate &report, RichTextReader reader, QWidget *parent)
    : QWidget(parent), m_report(report), m_reader(std::move(reader))
{
    setObjectName(QStringLiteral("designerCanvas"));
    setAccessibleName(QStringLiteral("报表页面"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The paint event fills the whole widget itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Builds the prepared copy of page 0 and sizes the widget to it.
    reload();
}

ReportPage &DesignerCanvas::templatePage()
{
    // Only valid when the template has at least one page; callers check pageCount first.
    return m_report.pages()[m_page];
}

void DesignerCanvas::setPageIndex(int index)
{
    if (m_report.pageCount() == 0)
        return;
    m_page = std::clamp(index, 0, m_report.pageCount() - 1);
    // The old index may not exist on the new page, so the selection is dropped and the signal is
    // sent even when nothing was selected.
    m_selected = -1;
    reload();
    Q_EMIT selectionChanged(-1);
}

void DesignerCanvas::setPixelsPerMm(double ppm)
{
    // Example: 0.5 becomes 1.0 and 100 becomes 40.0; the widget then resizes to the new paper
    // size.
    m_ppm = std::clamp(ppm, 1.0, 40.0);
    resize(sizeHint());
    updateGeometry();
    update();
}

QPointF DesignerCanvas::toWidget(QPointF paperMm) const
{
    return QPointF(kBorder, kBorder) + paperMm * m_ppm;
}

QPointF DesignerCanvas::toPaper(QPointF widget) const
{
    return (widget - QPointF(kBorder, kBorder)) / m_ppm;
}

QRectF DesignerCanvas::paperRect(int index) const
{
    const ReportPage &page = m_prepared.page();
    if (index < 0 || index >= page.objects.size())
        return {};
    // Object rectangles are kept relative to the page margins, so the top-left margin is added to
    // place them on the paper.
    const QPointF origin(page.margins.left(), page.margins.top());
    return ReportRenderer::designRect(page.objects[index]).translated(origin);
}

void DesignerCanvas::setSelectedIndex(int index)
{
    // Any index outside the prepared page's objects means no selection.
    if (index < -1 || index >= m_prepared.page().objects.size())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    update();
    Q_EMIT selectionChanged(index);
}

int DesignerCanvas::objectAt(QPointF paperMm) const
{
    const ReportPage &page = m_prepared.page();
    const QPointF origin(page.margins.left(), page.margins.top());
    // A line is hard to hit exactly: a millimetre, or a few pixels when zoomed out, will do.
    const double tolerance = std::max(1.0, 4.0 / m_ppm);
    // Goes from the last object back, so where objects overlap the one drawn last, on top, wins.
    for (int i = int(page.objects.size()) - 1; i >= 0; --i) {
        const ReportObject &object = page.objects[i];
        // A line is matched by its distance from the segment, not its rectangle. At the default 4
        // pixels per mm the tolerance is max(1, 1) = 1 mm; at 2 pixels per mm it is 2 mm, four
        // pixels on screen.
        if (object.kind == Kind::Line) {
            const QPointF from = object.rect.topLeft() + origin;
            const QPointF to = from + QPointF(object.rect.width(), object.rect.height());
            if (distanceToSegment(paperMm, from, to) <= tolerance)
                return i;
        } else if (paperRect(i).contains(paperMm)) {
            return i;
        }
    }
    return -1;
}

void DesignerCanvas::objectChanged(int index)
{
    if (m_report.pageCount() == 0 || index < 0 || index >= templatePage().objects.size())
        return;
    // Only this object is prepared again; the rest of the page is kept.
    m_prepared.updateObject(index, templatePage().objects[index], m_reader);
    update();
}

void DesignerCanvas::reload()
{
    if (m_report.pageCount() == 0) {
        m_prepared = PreparedPage();
    } else {
        // Pages may have been removed, so the current index is clamped before the page is prepared
        // again.
        m_page = std::clamp(m_page, 0, m_report.pageCount() - 1);
        m_prepared = PreparedPage(templatePage(), m_reader);
    }
    // Objects may have been removed, which leaves the selection pointing past the end.
    if (m_selected >= m_prepared.page().objects.size())
        m_selected = -1;
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize DesignerCanvas::sizeHint() const
{
    const QSizeF paper = m_prepared.page().paperSize * m_ppm;
    // Example: A4, 210 by 297 mm, at 4 pixels per mm gives 840 by 1188 plus a 24-pixel border each
    // side: 888 by 1236.
    return QSize(int(std::ceil(paper.width())) + 2 * kBorder, int(std::ceil(paper.height())) + 2 * kBorder);
}

QList<std::pair<DesignerCanvas::Handle, QPointF>> DesignerCanvas::handles(int index) const
{
    const ReportPage &page = m_prepared.page();
    if (index < 0 || index >= page.objects.size())
        return {};
    const ReportObject &object = page.objects[index];
    // A mark has no handles, so a press on it always starts a move.
    if (object.kind == Kind::Mark)
        return {};
    if (object.kind == Kind::Line) {
        const QPointF from = object.rect.topLeft() + QPointF(page.margins.left(), page.margins.top());
        // A line is stored as a rectangle whose top-left is its start and whose width and height
        // lead to its end; either may be negative.
        return {{Handle::Start, from}, {Handle::End, from + QPointF(object.rect.width(), object.rect.height())}};
    }
    const QRectF r = paperRect(index);
    const QPointF c = r.center();
    return {{Handle::TopLeft, r.topLeft()},       {Handle::Top, {c.x(), r.top()}},
            {Handle::TopRight, r.topRight()},     {Handle::Right, {r.right(), c.y()}},
            {Handle::BottomRight, r.bottomRight()}, {Handle::Bottom, {c.x(), r.bottom()}},
            {Handle::BottomLeft, r.bottomLeft()}, {Handle::Left, {r.left(), c.y()}}};
}

DesignerCanvas::Handle DesignerCanvas::handleAt(QPointF widget) const
{
    // With 7-pixel handles a press counts within 4.5 pixels of a handle's centre, in either
    // direction.
    const double reach = kHandle / 2.0 + 1.0;
    for (const auto &[handle, at] : handles(m_selected)) {
        const QPointF p = toWidget(at);
        if (std::abs(p.x() - widget.x()) <= reach && std::abs(p.y() - widget.y()) <= reach)
            return handle;
    }
    return Handle::None;
}

QRectF DesignerCanvas::dragged(Handle handle, QPointF d) const
{
    QRectF r = m_startRect;
    switch (handle) {
    case Handle::None:
        break;
    case Handle::Move:
        r.translate(d);
        break;
    case Handle::Start: {
        // The end stays where it was and only the start moves. Example: line (10,10) to (40,5), d
        // (2,1): start (12,11), size (28,-6).
        const QPointF end = r.topLeft() + QPointF(r.width(), r.height());
        const QPointF start = r.topLeft() + d;
        r = QRectF(start, QSizeF(end.x() - start.x(), end.y() - start.y()));
        break;
    }
    case Handle::End:
        r.setSize(QSizeF(r.width() + d.x(), r.height() + d.y()));
        break;
    default: {
        const bool left = handle == Handle::Left || handle == Handle::TopLeft || handle == Handle::BottomLeft;
        const bool right = handle == Handle::Right || handle == Handle::TopRight || handle == Handle::BottomRight;
        const bool top = handle == Handle::Top || handle == Handle::TopLeft || handle == Handle::TopRight;
        const bool bottom = handle == Handle::Bottom || handle == Handle::BottomLeft || handle == Handle::BottomRight;
        // Each side stops kMinSize short of the opposite one. Example: left 10, right 20, d.x 15
        // gives min(25, 19) = 19, a 1 mm wide box.
        if (left)
            r.setLeft(std::min(r.left() + d.x(), r.right() - kMinSize));
        if (right)
            r.setRight(std::max(r.right() + d.x(), r.left() + kMinSize));
        if (top)
            r.setTop(std::min(r.top() + d.y(), r.bottom() - kMinSize));
        if (bottom)
            r.setBottom(std::max(r.bottom() + d.y(), r.top() + kMinSize));
        break;
    }
    }
    // The result is always built from m_startRect plus the whole offset since the press, so
    // rounding does not pile up over many moves.
    return tidy(r);
}

void DesignerCanvas::applyRect(int index, const QRectF &rect)
{
    ReportObject &object = templatePage().objects[index];
    // An unchanged rectangle neither repaints nor emits objectEdited, so a release at the last
    // move's position sends no second signal.
    if (object.rect == rect)
        return;
    object.rect = rect;
    m_prepared.updateObject(index, object, m_reader);
    update();
    Q_EMIT objectEdited(index);
}

void DesignerCanvas::setCursorFor(Handle handle)
{
    switch (handle) {
    case Handle::Left:
    case Handle::Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case Handle::Top:
    case Handle::Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case Handle::TopLeft:
    case Handle::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case Handle::TopRight:
    case Handle::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case Handle::Start:
    case Handle::End:
        setCursor(Qt::CrossCursor);
        break;
    case Handle::Move:
        setCursor(Qt::SizeAllCursor);
        break;
    case Handle::None:
        unsetCursor();
        break;
    }
}

void DesignerCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_report.pageCount() == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    // Handles of the selected object are tested first, so they stay usable even where another
    // object lies on top.
    Handle handle = handleAt(pos);
    if (handle == Handle::None) {
        setSelectedIndex(objectAt(toPaper(pos)));
        // A press on an empty spot clears the selection and starts no drag.
        handle = m_selected >= 0 ? Handle::Move : Handle::None;
    }
    m_drag = handle;
    m_dragging = false;
    m_pressWidget = event->position().toPoint();
    m_pressPaper = toPaper(pos);
    // Saved from the template, as dragged offsets all moves from this rectangle.
    if (m_selected >= 0)
        m_startRect = templatePage().objects[m_selected].rect;
    event->accept();
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (m_drag != Handle::None && m_selected >= 0 && (event->buttons() & Qt::LeftButton)) {
        // A click that wobbles a pixel must not move anything.
        if (!m_dragging && (pos.toPoint() - m_pressWidget).manhattanLength() < QApplication::startDragDistance())
            return;
        // Once past the drag distance, later small moves count too, even back to the press point.
        m_dragging = true;
        applyRect(m_selected, dragged(m_drag, toPaper(pos) - m_pressPaper));
        event->accept();
        return;
    }
    const Handle handle = handleAt(pos);
    setCursorFor(handle != Handle::None ? handle
                                        : (objectAt(toPaper(pos)) >= 0 ? Handle::Move : Handle::None));
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_drag != Handle::None) {
        // A release without a move past the drag distance changes nothing.
        if (m_selected >= 0 && m_dragging)
            applyRect(m_selected, dragged(m_drag, toPaper(event->position()) - m_pressPaper));
        m_drag = Handle::None;
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    if (m_selected < 0 || m_report.pageCount() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    QPointF d;
    switch (event->key()) {
    case Qt::Key_Left:
        d = {-kNudge, 0};
        break;
    case Qt::Key_Right:
        d = {kNudge, 0};
        break;
    case Qt::Key_Up:
        d = {0, -kNudge};
        break;
    case Qt::Key_Down:
        d = {0, kNudge};
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Each key press is a drag of its own, starting from the current rectangle.
    m_startRect = templatePage().objects[m_selected].rect;
    // Shift with an arrow resizes: a line by its end, a box by its bottom-right corner; a mark
    // only moves. Example: Shift+Right widens a box by 0.25 mm.
    const bool resize = (event->modifiers() & Qt::ShiftModifier)
        && templatePage().objects[m_selected].kind != Kind::Mark;
    const bool isLine = templatePage().objects[m_selected].kind == Kind::Line;
    applyRect(m_selected, dragged(resize ? (isLine ? Handle::End : Handle::BottomRight) : Handle::Move, d));
    event->accept();
}

void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(160, 160, 160));
    const ReportPage &page = m_prepared.page();
    // With no pages the widget stays plain grey.
    if (m_report.pageCount() == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF paper(toWidget({0, 0}), page.paperSize * m_ppm);
    painter.fillRect(paper, Qt::white);

    painter.save();
    painter.translate(kBorder, kBorder);
    // From here the painter works in paper millimetres, the same frame as toWidget.
    painter.scale(m_ppm, m_ppm);
    QPen marginPen(QColor(120, 160, 220), 0, Qt::DotLine);
    // A cosmetic pen of width 0 stays one pixel wide whatever the scale.
    marginPen.setCosmetic(true);
    painter.setPen(marginPen);
    painter.drawRect(page.printableRect());
    ReportRenderer::Options options;
    options.designFrames = true;
    ReportRenderer::drawPage(painter, m_prepared, options);
    painter.restore();

    if (m_selected < 0)
        return;
    QPen selection(QColor(0, 90, 200), 1, Qt::DashLine);
    painter.setPen(selection);
    painter.setBrush(Qt::NoBrush);
    // The outline and handles are drawn after the restore, in widget pixels, so their size does
    // not change with the zoom.
    const QRectF r = paperRect(m_selected);
    // A line is marked only by its two end handles.
    if (page.objects[m_selected].kind != Kind::Line)
        painter.drawRect(QRectF(toWidget(r.topLeft()), toWidget(r.bottomRight())));
    painter.setPen(QColor(0, 60, 160));
    painter.setBrush(QColor(0, 120, 255));
    for (const auto &[handle, at] : handles(m_selected)) {
        Q_UNUSED(handle);
        const QPointF p = toWidget(at);
        painter.drawRect(QRectF(p.x() - kHandle / 2.0, p.y() - kHandle / 2.0, kHandle, kHandle));
    }
}

} // namespace tessaly::reporting
