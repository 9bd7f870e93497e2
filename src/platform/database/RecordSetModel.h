#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <functional>

namespace tessaly::db {

class RecordSet;

// A table model over a record set, for grids. It shows the set's rows (and a row being inserted)
// in the columns it is given and follows every change of the set.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;
        int width = 64; // pixels, for the view
    };

    explicit RecordSetModel(RecordSet &set, QObject *parent = nullptr);

    void setColumns(QList<Column> columns);
    const QList<Column> &columns() const { return m_columns; }
    RecordSet &recordSet() const { return m_set; }

    // Extra roles (colours, fonts) for a cell; return an invalid QVariant for the default.
    std::function<QVariant(int row, int column, int role)> styler;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void resync();
    void fieldChanged(int field);

    RecordSet &m_set;
    QList<Column> m_columns;
    QList<int> m_fieldIndexes;
    int m_rows = 0;
};

} // namespace tessaly::db
