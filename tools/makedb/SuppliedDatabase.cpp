#include "SuppliedDatabase.h"

#include "platform/database/Database.h"
#include "shell/ClinicSchema.h"
#include "shell/DatabaseFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace tessaly {

Status createSuppliedDatabase(const QString &path, const QString &clinicName)
{
    if (QFileInfo::exists(path))
        return Status::failure(QStringLiteral("refusing to overwrite an existing file: ") + path);
    // A name of this run's own: two runs at once (a first start clicked twice) never remove or
    // put in place each other's unfinished file.
    const QString partial = QStringLiteral("%1.%2-%3.partial")
                                .arg(path)
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    {
        db::Database database;
        Status s = database.create(partial, databasePassword());
        if (s)
            s = makeClinicTables(database);
        if (s)
            s = fillNewClinic(database, clinicName);
        if (!s) {
            database.close();
            QFile::remove(partial);
            return s;
        }
    }
    // rename() fails rather than replace a file that appeared in the meantime.
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        return Status::failure(QStringLiteral("cannot put the new database in place: ") + path);
    }
    return {};
}

} // namespace tessaly
