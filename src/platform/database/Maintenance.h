#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

namespace tessaly::db {

class Database;

// Number of rows of every table of a database, by table name (sqlite_sequence included, so the
// next key of each table is part of what is compared).
using TableRowCounts = QMap<QString, qint64>;

Result<TableRowCounts> tableRowCounts(Database &database);

// How much of a file inspectDatabaseFile reads.
enum class FileCheck {
    Key,       // the key opens it
    EveryPage, // every table, index and overflow chain is walked (a missing or damaged page shows)
    Integrity, // and every index agrees with its table, row for row
};

// Opens an existing encrypted file read-only with the password, proves the key and returns the
// row counts of its tables, after checking as much of it as asked (a truncated or damaged copy
// fails a check even when its first pages read well). The file is never changed.
Result<TableRowCounts> inspectDatabaseFile(const QString &path, const QByteArray &password, FileCheck check);

// Writes a compacted copy of the open database into a new file at destination, encrypted with
// password, and returns the row counts of the source as they were copied (one read transaction
// covers both). The copy is on disk when this returns. Fails when anything is at destination;
// on failure nothing is left there.
Result<TableRowCounts> exportDatabase(Database &source, const QString &destination,
                                      const QByteArray &password);

// Copies the open database file page by page into a new file at destination, encrypted with the
// same key, as it stood at one moment, beside writers at work. The pages go a slice at a time
// and writers get their turn between slices, so none waits longer than one slice; a commit by
// anyone meanwhile starts the copy over. The last slice is copied inside a read transaction
// over source, in which atMoment runs too: what it reads of source (row counts, the history's
// head) describes the copy exactly. progress(pagesDone, pagesInAll) is called between slices;
// false abandons the copy. Fails when anything is at destination; on failure nothing is left
// there. The copy is on disk when this returns.
Status copyDatabaseSnapshot(Database &source, const QString &destination, const std::function<Status()> &atMoment,
                            const std::function<bool(qint64, qint64)> &progress = {});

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
