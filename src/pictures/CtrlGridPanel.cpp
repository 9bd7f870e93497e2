#include "pictures/CtrlGridPanel.h"

#include <QPainter>

namespace tessaly {

CtrlGridPanel::CtrlGridPanel(QWidget *parent) : QWidget(parent), m_selectedColor(51, 153, 255) {}

void CtrlGridPanel::setRow(int row, bool live, bool current)
{
    if (m_current != current)
        update();
    m_row = row;
    m_live = live;
    m_current = current;
    showRow();
}

void CtrlGridPanel::setSelectedColor(const QColor &color)
{
    m_selectedColor = color;
    update();
}

void CtrlGridPanel::paintEvent(QPaintEvent *)
{
    // The panel of the current row is marked by its colour around the controls.
    if (m_current && m_live) {
        QPainter painter(this);
        painter.fillRect(rect(), m_selectedColor);
    }
}

} // namespace tessaly
