#pragma once

#include <QString>

#include <optional>

namespace tessaly::db {

// The user a server asked a password of that the connection string (or libpq's environment and
// password file) does not give, found by one try to connect: psql asks for a password only then
// too. Nothing when the server asked for none or could not be reached; a connection says why then.
std::optional<QString> passwordAskedFor(const QString &connection);

} // namespace tessaly::db
