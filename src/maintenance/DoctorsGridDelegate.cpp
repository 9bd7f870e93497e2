/*
 * Paints and edits the doctors grid on top of the standard styled delegate. paint fills a selected
 * cell itself, lets the base class draw the content as if unselected, then adds the grid lines.
 * createEditor caps line editors at the column's maximum length, read from the shared
 * EditableGridModel.
 */
#include "maintenance/DoctorsGridDelegate.h"

#include "maintenance/EditableGridModel.h"
#include "platform/dbcontrols/FieldLink.h"

#include <QLineEdit>
#include <QPainter>

namespace tessaly {

DoctorsGridDelegate::DoctorsGridDelegate(EditableGridModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

void DoctorsGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // A copy is needed because option is const, and the selected flag must be cleared before the
    // base paint.
    QStyleOptionViewItem cell(option);
    if (cell.state & QStyle::State_Selected) {
        painter->fillRect(cell.rect, selectedColor());
        // The style would paint its own highlight over ours.
        cell.state &= ~QStyle::State_Selected;
        cell.palette.setColor(QPalette::Text, Qt::black);
    }
    QStyledItemDelegate::paint(painter, cell, index);
    // Saving and restoring the painter keeps the line pen from carrying into whatever the view
    // paints next.
    painter->save();
    painter->setPen(lineColor());
    const QRect r = cell.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

QWidget *DoctorsGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only line edits get a cap; a maxLength of 0 means no limit, so nothing is set.
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_model.maxLength(index.column()) > 0) {
        line->setMaxLength(m_model.maxLength(index.column()));
        connect(line, &QLineEdit::textEdited, line, [line](const QString &text) {
            // When the filter shortens the typed text, the editor's text is replaced with the
            // shortened form.
            if (const QString whole = db::withoutHalfCharacters(text); whole.size() != text.size())
                line->setText(whole);
        });
    }
    return editor;
}

} // namespace tessaly
