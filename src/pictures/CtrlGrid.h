#pragma once

#include "platform/base/Status.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QMenu;
class QScrollBar;
class QWidget;

namespace tessaly {

class CtrlGridPanel;
namespace db {
class RecordSet;
}

// A grid of repeated panels over a record set, laid into an existing container: columns x rows
// panels, each showing one row, in reading order, with a vertical scroll bar at the right. The
// grid always has the set's current row on show and marks its panel. A press on a panel (or on
// any control of it) first makes that panel's row current, posting a changed row as moving does;
// the scroll bar and the mouse wheel move the current row a line of panels at a time. A grid
// without its data source (detached) shows nothing.
class CtrlGrid : public QObject {
    Q_OBJECT
public:
    using PanelFactory = std::function<CtrlGridPanel *(QWidget *container, int index)>;

    static constexpr int kScrollBarWidth = 13;

    CtrlGrid(QWidget *container, db::RecordSet &set, int columns, int rows, const PanelFactory &makePanel);

    QWidget *container() const { return m_container; }
    db::RecordSet &recordSet() const { return m_set; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    CtrlGridPanel *panel(int index) const;
    // The panel that shows the current row (the one panel of an empty set); null while detached,
    // while the set is closed, or before the first layout.
    CtrlGridPanel *currentPanel() const;
    // The row on the first panel.
    int firstRow() const { return m_top * m_columns; }
    QScrollBar *scrollBar() const { return m_scrollBar; }

    void setAttached(bool attached);
    bool isAttached() const { return m_attached; }
    void setContextMenu(QMenu *menu) { m_menu = menu; }

    // Makes the row of a panel current. False when moving failed (the failure is reported).
    bool choosePanel(int index);
    // Moves the current row by a number of rows, as the scroll bar and the wheel do.
    bool moveBy(int rows);

    // Lays the rows onto the panels again and repaints them.
    void refresh();

    // Watches a control of a panel so that pressing it first chooses its panel (controls added
    // to a panel after the grid was made).
    void watch(QWidget *control);

    // Runs before the grid moves the current row (a view writing its pending picture).
    std::function<Status()> beforeMove;
    // Shows a failure of moving (the standard error box).
    std::function<void(const QString &)> onError;

Q_SIGNALS:
    // The panels have their rows again: the current row may be on another panel now.
    void rowsLaidOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPanels();
    void assignRows();
    void updateScrollBar(int shown, int current);
    void scrollBarMoved(int value);
    bool moveTo(int row);
    int panelIndexOf(QObject *object) const;

    QPointer<QWidget> m_container;
    db::RecordSet &m_set;
    int m_columns;
    int m_rows;
    std::vector<CtrlGridPanel *> m_panels;
    QScrollBar *m_scrollBar = nullptr;
    QMenu *m_menu = nullptr;
    int m_top = 0; // first line of panels on show
    bool m_attached = true;
};

} // namespace tessaly
