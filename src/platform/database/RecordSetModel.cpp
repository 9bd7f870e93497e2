/*
 * Presents a record set's rows to Qt views as a table whose columns are picked by field name. The
 * row count is cached in m_rows and refreshed when the set resets its rows or when it starts or
 * leaves an insert, so a row being inserted shows as one extra last row. Column-to-field positions
 * are looked up on the first data read and dropped on every reset.
 */
#include "platform/database/RecordSetModel.h"

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"

namespace tessaly::db {

namespace {
// Counts the stored rows plus the pending one while inserting: 10 stored rows in Insert state give
// 11, which matches currentIndex() == recordCount() for the new row.
int visibleRows(const RecordSet &set)
{
    return set.recordCount() + (set.state() == RecordSet::State::Insert ? 1 : 0);
}
} // namespace

RecordSetModel::RecordSetModel(RecordSet &set, QObject *parent)
    : QAbstractTableModel(parent), m_set(set)
{
    m_rows = visibleRows(set);
    connect(&set, &RecordSet::rowsReset, this, &RecordSetModel::resync);
    // A state change needs a reset only if it alters the visible row count, as starting or leaving
    // an insert does; switching between edit and browse keeps rows and layout.
    connect(&set, &RecordSet::stateChanged, this, [this] {
        if (visibleRows(m_set) != m_rows)
            resync();
    });
    connect(&set, &RecordSet::dataChanged, this, &RecordSetModel::fieldChanged);
}

void RecordSetModel::setColumns(QList<Column> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_fieldIndexes.clear();
    endResetModel();
}

void RecordSetModel::resync()
{
    beginResetModel();
    m_rows = visibleRows(m_set);
    m_fieldIndexes.clear(); // field positions may differ after a new statement
    endResetModel();
}

void RecordSetModel::fieldChanged(int field)
{
    const int row = m_set.currentIndex();
    // Nothing is repainted if there is no current row, if the row is beyond the cached count, or
    // if there are no columns (index(row, -1) would be invalid).
    if (row < 0 || row >= m_rows || m_columns.isEmpty())
        return;
    // The whole row is repainted whichever field changed, since columns reach fields only through
    // the lazily filled cache.
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    Q_UNUSED(field);
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    // The styler sees every role first, Display and Edit included, so it can also replace the
    // shown text.
    if (styler) {
        QVariant styled = styler(index.row(), index.column(), role);
        if (styled.isValid())
            return styled;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Refilled on the first read after setColumns or resync cleared it; fieldInfo below is
    // consulted only for a non-negative index.
    if (m_fieldIndexes.size() != m_columns.size()) {
        auto *self = const_cast<RecordSetModel *>(this);
        self->m_fieldIndexes.clear();
        for (const Column &c : m_columns)
            self->m_fieldIndexes.append(m_set.fieldIndex(c.field));
    }
    const int field = m_fieldIndexes[index.column()];
    const QVariant v = m_set.valueAt(index.row(), field);
    // Binary cells show nothing rather than raw bytes.
    if (v.typeId() == QMetaType::QByteArray)
        return {};
    // A date without a time of day shows as the date alone.
    if (field >= 0 && m_set.fieldInfo(field).kind == FieldKind::DateTime && !v.isNull()) {
        const QDateTime when = parseDateTime(v.toString());
        // A value that does not parse falls through and shows as stored.
        if (when.isValid())
            return when.time() == QTime(0, 0) ? when.date().toString(Qt::ISODate)
                                              : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return v;
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace tessaly::db
