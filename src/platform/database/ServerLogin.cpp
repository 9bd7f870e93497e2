/*
 * Tries one connection with the given string; if it failed for want of a password, returns the
 * user libpq tried, otherwise nothing.
 */
#include "platform/database/ServerLogin.h"

#include <libpq-fe.h>

namespace tessaly::db {

std::optional<QString> passwordAskedFor(const QString &connection)
{
    PGconn *conn = PQconnectdb(connection.toUtf8().constData());
    std::optional<QString> user;
    if (conn && PQstatus(conn) == CONNECTION_BAD && PQconnectionNeedsPassword(conn))
        user = QString::fromUtf8(PQuser(conn));
    PQfinish(conn);
    return user;
}

} // namespace tessaly::db
