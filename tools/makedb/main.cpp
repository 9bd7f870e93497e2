// tessaly-makedb PATH [CLINIC-NAME]: makes the database file supplied with the program.
// tessaly-makedb --server CONNECTION [CLINIC-NAME]: makes an empty clinic on a database server.
// tessaly-makedb --server CONNECTION --from FILE: moves a clinic file into an empty server
// database, every row compared with the file before it is committed.
// With --server, --password-file FILE gives the server's password; without it the password is
// asked for on the terminal when the server asks for one.
// tessaly-makedb --verify PATH, tessaly-makedb --server CONNECTION --verify: checks the chain of the
// clinic's history; exit status 0 when it holds, 1 naming the first row that does not fit. With
// --against BACKUP, the backup's history must also still be the start of the clinic's.
// tessaly-makedb --server CONNECTION --grant ROLE: lets a workstation's server user work with the
// clinic and add to its history, never change it.
// tessaly-makedb --if-missing [CLINIC-NAME]: makes it where tessaly in the same folder looks for
// it, unless a file is already there or server.ini puts the clinic on a database server (how the
// desktop menu's launcher gives a first start an empty clinic).

#include "SuppliedDatabase.h"
#include "platform/base/Paths.h"
#include "platform/database/Database.h"
#include "platform/profile/ClinicFolder.h"
#include "shell/ClinicSchema.h"
#include "shell/ClinicServer.h"
#include "shell/DatabaseFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include <termios.h>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tessaly-makedb PATH [CLINIC-NAME]\n"
                         "       tessaly-makedb --if-missing [CLINIC-NAME]\n"
                         "       tessaly-makedb --server CONNECTION [--password-file FILE] [CLINIC-NAME]\n"
                         "       tessaly-makedb --server CONNECTION [--password-file FILE] --from FILE\n"
                         "       tessaly-makedb --server CONNECTION [--password-file FILE] --grant ROLE\n"
                         "       tessaly-makedb --server CONNECTION [--password-file FILE] --verify [--against BACKUP]\n"
                         "       tessaly-makedb --verify PATH [--against BACKUP]\n"
                         "Creates the clinic database at PATH, or where tessaly looks for it when\n"
                         "there is none yet and no server.ini puts it on a server; never overwrites\n"
                         "a file. With --server, creates the clinic in an empty PostgreSQL database\n"
                         "(CONNECTION as libpq takes it: \"host=... dbname=... user=...\"), or moves\n"
                         "the clinic FILE into it. The server's password comes from the first line of\n"
                         "FILE (which must be the user's own, readable by no one else), or is asked\n"
                         "for on the terminal when the server asks for one.\n"
                         "--grant lets the server user ROLE work as a workstation: it may add to the\n"
                         "clinic's history but never change it. --verify checks the history's chain:\n"
                         "exit status 0 when it holds, 1 with the first row that does not fit; with\n"
                         "--against, the history of the BACKUP must also still be the clinic's.\n");
    return 2;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "tessaly-makedb: %s\n", text.toLocal8Bit().constData());
    return 1;
}

// The terminal as it was before a password was typed unseen, put back however the tool ends.
termios g_echoing{};

void restoreEcho(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_echoing);
    ::raise(signal); // the handler is reset to the default by now
}

// Asks on the terminal for the password of user, as psql does, without showing what is typed.
std::optional<QByteArray> askPassword(const QString &user)
{
    if (::tcgetattr(STDIN_FILENO, &g_echoing) != 0)
        return {};
    struct sigaction restore {};
    restore.sa_handler = restoreEcho;
    restore.sa_flags = SA_RESETHAND;
    sigemptyset(&restore.sa_mask);
    constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction before[std::size(kEnding)] {};
    for (size_t i = 0; i < std::size(kEnding); ++i)
        ::sigaction(kEnding[i], &restore, &before[i]);
    termios quiet = g_echoing;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fprintf(stderr, "%s", QStringLiteral("数据库服务器上用户 %1 的密码: ").arg(user).toLocal8Bit().constData());
    std::fflush(stderr);
    QByteArray typed;
    char c = 0;
    ssize_t n = 0;
    while ((n = ::read(STDIN_FILENO, &c, 1)) == 1 && c != '\n')
        typed += c;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_echoing);
    for (size_t i = 0; i < std::size(kEnding); ++i)
        ::sigaction(kEnding[i], &before[i], nullptr);
    std::fputs("\n", stderr);
    if (n != 1 && typed.isEmpty())
        return {};
    if (typed.endsWith('\r'))
        typed.chop(1);
    return typed;
}

