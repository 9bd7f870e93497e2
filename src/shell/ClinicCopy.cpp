/*
 * Copies a clinic from a password-opened file into a server database inside one server
 * transaction. tablesToCopy always lists clinicTables() and adds each optional table only when the
 * source holds it. copyClinicFileIntoServer reads those tables under one snapshot and runs the
 * caller's hooks around db::copyRows. It commits only when every step succeeded.
 */
#include "shell/ClinicCopy.h"

#include "platform/database/Database.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicSchema.h"

namespace tessaly {

Result<QStringList> tablesToCopy(db::Database &from, ClinicCopyKind kind)
{
    QStringList tables = clinicTables();
    QStringList more = accountableTables();
    if (kind == ClinicCopyKind::Whole)
        more += historyTables();
    // A failed existence check fails the whole list, so no copy starts from a guess about which
    // tables the file holds.
    for (const QString &table : more) {
        Result<bool> there = tableExists(from, table);
        if (!there)
            return there.status();
        if (*there)
            tables << table;
    }
    return tables;
}

Status finishWholeCopy(db::Database &to) { return prepareHistory(to); }

Status copyClinicFileIntoServer(const QString &source, const QByteArray &filePassword, db::Database &server,
                                ClinicCopyKind kind, const std::function<Status()> &ready,
                                const std::function<Status()> &prepare, const std::function<Status(db::Database &)> &finish)
{
    db::Database file;
    if (Status s = file.open(source, filePassword); !s)
        return s;
    if (ready) {
        if (Status s = ready(); !s)
            return s;
    }
    if (Status s = file.beginSnapshot(); !s)
        return s;
    const Result<QStringList> tables = tablesToCopy(file, kind);
    if (!tables) {
        file.rollback();
        return tables.status();
    }
    Status copied = server.beginWrite();
    const bool writing = copied.ok();
    if (copied && prepare)
        copied = prepare();
    if (copied)
        copied = db::copyRows(file, server, *tables);
    if (copied && finish)
        copied = finish(file);
    if (copied)
        copied = server.commit();
    // Both rollbacks run on every path, so neither the server's write turn nor the file's snapshot
    // is left open.
    server.rollback();
    file.rollback();
    // Only when the write turn was taken can rows have reached the server. followKeys's own status
    // is dropped, so the caller sees why the copy failed.
    if (!copied && writing)
        (void)db::followKeys(server, *tables);
    return copied;
}

} // namespace tessaly
