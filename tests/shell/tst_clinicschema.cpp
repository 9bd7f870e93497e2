// The clinic's six tables are described once and each engine writes its own statements from that
// description: a clinic made so is the one made before by the statements written out by hand
// (kept here as they were), and both engines show the same columns.

#include "platform/database/Database.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/RowStore.h"
#include "shell/ClinicSchema.h"
#include "support/TempProgram.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace tessaly;
using namespace tessaly::db;

namespace {

// The statements every clinic file in use was made with.
const char *const kMadeFileWith = R"sql(
create table 患者信息 (
  ID integer primary key autoincrement,
  患者姓名 text(20) collate nocase,
  年龄 integer,
  性别 text(2) collate nocase,
  手机电话 text(50) collate nocase,
  保险号码 text(50) collate nocase,
  邮件 text(50) collate nocase,
  联系地址 text(50) collate nocase,
  邮编 text(6) collate nocase,
  首拼 text(10) collate nocase,
  家庭电话 text(30) collate nocase
);
create table 诊断表 (
  ID integer primary key autoincrement,
  病历号 text(20) collate nocase,
  患者ID integer,
  就诊时间 datetime,
  过敏史 text(50) collate nocase,
  检查禁忌 text(50) collate nocase,
  原因 text(50) collate nocase,
  主治医生 text(20) collate nocase,
  患者主述 text collate nocase,
  备注 text collate nocase,
  就诊次数 integer,
  诊断医生 text(20) collate nocase,
  医生诊断 blob,
  治疗方案 blob
);
create table 诊断图 (
  ID integer primary key autoincrement,
  诊断ID integer,
  图像 blob,
  方向 blob,
  说明 text(255) collate nocase
);
create table 医生表 (
  ID integer primary key autoincrement,
  医生姓名 text(20) collate nocase
);
create table 用户表 (
  ID integer primary key autoincrement,
  PassWord text(50) collate nocase
);
create table 单位信息 (
  ID integer primary key autoincrement,
  单位信息 text(100) collate nocase
);
create index 患者信息_首拼 on 患者信息(首拼);
create index 患者信息_患者姓名 on 患者信息(患者姓名);
create index 患者信息_手机电话 on 患者信息(手机电话);
create index 诊断表_患者ID on 诊断表(患者ID);
create index 诊断表_就诊时间 on 诊断表(就诊时间);
create index 诊断图_诊断ID on 诊断图(诊断ID);
)sql";


// The statements every clinic server database in use was made with.
const char *const kMadeServerWith = R"sql(
create extension if not exists citext;
create extension if not exists pg_trgm;
create domain 文本2 as citext check (char_length(value) <= 2);
create domain 文本6 as citext check (char_length(value) <= 6);
create domain 文本10 as citext check (char_length(value) <= 10);
create domain 文本20 as citext check (char_length(value) <= 20);
create domain 文本30 as citext check (char_length(value) <= 30);
create domain 文本50 as citext check (char_length(value) <= 50);
create domain 文本100 as citext check (char_length(value) <= 100);
create domain 文本255 as citext check (char_length(value) <= 255);
create table 患者信息 (
  ID serial primary key,
  患者姓名 文本20,
  年龄 integer,
  性别 文本2,
  手机电话 文本50,
  保险号码 文本50,
  邮件 文本50,
  联系地址 文本50,
  邮编 文本6,
  首拼 文本10,
  家庭电话 文本30
);
create table 诊断表 (
  ID serial primary key,
  病历号 文本20,
  患者ID integer,
  就诊时间 timestamp(0),
  过敏史 文本50,
  检查禁忌 文本50,
  原因 文本50,
  主治医生 文本20,
  患者主述 citext,
  备注 citext,
  就诊次数 integer,
  诊断医生 文本20,
  医生诊断 bytea,
  治疗方案 bytea
);
create table 诊断图 (
  ID serial primary key,
  诊断ID integer,
  图像 bytea,
  方向 bytea,
  说明 文本255
);
create table 医生表 (
  ID serial primary key,
  医生姓名 文本20
);
create table 用户表 (
  ID serial primary key,
  PassWord 文本50
);
create table 单位信息 (
  ID serial primary key,
  单位信息 文本100
);
create index 患者信息_首拼 on 患者信息(首拼);
create index 患者信息_患者姓名 on 患者信息(患者姓名);
create index 患者信息_手机电话 on 患者信息(手机电话);
create function 字组(t text) returns text[] language sql immutable strict parallel safe as $$
  select coalesce(array_agg(distinct g), '{}') from (
    select substr(t, i, 1) g from generate_series(1, char_length(t)) i
    union all
    select substr(t, i, 2) from generate_series(1, char_length(t) - 1) i) s
