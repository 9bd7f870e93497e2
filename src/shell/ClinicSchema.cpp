#include "shell/ClinicSchema.h"

#include "platform/database/Database.h"
#include "platform/database/Dialect.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/RowStore.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicAccounts.h"
#include "shell/ClinicCopy.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <vector>

namespace tessaly {

namespace {

using db::ColumnDef;
using db::ColumnKind;
using db::IndexDef;
using db::InHistory;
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
    {"PassWord", ColumnKind::Text, 50, true, InHistory::Secret},
};
constexpr ColumnDef kClinic[] = {
    {"ID", ColumnKind::Key},
    {"单位信息", ColumnKind::Text, 100},
};

// In the order they are copied. The tables a window shows tell their changes to the other
// workstations; every change of every one is recorded in the history.
constexpr TableDef kTables[] = {
    {"患者信息", kPatients, kPatientIndexes, true, true},
    {"诊断表", kVisits, kVisitIndexes, true, true},
    {"诊断图", kPictures, kPictureIndexes, true, true},
    {"医生表", kDoctors, {}, false, true},
    {"用户表", kUsers, {}, false, true},
    {"单位信息", kClinic, {}, false, true},
};

// Beside the six, never inside them: the people who log in, the visits' confirmations and the
// history. A password is kept only as its Argon2id hash and the history says only that it changed;
// the count of failed logins is not history.
constexpr ColumnDef kAccounts[] = {
    {"ID", ColumnKind::Key},
    {"用户名", ColumnKind::Text, 20},
    {"角色", ColumnKind::Text, 10},
    {"医生ID", ColumnKind::Integer},
    {"密码散列", ColumnKind::Text, 0, false, InHistory::Secret},
    {"须改密码", ColumnKind::Integer},
    {"停用", ColumnKind::Integer},
    {"失败次数", ColumnKind::Integer, 0, true, InHistory::Left},
    {"锁定至", ColumnKind::DateTime, 0, true, InHistory::Left},
};
constexpr IndexDef kAccountIndexes[] = {
    {"用户名", false, false, true},
};
// A visit's sign-off: who confirmed it and when; a visit written by a trainee waits (待确认).
constexpr ColumnDef kConfirmations[] = {
    {"ID", ColumnKind::Key},
    {"诊断ID", ColumnKind::Integer},
    {"状态", ColumnKind::Text, 10},
    {"确认人", ColumnKind::Text, 20},
    {"确认时间", ColumnKind::DateTime},
};
constexpr IndexDef kConfirmationIndexes[] = {
    {"诊断ID", false, false, true},
};
// Written only by the database (History.h); its text is kept exactly as written.
constexpr ColumnDef kHistory[] = {
    {"ID", ColumnKind::Key},
    {"时间", ColumnKind::Text, 0, false},
    {"用户", ColumnKind::Text, 0, false},
    {"电脑", ColumnKind::Text, 0, false},
    {"动作", ColumnKind::Text, 0, false},
    {"表名", ColumnKind::Text, 0, false},
    {"行ID", ColumnKind::Integer},
    {"内容", ColumnKind::Text, 0, false},
    {"散列", ColumnKind::Text, 0, false},
};
constexpr IndexDef kHistoryIndexes[] = {
    {"行ID"},
};
constexpr ColumnDef kHistoryContent[] = {
    {"ID", ColumnKind::Key},
    {"摘要", ColumnKind::Text, 0, false},
    {"内容", ColumnKind::Bytes},
};
constexpr IndexDef kHistoryContentIndexes[] = {
    {"摘要", false, false, true},
};

// The clinic's copies: where each went, what its check found and when it was last restored for
// a drill. Written with an event in the history for each change, never by the history's triggers.
constexpr ColumnDef kBackupRecords[] = {
    {"ID", ColumnKind::Key},
    {"时间", ColumnKind::DateTime},
    {"电脑", ColumnKind::Text, 0, false},
    {"文件", ColumnKind::Text, 0, false},
    {"方式", ColumnKind::Text, 10},
    {"大小", ColumnKind::Integer},
    {"结果", ColumnKind::Text, 0, false},
    {"链头", ColumnKind::Text, 0, false},
    {"演练时间", ColumnKind::DateTime},
    {"演练结果", ColumnKind::Text, 0, false},
    {"删除时间", ColumnKind::DateTime},
};
constexpr TableDef kBackupTables[] = {
    {"备份记录", kBackupRecords},
};

constexpr TableDef kAccountable[] = {
    {"账户", kAccounts, kAccountIndexes, false, true},
    {"就诊确认", kConfirmations, kConfirmationIndexes, true, true},
};
constexpr TableDef kHistoryTables[] = {
    {"修改记录", kHistory, kHistoryIndexes},
    {"历史内容", kHistoryContent, kHistoryContentIndexes},
};

QStringList namesOf(std::span<const TableDef> tables)
{
    QStringList names;
    for (const TableDef &table : tables)
        names << QString::fromUtf8(table.name);
    return names;
}

// Every recorded table, the six first.
std::vector<TableDef> recordedTables()
{
    std::vector<TableDef> tables(std::begin(kTables), std::end(kTables));
    tables.insert(tables.end(), std::begin(kAccountable), std::end(kAccountable));
    return tables;
}

} // namespace

