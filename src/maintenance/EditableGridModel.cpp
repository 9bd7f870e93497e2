/*
 * Adds in-place editing to RecordSetModel. flags marks a cell editable unless its column is listed
 * read-only or the record set is read-only. setData turns one typed value into a move to the row,
 * an edit state and a field write on the record set. Refusals are sent through errorReporter.
 */
#include "maintenance/EditableGridModel.h"

#include "platform/database/RecordSet.h"

namespace tessaly {

EditableGridModel::EditableGridModel(db::RecordSet &set, QObject *parent) : RecordSetModel(set, parent) {}

void EditableGridModel::setReadOnlyColumn(int column, bool readOnly)
{
    // Removing first keeps each column listed at most once, however often it is set.
    m_readOnly.removeAll(column);
    if (readOnly)
        m_readOnly.append(column);
}

int EditableGridModel::fieldOf(int column) const
{
    // An out-of-range column maps to -1, which maxLength turns into 0 and setData into a refusal.
    if (column < 0 || column >= columns().size())
        return -1;
    return recordSet().fieldIndex(columns()[column].field);
}

int EditableGridModel::maxLength(int column) const
{
    const int field = fieldOf(column);
    return field >= 0 ? recordSet().fieldInfo(field).width : 0;
}

void EditableGridModel::report(const QString &text) const
{
    if (errorReporter && !text.isEmpty())
        errorReporter(text);
}

Qt::ItemFlags EditableGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = RecordSetModel::flags(index);
    if (index.isValid() && !m_readOnly.contains(index.column()) && !recordSet().isReadOnly())
        result |= Qt::ItemIsEditable;
    return result;
}

bool EditableGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Checking flags here means read-only columns and sets refuse the write even if an editor is
    // opened some other way.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldOf(index.column());
    if (field < 0)
        return false;
    db::RecordSet &set = recordSet();
    // Leaving a cell unchanged does not start an edit.
    if (index.row() == set.currentIndex() && set.value(field).toString() == value.toString())
        return false;
    // A row at or beyond recordCount is not moved to; the set stays on its current row.
    if (index.row() != set.currentIndex() && index.row() < set.recordCount()) {
        if (Status moved = set.moveTo(index.row()); !moved) {
            // An aborted move or edit is refused silently; any other failure is reported.
            if (!moved.isAborted())
                report(moved.error());
            return false;
        }
    }
    if (!set.isEditing()) {
        if (Status editing = set.edit(); !editing) {
            if (!editing.isAborted())
                report(editing.error());
            return false;
        }
    }
    if (Status written = set.setValue(field, value); !written) {
        report(written.error());
        return false;
    }
    return true;
}

} // namespace tessaly
