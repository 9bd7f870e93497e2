#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tessaly {

namespace db {
class Database;
}

// Copies the clinic file at source into a server database, all of it or nothing. The file is
// opened and read from one moment; ready, when given, decides whether to go on before anything
// is locked; the server's write turn is taken, and prepare makes room inside the transaction
// (makes the tables, or locks and empties them); every row is copied with its keys and compared
// row by row with the file, and only then committed. The server's key counters are not taken
// back by a rollback: after a failed copy they follow the rows that stayed.
Status copyClinicFileIntoServer(const QString &source, const QByteArray &filePassword, db::Database &server,
                                const std::function<Status()> &ready, const std::function<Status()> &prepare);

} // namespace tessaly
