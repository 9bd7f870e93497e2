#pragma once

#include <QByteArray>
#include <QString>

namespace tessaly {

// The clinic's database: one encrypted file beside the program, opened with this password.
//
// Both the clinic file (qmDB.dll) and the settings file (qimu.dll, see ClinicFolder.h) end in
// ".dll" although neither is a library: clinics and their helpers know the files by these names,
// copy them by these names from one computer to the next, and keep backups of them under these
// names. The names stay so that what a clinic already has, and what its people know, still fits.
inline QString databaseFileName() { return QStringLiteral("qmDB.dll"); }
inline QByteArray databasePassword() { return QByteArrayLiteral("rxbwq71&%*?+="); }

} // namespace tessaly
