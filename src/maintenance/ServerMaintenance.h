#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tessaly {

namespace db {
class Database;
}

// Backup, restore and upkeep of a clinic kept on a shared database server.

// Writes the clinic into a new encrypted clinic file at target, of the same kind as the file a
// one-PC clinic keeps (it opens anywhere), from one consistent moment of the server whatever
// other workstations write meanwhile. The copy is compared row by row with what was read and
// flushed to disk before it replaces target; on failure target is untouched.
Status backupServer(db::Database &server, const QString &target, const QByteArray &filePassword);

// Writes the clinic into a new clinic file at path (nothing may be there), from one snapshot of
// the server, in which atMoment runs first: what it reads of the server describes the file
// exactly. The file is neither flushed nor checked: backupServer does both.
Status writeServerCopy(db::Database &server, const QString &path, const QByteArray &filePassword,
                       const std::function<Status()> &atMoment = {});

// Replaces the clinic on the server with the clinic file at source, in one transaction: all of
// it or nothing. Refuses while another connection uses the database: an InUse failure whose
// text names who.
Status restoreServer(db::Database &server, const QString &source, const QByteArray &filePassword);

// Who else uses the server database ("" when no one): programs, workstations.
Result<QString> otherServerUsers(db::Database &server);

// The server's own upkeep of the clinic's tables: space of deleted rows reused, statistics
// renewed. Other workstations go on working meanwhile.
Status maintainServer(db::Database &server);

} // namespace tessaly
