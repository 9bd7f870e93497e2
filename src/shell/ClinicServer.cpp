#include "shell/ClinicServer.h"

#include "platform/base/Paths.h"
#include "platform/profile/ClinicFolder.h"
#include "shell/DatabaseFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

Result<QByteArray> readPasswordFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return Status::failure(QStringLiteral("找不到数据库服务器的密码文件: %1").arg(path));
    // A password others may read is no longer this workstation's alone.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 || info.st_uid != ::geteuid())
        return Status::failure(QStringLiteral("数据库服务器的密码文件 %1 可以被其他用户读取,程序不会使用它。\n"
                                              "请只让本用户读取它: chmod 600 %1")
                                   .arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("不能读取数据库服务器的密码文件: %1 (%2)").arg(path, file.errorString()));
    QByteArray password = file.readLine();
    while (password.endsWith('\n') || password.endsWith('\r'))
        password.chop(1);
    return password;
}

} // namespace

Result<std::optional<db::ServerAddress>> clinicServer(const Paths &paths)
{
    const QString file = settingsOrTemplate(paths, serverSettingsFileName());
    if (!QFileInfo::exists(file))
        return std::optional<db::ServerAddress>();
    // Written by hand on the workstation, in UTF-8 (the program's own settings file is GBK).
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("server"));
    const auto value = [&settings](const char *key) { return settings.value(QLatin1String(key)).toString().trimmed(); };
    db::ServerAddress address;
    address.host = value("host");
    if (address.host.isEmpty())
        return std::optional<db::ServerAddress>();
    address.port = value("port");
    address.database = value("database");
    address.user = value("user");
    const QString tls = value("tls");
    if (!tls.isEmpty())
        address.tlsMode = tls;
    const QString passwordFile = value("passwordfile");
    if (!passwordFile.isEmpty()) {
        Result<QByteArray> password = readPasswordFile(passwordFile);
        if (!password)
            return password.status();
        address.password = *password;
    }
    return std::optional<db::ServerAddress>(address);
}

Status openClinicDatabase(db::Database &database, const Paths &paths)
{
    Result<std::optional<db::ServerAddress>> server = clinicServer(paths);
    if (!server)
        return server.status();
    if (*server) {
        if (Status s = database.openServer(**server); !s)
            return Status::failure(QStringLiteral("不能连接诊所的数据库服务器 %1:\n%2").arg(database.path(), s.error()));
        return {};
    }
    return database.open(paths.inProgramDir(databaseFileName()), databasePassword());
}

} // namespace tessaly
