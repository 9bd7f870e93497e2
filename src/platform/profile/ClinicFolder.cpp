#include "platform/profile/ClinicFolder.h"

#include "platform/base/Paths.h"
#include "platform/profile/IniFile.h"

#include <QFileInfo>

namespace tessaly {

QString settingsOrTemplate(const Paths &paths, const QString &fileName)
{
    const QString file = paths.inSettingsDir(fileName);
    return QFileInfo::exists(file) ? file : paths.inResourceDir(fileName);
}

QString clinicFolderSetting(const Paths &paths)
{
    return IniFile(settingsOrTemplate(paths, settingsFileName())).readString(QStringLiteral("data"), QStringLiteral("folder"));
}

} // namespace tessaly
