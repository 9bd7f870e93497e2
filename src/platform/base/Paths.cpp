#include "platform/base/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tessaly {

namespace {

QString join(const QString &dir, const QString &fileName)
{
    return dir.endsWith(u'/') ? dir + fileName : dir + u'/' + fileName;
}

// An XDG base folder: the variable when it holds an absolute path, else the default under home.
QString xdgHome(const QString &variable, const QString &homeDir, const QString &fallback)
{
    if (!variable.isEmpty() && QDir::isAbsolutePath(variable))
        return QDir::cleanPath(variable);
    return join(homeDir, fallback);
}

} // namespace

QString Paths::userDataDir(const Environment &environment)
{
    return xdgHome(environment.xdgDataHome, environment.homeDir, QStringLiteral(".local/share"))
           + QStringLiteral("/tessaly");
}

Paths Paths::forEnvironment(const Environment &environment, const ClinicFolderSetting &clinicFolder)
{
    Paths paths;
    paths.settingsDir = xdgHome(environment.xdgConfigHome, environment.homeDir, QStringLiteral(".config"))
                        + QStringLiteral("/tessaly");
    paths.tempDir = environment.tempDir;
    paths.homeDir = environment.homeDir;

    const QString sharedDir = QDir::cleanPath(environment.executableDir + QStringLiteral("/../share/tessaly"));
    // The installed layout is recognised by its files, not by whether the folder is writable:
    // root may write /usr/bin, and a clinic database must never land there.
    const bool installed = QFileInfo(sharedDir).isDir();
    paths.resourceDir = installed ? sharedDir : environment.executableDir;
    if (!installed && environment.executableDirWritable) {
        paths.programDir = environment.executableDir;
        return paths;
    }
    const QString named = clinicFolder ? clinicFolder(paths).trimmed() : QString();
    paths.programDir = !named.isEmpty() && QDir::isAbsolutePath(named) ? QDir::cleanPath(named)
                                                                       : userDataDir(environment);
    return paths;
}

Paths Paths::forRunningProgram(const ClinicFolderSetting &clinicFolder)
{
    return forEnvironment(runningEnvironment(), clinicFolder);
}

Paths::Environment Paths::runningEnvironment()
{
    Environment environment;
    environment.executableDir = QCoreApplication::applicationDirPath();
    // As access(2) answers it, for this user (so root may write anywhere).
    environment.executableDirWritable = QFileInfo(environment.executableDir).isWritable();
    environment.homeDir = QDir::homePath();
    environment.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    environment.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    environment.tempDir = QDir::tempPath();
    return environment;
}

QString Paths::inProgramDir(const QString &fileName) const { return join(programDir, fileName); }
QString Paths::inResourceDir(const QString &fileName) const { return join(resourceDir, fileName); }
QString Paths::inSettingsDir(const QString &fileName) const { return join(settingsDir, fileName); }
QString Paths::inTempDir(const QString &fileName) const { return join(tempDir, fileName); }
QString Paths::inHomeDir(const QString &fileName) const { return join(homeDir, fileName); }

} // namespace tessaly
