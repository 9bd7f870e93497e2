#pragma once

#include <QByteArray>
#include <QString>

namespace tessaly {

// The clinic's database: one encrypted file beside the program, opened with this password.
inline QString databaseFileName() { return QStringLiteral("qmDB.dll"); }
inline QByteArray databasePassword() { return QByteArrayLiteral("rxbwq71&%*?+="); }

} // namespace tessaly
