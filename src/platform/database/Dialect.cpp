#include "platform/database/Dialect.h"

#include <set>

namespace tessaly::db {

namespace {

QString utf8(const char *text) { return QString::fromUtf8(text); }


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
    return QStringLiteral("create %3index %1_%2 on %1(%2);\n")
        .arg(utf8(table.name), utf8(index.column), index.unique ? QStringLiteral("unique ") : QString());
}

QString quotedText(const QString &text) { return u'\'' + QString(text).replace(u'\'', QLatin1String("''")) + u'\''; }

QString historyGuardText() { return QStringLiteral("修改记录只能添加,已经写下的不能修改或删除"); }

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
    // Unquoted, as the tables' own names are made: folded to lower case by the server.
    return insert + QStringLiteral(" returning ") + keyColumn;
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
        // Tables made later beside the first (the history's) share the domains already there.
        sql += QStringLiteral("do $$ begin create domain 文本%1 as citext check (char_length(value) <= %1);\n"
                              "exception when duplicate_object then null; end $$;\n")
                   .arg(width);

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
        sql += QStringLiteral("create or replace function 告诉其他工作站() returns trigger language plpgsql as $$\n"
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

namespace tessaly::db {

namespace {

struct Op {
    const char *word;  // the history's action
    const char *event; // the trigger's event
    bool old;          // the row before is there
    bool fresh;        // the row after is there
};
constexpr Op kOps[] = {{"新增", "insert", false, true}, {"修改", "update", true, true}, {"删除", "delete", true, false}};

// Stable, as convert_to is: the server inlines a function of SQL into the statement calling it only
// when the function promises no more than its body keeps, and a call not inlined runs as a query
// of its own, which made the hash the largest part of what the history adds to a write.
QString rowHashFunctionServer()
{
    return QStringLiteral(
        "create function 历史字段(x text) returns text language sql stable as $$\n"
        "  select case when x is null then '-' else octet_length(convert_to(x, 'UTF8'))::text || ':' || x end\n"
        "$$;\n"
        "create function 历史散列(p text, t text, u text, c text, a text, b text, r bigint, x text) returns text\n"
        "  language sql stable as $$\n"
        "  select encode(sha256(convert_to(p || 历史字段(t) || 历史字段(u) || 历史字段(c) || 历史字段(a) || 历史字段(b)\n"
        "                                  || 历史字段(r::text) || 历史字段(x), 'UTF8')), 'hex')\n"
        "$$;\n");
}

} // namespace

// The file's triggers call the connection's functions (History.cpp): 当前时间, 当前用户, 当前电脑,
// 历史散列, 摘要 and 修改内容.
QString FileDialect::historySchema(std::span<const TableDef> recorded) const
{
    QString sql = QStringLiteral(
                      "create view 修改记录事件 as select 动作, 表名, 行ID, 内容 from 修改记录;\n"
                      "create trigger 修改记录事件_记入 instead of insert on 修改记录事件 begin\n"
                      "  insert into 修改记录 (时间, 用户, 电脑, 动作, 表名, 行ID, 内容, 散列)\n"
                      "  select t, u, c, a, b, new.行ID, x, 历史散列(p, t, u, c, a, b, new.行ID, x)\n"
                      "  from (select 当前时间() t, 当前用户() u, 当前电脑() c, coalesce(new.动作, '') a,\n"
                      "               coalesce(new.表名, '') b, coalesce(new.内容, '') x,\n"
                      "               coalesce((select 散列 from 修改记录 order by ID desc limit 1), '%1') p);\n"
                      "end;\n")
                      .arg(QString(64, u'0'));
    for (const char *kept : {"修改记录", "历史内容"}) {
        for (const char *event : {"update", "delete"})
            sql += QStringLiteral("create trigger %1_不变_%2 before %2 on %1 begin select raise(abort, '%3'); end;\n")
                       .arg(utf8(kept), QLatin1String(event), historyGuardText());
    }

    for (const TableDef &table : recorded) {
        const QString name = utf8(table.name);
        for (const Op &op : kOps) {
            QString body;
            QStringList arguments;
            for (const ColumnDef &column : table.columns) {
                const QString c = utf8(column.name);
                const QString before = op.old ? QStringLiteral("old.") + c : QStringLiteral("null");
                const QString after = op.fresh ? QStringLiteral("new.") + c : QStringLiteral("null");
                switch (column.history) {
                case InHistory::Left:
                    continue;
                case InHistory::Secret:
                    if (op.old && op.fresh)
                        arguments << quotedText(c) << QStringLiteral("null")
                                  << QStringLiteral("case when %1 is %2 then null else '(已更改)' end").arg(before, after);
                    else if (op.fresh)
                        arguments << quotedText(c) << QStringLiteral("null")
                                  << QStringLiteral("case when %1 is null then null else '(已设置)' end").arg(after);
                    else
                        arguments << quotedText(c) << QStringLiteral("case when %1 is null then null else '(已设置)' end").arg(before)
                                  << QStringLiteral("null");
                    continue;
                case InHistory::Value:
                    break;
                }
                arguments << quotedText(c) << before << after;
                if (column.kind != ColumnKind::Bytes)
                    continue;
                // The bytes a row had and has are kept once each.
                for (const QString &value : {before, after}) {
                    if (value == QLatin1String("null"))
                        continue;
                    const QString other = value == before ? after : before;
                    body += QStringLiteral("  insert or ignore into 历史内容 (摘要, 内容) select 摘要(%1), %1 "
                                           "where %1 is not null and %1 is not %2;\n")
                                .arg(value, other);
                }
            }
            const QString key = op.fresh ? QStringLiteral("new.ID") : QStringLiteral("old.ID");
            body += QStringLiteral("  insert into 修改记录事件 (动作, 表名, 行ID, 内容)\n"
                                   "  select '%1', '%2', %3, x from (select 修改内容(%4) x) where x <> '{}' or '%1' <> '修改';\n")
                        .arg(utf8(op.word), name, key, arguments.join(QStringLiteral(", ")));
            sql += QStringLiteral("create trigger %1_记录_%2 after %2 on %1 begin\n%3end;\n")
                       .arg(name, QLatin1String(op.event), body);
        }
    }
    return sql;
}

QString FileDialect::writerStatements(const QString &, const QString &) const { return {}; }

// The history's functions run as their owner (security definer): the program's own role may add
// rows only through 修改记录事件 and may neither change nor delete one. The row's time is the
// server's. Rows are chained under the writers' lock, so one follows another; under it their keys
// are counted without a sequence, so that the server's lastval() stays the key of the row the
// program itself inserted.
QString ServerDialect::historySchema(std::span<const TableDef> recorded) const
{
    QString sql = rowHashFunctionServer();
    sql += QStringLiteral(
               "create view 修改记录事件 as select 动作, 表名, 行ID, 内容 from 修改记录;\n"
               "create function 修改记录事件_记入() returns trigger language plpgsql security definer\n"
               "  set search_path = public, pg_temp as $$\n"
               "declare t text; u text; c text; a text; b text; x text; p text;\n"
               "begin\n"
               "  perform pg_advisory_xact_lock(%1);\n"
               "  t := to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS.MS');\n"
               "  u := coalesce(current_setting('tessaly.writer', true), '');\n"
               "  c := coalesce(current_setting('tessaly.workstation', true), '');\n"
               "  a := coalesce(new.动作::text, ''); b := coalesce(new.表名::text, ''); x := coalesce(new.内容::text, '');\n"
               "  select 散列 into p from 修改记录 order by ID desc limit 1;\n"
               "  p := coalesce(p, repeat('0', 64));\n"
               "  insert into 修改记录 (ID, 时间, 用户, 电脑, 动作, 表名, 行ID, 内容, 散列)\n"
               "    values ((select coalesce(max(ID), 0) + 1 from 修改记录), t, u, c, a, b, new.行ID, x,\n"
               "            历史散列(p, t, u, c, a, b, new.行ID, x));\n"
               "  return new;\n"
               "end\n"
               "$$;\n"
               "create trigger 修改记录事件_记入 instead of insert on 修改记录事件\n"
               "  for each row execute function 修改记录事件_记入();\n"
               "create function 修改记录_不变() returns trigger language plpgsql as $$\n"
               "begin\n"
               "  raise exception '%2';\n"
               "end\n"
               "$$;\n"
               "create function 保存历史内容(v bytea) returns jsonb language plpgsql security definer\n"
               "  set search_path = public, pg_temp as $$\n"
               "declare d text;\n"
               "begin\n"
               "  if v is null then return null; end if;\n"
               "  d := encode(sha256(v), 'hex');\n"
               "  perform pg_advisory_xact_lock(%1);\n"
               "  if not exists (select 1 from 历史内容 where 摘要 = d) then\n"
               "    insert into 历史内容 (ID, 摘要, 内容) values ((select coalesce(max(ID), 0) + 1 from 历史内容), d, v);\n"
               "  end if;\n"
               "  return jsonb_build_object('sha256', d, 'bytes', octet_length(v));\n"
               "end\n"
               "$$;\n")
               .arg(kWriteTurnLock)
               .arg(historyGuardText());
    for (const char *kept : {"修改记录", "历史内容"}) {
        sql += QStringLiteral("create trigger %1_不变 before update or delete on %1\n"
                              "  for each row execute function 修改记录_不变();\n"
                              "create trigger %1_不清空 before truncate on %1\n"
                              "  for each statement execute function 修改记录_不变();\n")
                   .arg(utf8(kept));
    }

    for (const TableDef &table : recorded) {
        const QString name = utf8(table.name);
        QString body;
        for (const ColumnDef &column : table.columns) {
            const QString c = utf8(column.name);
            QString before = QStringLiteral("old.") + c;
            QString after = QStringLiteral("new.") + c;
            switch (column.history) {
            case InHistory::Left:
                continue;
            case InHistory::Secret:
                body += QStringLiteral("  if %1 is distinct from %2 then\n"
                                       "    x := x || jsonb_build_object(%3, jsonb_build_array(\n"
                                       "      case when TG_OP = 'DELETE' then '(已设置)' end,\n"
                                       "      case TG_OP when 'INSERT' then '(已设置)' when 'UPDATE' then '(已更改)' end));\n"
                                       "  end if;\n")
                            .arg(before, after, quotedText(c));
                continue;
            case InHistory::Value:
                break;
            }
            QString compare = QStringLiteral("%1 is distinct from %2").arg(before, after);
            switch (column.kind) {
            case ColumnKind::Key:
            case ColumnKind::Integer:
                before = QStringLiteral("to_jsonb(%1)").arg(before);
                after = QStringLiteral("to_jsonb(%1)").arg(after);
                break;
            case ColumnKind::Text:
                // Case-blind text would call a change of letter case no change.
                compare = QStringLiteral("%1::text is distinct from %2::text").arg(before, after);
                before = QStringLiteral("to_jsonb(%1::text)").arg(before);
                after = QStringLiteral("to_jsonb(%1::text)").arg(after);
                break;
            case ColumnKind::DateTime:
                before = QStringLiteral("to_jsonb(to_char(%1, 'YYYY-MM-DD HH24:MI:SS'))").arg(before);
                after = QStringLiteral("to_jsonb(to_char(%1, 'YYYY-MM-DD HH24:MI:SS'))").arg(after);
                break;
            case ColumnKind::Bytes:
                // The bytes a row had and has are kept once each.
                before = QStringLiteral("保存历史内容(%1)").arg(before);
                after = QStringLiteral("保存历史内容(%1)").arg(after);
                break;
            }
            body += QStringLiteral("  if %1 then\n"
                                   "    x := x || jsonb_build_object(%2, jsonb_build_array(%3, %4));\n"
                                   "  end if;\n")
                        .arg(compare, quotedText(c), before, after);
        }
        sql += QStringLiteral("create function %1_记录() returns trigger language plpgsql security definer\n"
                              "  set search_path = public, pg_temp as $$\n"
                              "declare x jsonb := '{}';\n"
                              "begin\n"
                              "%2"
                              "  if TG_OP <> 'UPDATE' or x <> '{}' then\n"
                              "    insert into 修改记录事件 (动作, 表名, 行ID, 内容) values (\n"
                              "      case TG_OP when 'INSERT' then '新增' when 'UPDATE' then '修改' else '删除' end, '%1',\n"
                              "      case when TG_OP = 'DELETE' then old.ID else new.ID end, x::text);\n"
                              "  end if;\n"
                              "  return null;\n"
                              "end\n"
                              "$$;\n"
                              "create trigger %1_记录 after insert or update or delete on %1\n"
                              "  for each row execute function %1_记录();\n")
                   .arg(name, body);
    }
    return sql;
}

QString ServerDialect::writerStatements(const QString &user, const QString &workstation) const
{
    return QStringLiteral("set tessaly.writer to %1; set tessaly.workstation to %2")
        .arg(quotedText(user), quotedText(workstation));
}

} // namespace tessaly::db
