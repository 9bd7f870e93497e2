/*
 * Draws a selected cell by filling it itself and then letting the base class paint the content as
 * if unselected. Every cell then gets grid lines on its bottom and right edges.
 */
#include "records/GridCellDelegate.h"

#include <QPainter>

namespace tessaly {

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    if (cell.state & QStyle::State_Selected) {
        painter->fillRect(cell.rect, selectedFill());
        // Without clearing the state, the style would paint its own highlight over the fill.
        cell.state &= ~QStyle::State_Selected;
        cell.palette.setColor(QPalette::Text, Qt::black);
        cell.backgroundBrush = Qt::NoBrush;
    }
    QStyledItemDelegate::paint(painter, cell, index);
    // save and restore keep the line pen from leaking into later painting.
    painter->save();
    painter->setPen(cellLine());
    painter->drawLine(cell.rect.bottomLeft(), cell.rect.bottomRight());
    painter->drawLine(cell.rect.topRight(), cell.rect.bottomRight());
    painter->restore();
}

} // namespace tessaly
