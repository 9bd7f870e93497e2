#include "shell/ClinicSchema.h"

#include "platform/database/Database.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/RowStore.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicCopy.h"

#include <vector>

namespace tessaly {

namespace {

// Text columns compare without regard to letter case; widths are part of the declared type and
// are enforced by the record sets. Every table starts with its autonumber key.
const char *const kFileSchema = R"sql(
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

// On a server: the same tables, columns and widths. Text is case-blind (citext); a text of a
// limited width is a domain named with its width, which is how the record sets learn it. Names
// are unquoted, so the server keeps them in lower case ("id", "患者id"), found as before because
// names are compared without case. Searches for a part of a name, initials or a telephone
// number are served by indexes of the letters and letter pairs (字组) of the lower-case text,
// which find names of one or two characters, and by trigram indexes for longer parts. Changes of the tables a window
// shows are told to every workstation listening.
const char *const kServerSchema = R"sql(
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

} // namespace

QStringList clinicTables()
{
    return {QStringLiteral("患者信息"), QStringLiteral("诊断表"), QStringLiteral("诊断图"),
            QStringLiteral("医生表"), QStringLiteral("用户表"), QStringLiteral("单位信息")};
}

Status makeClinicTables(db::Database &database)
{
    if (database.isServer()) {
        std::vector<db::FieldInfo> fields;
        db::RowStore rows;
        if (Status s = database.select(QStringLiteral("select count(*) from pg_class where relname=? and relkind='r'"),
                                       {QStringLiteral("患者信息")}, fields, rows);
            !s)
            return s;
        if (rows.value(0, 0).toLongLong() > 0)
            return Status::failure(QStringLiteral("这个数据库里已经有诊所的数据,不能再建立: ") + database.path());
    }
    // Inside the caller's transaction when there is one (moving a clinic in), else in its own.
    const bool own = !database.inTransaction();
    if (own) {
        if (Status s = database.execute(QStringLiteral("begin")); !s)
            return s;
    }
    Status made = database.execute(QString::fromUtf8(database.isServer() ? kServerSchema : kFileSchema));
    if (made && own)
        made = database.commit();
    if (!made && own)
        database.rollback();
    return made;
}

Status fillNewClinic(db::Database &database, const QString &clinicName)
{
    if (Status s = database.execute(QStringLiteral("insert into 用户表 (PassWord) values (?)"), {initialPassword()})
                       .status();
        !s)
        return s;
    return database.execute(QStringLiteral("insert into 单位信息 (单位信息) values (?)"), {clinicName}).status();
}

Status moveClinicIntoServer(const QString &source, const QByteArray &filePassword, db::Database &server)
{
    return copyClinicFileIntoServer(source, filePassword, server, {}, [&server] { return makeClinicTables(server); });
}

} // namespace tessaly
