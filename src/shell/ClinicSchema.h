#pragma once

#include "platform/base/Status.h"
#include "platform/database/TableSchema.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <span>

namespace tessaly {

namespace db {
class Database;
}

// The six tables of a clinic, in the order they are copied: their columns and indexes, described
// once for both engines.
std::span<const db::TableDef> clinicTableDefs();
// Their names.
QStringList clinicTables();

// Makes the six tables with their indexes on an open, empty database (a new file or a server
// database), in one transaction. On a server it refuses a database that already has them.
Status makeClinicTables(db::Database &database);

// The first rows of a new clinic: one user with the initial password and the clinic's name.
Status fillNewClinic(db::Database &database, const QString &clinicName);

// Moves a clinic file into an empty server database in one transaction: the tables are made,
// every row copied with its keys, and the copy compared row by row with the file before it is
// committed. Refuses a server database that already holds a clinic.
Status moveClinicIntoServer(const QString &source, const QByteArray &filePassword, db::Database &server);

inline QString initialPassword() { return QStringLiteral("888888"); }
inline QString defaultClinicName() { return QStringLiteral("Varnel口腔诊所"); }

} // namespace tessaly
