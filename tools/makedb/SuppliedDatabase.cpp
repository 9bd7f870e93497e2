#include "SuppliedDatabase.h"

#include "platform/database/Database.h"
#include "shell/DatabaseFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace tessaly {

namespace {

// Text columns compare without regard to letter case; widths are part of the declared type and
// are enforced by the record sets. Every table starts with its autonumber key.
const char *const kSchema = R"sql(
begin;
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
commit;
)sql";

} // namespace

Status createSuppliedDatabase(const QString &path, const QString &clinicName)
{
    if (QFileInfo::exists(path))
        return Status::failure(QStringLiteral("refusing to overwrite an existing file: ") + path);
    // A name of this run's own: two runs at once (a first start clicked twice) never remove or
    // put in place each other's unfinished file.
    const QString partial = QStringLiteral("%1.%2-%3.partial")
                                .arg(path)
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    {
        db::Database database;
        Status s = database.create(partial, databasePassword());
        if (s)
            s = database.execute(QString::fromUtf8(kSchema));
        if (s)
            s = database.execute(QStringLiteral("insert into 用户表 (PassWord) values (?)"), {initialPassword()})
                    .status();
        if (s)
            s = database.execute(QStringLiteral("insert into 单位信息 (单位信息) values (?)"), {clinicName})
                    .status();
        if (!s) {
            database.close();
            QFile::remove(partial);
            return s;
        }
    }
    // rename() fails rather than replace a file that appeared in the meantime.
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return Status::failure(QStringLiteral("cannot put the new database in place: ") + path);
    }
    return {};
}

} // namespace tessaly