Result<bool> tableExists(db::Database &database, const QString &table)
{
    Result<QVariant> found =
        database.isServer()
            ? database.scalar(QStringLiteral("select count(*) from pg_class where relname = ? and relkind in ('r', 'v')"), {table})
            : database.scalar(QStringLiteral("select count(*) from sqlite_master where name = ? and type in ('table', 'view')"),
                              {table});
    if (!found)
        return found.status();
    return found->toLongLong() > 0;
}

namespace {

// Runs make inside the caller's transaction when there is one, else inside a write turn of its own.
Status inOneTransaction(db::Database &database, const std::function<Status()> &make)
{
    const bool own = !database.inTransaction();
    if (own) {
        if (Status s = database.beginWrite(); !s)
            return s;
    }
    Status made = make();
    if (made && own)
        made = database.commit();
    if (!made && own)
        database.rollback();
    return made;
}

} // namespace

std::span<const db::TableDef> clinicTableDefs() { return kTables; }

QStringList accountableTables() { return namesOf(kAccountable); }
QStringList historyTables() { return namesOf(kHistoryTables); }

const db::TableDef *recordedTableDef(const QString &name)
{
    for (std::span<const TableDef> tables : {std::span<const TableDef>(kTables), std::span<const TableDef>(kAccountable)}) {
        for (const TableDef &table : tables) {
            if (name == QString::fromUtf8(table.name))
                return &table;
        }
    }
    return nullptr;
}

Status makeHistoryTriggers(db::Database &database)
{
    if (Status s = database.execute(database.dialect().historySchema(recordedTables())); !s)
        return s;
    // Deletions are few beside the other rows of the history; the same statement on both engines.
    return database.execute(QStringLiteral("create index 修改记录_删除 on 修改记录 (表名, 行ID) where 动作 = '删除'"));
}

Status grantWorkstation(db::Database &server, const QString &role)
{
    if (!server.isServer())
        return Status::failure(QStringLiteral("只有数据库服务器上的诊所才给工作站的用户授权"));
    const QString quoted = u'"' + QString(role).replace(u'"', QLatin1String("\"\"")) + u'"';
    const QString written = (clinicTables() + accountableTables()).join(QStringLiteral(", "));
    return inOneTransaction(server, [&]() -> Status {
        if (Status s = prepareHistory(server); !s)
            return s;
        if (Status s = prepareBackupRecords(server); !s)
            return s;
        return server.execute(
            QStringLiteral("revoke all on 修改记录, 历史内容 from %1;\n"
                           "grant select, insert, update, delete on %2 to %1;\n"
                           "grant usage, select on all sequences in schema public to %1;\n"
                           "grant select on 修改记录, 历史内容 to %1;\n"
                           "grant insert on 修改记录事件 to %1;\n"
                           "grant select, insert, update on 备份记录 to %1;\n")
                .arg(quoted, written));
    });
}

QString eventContent(const QVariantMap &details)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(details)).toJson(QJsonDocument::Compact));
}

Status recordEvent(db::Database &database, const QString &action, const QString &table, const QVariant &row,
                   const QString &content)
{
    return database
        .execute(QStringLiteral("insert into 修改记录事件 (动作, 表名, 行ID, 内容) values (?, ?, ?, ?)"),
                 {action, table, row.isNull() ? QVariant() : QVariant(row.toLongLong()), content})
        .status();
}

