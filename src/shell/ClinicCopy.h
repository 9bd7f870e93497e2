#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace tessaly {

namespace db {
class Database;
}

// Which tables a copy of a clinic carries.
enum class ClinicCopyKind {
    // A whole clinic into an empty database (a move, a backup): the six, the accounts, the
    // confirmations and the history as they are; the history's triggers are made afterwards.
    Whole,
    // Rows into a clinic that keeps its own history (a restore on a server): the six, the accounts
    // and the confirmations, each change recorded there. Its history is only ever added to.
    Rows,
};

// The tables of kind that the clinic open in from holds (a clinic made before the history holds
// only the six).
Result<QStringList> tablesToCopy(db::Database &from, ClinicCopyKind kind);

// After a whole copy: the history's triggers, and where the source had no history yet, its
// beginning.
Status finishWholeCopy(db::Database &to);

// Copies the clinic file at source into a server database, all of it or nothing. The file is
// opened and read from one moment; ready, when given, decides whether to go on before anything
// is locked; the server's write turn is taken, and prepare makes room inside the transaction
// (makes the tables, or locks and empties them); every row is copied with its keys and compared
// row by row with the file; finish, when given, then runs in the same transaction, and only then
// is it committed. The server's key counters are not taken back by a rollback: after a failed
// copy they follow the rows that stayed.
Status copyClinicFileIntoServer(const QString &source, const QByteArray &filePassword, db::Database &server,
                                ClinicCopyKind kind, const std::function<Status()> &ready,
                                const std::function<Status()> &prepare, const std::function<Status(db::Database &)> &finish);

} // namespace tessaly