$$;
create function 字组_模式(p text) returns text[] language sql immutable strict parallel safe as $$
  select coalesce(array_agg(distinct g), '{}') from regexp_split_to_table(p, '[%_]') s, unnest(字组(s)) g
$$;
create index 患者信息_首拼_字组 on 患者信息 using gin (字组(lower(首拼::text)));
create index 患者信息_患者姓名_字组 on 患者信息 using gin (字组(lower(患者姓名::text)));
create index 患者信息_手机电话_字组 on 患者信息 using gin (字组(lower(手机电话::text)));
create index 患者信息_首拼_包含 on 患者信息 using gin (lower(首拼::text) gin_trgm_ops);
create index 患者信息_患者姓名_包含 on 患者信息 using gin (lower(患者姓名::text) gin_trgm_ops);
create index 患者信息_手机电话_包含 on 患者信息 using gin (lower(手机电话::text) gin_trgm_ops);
create index 诊断表_患者ID on 诊断表(患者ID);
create index 诊断表_就诊时间 on 诊断表(就诊时间);
create index 诊断表_病历号 on 诊断表(病历号);
create index 诊断图_诊断ID on 诊断图(诊断ID);
create function 告诉其他工作站() returns trigger language plpgsql as $$
begin
  perform pg_notify('tessaly_changes', TG_TABLE_NAME);
  return null;
end
$$;
create trigger 告诉其他工作站 after insert or update or delete on 患者信息
  for each statement execute function 告诉其他工作站();
create trigger 告诉其他工作站 after insert or update or delete on 诊断表
  for each statement execute function 告诉其他工作站();
create trigger 告诉其他工作站 after insert or update or delete on 诊断图
  for each statement execute function 告诉其他工作站();
)sql";


// Everything a clinic file holds about its tables, indexes and where they start, in the order made.
QStringList fileSchemaOf(Database &database)
{
    // Reads sqlite_master in rowid order, so the lines follow the order the objects were made in,
    // and rootpage means they must also start on the same pages.
    std::vector<FieldInfo> fields;
    RowStore rows;
    const Status read = database.select(
        QStringLiteral("select type, name, tbl_name, rootpage, sql from sqlite_master order by rowid"), {}, fields, rows);
    // A failed read becomes one line holding the error, which cannot equal a real schema and so
    // shows up in the comparison.
    if (!read)
        return {QStringLiteral("<unreadable: %1>").arg(read.error())};
    QStringList lines;
    // Each object becomes one line, its type, name, table, root page and SQL joined by '|'.
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rows.columns(); ++c)
            cells << rows.value(r, c).toString();
        lines << cells.join(u'|');
    }
    return lines;
}

// Everything a server database holds that a clinic made: extensions, domains with their checks,
// columns with their types and defaults, constraints, indexes, sequences, the clinic's own
// functions and triggers; sorted, since the order they were made in is not kept.
QStringList serverSchemaOf(Database &database)
{
    // One line per object, built by separate queries joined with union all. Each line starts with
    // its kind, so different kinds never collide.
    const QString sql = QStringLiteral(
        "select 'extension ' || extname from pg_extension "
        "union all select 'domain ' || t.typname || ' ' || format_type(t.typbasetype, t.typtypmod) || ' ' || "
        "  coalesce((select string_agg(pg_get_constraintdef(c.oid), ',' order by c.conname) from pg_constraint c "
        "            where c.contypid = t.oid), '') "
        "  from pg_type t where t.typtype = 'd' and t.typnamespace = 'public'::regnamespace "
        "union all select 'column ' || c.relname || '.' || a.attname || ' #' || a.attnum || ' ' || "
        "  format_type(a.atttypid, a.atttypmod) || ' notnull=' || a.attnotnull::text || ' collation=' || a.attcollation::regcollation::text || "
        "  ' identity=' || a.attidentity::text || ' default=' || coalesce(pg_get_expr(d.adbin, d.adrelid), '') "
        "  from pg_attribute a join pg_class c on c.oid = a.attrelid "
        "  left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum "
        "  where c.relnamespace = 'public'::regnamespace and c.relkind = 'r' and a.attnum > 0 and not a.attisdropped "
        "union all select 'constraint ' || conrelid::regclass::text || ' ' || conname || ' ' || pg_get_constraintdef(oid) "
        "  from pg_constraint where conrelid <> 0 and connamespace = 'public'::regnamespace "
        "union all select 'index ' || indexdef from pg_indexes where schemaname = 'public' "
        "union all select 'sequence ' || c.relname || ' ' || s.seqtypid::regtype::text || ' ' || s.seqstart || ' ' || "
        "  s.seqincrement from pg_class c join pg_sequence s on s.seqrelid = c.oid "
        "  where c.relnamespace = 'public'::regnamespace "
        "union all select 'function ' || p.proname || '(' || pg_get_function_arguments(p.oid) || ') ' || "
        "  pg_get_function_result(p.oid) || ' ' || l.lanname || ' ' || p.provolatile::text || p.proisstrict::text || "
        "  p.proparallel::text || ' ' || p.prosrc "
        "  from pg_proc p join pg_language l on l.oid = p.prolang "
        "  where p.pronamespace = 'public'::regnamespace "
        "  and not exists (select 1 from pg_depend e where e.objid = p.oid and e.deptype = 'e') "
        "union all select 'trigger ' || pg_get_triggerdef(oid) from pg_trigger where not tgisinternal");
    std::vector<FieldInfo> fields;
    RowStore rows;
    if (const Status read = database.select(sql, {}, fields, rows); !read)
        return {QStringLiteral("<unreadable: %1>").arg(read.error())};
    QStringList lines;
    for (int r = 0; r < rows.rowCount(); ++r)
        lines << rows.value(r, 0).toString();
    // The catalogue keeps no creation order, so the lines are sorted to make the two lists
    // comparable.
    lines.sort();
    return lines;
}

