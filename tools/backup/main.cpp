// tessaly-backup: makes the clinic's automatic copy once, as the program's window does by itself,
// for a timer on a computer that has no window open all day (the database server's own).
//
//   tessaly-backup [--server CONNECTION [--password-file FILE] | --file PATH]
//                  [--folder DIR] [--second DIR] [--force] [--quiet]
//
// Without --server or --file it copies the clinic the program opens for this user (the server
// server.ini names, else the clinic file), into the folders of the settings file's [backup]
// section unless --folder or --second name others. The copy is made only when no checked copy
// less than a day old is kept (--force: all the same), exactly as the window decides.
//
// Exit status: 0 when a copy was made, none was due, or another computer is making it; 1 when no
// copy could be made (why on stderr); 2 for a usage error; 128 + N when stopped by signal N
// (130 for SIGINT, 143 for SIGTERM): the copy under way is thrown away, nothing half made is left.

#include "maintenance/AutoBackup.h"
#include "platform/base/Clock.h"
#include "platform/base/FileRead.h"
#include "platform/base/Paths.h"
#include "platform/database/Database.h"
#include "platform/profile/ClinicFolder.h"
#include "shell/ClinicServer.h"
#include "shell/DatabaseFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

using namespace tessaly;

const char kUsage[] =
    "用法: tessaly-backup [--server 连接 [--password-file 密码文件] | --file 数据库文件]\n"
    "                     [--folder 文件夹] [--second 文件夹] [--force] [--quiet]\n"
    "\n"
    "做一次诊所数据的自动备份，和程序窗口每天自己做的一样：写好、校验通过后才以\n"
    "Tessaly-日期-时间.BAK 的名字放进备份文件夹，旧的备份按日、周、月保留。一天内已有\n"
    "校验过的备份时什么也不做(--force 照样做一份)。\n"
    "\n"
    "  --server 连接          备份数据库服务器上的诊所(libpq 的连接字符串)\n"
    "  --password-file 文件   服务器的密码在这个文件的第一行(文件只能由本用户读取)\n"
    "  --file 数据库文件      备份这个诊所数据库文件\n"
    "                         (两者都不给时：备份本用户的程序打开的诊所)\n"
    "  --folder 文件夹        备份放在这里(默认：设置文件 [backup] 中的 folder，\n"
    "                         或数据文件夹中的 Tessaly备份)\n"
    "  --second 文件夹        再复制一份到这里并校验(默认：设置文件中的 second；\n"
    "                         --second \"\" 表示不复制)\n"
    "  --force                一天内已有备份也再做一份\n"
    "  --quiet                不显示进度\n"
    "\n"
    "退出状态: 0 做好了备份，或还不需要备份，或另一台电脑正在备份；1 备份失败；\n"
    "2 用法错误；被信号中止时为 128+信号编号(SIGINT 130，SIGTERM 143)，\n"
    "不留下不完整的备份文件。\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

void say(std::FILE *to, const QString &text)
{
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
    std::fflush(to);
}

int fail(const QString &text)
{
    say(stderr, QStringLiteral("tessaly-backup: ") + text);
    return 1;
}

// Set from the signal handler, asked by the run between slices of the copy.
std::atomic<bool> g_stop = false;
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");
volatile std::sig_atomic_t g_signal = 0;

void stopRun(int signal)
{
    g_signal = signal;
    g_stop = true;
}

// SIGINT and SIGTERM stop the run at its next slice. The handler is taken back at once, so a
// second Ctrl-C ends the tool there and then: what it leaves is a temporary file, never a copy,
// and the next run removes it.
void stopOnSignals()
{
    struct sigaction stop {};
    stop.sa_handler = stopRun;
    stop.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &stop, nullptr);
}

struct Options {
    std::optional<QString> server;
    std::optional<QString> passwordFile;
    std::optional<QString> file;
    std::optional<QString> folder;
    std::optional<QString> second;
    bool force = false;
    bool quiet = false;
    bool help = false;
};

std::optional<Options> parse(QStringList args)
{
    Options options;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        std::optional<QString> *value = arg == QStringLiteral("--server")          ? &options.server
                                         : arg == QStringLiteral("--password-file") ? &options.passwordFile
                                         : arg == QStringLiteral("--file")          ? &options.file
                                         : arg == QStringLiteral("--folder")        ? &options.folder
                                         : arg == QStringLiteral("--second")        ? &options.second
                                                                                    : nullptr;
        if (value) {
            if (*value || args.isEmpty())
                return {};
            *value = args.takeFirst();
        } else if (arg == QStringLiteral("--force")) {
            options.force = true;
        } else if (arg == QStringLiteral("--quiet")) {
            options.quiet = true;
        } else if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            options.help = true;
        } else {
            return {};
        }
    }
    if ((options.server && options.file) || (options.passwordFile && !options.server))
        return {};
    if ((options.server && options.server->isEmpty()) || (options.file && options.file->isEmpty())
        || (options.folder && options.folder->isEmpty()))
        return {};
    return options;
}

