#pragma once

#include "platform/base/Status.h"
#include "platform/database/Database.h"

#include <optional>

namespace tessaly {

struct Paths;

inline QString serverSettingsFileName() { return QStringLiteral("server.ini"); }

// A workstation of a clinic that shares one database server names it in server.ini beside the
// settings file (UTF-8; section and key names in any letter case; several hosts or ports with
// commas, as libpq takes them):
//     [server]
//     host=192.168.1.10
//     port=5432
//     database=clinic
//     user=chair1
//     passwordfile=/home/chair1/.config/tessaly/server-password
//     tls=prefer
// The password file holds the password on its first line and may be readable by its owner only.
// Without the file the clinic's database is its encrypted file. Fails when the file cannot be
// read, names no host, or names a password that cannot be read safely.
Result<std::optional<db::ServerAddress>> clinicServer(const Paths &paths);

// The password on the first line of a password file that is this user's and no one else's to
// read (server.ini's passwordfile, tessaly-makedb's --password-file).
Result<QByteArray> readServerPasswordFile(const QString &path);

// Opens the clinic's database: the server server.ini names, else the encrypted file.
Status openClinicDatabase(db::Database &database, const Paths &paths);

} // namespace tessaly
