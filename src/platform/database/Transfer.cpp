/*
 * Copies, checks and re-keys tables between two Database objects. For each table copyRows finds
 * both sides' columns and ID column through a select that returns no rows, builds one insert
 * naming the target's columns that match source columns, and walks the source in key order in
 * batches of kBatch, each batch starting after the last key of the one before. Once every table is
 * copied, compareRows walks both sides with the same batches and compares cell by cell, and only
 * if that succeeds does followKeys hand each table's ID column to Database::followKeys. The first
 * failure stops everything and is returned.
 */
#include "platform/database/Transfer.h"

#include "platform/database/Database.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/RowStore.h"

#include <vector>

namespace tessaly::db {

namespace {

// Rows read at a time: a batch of pictures stays within a few tens of megabytes.
constexpr int kBatch = 64;

// Wraps a name in double quotes and doubles any quote inside it, so a"b becomes "a""b" and any
// table or column name can be spliced into SQL.
QString quoted(const QString &name) { return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"'; }

// A table's column descriptions and the index among them of its ID column, or -1 until one is
// found.
struct Columns {
    std::vector<FieldInfo> fields;
    int key = -1;
};

Result<Columns> columnsOf(Database &database, const QString &table)
{
    Columns columns;
    RowStore none;
    // The condition 1=0 matches no row, so the query only fills columns.fields with the table's
    // columns.
    if (Status s = database.select(QStringLiteral("select * from %1 where 1=0").arg(quoted(table)), {},
                                   columns.fields, none);
        !s)
        return s;
    // ID is matched without regard to letter case; should several columns match, the last one is
    // kept.
    for (size_t i = 0; i < columns.fields.size(); ++i) {
        if (columns.fields[i].column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            columns.key = static_cast<int>(i);
    }
    if (columns.key < 0)
        return Status::failure(QStringLiteral("table %1 has no ID column").arg(table));
    return columns;
}

// The rows of table after key, in key order, at most kBatch of them.
Status readBatch(Database &database, const QString &table, const Columns &columns, qint64 after,
                 std::vector<FieldInfo> &fields, RowStore &rows)
{
    // For table T after key 128 this reads select * from "T" where "ID" > ? order by "ID" limit
    // 64, with 128 bound to the ?.
    const QString key = quoted(columns.fields[static_cast<size_t>(columns.key)].column);
    return database.select(QStringLiteral("select * from %1 where %2 > ? order by %2 limit %3")
                               .arg(quoted(table), key)
                               .arg(kBatch),
                           {QVariant(after)}, fields, rows);
}

bool sameCell(const QVariant &a, const QVariant &b)
{
    // NULL equals only NULL; a NULL and an empty text differ.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Once either side is bytes both are compared as bytes; otherwise both go through text, so the
    // integer 5 and the text "5" count as the same.
    if (a.typeId() == QMetaType::QByteArray || b.typeId() == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    return a.toString() == b.toString();
}

} // namespace

Status copyRows(Database &from, Database &to, const QStringList &tables)
{
    for (const QString &table : tables) {
        Result<Columns> source = columnsOf(from, table);
        if (!source)
            return source.status();
        Result<Columns> target = columnsOf(to, table);
        if (!target)
            return target.status();
        // Each source column goes to the target column of the same name.
        QStringList names;
        std::vector<int> taken;
        // A source column with no namesake in the target is left out of the insert; names and
        // taken stay in step, taken holding the source index of each named column.
        for (size_t i = 0; i < source->fields.size(); ++i) {
            for (const FieldInfo &t : target->fields) {
                if (t.column.compare(source->fields[i].column, Qt::CaseInsensitive) == 0) {
                    names << quoted(t.column);
                    taken.push_back(static_cast<int>(i));
                    break;
                }
            }
        }
        QStringList marks;
        // One ? per copied column: three columns give insert into "T" ("ID","A","B") values
        // (?,?,?).
        marks.fill(QStringLiteral("?"), names.size());
        const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(quoted(table), names.join(u','), marks.join(u','));
        // The first batch begins with the smallest key above -1.
        qint64 after = -1;
        for (;;) {
            std::vector<FieldInfo> fields;
            RowStore rows;
            if (Status s = readBatch(from, table, *source, after, fields, rows); !s)
                return s;
            for (int r = 0; r < rows.rowCount(); ++r) {
                std::vector<QVariant> values;
                values.reserve(taken.size());
                for (int c : taken)
                    values.push_back(rows.value(r, c));
                // A failed insert is returned with the table and source key added, for example
                // "constraint failed (Patients ID 42)".
                if (Status s = to.execute(insert, values).status(); !s)
                    return Status::failure(QStringLiteral("%1 (%2 ID %3)")
                                               .arg(s.error(), table)
                                               .arg(rows.value(r, source->key).toLongLong()));
            }
            // A short batch is the last one; a table holding exactly 64 rows takes one more read
            // that returns nothing.
            if (rows.rowCount() < kBatch)
                break;
            // The next batch starts after the largest key just copied, which is the last row
            // because rows come in key order.
            after = rows.value(rows.rowCount() - 1, source->key).toLongLong();
        }
    }
    // The key counters move only after the copy has been checked, so a copy that fails the
    // comparison leaves them alone.
    if (Status s = compareRows(from, to, tables); !s)
        return s;
    return followKeys(to, tables);
}

Status followKeys(Database &database, const QStringList &tables)
{
    for (const QString &table : tables) {
        Result<Columns> columns = columnsOf(database, table);
        if (!columns)
            return columns.status();
        // The ID column's name is passed as the source database spells it.
        if (Status s = database.followKeys(table, columns->fields[static_cast<size_t>(columns->key)].column); !s)
            return s;
    }
    return {};
}

Status compareRows(Database &a, Database &b, const QStringList &tables)
{
    for (const QString &table : tables) {
        Result<Columns> left = columnsOf(a, table);
        if (!left)
            return left.status();
        Result<Columns> right = columnsOf(b, table);
        if (!right)
            return right.status();
        // Pairs of columns of the same name.
        std::vector<std::pair<int, int>> pairs;
        // Every column of a is paired with each column of b whose name matches regardless of
        // letter case.
        for (size_t i = 0; i < left->fields.size(); ++i) {
            for (size_t j = 0; j < right->fields.size(); ++j) {
                if (right->fields[j].column.compare(left->fields[i].column, Qt::CaseInsensitive) == 0)
                    pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
            }
        }
        // Unless the pairs number both tables' columns, one side has a column the other lacks and
        // the comparison stops before reading rows.
        if (pairs.size() != left->fields.size() || pairs.size() != right->fields.size())
            return Status::failure(QStringLiteral("table %1 has other columns in the copy").arg(table));
        qint64 after = -1;
        for (;;) {
            std::vector<FieldInfo> fields;
            RowStore x;
            RowStore y;
            if (Status s = readBatch(a, table, *left, after, fields, x); !s)
                return s;
            if (Status s = readBatch(b, table, *right, after, fields, y); !s)
                return s;
            // Both batches are read after the same key, so row r of each should hold the same key;
            // a row present on only one side fails at once.
            for (int r = 0; r < std::max(x.rowCount(), y.rowCount()); ++r) {
                if (r >= x.rowCount() || r >= y.rowCount())
                    return Status::failure(QStringLiteral("table %1 has a different number of rows in the copy").arg(table));
                for (const auto &[i, j] : pairs) {
                    // The failure names the row by the key in a and the column by a's spelling.
                    if (!sameCell(x.value(r, i), y.value(r, j)))
                        return Status::failure(QStringLiteral("row ID %1 of table %2 differs in the copy (%3)")
                                                   .arg(x.value(r, left->key).toLongLong())
                                                   .arg(table, left->fields[static_cast<size_t>(i)].column));
                }
            }
            // The batch from a decides both when to stop and where the next batch starts.
            if (x.rowCount() < kBatch)
                break;
            after = x.value(x.rowCount() - 1, left->key).toLongLong();
        }
    }
    return {};
}

} // namespace tessaly::db
