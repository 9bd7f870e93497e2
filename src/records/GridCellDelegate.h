#pragma once

#include <QStyledItemDelegate>

namespace tessaly {

// How the visit list and the search grid draw a cell: a selected cell light green with black
// text, and a thin line along every cell's bottom and right edge.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QColor selectedFill() { return {200, 240, 180}; }
    static QColor cellLine() { return {227, 227, 208}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tessaly
