#include "shell/ClinicCopy.h"

#include "platform/database/Database.h"
#include "platform/database/Transfer.h"
#include "shell/ClinicSchema.h"

namespace tessaly {

Status copyClinicFileIntoServer(const QString &source, const QByteArray &filePassword, db::Database &server,
                                const std::function<Status()> &ready, const std::function<Status()> &prepare)
{
    db::Database file;
    if (Status s = file.open(source, filePassword); !s)
        return s;
    if (ready) {
        if (Status s = ready(); !s)
            return s;
    }
    if (Status s = file.beginSnapshot(); !s)
        return s;
    Status copied = server.beginWrite();
    const bool writing = copied.ok();
    if (copied && prepare)
        copied = prepare();
    if (copied)
        copied = db::copyRows(file, server, clinicTables());
    if (copied)
        copied = server.commit();
    server.rollback();
    file.rollback();
    if (!copied && writing)
        (void)db::followKeys(server, clinicTables());
    return copied;
}

} // namespace tessaly
