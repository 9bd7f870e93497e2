#include "maintenance/ServerMaintenance.h"

#include "platform/database/Database.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RowStore.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicSchema.h"

#include <QCoreApplication>
#include <QFile>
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

// Copies the server's clinic into the new file at path, both in one transaction each.
Status writeFileFromServer(db::Database &server, const QString &path, const QByteArray &filePassword)
{
    db::Database file;
    if (Status s = file.create(path, filePassword); !s)
        return s;
    if (Status s = makeClinicTables(file); !s)
        return s;
    if (Status s = server.beginSnapshot(); !s)
        return s;
    Status copied = file.beginWrite();
    if (copied)
        copied = db::copyRows(server, file, clinicTables());
    if (copied)
        copied = file.commit();
    file.rollback();
    server.rollback();
    return copied;
}

Status lockClinicTables(db::Database &server)
{
    return server.execute(QStringLiteral("lock table %1 in access exclusive mode").arg(clinicTables().join(u',')));
}

} // namespace

Result<QString> otherServerUsers(db::Database &server)
{
    std::vector<db::FieldInfo> fields;
    db::RowStore rows;
    if (Status s = server.select(
            QStringLiteral("select coalesce(nullif(application_name, ''), '?'), coalesce(host(client_addr), "
                           "'本机'), usename from pg_stat_activity where datname = current_database() "
                           "and pid <> pg_backend_pid() and backend_type = 'client backend'"),
            {}, fields, rows);
        !s)
        return s;
    QStringList users;
    for (int r = 0; r < rows.rowCount(); ++r)
        users << QStringLiteral("%1 (%2, %3)").arg(rows.value(r, 0).toString(), rows.value(r, 1).toString(),
                                                   rows.value(r, 2).toString());
    return users.join(QStringLiteral(", "));
}

Status backupServer(db::Database &server, const QString &target, const QByteArray &filePassword)
{
    const QString partial = partialName(target);
    Status written = writeFileFromServer(server, partial, filePassword);
    if (written)
        written = db::moveFileReplacing(partial, target);
    if (!written)
        QFile::remove(partial);
    return written;
}

Status restoreServer(db::Database &server, const QString &source, const QByteArray &filePassword,
                     QString &othersUsing)
{
    othersUsing.clear();
    db::Database file;
    if (Status s = file.open(source, filePassword); !s)
        return s;
    if (Status s = file.beginSnapshot(); !s)
        return s;
    Status restored = server.beginWrite();
    if (restored)
        restored = lockClinicTables(server);
    // With the tables locked no one can start writing; anyone still connected would go on
    // showing and saving rows by keys that now belong to other patients.
    if (restored) {
        Result<QString> others = otherServerUsers(server);
        if (!others)
            restored = others.status();
        else if (!others->isEmpty())
            restored = Status::failure(othersUsing = *others);
    }
    if (restored)
        restored = server.execute(QStringLiteral("truncate %1").arg(clinicTables().join(u',')));
    if (restored)
        restored = db::copyRows(file, server, clinicTables());
    if (restored)
        restored = server.commit();
    server.rollback();
    file.rollback();
    return restored;
}

Status maintainServer(db::Database &server)
{
    for (const QString &table : clinicTables()) {
        if (Status s = server.execute(QStringLiteral("vacuum (analyze) %1").arg(table)); !s)
            return s;
    }
    return {};
}

} // namespace tessaly
