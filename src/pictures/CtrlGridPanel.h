#pragma once

#include <QColor>
#include <QWidget>

namespace tessaly {

// One panel of a CtrlGrid: the same controls repeated for each row on show. The grid tells the
// panel which row it shows; the panel shows that row's fields.
class CtrlGridPanel : public QWidget {
    Q_OBJECT
public:
    explicit CtrlGridPanel(QWidget *parent = nullptr);

    // The row of the record set on this panel, -1 for none.
    int row() const { return m_row; }
    // Whether the panel shows its controls: it has a row, or it is the one panel of an empty set.
    bool isLive() const { return m_live; }
    // Whether the panel shows the set's current row (the empty set's panel counts).
    bool isCurrent() const { return m_current; }

    void setRow(int row, bool live, bool current);
    void setSelectedColor(const QColor &color);

protected:
    // Shows row(), or hides the controls when the panel is not live. Called on every change of
    // the set, so it also refreshes the fields of the same row.
    virtual void showRow() = 0;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_row = -1;
    bool m_live = false;
    bool m_current = false;
    QColor m_selectedColor;
};

} // namespace tessaly
