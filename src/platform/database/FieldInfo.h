#pragma once

#include <QString>

namespace tessaly::db {

enum class FieldKind { Integer, Real, Text, DateTime, Bytes, Other };

// A column of a result as the engine describes it.
struct FieldInfo {
    QString name;       // as the statement names the column
    QString table;      // base table, empty for an expression
    QString column;     // column name in the base table
    FieldKind kind = FieldKind::Other;
    int width = 0;      // maximum characters of a Text(n) column, 0 for no limit
};

} // namespace tessaly::db