// The lines one list has and the other has not, to say what differs.
QString differences(const QStringList &made, const QStringList &expected)
{
    // Lists lines found in only one of the two lists. contains ignores how often a line occurs.
    QStringList said;
    for (const QString &line : made)
        if (!expected.contains(line))
            said << QStringLiteral("  made but not expected: ") + line;
    for (const QString &line : expected)
        if (!made.contains(line))
            said << QStringLiteral("  expected but not made: ") + line;
    // When every line is in both lists but the lists still differ, only their order or repeats
    // differ.
    if (said.isEmpty() && made != expected)
        said << QStringLiteral("  the same lines in another order");
    return said.join(u'\n');
}

// Server tests run only when TESSALY_TEST_PG is set and non-empty. Otherwise they are skipped.
bool haveServer() { return !qEnvironmentVariable("TESSALY_TEST_PG").isEmpty(); }

} // namespace

class TestClinicSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void madeAsBefore_data();
    void madeAsBefore();
    void sameColumnsOnBothEngines_data();
    void sameColumnsOnBothEngines();

private:
    // Made by the statements of before and by the description, on each engine.
    Status makeFile(Database &database, const QString &name, const char *statements);
    // Makes an empty database in the given place. Null statements mean the tables come from
    // makeClinicTables, as for makeFile.
    Status makeServer(Database &database, test::TempProgram &place, const char *statements);

    // Both clinic files are made in this directory.
    QTemporaryDir m_dir;
    Database m_fileBefore;
    Database m_fileNow;
    // Created only when a server is named, and reset in cleanupTestCase after their databases are
    // closed.
    std::unique_ptr<test::TempProgram> m_serverBeforePlace;
    std::unique_ptr<test::TempProgram> m_serverNowPlace;
    Database m_serverBefore;
    Database m_serverNow;
};

Status TestClinicSchema::makeFile(Database &database, const QString &name, const char *statements)
{
    // A new file is created in the temporary directory, so both files start empty.
    if (Status s = database.create(m_dir.filePath(name), "pw"); !s)
        return s;
    // Null statements mean the clinic is made from the description by makeClinicTables.
    if (!statements)
        return makeClinicTables(database);
    // The statements run in one transaction, so a file is made either fully or not at all.
    return database.execute(QStringLiteral("begin;") + QString::fromUtf8(statements) + QStringLiteral("commit;"));
}

Status TestClinicSchema::makeServer(Database &database, test::TempProgram &place, const char *statements)
{
    place.makeEmptyServerDatabase();
    if (Status s = database.openServer(place.serverConnection()); !s)
        return s;
    if (!statements)
        return makeClinicTables(database);
    return database.execute(QStringLiteral("begin;") + QString::fromUtf8(statements) + QStringLiteral("commit;"));
}

