#include "maintenance/Compaction.h"

#include "platform/database/Database.h"
#include "platform/database/Maintenance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tessaly {

QString MakeTempFileName(const QString &tempDir)
{
    QTemporaryFile file(QDir(tempDir).filePath(QStringLiteral("~SMXXXXXX.tmp")));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    const QString name = file.fileName();
    file.close();
    QFile::remove(name);
    return name;
}

void RemoveStaleCompactionCopies(const QString &tempDir)
{
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QFileInfoList copies = QDir(tempDir).entryInfoList({QStringLiteral("~SM*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &copy : copies) {
        if (copy.lastModified().toUTC() < stale)
            QFile::remove(copy.absoluteFilePath());
    }
}

Status CompactDatabaseFile(const QString &databasePath, const QByteArray &password,
                           const QString &tempDir)
{
    RemoveStaleCompactionCopies(tempDir);
    const QString temp = MakeTempFileName(tempDir);
    if (temp.isEmpty())
        return Status::failure(QStringLiteral("cannot create a file in the temporary folder: ") + tempDir);

    db::Database source;
    if (Status opened = source.open(databasePath, password); !opened)
        return opened;
    const Result<db::TableRowCounts> copied = db::exportDatabase(source, temp, password);
    source.close();
    if (!copied)
        return copied.status();

    // The copy counts as good only when it opens with the password on its own and every table
    // holds what the file held; otherwise the file stays as it is.
    const Result<db::TableRowCounts> check = db::inspectDatabaseFile(temp, password, db::FileCheck::Key);
    Status outcome;
    if (!check)
        outcome = check.status();
    else if (*check != *copied)
        outcome = Status::failure(QStringLiteral("the compacted copy does not hold the same rows: ") + temp);
    else
        outcome = db::moveFileReplacing(temp, databasePath);
    QFile::remove(temp); // still there unless it was put in place
    return outcome;
}

} // namespace tessaly
