#include "maintenance/ServerMaintenance.h"

#include "platform/database/Database.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RowStore.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicCopy.h"
#include "shell/ClinicSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <vector>

namespace tessaly {

namespace {

QString partialName(const QString &target)
{
    return QStringLiteral("%1.%2-%3.partial")
        .arg(target)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

} // namespace

Status writeServerCopy(db::Database &server, const QString &path, const QByteArray &filePassword,
                       const std::function<Status()> &atMoment)
{
    db::Database file;
    if (Status s = file.create(path, filePassword); !s)
        return s;
    if (Status s = makeClinicTables(file, HistoryTriggers::Later); !s)
        return s;
    if (Status s = server.beginSnapshot(); !s)
        return s;
    Status copied = atMoment ? atMoment() : Status();
    if (copied)
        copied = file.beginWrite();
    Result<QStringList> tables = tablesToCopy(server, ClinicCopyKind::Whole);
    if (!tables)
        copied = tables.status();
    if (copied)
        copied = db::copyRows(server, file, *tables);
    if (copied)
        copied = finishWholeCopy(file);
    if (copied)
        copied = file.commit();
    file.rollback();
    server.rollback();
    return copied;
}

namespace {

// With the tables locked no one can start reading or writing them; anyone connected all the same
// would go on showing and saving rows by keys that now belong to other patients. A lock another
// session holds (a backup reading) is not waited for.
Status lockClinicTables(db::Database &server)
{
    if (Status s = server.execute(QStringLiteral("lock table %1 in access exclusive mode nowait")
                                      .arg((clinicTables() + accountableTables()).join(u',')));
        !s) {
        Result<QString> others = otherServerUsers(server);
        if (others && !others->isEmpty())
            return Status::failure(*others, Status::Kind::InUse);
        return s;
    }
    return {};
}

// Anyone else connected: an InUse refusal naming them.
Status aloneOnServer(db::Database &server)
{
    Result<QString> others = otherServerUsers(server);
    if (!others)
        return others.status();
    if (!others->isEmpty())
        return Status::failure(*others, Status::Kind::InUse);
    return {};
}

} // namespace

Result<QString> otherServerUsers(db::Database &server)
{
    Result<QStringList> sessions = server.otherSessions();
    if (!sessions)
        return sessions.status();
    return sessions->join(QStringLiteral(", "));
}

Status backupServer(db::Database &server, const QString &target, const QByteArray &filePassword)
{
    const QString partial = partialName(target);
    Status written = writeServerCopy(server, partial, filePassword);
    if (written)
        written = db::moveFileReplacing(partial, target);
    if (!written)
        QFile::remove(partial);
    return written;
}

Status restoreServer(db::Database &server, const QString &source, const QByteArray &filePassword)
{
    // Asked before anything is locked: a restore that must wait for a backup to finish refuses
    // at once instead of freezing, and keeps no one else waiting behind it.
    // The server's history stays and grows: every row the restore takes away and brings back is
    // recorded there, and so is the restore itself with the history the copy carried.
    return copyClinicFileIntoServer(
        source, filePassword, server, ClinicCopyKind::Rows, [&server] { return aloneOnServer(server); },
        [&server]() -> Status {
            if (Status s = lockClinicTables(server); !s)
                return s;
            // Someone may have connected since the question.
            if (Status s = aloneOnServer(server); !s)
                return s;
            for (const QString &table : clinicTables() + accountableTables()) {
                if (Status s = server.execute(QStringLiteral("delete from %1").arg(table)); !s)
                    return s;
            }
            return {};
        },
        [&server, &source](db::Database &file) -> Status {
            QString carried = QStringLiteral("没有修改记录");
            if (Result<db::ChainHead> head = db::historyHead(file))
                carried = db::chainHeadText(*head);
            return recordEvent(server, QStringLiteral("恢复"), QString(), QVariant(),
                               eventContent({{QStringLiteral("备份"), QFileInfo(source).fileName()},
                                             {QStringLiteral("备份的修改记录"), carried}}));
        });
}

Status maintainServer(db::Database &server)
{
    // Only a table's owner (or the database's, or a superuser) may clean it; the server merely
    // warns and skips the others, which would be reported as done.
    std::vector<db::FieldInfo> fields;
    db::RowStore rows;
    if (Status s = server.select(
            QStringLiteral("select c.relname, pg_get_userbyid(c.relowner) from pg_class c "
                           "where c.relkind = 'r' and c.relnamespace = 'public'::regnamespace and c.relname = any(?::text[]) "
                           "and not pg_has_role(c.relowner, 'USAGE') "
                           "and not (select rolsuper from pg_roles where rolname = current_user) "
                           "and not pg_has_role((select datdba from pg_database where datname = current_database()), 'USAGE')"),
            {QStringLiteral("{%1}").arg(clinicTables().join(u','))}, fields, rows);
        !s)
        return s;
    if (rows.rowCount() > 0) {
        QStringList tables;
        for (int r = 0; r < rows.rowCount(); ++r)
            tables << rows.value(r, 0).toString();
        return Status::failure(QStringLiteral("数据库服务器上的表 %1 属于用户 %2,本工作站登录服务器的用户不能整理它们。\n"
                                              "请用表的所有者登录服务器后再修复压缩。")
                                   .arg(tables.join(QStringLiteral("、")), rows.value(0, 1).toString()));
    }
    for (const QString &table : clinicTables()) {
        if (Status s = server.execute(QStringLiteral("vacuum (analyze) %1").arg(table)); !s)
            return s;
    }
    return {};
}

} // namespace tessaly
