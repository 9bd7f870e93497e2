/*
 * Lays a fixed set of panels over a container in reading order and keeps each of them assigned to
 * a row of a record set. The constructor builds the panels through the factory and adds the scroll
 * bar. It ties the set's reset, scroll, state and data signals to assignRows, which picks the
 * first line on show, hands each panel its row and updates the scroll bar. Presses on panels, the
 * wheel and the scroll bar all end in moveTo, which runs beforeMove, moves the set and, on
 * failure, reports the error and lays the rows out again. m_attached and the set's active state
 * decide whether anything is shown or moved.
 */
#include "pictures/CtrlGrid.h"

#include "pictures/CtrlGridPanel.h"
#include "platform/database/RecordSet.h"

#include <QEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace tessaly {

CtrlGrid::CtrlGrid(QWidget *container, db::RecordSet &set, int columns, int rows, const PanelFactory &makePanel)
    : QObject(container), m_container(container), m_set(set), m_columns(std::max(1, columns)), m_rows(std::max(1, rows))
{
    // Panel i sits at column i % m_columns and line i / m_columns. The panel and the children it
    // has now are watched, so a press on any of them chooses the panel first.
    for (int i = 0; i < m_columns * m_rows; ++i) {
        CtrlGridPanel *panel = makePanel(container, i);
        m_panels.push_back(panel);
        watch(panel);
    }
    m_scrollBar = new QScrollBar(Qt::Vertical, container);
    m_scrollBar->setObjectName(container->objectName() + QStringLiteral("ScrollBar"));
    // With no focus policy, clicking the bar does not take the keyboard focus from the panel
    // controls.
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &CtrlGrid::scrollBarMoved);

    // The container's resizes lay the panels out again, and its wheel events are taken over to
    // move the current row (see eventFilter).
    container->installEventFilter(this);
    container->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(container, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A grid without its data shows nothing and offers nothing.
        if (m_menu && m_attached && m_set.isActive() && m_container)
            m_menu->popup(m_container->mapToGlobal(pos));
    });

    // Every kind of change in the set lays the rows out again, so the panels and the mark always
    // follow the set.
    connect(&set, &db::RecordSet::rowsReset, this, &CtrlGrid::assignRows);
    connect(&set, &db::RecordSet::afterScroll, this, &CtrlGrid::assignRows);
    connect(&set, &db::RecordSet::stateChanged, this, &CtrlGrid::assignRows);
    connect(&set, &db::RecordSet::dataChanged, this, &CtrlGrid::assignRows);

    layoutPanels();
    assignRows();
}

CtrlGridPanel *CtrlGrid::panel(int index) const
{
    return index >= 0 && index < panelCount() ? m_panels[static_cast<size_t>(index)] : nullptr;
}

CtrlGridPanel *CtrlGrid::currentPanel() const
{
    // A detached grid or a closed set has no current panel, even if a panel still holds its old
    // flags.
    if (!m_attached || !m_set.isActive())
        return nullptr;
    for (CtrlGridPanel *p : m_panels) {
        if (p->isLive() && p->isCurrent())
            return p;
    }
    return nullptr;
}

void CtrlGrid::setAttached(bool attached)
{
    m_attached = attached;
    refresh();
}

void CtrlGrid::refresh()
{
    assignRows();
    if (m_container)
        m_container->update();
}

void CtrlGrid::watch(QWidget *control)
{
    control->installEventFilter(this);
    const QList<QWidget *> children = control->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
}

int CtrlGrid::panelIndexOf(QObject *object) const
{
    // Walks up the parents from the pressed object, stopping at the container, so a press on a
    // nested control finds its panel. Returns -1 when the object belongs to no panel.
    for (QObject *o = object; o && o != m_container; o = o->parent()) {
        for (size_t i = 0; i < m_panels.size(); ++i) {
            if (m_panels[i] == o)
                return static_cast<int>(i);
        }
    }
    return -1;
}

bool CtrlGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_container) {
        if (event->type() == QEvent::Resize) {
            layoutPanels();
        } else if (event->type() == QEvent::Wheel) {
            // Each wheel event moves one line whatever its size, and a positive delta (wheel up)
            // goes to earlier rows. The event is consumed even with a zero delta, so the container
            // never handles the wheel itself.
            const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
            if (delta != 0)
                moveBy(delta > 0 ? -1 : 1);
            return true;
        }
        return false;
    }
    // Returning true swallows the press, so the control under the mouse never sees it.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const int index = panelIndexOf(watched);
        // When the row cannot be left (its post failed) the press goes nowhere.
        if (index >= 0 && !choosePanel(index))
            return true;
    }
    return false;
}

