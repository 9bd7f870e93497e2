#include "capture/CameraProfile.h"

#include "platform/dialogs/UserDialogs.h"
#include "platform/profile/IniFile.h"
#include "shell/publicfunction.h"

namespace tessaly {

namespace cameraprofile {

const QString kSection = QStringLiteral("camara");

namespace {

// The format is kept under this prefix followed by the camera's name, as "1280x720@30".
const QString kFormatKeyPrefix = QStringLiteral("videoformat:");

QString formatKey(const QString &deviceName)
{
    // A '=' would end the key early when the file is read.
    return kFormatKeyPrefix + QString(deviceName).replace(u'=', u'_').trimmed();
}

} // namespace

video::VideoFormat savedFormat(const Paths &paths, const QString &deviceName)
{
    const IniFile settings = OpenSettingsFile(paths);
    return video::VideoFormat::fromText(settings.readString(kSection, formatKey(deviceName)));
}

Status saveFormat(const Paths &paths, const QString &deviceName, const video::VideoFormat &format)
{
    const IniFile settings = OpenSettingsFile(paths);
    return settings.writeString(kSection, formatKey(deviceName), format.toText());
}

} // namespace cameraprofile

} // namespace tessaly