// Checks the chain of the clinic's history: 0 when it holds, 1 naming the first row that does not.
// With a backup, its history must also still be the start of the clinic's.
int verifyHistory(tessaly::db::Database &database, const std::optional<QString> &against = std::nullopt)
{
    using namespace tessaly;
    const Result<bool> present = tableExists(database, QStringLiteral("修改记录"));
    if (!present)
        return fail(present.error());
    if (!*present) {
        std::printf("%s\n", QStringLiteral("这个诊所还没有修改记录").toLocal8Bit().constData());
        return 0;
    }
    const Result<db::ChainCheck> checked = db::checkHistory(database);
    if (!checked)
        return fail(checked.error());
    if (checked->broken)
        return fail(checked->reason);
    if (against) {
        db::Database copy;
        if (Status s = copy.open(*against, databasePassword()); !s)
            return fail(s.error());
        const Result<QString> compared = db::compareWithCopy(database, copy);
        if (!compared)
            return fail(compared.error());
        if (!compared->isEmpty())
            return fail(*compared);
        std::printf("%s\n", QStringLiteral("备份 %1 的修改记录在诊所中完好").arg(*against).toLocal8Bit().constData());
    }
    std::printf("%s\n", (db::chainHeadText({checked->rows, 0, checked->head}) + QStringLiteral(": 完好"))
                             .toLocal8Bit()
                             .constData());
    return 0;
}

// --server CONNECTION [--password-file FILE] [CLINIC-NAME | --from FILE | --grant ROLE | --verify]
int onServer(QStringList args)
{
    using namespace tessaly;
    if (args.isEmpty() || args[0].startsWith(u'-'))
        return usage();
    const QString connection = args.takeFirst();
    std::optional<QString> passwordFile;
    std::optional<QString> from;
    std::optional<QString> grant;
    std::optional<QString> against;
    std::optional<QString> clinic;
    bool verify = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QStringLiteral("--password-file") || arg == QStringLiteral("--from") || arg == QStringLiteral("--grant")
            || arg == QStringLiteral("--against")) {
            std::optional<QString> &value = arg == QStringLiteral("--from")      ? from
                                            : arg == QStringLiteral("--grant")   ? grant
                                            : arg == QStringLiteral("--against") ? against
                                                                                 : passwordFile;
            if (value || args.isEmpty())
                return usage();
            value = args.takeFirst();
        } else if (arg == QStringLiteral("--verify")) {
            verify = true;
        } else if (arg.startsWith(u'-') || clinic) {
            return usage();
        } else {
            clinic = arg;
        }
    }
    if (int(bool(from)) + int(bool(clinic)) + int(bool(grant)) + int(verify) > 1 || (against && !verify))
        return usage();

    // The password reaches libpq through its environment, where it looks when the connection
    // string gives none: the connection string is what messages may show.
    if (passwordFile) {
        const Result<QByteArray> password = readServerPasswordFile(*passwordFile);
        if (!password)
            return fail(password.error());
        qputenv("PGPASSWORD", *password);
    }
    db::Database server;
    Status opened = server.openServer(connection);
    if (!opened && !passwordFile && ::isatty(STDIN_FILENO)) {
        if (const std::optional<QString> user = server.serverPasswordAskedFor()) {
            if (const std::optional<QByteArray> typed = askPassword(*user)) {
                qputenv("PGPASSWORD", *typed);
                opened = server.openServer(connection);
            }
        }
    }
    if (!opened)
        return fail(opened.error());
    if (verify)
        return verifyHistory(server, against);
    if (grant) {
        if (Status s = grantWorkstation(server, *grant); !s)
            return fail(s.error());
        std::printf("granted %s the use of the clinic as a workstation\n", grant->toLocal8Bit().constData());
        return 0;
    }
    if (from) {
        if (Status s = moveClinicIntoServer(*from, databasePassword(), server); !s)
            return fail(s.error());
        std::printf("moved %s into the server database\n", from->toLocal8Bit().constData());
        return 0;
    }
    Status s = server.beginWrite();
    if (s)
        s = makeClinicTables(server);
    if (s)
        s = fillNewClinic(server, clinic.value_or(defaultClinicName()));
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
    if (!args.isEmpty() && args.first() == QStringLiteral("--verify")) {
        if (args.size() != 2 && !(args.size() == 4 && args[2] == QStringLiteral("--against")))
            return usage();
        db::Database database;
        if (Status s = database.open(args[1], databasePassword()); !s)
            return fail(s.error());
        return verifyHistory(database, args.size() == 4 ? std::optional<QString>(args[3]) : std::nullopt);
    }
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
