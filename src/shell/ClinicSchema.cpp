#include "shell/ClinicSchema.h"

#include "platform/database/Database.h"
#include "platform/database/Dialect.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/RowStore.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicCopy.h"

#include <vector>

namespace tessaly {

namespace {

using db::ColumnDef;
using db::ColumnKind;
using db::IndexDef;
using db::TableDef;

// Every table starts with its autonumber key; text compares without regard to letter case and
// its width is enforced by the record sets. The names, order and widths are those the clinic's
// windows, reports and stored files know.
constexpr ColumnDef kPatients[] = {
    {"ID", ColumnKind::Key},
    {"患者姓名", ColumnKind::Text, 20},
    {"年龄", ColumnKind::Integer},
    {"性别", ColumnKind::Text, 2},
    {"手机电话", ColumnKind::Text, 50},
    {"保险号码", ColumnKind::Text, 50},
    {"邮件", ColumnKind::Text, 50},
    {"联系地址", ColumnKind::Text, 50},
    {"邮编", ColumnKind::Text, 6},
    {"首拼", ColumnKind::Text, 10},
    {"家庭电话", ColumnKind::Text, 30},
};
// Found by a part of the initials, the name or the telephone number.
constexpr IndexDef kPatientIndexes[] = {
    {"首拼", true},
    {"患者姓名", true},
    {"手机电话", true},
};
constexpr ColumnDef kVisits[] = {
    {"ID", ColumnKind::Key},
    {"病历号", ColumnKind::Text, 20},
    {"患者ID", ColumnKind::Integer},
    {"就诊时间", ColumnKind::DateTime},
    {"过敏史", ColumnKind::Text, 50},
    {"检查禁忌", ColumnKind::Text, 50},
    {"原因", ColumnKind::Text, 50},
    {"主治医生", ColumnKind::Text, 20},
    {"患者主述", ColumnKind::Text},
    {"备注", ColumnKind::Text},
    {"就诊次数", ColumnKind::Integer},
    {"诊断医生", ColumnKind::Text, 20},
    {"医生诊断", ColumnKind::Bytes},
    {"治疗方案", ColumnKind::Bytes},
};
constexpr IndexDef kVisitIndexes[] = {
    {"患者ID"},
    {"就诊时间"},
    {"病历号", false, true},
};
constexpr ColumnDef kPictures[] = {
    {"ID", ColumnKind::Key},
    {"诊断ID", ColumnKind::Integer},
    {"图像", ColumnKind::Bytes},
    {"方向", ColumnKind::Bytes},
    {"说明", ColumnKind::Text, 255},
};
constexpr IndexDef kPictureIndexes[] = {
    {"诊断ID"},
};
constexpr ColumnDef kDoctors[] = {
    {"ID", ColumnKind::Key},
    {"医生姓名", ColumnKind::Text, 20},
};
constexpr ColumnDef kUsers[] = {
    {"ID", ColumnKind::Key},
    {"PassWord", ColumnKind::Text, 50},
};
constexpr ColumnDef kClinic[] = {
    {"ID", ColumnKind::Key},
    {"单位信息", ColumnKind::Text, 100},
};

// In the order they are copied. The tables a window shows tell their changes to the other
// workstations.
constexpr TableDef kTables[] = {
    {"患者信息", kPatients, kPatientIndexes, true},
    {"诊断表", kVisits, kVisitIndexes, true},
    {"诊断图", kPictures, kPictureIndexes, true},
    {"医生表", kDoctors},
    {"用户表", kUsers},
    {"单位信息", kClinic},
};

} // namespace

std::span<const db::TableDef> clinicTableDefs() { return kTables; }

QStringList clinicTables()
{
    QStringList names;
    for (const TableDef &table : kTables)
        names << QString::fromUtf8(table.name);
    return names;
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
    Status made = database.execute(database.dialect().schema(kTables));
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