Status prepareBackupRecords(db::Database &database)
{
    Result<bool> present = tableExists(database, backupRecordsTable());
    if (!present)
        return present.status();
    if (*present)
        return {};
    return inOneTransaction(database, [&database]() -> Status {
        Result<bool> made = tableExists(database, backupRecordsTable());
        if (!made)
            return made.status();
        if (*made)
            return {};
        return database.execute(database.dialect().schema(kBackupTables));
    });
}

Status prepareHistory(db::Database &database)
{
    Result<bool> present = tableExists(database, QStringLiteral("修改记录事件"));
    if (!present)
        return present.status();
    if (*present)
        return {};
    return inOneTransaction(database, [&database]() -> Status {
        // Another workstation may have made them while this one waited for its turn.
        Result<bool> made = tableExists(database, QStringLiteral("修改记录事件"));
        if (!made)
            return made.status();
        if (*made)
            return {};
        std::vector<TableDef> missing;
        for (const TableDef &table : kAccountable) {
            Result<bool> there = tableExists(database, QString::fromUtf8(table.name));
            if (!there)
                return there.status();
            if (!*there)
                missing.push_back(table);
        }
        for (const TableDef &table : kHistoryTables) {
            Result<bool> there = tableExists(database, QString::fromUtf8(table.name));
            if (!there)
                return there.status();
            if (!*there)
                missing.push_back(table);
        }
        if (!missing.empty()) {
            if (Status s = database.execute(database.dialect().schema(missing)); !s)
                return s;
        }
        if (Status s = makeHistoryTriggers(database); !s)
            return s;
        // A clinic copied in whole brings its history along.
        Result<QVariant> kept = database.scalar(QStringLiteral("select count(*) from 修改记录"));
        if (!kept)
            return kept.status();
        if (kept->toLongLong() > 0)
            return {};
        // The rows already there were written before anyone recorded them: the history begins
        // with how many each table held.
        QVariantMap counts;
        for (const QString &table : clinicTables() + accountableTables()) {
            Result<QVariant> count = database.scalar(QStringLiteral("select count(*) from %1").arg(table));
            if (!count)
                return count.status();
            counts.insert(table, count->toLongLong());
        }
        return recordEvent(database, QStringLiteral("历史开始"), QString(), QVariant(), eventContent(counts));
    });
}

QStringList clinicTables() { return namesOf(kTables); }

Status makeClinicTables(db::Database &database, HistoryTriggers triggers)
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
    // The six first and as they always were; the others beside them.
    std::vector<TableDef> beside(std::begin(kAccountable), std::end(kAccountable));
    beside.insert(beside.end(), std::begin(kHistoryTables), std::end(kHistoryTables));
    beside.insert(beside.end(), std::begin(kBackupTables), std::end(kBackupTables));
    Status made = database.execute(database.dialect().schema(kTables));
    if (made)
        made = database.execute(database.dialect().schema(beside));
    if (made && triggers == HistoryTriggers::Now)
        made = makeHistoryTriggers(database);
    if (made && own)
        made = database.commit();
    if (!made && own)
        database.rollback();
    return made;
}

Status fillNewClinic(db::Database &database, const QString &clinicName)
{
    // 用户表 keeps its row for the files of before; the password itself lives in the account.
    if (Status s = database.execute(QStringLiteral("insert into 用户表 (PassWord) values (?)"), {movedPasswordMarker()})
                       .status();
        !s)
        return s;
    if (Status s = ClinicAccounts::addAdministrator(database, initialPassword(), true); !s)
        return s;
    return database.execute(QStringLiteral("insert into 单位信息 (单位信息) values (?)"), {clinicName}).status();
}

Status moveClinicIntoServer(const QString &source, const QByteArray &filePassword, db::Database &server)
{
    return copyClinicFileIntoServer(
        source, filePassword, server, ClinicCopyKind::Whole, {},
        [&server] { return makeClinicTables(server, HistoryTriggers::Later); },
        [&server](db::Database &) { return finishWholeCopy(server); });
}

} // namespace tessaly
