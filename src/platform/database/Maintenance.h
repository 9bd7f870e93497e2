#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace tessaly::db {

class Database;

// Number of rows of every table of a database, by table name (sqlite_sequence included, so the
// next key of each table is part of what is compared).
using TableRowCounts = QMap<QString, qint64>;

Result<TableRowCounts> tableRowCounts(Database &database);

// Opens an existing encrypted file read-only with the password, proves the key and returns the
// row counts of its tables. With checkEveryPage the whole file is read and its structure checked
// (a truncated or damaged copy fails here even when its first pages read well). The file is
// never changed.
Result<TableRowCounts> inspectDatabaseFile(const QString &path, const QByteArray &password,
                                           bool checkEveryPage);

// Writes a compacted copy of the open database into a new file at destination, encrypted with
// password, and returns the row counts of the source as they were copied (one read transaction
// covers both). The copy is on disk when this returns. Fails when anything is at destination;
// on failure nothing is left there.
Result<TableRowCounts> exportDatabase(Database &source, const QString &destination,
                                      const QByteArray &password);

// Copies the file of the open database byte for byte to target, reading through the connection's
// own file handle while it holds a shared lock, so neither this program nor another process can
// change the file half-way. The target is replaced as copyFileReplacing does. Fails when a
// transaction is open on the connection or when target is the database file itself.
Status copyDatabaseFile(Database &database, const QString &target);

// Copies source to target so that target is either untouched or the complete copy: the bytes
// are written under a temporary name beside target, flushed to disk, their size checked, and the
// temporary file renamed over target. An existing target keeps its permissions.
Status copyFileReplacing(const QString &source, const QString &target);

// Puts source in place of target by renaming it over target (source's bytes must already be on
// disk). Across file systems the bytes are first copied beside target (as copyFileReplacing)
// and source removed. An existing target's permissions are kept.
Status moveFileReplacing(const QString &source, const QString &target);

} // namespace tessaly::db
