/*
 * Resolves a named settings file to the copy in the settings folder or, failing that, the template
 * shipped in the resource folder, and reads the clinic folder from its [data] section through
 * IniFile; each call checks the disk again.
 */
#include "platform/profile/ClinicFolder.h"

#include "platform/base/FileRead.h"
#include "platform/base/Paths.h"
#include "platform/profile/IniFile.h"

#include <QFileInfo>

namespace tessaly {

QString settingsOrTemplate(const Paths &paths, const QString &fileName)
{
    const QString file = paths.inSettingsDir(fileName);
    return QFileInfo::exists(file) ? file : paths.inResourceDir(fileName);
}

Status settingsReadable(const Paths &paths, const QString &fileName, const QString &what)
{
    const QString file = paths.inSettingsDir(fileName);
    if (Status s = readableIfPresent(file, what); !s)
        return s;
    // Once the settings file exists, its template is never looked at, not even to check it.
    if (QFileInfo::exists(file))
        return {};
    return readableIfPresent(paths.inResourceDir(fileName), what);
}

QString clinicFolderSetting(const Paths &paths)
{
    return IniFile(settingsOrTemplate(paths, settingsFileName())).readString(QStringLiteral("data"), QStringLiteral("folder"));
}

} // namespace tessaly
