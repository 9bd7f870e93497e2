#pragma once

#include <QVariant>

#include <string>
#include <vector>

namespace tessaly::db {

// The rows of a result, packed into one buffer: each cell is a type tag and its bytes, text kept
// as the database's UTF-8. Opening a large result costs little more than stepping through it;
// a cell becomes a QVariant only when it is read. Long binary values (pictures) are kept aside as
// shared byte arrays, copied once from the database and never again when read.
class RowStore {
public:
    void reset(int columns);
    int columns() const { return m_columns; }
    int rowCount() const { return m_columns == 0 ? 0 : static_cast<int>(m_cells.size() / static_cast<size_t>(m_columns)); }

    // Append one cell each, left to right; a row is complete after columns() cells.
    void appendNull();
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendText(const char *utf8, qint64 size);
    void appendBytes(QByteArray bytes);
    void appendRow(const std::vector<QVariant> &values);
    void replaceRow(int row, const std::vector<QVariant> &values);
    void removeRow(int row);

    QVariant value(int row, int column) const;
    std::vector<QVariant> row(int row) const;
    // Whether a row holds the same cells as a row of other, compared as stored: no QVariant is
    // made, so a result of many rows is compared with its earlier reading cheaply.
    bool sameRow(int row, const RowStore &other, int otherRow) const;

private:
    const char *cell(int row, int column) const
    {
        return m_arena.data() + m_cells[static_cast<size_t>(row) * static_cast<size_t>(m_columns) + static_cast<size_t>(column)];
    }

    void appendCell(const QVariant &value);

    std::string m_arena;
    std::vector<QByteArray> m_blobs;
    std::vector<qint64> m_cells; // offset of each cell in the arena, row-major
    int m_columns = 0;
};

} // namespace tessaly::db
