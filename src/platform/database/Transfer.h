#pragma once

#include "platform/base/Status.h"

#include <QStringList>

namespace tessaly::db {

class Database;

// Copies every row of tables from one database to another, either engine to either, keys
// included, in batches (a clinic's pictures never all in memory at once). Columns are matched by
// name, letter case aside; the target's tables must be empty. The copy is then compared with the
// source row by row (compareRows), and only then does the next key of each target table follow
// its largest. Runs inside whatever transactions the caller began on the two. A server's key
// counters are not taken back by a rollback: whoever rolls back a failed copy calls followKeys
// once the rollback is done.
Status copyRows(Database &from, Database &to, const QStringList &tables);

// The next key of each table follows the largest key it holds.
Status followKeys(Database &database, const QStringList &tables);

// Reads both databases' tables row by row, in key order, and fails at the first row or value that
// differs (text and numbers as text, bytes as bytes), naming it.
Status compareRows(Database &a, Database &b, const QStringList &tables);

} // namespace tessaly::db
