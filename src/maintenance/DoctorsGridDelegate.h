#pragma once

#include <QStyledItemDelegate>

namespace tessaly {

class EditableGridModel;

// Draws the doctors grid: the selected cells light green with black text, and every cell with a
// thin line along its bottom and right edges. Editors take the column's maximum length.
class DoctorsGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    DoctorsGridDelegate(EditableGridModel &model, QObject *parent = nullptr);

    static QColor selectedColor() { return {200, 240, 180}; }
    static QColor lineColor() { return {227, 227, 208}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    EditableGridModel &m_model;
};

} // namespace tessaly
