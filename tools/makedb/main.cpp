// tessaly-makedb PATH [CLINIC-NAME]: makes the database file supplied with the program.
// tessaly-makedb --server CONNECTION [CLINIC-NAME]: makes an empty clinic on a database server.
// tessaly-makedb --server CONNECTION --from FILE: moves a clinic file into an empty server
// database, every row compared with the file before it is committed.
// tessaly-makedb --if-missing [CLINIC-NAME]: makes it where tessaly in the same folder looks for
// it, unless a file is already there or server.ini puts the clinic on a database server (how the
// desktop menu's launcher gives a first start an empty clinic).

#include "SuppliedDatabase.h"
#include "platform/base/Paths.h"
#include "platform/database/Database.h"
#include "platform/profile/ClinicFolder.h"
#include "shell/ClinicServer.h"
#include "shell/DatabaseFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <utility>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tessaly-makedb PATH [CLINIC-NAME]\n"
                         "       tessaly-makedb --if-missing [CLINIC-NAME]\n"
                         "       tessaly-makedb --server CONNECTION [CLINIC-NAME]\n"
                         "       tessaly-makedb --server CONNECTION --from FILE\n"
                         "Creates the clinic database at PATH, or where tessaly looks for it when\n"
                         "there is none yet and no server.ini puts it on a server; never overwrites\n"
                         "a file. With --server, creates the clinic in an empty PostgreSQL database\n"
                         "(CONNECTION as libpq takes it: \"host=... dbname=... user=...\"), or moves\n"
                         "the clinic FILE into it.\n");
    return 2;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "tessaly-makedb: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int onServer(const QStringList &args)
{
    using namespace tessaly;
    const bool moving = args.size() == 3 && args[1] == QStringLiteral("--from");
    if (args.isEmpty() || args.size() > (moving ? 3 : 2) || (!moving && args.size() == 2 && args[1].startsWith(u'-')))
        return usage();
    db::Database server;
    if (Status s = server.openServer(args[0]); !s)
        return fail(s.error());
    if (moving) {
        if (Status s = moveClinicIntoServer(args[2], databasePassword(), server); !s)
            return fail(s.error());
        std::printf("moved %s into the server database\n", args[2].toLocal8Bit().constData());
        return 0;
    }
    Status s = server.beginWrite();
    if (s)
        s = makeClinicTables(server);
    if (s)
        s = fillNewClinic(server, args.size() == 2 ? args[1] : defaultClinicName());
    if (s)
        s = server.commit();
    if (!s) {
        server.rollback();
        return fail(s.error());
    }
    std::printf("created the clinic on the server database\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace tessaly;
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (!args.isEmpty() && args.first() == QStringLiteral("--server"))
        return onServer(args.mid(1));
    const bool ifMissing = !args.isEmpty() && args.first() == QStringLiteral("--if-missing");
    if (ifMissing)
        args.removeFirst();
    const qsizetype fewest = ifMissing ? 0 : 1;
    const qsizetype most = ifMissing ? 1 : 2;
    if (args.size() < fewest || args.size() > most || (!args.isEmpty() && args[0].startsWith(u'-')))
        return usage();

    QString path;
    QString clinic = defaultClinicName();
    if (ifMissing) {
        const Paths::Environment environment = Paths::runningEnvironment();
        const Paths paths = Paths::forEnvironment(environment, clinicFolderSetting);
        path = paths.inProgramDir(databaseFileName());
        // Settings that cannot be read would read as none: a clinic made then is in the wrong place.
        for (const auto &[name, what] : {std::pair{settingsFileName(), QStringLiteral("程序的设置文件")},
                                         std::pair{serverSettingsFileName(), QStringLiteral("数据库服务器的设置文件")}}) {
            if (Status s = settingsReadable(paths, name, what); !s)
                return fail(s.error());
        }
        // The program takes its clinic from the server then, or says why it cannot; a clinic file
        // made here would only wait for a day the server is out of reach.
        if (const QString server = settingsOrTemplate(paths, serverSettingsFileName()); QFileInfo::exists(server)) {
            std::printf("%s\n", QStringLiteral("诊所的数据库在 %1 指定的服务器上,不在本机建立数据库文件").arg(server).toLocal8Bit().constData());
            return 0;
        }
        if (QFileInfo::exists(path))
            return 0;
        // A fresh clinic is made only in this user's own data folder (or beside a portable
        // program). A folder the settings file names holds the clinic's shared file: when none is
        // there (a share not mounted, the folder of an empty mount point, a mistyped name) a fresh
        // clinic made there, or in the user's folder instead, would quietly split its records.
        const QString named = clinicFolderSetting(paths).trimmed();
        const bool portable = paths.programDir == environment.executableDir;
        if (!portable && !named.isEmpty()) {
            if (!QDir::isAbsolutePath(named))
                return fail(QStringLiteral("the folder %1 named in the settings file is not an absolute path").arg(named));
            return fail(QStringLiteral("there is no clinic database in the folder %1 named in the settings file; "
                                       "make one there with tessaly-makedb %2")
                            .arg(paths.programDir, path));
        }
        if (!QFileInfo(paths.programDir).isDir() && !QDir().mkpath(paths.programDir))
            return fail(QStringLiteral("cannot make the folder %1").arg(paths.programDir));
        if (!args.isEmpty())
            clinic = args[0];
    } else {
        path = args[0];
        if (args.size() == 2)
            clinic = args[1];
    }

    const Status made = createSuppliedDatabase(path, clinic);
    if (!made)
        return fail(made.error());
    std::printf("created %s\n", path.toLocal8Bit().constData());
    return 0;
}
