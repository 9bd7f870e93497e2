#include "shell/ClinicServer.h"

#include "platform/base/FileRead.h"
#include "platform/base/Paths.h"
#include "platform/profile/ClinicFolder.h"
#include "shell/DatabaseFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

QString userName(uid_t uid)
{
    if (const passwd *user = ::getpwuid(uid))
        return QString::fromLocal8Bit(user->pw_name);
    return QString::number(uid);
}

// The [server] section of server.ini, keys in lower case. The file is written by hand: section and
// key names count in any letter case, and a value is taken as written, commas and all (libpq
// takes "host=db1,db2" as servers to try in turn).
Result<QHash<QString, QString>> readServerSection(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("不能读取数据库服务器的设置文件: %1 (%2)").arg(path, file.errorString()));
    QByteArray content = file.readAll();
    // Notepad starts a UTF-8 file with a byte order mark.
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    QHash<QString, QString> values;
    bool inServer = false;
    for (const QString &rawLine : QString::fromUtf8(content).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inServer = line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("server"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inServer || eq < 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // The first of a key written twice counts, as in the program's own settings file.
        const QString key = line.first(eq).trimmed().toLower();
        if (!values.contains(key))
            values.insert(key, value);
    }
    return values;
}

} // namespace

Result<QByteArray> readServerPasswordFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        // A file in a folder this user may not enter is there all the same.
        if (Status s = readableIfPresent(path, QStringLiteral("数据库服务器的密码文件")); !s)
            return s;
        return Status::failure(QStringLiteral("找不到数据库服务器的密码文件: %1").arg(path));
    }
    // Another user's file is theirs to change: the password in it is not this user's alone.
    if (info.st_uid != ::geteuid())
        return Status::failure(QStringLiteral("数据库服务器的密码文件 %1 属于另一个用户 %2,程序不会使用它。\n"
                                              "密码文件必须属于本用户 %3")
                                   .arg(path, userName(info.st_uid), userName(::geteuid())));
    // A password others may read is no longer this workstation's alone.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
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

Result<std::optional<db::ServerAddress>> clinicServer(const Paths &paths)
{
    if (Status s = settingsReadable(paths, serverSettingsFileName(), QStringLiteral("数据库服务器的设置文件")); !s)
        return s;
    const QString file = settingsOrTemplate(paths, serverSettingsFileName());
    if (!QFileInfo::exists(file))
        return std::optional<db::ServerAddress>();
    const Result<QHash<QString, QString>> section = readServerSection(file);
    if (!section)
        return section.status();
    db::ServerAddress address;
    address.host = section->value(QStringLiteral("host"));
    // The file says this workstation's clinic is on a server: the clinic file in its stead would
    // take records that no other workstation sees.
    if (address.host.isEmpty())
        return Status::failure(QStringLiteral("数据库服务器的设置文件 %1 没有写明服务器的地址,程序不会改用本机的数据库文件。\n"
                                              "请在其中的 [server] 下写上 host=服务器的地址")
                                   .arg(file));
    address.port = section->value(QStringLiteral("port"));
    address.database = section->value(QStringLiteral("database"));
    address.user = section->value(QStringLiteral("user"));
    const QString tls = section->value(QStringLiteral("tls"));
    if (!tls.isEmpty())
        address.tlsMode = tls;
    const QString passwordFile = section->value(QStringLiteral("passwordfile"));
    if (!passwordFile.isEmpty()) {
        Result<QByteArray> password = readServerPasswordFile(passwordFile);
        if (!password)
            return password.status();
        address.password = *password;
    }
    return std::optional<db::ServerAddress>(address);
}

Status openClinicDatabase(db::Database &database, const Paths &paths)
{
    // The settings file says where the clinic's files are: read as empty, it would send the
    // program to another folder's clinic, or to none.
    if (Status s = settingsReadable(paths, settingsFileName(), QStringLiteral("程序的设置文件")); !s)
        return s;
    Result<std::optional<db::ServerAddress>> server = clinicServer(paths);
    if (!server)
        return server.status();
    if (*server) {
        if (Status s = database.openServer(**server); !s)
            return Status::failure(QStringLiteral("不能连接诊所的数据库服务器 %1:\n%2").arg(database.path(), s.error()));
        return {};
    }
    // The engine says "unable to open" for a file it may not read as for one that is not there.
    const QString file = paths.inProgramDir(databaseFileName());
    if (Status s = readableIfPresent(file, QStringLiteral("诊所的数据库文件")); !s)
        return s;
    return database.open(file, databasePassword());
}

} // namespace tessaly
