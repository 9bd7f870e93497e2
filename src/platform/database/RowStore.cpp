/*
 * Stores result cells as tagged records in one byte string. Each record is a one-byte tag,
 * followed by eight raw bytes for integers and reals, an eight-byte length and the UTF-8 bytes for
 * text, or an eight-byte index into a side list of byte arrays for binary; null has no payload.
 * m_cells holds each cell's offset row by row, so a cell is found by arithmetic, and replacing or
 * removing a row only changes offsets while superseded bytes stay until reset.
 */
#include "platform/database/RowStore.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace tessaly::db {

namespace {
// value() and sameRow() switch on these tags; any other byte reads as null.
constexpr char kNull = 'N';
constexpr char kInteger = 'I';
constexpr char kReal = 'R';
constexpr char kText = 'T';
constexpr char kBytes = 'B';

// Copies rather than casting, because each payload follows a one-byte tag and so sits at an
// unaligned offset.
template <class T>
T readRaw(const char *at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
} // namespace

void RowStore::reset(int columns)
{
    // shrink_to_fit hands back the memory of a large earlier result instead of keeping its
    // capacity for the next one.
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_blobs.clear();
    m_columns = columns;
}

void RowStore::appendNull()
{
    m_cells.push_back(static_cast<qint64>(m_arena.size()));
    m_arena.push_back(kNull);
}

void RowStore::appendInteger(qint64 value)
{
    m_cells.push_back(static_cast<qint64>(m_arena.size()));
    m_arena.push_back(kInteger);
    m_arena.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void RowStore::appendReal(double value)
{
    m_cells.push_back(static_cast<qint64>(m_arena.size()));
    m_arena.push_back(kReal);
    m_arena.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void RowStore::appendText(const char *utf8, qint64 size)
{
    m_cells.push_back(static_cast<qint64>(m_arena.size()));
    m_arena.push_back(kText);
    m_arena.append(reinterpret_cast<const char *>(&size), sizeof size);
    // The length field is written even for zero bytes, so empty text reads back as an empty
    // string, not as null.
    if (size > 0)
        m_arena.append(utf8, static_cast<size_t>(size));
}

void RowStore::appendBytes(QByteArray bytes)
{
    m_cells.push_back(static_cast<qint64>(m_arena.size()));
    // Taken before the push, so it is the new blob's position.
    const auto index = static_cast<qint64>(m_blobs.size());
    m_blobs.push_back(std::move(bytes));
    m_arena.push_back(kBytes);
    m_arena.append(reinterpret_cast<const char *>(&index), sizeof index);
}

void RowStore::appendCell(const QVariant &value)
{
    // Invalid and null variants are both stored as null, whatever their type.
    if (value.isNull() || !value.isValid()) {
        appendNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        appendBytes(value.toByteArray());
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Bool:
        appendInteger(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        appendReal(value.toDouble());
        break;
    // Every other type, strings and dates included, is stored as its toString() text.
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        appendText(utf8.constData(), utf8.size());
        break;
    }
    }
}

void RowStore::appendRow(const std::vector<QVariant> &values)
{
    // values must hold at least columns() entries; any beyond that are ignored.
    for (int c = 0; c < m_columns; ++c)
        appendCell(values[static_cast<size_t>(c)]);
}

void RowStore::replaceRow(int row, const std::vector<QVariant> &values)
{
    // The new cells go to the end of the arena; the old bytes are left until the set closes.
    std::vector<qint64> cells;
    // m_cells is swapped out so that appendCell pushes each new offset into an empty vector, whose
    // single entry is copied into the saved table; for row 2 of 3 columns, offsets 6, 7 and 8 are
    // overwritten. Replaced blobs also stay in m_blobs.
    cells.swap(m_cells);
    const size_t first = static_cast<size_t>(row) * static_cast<size_t>(m_columns);
    for (int c = 0; c < m_columns; ++c) {
        m_cells.clear();
        appendCell(values[static_cast<size_t>(c)]);
        cells[first + static_cast<size_t>(c)] = m_cells.front();
    }
    m_cells.swap(cells);
}

void RowStore::removeRow(int row)
{
    // Only the offsets are erased; the cell bytes and blobs stay until reset, and later rows move
    // up by one.
    const auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(row) * m_columns;
    m_cells.erase(first, first + m_columns);
}

QVariant RowStore::value(int row, int column) const
{
    // Row and column are not checked; they must lie within rowCount() and columns().
    const char *at = cell(row, column);
    switch (*at) {
    case kInteger:
        return QVariant(static_cast<qlonglong>(readRaw<qint64>(at + 1)));
    case kReal:
        return QVariant(readRaw<double>(at + 1));
    case kText: {
        const auto size = readRaw<qint64>(at + 1);
        return QVariant(QString::fromUtf8(at + 1 + sizeof(qint64), static_cast<qsizetype>(size)));
    }
    case kBytes:
        return QVariant(m_blobs[static_cast<size_t>(readRaw<qint64>(at + 1))]);
    default:
        return QVariant();
    }
}

std::vector<QVariant> RowStore::row(int row) const
{
    std::vector<QVariant> values;
    values.reserve(static_cast<size_t>(m_columns));
    for (int c = 0; c < m_columns; ++c)
        values.push_back(value(row, c));
    return values;
}

bool RowStore::sameRow(int row, const RowStore &other, int otherRow) const
{
    // Stores of different widths never match, and no cell is read.
    if (other.m_columns != m_columns)
        return false;
    for (int c = 0; c < m_columns; ++c) {
        const char *a = cell(row, c);
        const char *b = other.cell(otherRow, c);
        // Differing tags mean differing cells, so an integer and a real holding the same number do
        // not match.
        if (*a != *b)
            return false;
        switch (*a) {
        case kInteger:
        case kReal:
            // Reals are compared by their bits, so 0.0 and -0.0 differ while a NaN equals a
            // bit-identical NaN.
            if (std::memcmp(a + 1, b + 1, sizeof(qint64)) != 0)
                return false;
            break;
        case kText: {
            const auto size = readRaw<qint64>(a + 1);
            if (size != readRaw<qint64>(b + 1) || std::memcmp(a + 1 + sizeof(qint64), b + 1 + sizeof(qint64), static_cast<size_t>(size)) != 0)
                return false;
            break;
        }
        case kBytes:
            // Blobs are compared by content, since their indexes in the two stores need not agree.
            if (m_blobs[static_cast<size_t>(readRaw<qint64>(a + 1))] != other.m_blobs[static_cast<size_t>(readRaw<qint64>(b + 1))])
                return false;
            break;
        // Two null cells have no payload and match.
        default:
            break;
        }
    }
    return true;
}

} // namespace tessaly::db
