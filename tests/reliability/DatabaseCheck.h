#pragma once

#include "platform/base/Status.h"
#include "platform/database/Maintenance.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessaly::db {
class Database;
}

namespace tessaly::test {

// What a database file holds, as the program finds it when it starts next.
struct DatabaseState {
    db::TableRowCounts counts;
    QByteArray digest; // every row of every table, in key order
};

// The engine's own checks of an open database: PRAGMA integrity_check must answer a single "ok".
// SQLCipher 4 adds PRAGMA cipher_integrity_check (every page's HMAC); where the library has it,
// it must report nothing. Where it has not (3.4.x), every row of every table is read in full,
// which decrypts and authenticates every page that holds data.
Status checkIntegrity(db::Database &database);

// Whether this SQLCipher answers PRAGMA cipher_integrity_check (4.0.1 and later).
bool hasCipherIntegrityCheck(db::Database &database);

// SHA-256 over every row of every table (sqlite_sequence included), tables by name, rows by key.
Result<QByteArray> contentDigest(db::Database &database);

// Opens the file with the clinic's password the way the program does at start-up (which rolls
// back a transaction a killed writer left behind), checks its integrity and reads its state.
Result<DatabaseState> inspectClinicFile(const QString &path);

// The files of a folder whose names match, e.g. temporary files a killed writer left.
QStringList leftovers(const QString &dir, const QString &pattern);

} // namespace tessaly::test
