#pragma once

#include "platform/database/RecordSetModel.h"

#include <functional>

namespace tessaly {

// A grid model over a record set whose cells are edited in place: typing into a cell moves the
// set to that row (saving a changed row first), puts it into edit state (or starts a new row on
// an empty set) and writes the value into the field. Columns listed as read-only take no input.
class EditableGridModel : public db::RecordSetModel {
    Q_OBJECT
public:
    explicit EditableGridModel(db::RecordSet &set, QObject *parent = nullptr);

    void setReadOnlyColumn(int column, bool readOnly = true);
    // Maximum characters of a column's values (the width of a Text(n) column), 0 for no limit.
    int maxLength(int column) const;

    // Where a refused edit is explained (the system's error box).
    std::function<void(const QString &)> errorReporter;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    int fieldOf(int column) const;
    void report(const QString &text) const;

    QList<int> m_readOnly;
};

} // namespace tessaly
