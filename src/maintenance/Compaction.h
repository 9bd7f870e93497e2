#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QString>

namespace tessaly {

// A name in tempDir that no file uses, beginning with "~SM". The file is made (so the name is
// ours) and removed at once, so that the compacted copy can be created under it. Empty when the
// folder cannot take a file.
QString MakeTempFileName(const QString &tempDir);

// Removes the copies that compactions ended midway (the program killed, the power gone) left in
// tempDir: "~SM*.tmp" files untouched for an hour. A running compaction writes its copy all
// the time, so its file is never that old.
void RemoveStaleCompactionCopies(const QString &tempDir);

// Repairs and compacts the database file: old copies left by ended compactions are removed first; the engine writes a fresh copy, encrypted with the same
// password, under a free name in tempDir; the copy must open with the password and hold as many
// rows in every table as the file had; then it is put in place of the database file and the
// temporary name is gone. The caller closes its own connection first and opens it again after.
// On failure the database file is as it was.
Status CompactDatabaseFile(const QString &databasePath, const QByteArray &password,
                           const QString &tempDir);

} // namespace tessaly
