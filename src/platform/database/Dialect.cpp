#include "platform/database/Dialect.h"

#include <set>

namespace tessaly::db {

namespace {

QString utf8(const char *text) { return QString::fromUtf8(text); }

QString quotedName(const QString &name) { return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"'; }

// "create table name (\n  column type,\n  ...\n);\n": the file keeps this text as the table's
// definition, so it is written exactly as the clinic files already hold it.
QString createTable(const TableDef &table, const auto &typeOf)
{
    QStringList columns;
    for (const ColumnDef &column : table.columns)
        columns << QStringLiteral("  ") + utf8(column.name) + u' ' + typeOf(column);
    return QStringLiteral("create table %1 (\n%2\n);\n").arg(utf8(table.name), columns.join(QStringLiteral(",\n")));
}

QString createIndex(const TableDef &table, const IndexDef &index)
{
    return QStringLiteral("create index %1_%2 on %1(%2);\n").arg(utf8(table.name), utf8(index.column));
}

} // namespace

QStringList FileDialect::writeTurn() const { return {QStringLiteral("begin immediate")}; }

QString FileDialect::snapshotBegin() const { return QStringLiteral("begin"); }

Dialect::Condition FileDialect::containsCondition(const QString &column) const
{
    return {column + QStringLiteral(" like ?"), 1};
}

QString FileDialect::sameValueCondition(const QString &column, FieldKind) const
{
    return column + QStringLiteral(" collate binary is ?");
}

std::optional<Dialect::Bound> FileDialect::followKeys(const QString &, const QString &) const
{
    // The file's engine keeps its counter above every key inserted.
    return std::nullopt;
}

std::optional<QString> FileDialect::insertReturningKey(const QString &, const QString &) const
{
    // The connection tells the key of the row it inserted last, whatever a trigger did.
    return std::nullopt;
}

QString FileDialect::schema(std::span<const TableDef> tables) const
{
    const auto typeOf = [](const ColumnDef &column) -> QString {
        switch (column.kind) {
        case ColumnKind::Key:
            return QStringLiteral("integer primary key autoincrement");
        case ColumnKind::Integer:
            return QStringLiteral("integer");
        case ColumnKind::DateTime:
            return QStringLiteral("datetime");
        case ColumnKind::Bytes:
            return QStringLiteral("blob");
        case ColumnKind::Text:
            break;
        }
        // The width is part of the declared type, where the record sets read it.
        QString type = column.width > 0 ? QStringLiteral("text(%1)").arg(column.width) : QStringLiteral("text");
        if (column.caseBlind)
            type += QStringLiteral(" collate nocase");
        return type;
    };
    QString sql;
    for (const TableDef &table : tables)
        sql += createTable(table, typeOf);
    for (const TableDef &table : tables) {
        for (const IndexDef &index : table.indexes) {
            if (!index.serverOnly)
                sql += createIndex(table, index);
        }
    }
    return sql;
}

QStringList ServerDialect::writeTurn() const
{
    // Every writer of a clinic on a server takes its turn under this lock, as writers of a clinic
    // file do under the file's write lock.
    return {QStringLiteral("begin"), QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kWriteTurnLock)};
}

QString ServerDialect::snapshotBegin() const { return QStringLiteral("begin isolation level repeatable read read only"); }

Dialect::Condition ServerDialect::containsCondition(const QString &column) const
{
    // Indexes of the letters and letter pairs of the lower-case text find the rows that hold
    // every pair of the pattern (a name of two characters too), and trigram indexes serve longer
    // patterns; like then decides. A backslash is a letter, as in the file.
    return {QStringLiteral("字组(lower(%1::text)) @> 字组_模式(lower(?)) and lower(%1::text) like lower(?) escape ''")
                .arg(column),
            2};
}

QString ServerDialect::sameValueCondition(const QString &column, FieldKind kind) const
{
    // Case-blind text would call "a" and "A" the same value.
    if (kind == FieldKind::Text)
        return QStringLiteral("%1::text is not distinct from ?::text").arg(column);
    return column + QStringLiteral(" is not distinct from ?");
}

std::optional<Dialect::Bound> ServerDialect::followKeys(const QString &table, const QString &keyColumn) const
{
    return Bound{QStringLiteral("select setval(pg_get_serial_sequence(?, ?), coalesce(max(\"%1\"), 0) + 1, false) "
                                "from \"%2\"")
                     .arg(keyColumn, table),
                 {QVariant(u'"' + table + u'"'), QVariant(keyColumn)}};
}

std::optional<QString> ServerDialect::insertReturningKey(const QString &insert, const QString &keyColumn) const
{
    // The server's lastval() is that of the last counter moved, a trigger's too.
    return insert + QStringLiteral(" returning ") + quotedName(keyColumn);
}

// Text is case-blind (citext); a text of a limited width is a domain named with its width, which
// is how the record sets learn it. Names are unquoted, so the server keeps them in lower case
// ("id", "患者id"), found as before because names are compared without case. Searched columns
// get indexes of the letters and letter pairs (字组) of their lower-case text, which find names
// of one or two characters, and trigram indexes for longer parts. Changes of the tables a window
// shows are told to every workstation listening.
QString ServerDialect::schema(std::span<const TableDef> tables) const
{
    std::set<int> widths;
    bool caseBlind = false;
    bool searched = false;
    bool told = false;
    for (const TableDef &table : tables) {
        for (const ColumnDef &column : table.columns) {
            if (column.kind == ColumnKind::Text && column.caseBlind) {
                caseBlind = true;
                if (column.width > 0)
                    widths.insert(column.width);
            }
        }
        for (const IndexDef &index : table.indexes)
            searched = searched || index.searched;
        told = told || table.toldToOthers;
    }

    QString sql;
    if (caseBlind)
        sql += QStringLiteral("create extension if not exists citext;\n");
    if (searched)
        sql += QStringLiteral("create extension if not exists pg_trgm;\n");
    for (const int width : widths)
        sql += QStringLiteral("create domain 文本%1 as citext check (char_length(value) <= %1);\n").arg(width);

    const auto typeOf = [](const ColumnDef &column) -> QString {
        switch (column.kind) {
        case ColumnKind::Key:
            return QStringLiteral("serial primary key");
        case ColumnKind::Integer:
            return QStringLiteral("integer");
        case ColumnKind::DateTime:
            return QStringLiteral("timestamp(0)");
        case ColumnKind::Bytes:
            return QStringLiteral("bytea");
        case ColumnKind::Text:
            break;
        }
        if (column.caseBlind)
            return column.width > 0 ? QStringLiteral("文本%1").arg(column.width) : QStringLiteral("citext");
        return column.width > 0 ? QStringLiteral("varchar(%1)").arg(column.width) : QStringLiteral("text");
    };
    for (const TableDef &table : tables)
        sql += createTable(table, typeOf);
    for (const TableDef &table : tables) {
        for (const IndexDef &index : table.indexes)
            sql += createIndex(table, index);
    }

    if (searched) {
        sql += QStringLiteral(
            "create function 字组(t text) returns text[] language sql immutable strict parallel safe as $$\n"
            "  select coalesce(array_agg(distinct g), '{}') from (\n"
            "    select substr(t, i, 1) g from generate_series(1, char_length(t)) i\n"
            "    union all\n"
            "    select substr(t, i, 2) from generate_series(1, char_length(t) - 1) i) s\n"
            "$$;\n"
            "create function 字组_模式(p text) returns text[] language sql immutable strict parallel safe as $$\n"
            "  select coalesce(array_agg(distinct g), '{}') from regexp_split_to_table(p, '[%_]') s, unnest(字组(s)) g\n"
            "$$;\n");
        for (const TableDef &table : tables) {
            for (const IndexDef &index : table.indexes) {
                if (!index.searched)
                    continue;
                const QString name = utf8(table.name) + u'_' + utf8(index.column);
                sql += QStringLiteral("create index %1_字组 on %2 using gin (字组(lower(%3::text)));\n")
                           .arg(name, utf8(table.name), utf8(index.column));
                sql += QStringLiteral("create index %1_包含 on %2 using gin (lower(%3::text) gin_trgm_ops);\n")
                           .arg(name, utf8(table.name), utf8(index.column));
            }
        }
    }

    if (told) {
        sql += QStringLiteral("create function 告诉其他工作站() returns trigger language plpgsql as $$\n"
                              "begin\n"
                              "  perform pg_notify('tessaly_changes', TG_TABLE_NAME);\n"
                              "  return null;\n"
                              "end\n"
                              "$$;\n");
        for (const TableDef &table : tables) {
            if (table.toldToOthers)
                sql += QStringLiteral("create trigger 告诉其他工作站 after insert or update or delete on %1\n"
                                      "  for each statement execute function 告诉其他工作站();\n")
                           .arg(utf8(table.name));
        }
    }
    return sql;
}

} // namespace tessaly::db
