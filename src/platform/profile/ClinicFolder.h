#pragma once

#include "platform/base/Status.h"

#include <QString>

namespace tessaly {

struct Paths;

// The settings file may name the folder where an installed program keeps the clinic's files,
// so that several users of one computer share one clinic:
//     [data]
//     folder=/srv/tessaly
// Read from the settings file when there is one, else from the template it will be copied from,
// so the program and the database tool agree before the program has ever run. Empty when
// neither names a folder.
QString clinicFolderSetting(const Paths &paths);

inline QString settingsFileName() { return QStringLiteral("qimu.dll"); }

// A settings file by name: the one in the settings folder when it is there, else the template
// of it that comes with the program.
QString settingsOrTemplate(const Paths &paths, const QString &fileName);

// Fails when the settings file by name, or else its template, is there but may not be read: read
// as missing, it would quietly say something else than it does (what names it for a person).
Status settingsReadable(const Paths &paths, const QString &fileName, const QString &what);

} // namespace tessaly