// The engine says only "not a database" or "unable to open": the message names the clinic file.
Status openClinicFile(db::Database &database, const QString &file)
{
    const QString what = QStringLiteral("诊所的数据库文件");
    if (Status s = readableIfPresent(file, what); !s)
        return s;
    if (!QFileInfo(file).isFile())
        return Status::failure(QStringLiteral("找不到%1: %2").arg(what, file));
    if (Status s = database.open(file, databasePassword()); !s)
        return Status::failure(QStringLiteral("打不开%1 %2:\n%3").arg(what, file, s.error()));
    return {};
}

Status openClinic(db::Database &database, const Options &options, const Paths &paths)
{
    if (options.server) {
        // The password reaches libpq through its environment, where it looks when the connection
        // string gives none: the connection string is what messages may show.
        if (options.passwordFile) {
            const Result<QByteArray> password = readServerPasswordFile(*options.passwordFile);
            if (!password)
                return password.status();
            qputenv("PGPASSWORD", *password);
        }
        if (Status s = database.openServer(*options.server); !s)
            return Status::failure(QStringLiteral("不能连接诊所的数据库服务器 %1:\n%2").arg(database.path(), s.error()));
        return {};
    }
    if (options.file)
        return openClinicFile(database, *options.file);
    const Result<std::optional<db::ServerAddress>> server = clinicServer(paths);
    if (!server)
        return server.status();
    if (!*server)
        return openClinicFile(database, paths.inProgramDir(databaseFileName()));
    return openClinicDatabase(database, paths);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const std::optional<Options> options = parse(args);
    if (!options)
        return usage();
    if (options->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    const Paths paths = Paths::forEnvironment(Paths::runningEnvironment(), clinicFolderSetting);
    // The folders come from the settings file: read as empty, they would send the copies
    // somewhere else than the clinic chose.
    if (Status s = settingsReadable(paths, settingsFileName(), QStringLiteral("程序的设置文件")); !s)
        return fail(s.error());

    BackupRun run;
    run.settings = readBackupSettings(paths);
    // Asking for a copy is asking for it: the settings' automatic=0 turns off only the window's
    // own copies.
    run.settings.automatic = true;
    if (options->folder)
        run.settings.folder = QDir(*options->folder).absolutePath();
    if (options->second)
        run.settings.secondFolder = options->second->isEmpty() ? QString() : QDir(*options->second).absolutePath();
    run.force = options->force;
    run.stop = &g_stop;
    int shownTenths = 0;
    const bool quiet = options->quiet;
    run.progress = [&shownTenths, quiet](int perMille) {
        const int tenths = perMille / 100;
        if (quiet || tenths <= shownTenths)
            return;
        shownTenths = tenths;
        say(stderr, QStringLiteral("正在备份... %1%").arg(tenths * 10));
    };

    stopOnSignals();
    db::Database database;
    Status opened = openClinic(database, *options, paths);
    if (opened)
        opened = database.setWriter(QStringLiteral("tessaly-backup"));
    if (!opened)
        return fail(opened.error());
    if (g_stop)
        return 128 + g_signal;

    run.database = &database;
    run.now = SystemClock().now();
    const BackupOutcome outcome = makeAutomaticBackup(run);
    switch (outcome.what) {
    case BackupOutcome::What::Made:
        say(stdout, QStringLiteral("备份已做好并校验通过: %1").arg(outcome.file));
        for (const QString &warning : outcome.warnings)
            say(stderr, QStringLiteral("tessaly-backup: 警告: ") + warning);
        return 0;
    case BackupOutcome::What::NotDue:
        say(stdout, QStringLiteral("还不需要备份: 一天之内已有校验通过的备份(--force 可再做一份)"));
        return 0;
    case BackupOutcome::What::Elsewhere:
        say(stdout, QStringLiteral("没有备份: %1").arg(outcome.message));
        return 0;
    case BackupOutcome::What::Stopped:
        say(stderr, QStringLiteral("tessaly-backup: 备份被中止，没有留下不完整的备份文件"));
        return 128 + (g_signal != 0 ? int(g_signal) : SIGTERM);
    case BackupOutcome::What::Failed:
        break;
    }
    return fail(QStringLiteral("备份失败: ") + outcome.message);
}