bool CtrlGrid::choosePanel(int index)
{
    const CtrlGridPanel *p = panel(index);
    // Having nothing to do counts as success: no panel, detached, a panel that is not live, the
    // empty set's panel (row -1), or a row that is already current.
    if (!p || !m_attached || !p->isLive() || p->row() < 0 || p->row() == m_set.currentIndex())
        return true;
    return moveTo(p->row());
}

bool CtrlGrid::moveBy(int lines)
{
    if (!m_attached || !m_set.isActive() || m_set.recordCount() == 0)
        return false;
    const int current = m_set.currentIndex();
    // One line is m_columns rows. With 3 columns, current row 7 and lines -1, the target is 4.
    // From row 1 the target would be -2, which is clamped to 0; an unchanged target is a success
    // without a move.
    const int target = std::clamp(current + lines * m_columns, 0, m_set.recordCount() - 1);
    if (target == current)
        return true;
    return moveTo(target);
}

bool CtrlGrid::moveTo(int row)
{
    // The set is only moved when beforeMove returns a passing status or is not set, so a failure
    // to write pending data keeps the row.
    Status s;
    if (beforeMove)
        s = beforeMove();
    if (s)
        s = m_set.moveTo(row);
    // An aborted move is not shown to the user. Either way the rows are laid out again, so the
    // panels show the row the set actually stayed on.
    if (!s) {
        if (!s.isAborted() && onError)
            onError(s.error());
        assignRows();
        return false;
    }
    return true;
}

void CtrlGrid::scrollBarMoved(int value)
{
    // The scroll bar value is a line, and the current column is kept. With 3 columns, current row
    // 5 (column 2) and value 4, the target is 14, clamped to the last row.
    const int current = std::max(0, m_set.currentIndex());
    const int count = m_set.recordCount();
    if (count == 0)
        return;
    moveTo(std::clamp(value * m_columns + current % m_columns, 0, count - 1));
}

void CtrlGrid::layoutPanels()
{
    if (!m_container)
        return;
    // The scroll bar's strip comes off the width before it is divided. Remainders are left blank:
    // 400 pixels over 3 columns gives (400 - 13) / 3 = 129 each.
    const int width = std::max(0, m_container->width() - kScrollBarWidth) / m_columns;
    const int height = m_container->height() / m_rows;
    for (size_t i = 0; i < m_panels.size(); ++i) {
        const int column = static_cast<int>(i) % m_columns;
        const int line = static_cast<int>(i) / m_columns;
        m_panels[i]->setGeometry(column * width, line * height, width, height);
    }
    m_scrollBar->setGeometry(m_container->width() - kScrollBarWidth, 0, kScrollBarWidth, m_container->height());
}

void CtrlGrid::assignRows()
{
    const bool showing = m_attached && m_set.isActive();
    const bool inserting = m_set.state() == db::RecordSet::State::Insert;
    // A row being inserted counts as one more row to show.
    const int shown = showing ? m_set.recordCount() + (inserting ? 1 : 0) : 0;
    const int current = shown > 0 ? m_set.currentIndex() : -1;

    // Keep the current row on show, moving the panels by whole lines, and leave no empty line
    // at the end while there are rows above.
    const int lines = (shown + m_columns - 1) / m_columns;
    if (current >= 0) {
        const int line = current / m_columns;
        if (line < m_top)
            m_top = line;
        else if (line >= m_top + m_rows)
            m_top = line - m_rows + 1;
    }
    // With 7 rows in 3 columns (3 lines) and 2 panel lines, m_top is at most 1. So the last line
    // of panels is never empty while lines above are hidden.
    m_top = std::clamp(m_top, 0, std::max(0, lines - m_rows));

    for (size_t i = 0; i < m_panels.size(); ++i) {
        const int row = firstRow() + static_cast<int>(i);
        if (showing && row < shown)
            m_panels[i]->setRow(row, true, row == current);
        else if (showing && shown == 0 && i == 0)
            m_panels[i]->setRow(-1, true, true); // an empty set still offers its first panel
        else
            m_panels[i]->setRow(-1, false, false);
    }
    updateScrollBar(shown, current);
    Q_EMIT rowsLaidOut();
}

void CtrlGrid::updateScrollBar(int shown, int current)
{
    // Blocking stops setRange and setValue from emitting valueChanged, which would otherwise move
    // the set from inside a layout pass.
    const QSignalBlocker blocker(m_scrollBar);
    const int lines = (shown + m_columns - 1) / m_columns;
    // When every line fits, the bar is disabled and set to an empty range.
    if (lines <= m_rows) {
        m_scrollBar->setRange(0, 0);
        m_scrollBar->setEnabled(false);
        return;
    }
    m_scrollBar->setEnabled(true);
    // One value per line of rows, with a page step of one screen of panels. The value is the
    // current row's line.
    m_scrollBar->setRange(0, lines - 1);
    m_scrollBar->setPageStep(m_rows);
    m_scrollBar->setValue(std::max(0, current) / m_columns);
}

} // namespace tessaly
