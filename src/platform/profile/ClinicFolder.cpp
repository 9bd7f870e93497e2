#include "platform/profile/ClinicFolder.h"

#include "platform/base/Paths.h"
#include "platform/profile/IniFile.h"

#include <QFileInfo>

namespace tessaly {

QString clinicFolderSetting(const Paths &paths)
{
    QString file = paths.inSettingsDir(settingsFileName());
    if (!QFileInfo::exists(file))
        file = paths.inResourceDir(settingsFileName());
    return IniFile(file).readString(QStringLiteral("data"), QStringLiteral("folder"));
}

} // namespace tessaly