void TestClinicSchema::initTestCase()
{
    // The file pair is always made. Each test reads whichever pair it needs.
    Status s = makeFile(m_fileBefore, QStringLiteral("before.db"), kMadeFileWith);
    QVERIFY2(s.ok(), qPrintable(s.error()));
    s = makeFile(m_fileNow, QStringLiteral("now.db"), nullptr);
    QVERIFY2(s.ok(), qPrintable(s.error()));
    // Without a server, the file tests still run and the server rows skip.
    if (!haveServer())
        return;
    m_serverBeforePlace = std::make_unique<test::TempProgram>();
    m_serverNowPlace = std::make_unique<test::TempProgram>();
    s = makeServer(m_serverBefore, *m_serverBeforePlace, kMadeServerWith);
    QVERIFY2(s.ok(), qPrintable(s.error()));
    s = makeServer(m_serverNow, *m_serverNowPlace, nullptr);
    QVERIFY2(s.ok(), qPrintable(s.error()));
}

void TestClinicSchema::cleanupTestCase()
{
    // Closed before their databases are dropped.
    m_serverBefore.close();
    m_serverNow.close();
    // The places are reset only after both databases are closed. For the file-only runs both
    // pointers are null and the reset does nothing.
    m_serverBeforePlace.reset();
    m_serverNowPlace.reset();
}

void TestClinicSchema::madeAsBefore_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("a clinic file's tables, indexes and their definitions differ from before") << false;
    QTest::newRow("a server clinic's extensions, domains, columns, indexes, functions or triggers differ from before")
        << true;
}

void TestClinicSchema::madeAsBefore()
{
    QFETCH(bool, server);
    if (server && !haveServer())
        QSKIP("TESSALY_TEST_PG names no database server to make a clinic on");
    // Each engine is compared only with its own hand-written schema.
    const QStringList before = server ? serverSchemaOf(m_serverBefore) : fileSchemaOf(m_fileBefore);
    // The accounts, the confirmations, the history and the copies' record stand beside the six,
    // whose own tables and indexes are made as before.
    QStringList now = server ? serverSchemaOf(m_serverNow) : fileSchemaOf(m_fileNow);
    // Any line mentioning one of these words is dropped from the new schema, together with the
    // indexes or triggers whose text names them. A new object with one of these words in its name
    // would also be hidden.
    const QStringList beside{QStringLiteral("账户"), QStringLiteral("就诊确认"), QStringLiteral("修改记录"),
                             QStringLiteral("历史"), QStringLiteral("_记录"), QStringLiteral("备份记录")};
    now.removeIf([&beside](const QString &item) {
        return std::any_of(beside.begin(), beside.end(), [&item](const QString &word) { return item.contains(word); });
    });
    // At least seven lines must be read. A single unreadable line or an empty schema fails here
    // instead of being compared.
    QVERIFY2(before.size() > 6, qPrintable(before.join(u'\n')));
    QVERIFY2(now == before, qPrintable(u'\n' + differences(now, before)));
}

void TestClinicSchema::sameColumnsOnBothEngines_data()
{
    QTest::addColumn<QString>("table");
    // One row per clinic table, named by the difference it would catch.
    for (const QString &table : clinicTables())
        QTest::newRow(qPrintable(table + QStringLiteral(": a column's name, kind or width differs between the engines")))
            << table;
}

void TestClinicSchema::sameColumnsOnBothEngines()
{
    QFETCH(QString, table);
    if (!haveServer())
        QSKIP("TESSALY_TEST_PG names no database server to compare the file with");
    // The tables are empty, and the select only serves to read each column's field description on
    // both engines.
    const QString sql = QStringLiteral("select * from ") + table;
    std::vector<FieldInfo> onFile;
    std::vector<FieldInfo> onServer;
    RowStore rows;
    Status s = m_fileNow.select(sql, {}, onFile, rows);
    QVERIFY2(s.ok(), qPrintable(s.error()));
    s = m_serverNow.select(sql, {}, onServer, rows);
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(onServer.size(), onFile.size());
    QVERIFY(!onFile.empty());
    // Columns are matched by position, so the same column order is required on both engines.
    for (size_t c = 0; c < onFile.size(); ++c) {
        const FieldInfo &file = onFile[c];
        const FieldInfo &other = onServer[c];
        // The server keeps unquoted names in lower case; names are compared without case.
        QCOMPARE(other.name.toLower(), file.name.toLower());
        QCOMPARE(other.column.toLower(), file.column.toLower());
        QCOMPARE(other.table, file.table);
        // kind is compared as an int, so the comparison needs no printing support for the enum.
        QCOMPARE(int(other.kind), int(file.kind));
        // The width comes from the declared length on the file and from the domain on the server,
        // so e.g. text(20) and 文本20 must give the same width.
        QCOMPARE(other.width, file.width);
    }
}

QTEST_GUILESS_MAIN(TestClinicSchema)
#include "tst_clinicschema.moc"
