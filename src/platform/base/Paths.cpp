#include "platform/base/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace tessaly {

namespace {

QString join(const QString &dir, const QString &fileName)
{
    return dir.endsWith(u'/') ? dir + fileName : dir + u'/' + fileName;
}

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

Paths Paths::forRunningProgram()
{
    Paths paths;
    paths.programDir = QCoreApplication::applicationDirPath();
    paths.settingsDir = configHome() + QStringLiteral("/tessaly");
    paths.tempDir = QDir::tempPath();
    paths.homeDir = QDir::homePath();
    return paths;
}

QString Paths::inProgramDir(const QString &fileName) const { return join(programDir, fileName); }
QString Paths::inSettingsDir(const QString &fileName) const { return join(settingsDir, fileName); }
QString Paths::inTempDir(const QString &fileName) const { return join(tempDir, fileName); }
QString Paths::inHomeDir(const QString &fileName) const { return join(homeDir, fileName); }

} // namespace tessaly
