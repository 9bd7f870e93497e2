/*
 * Reads the process table from /proc and ends processes with signals. list walks the numeric /proc
 * entries and reads each one's exe link and the argv[0] of its cmdline. terminate opens a pidfd
 * for each target where the kernel offers one and sends SIGTERM. It waits up to the grace period
 * in waitForEnd, sends SIGKILL to those still running, and waits kKillWait more. Finally it closes
 * the pidfds and counts the ended targets. A Target holds the per-process state that refresh,
 * allEnded and waitForEnd share.
 */
#include "platform/processes/ProcessList.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessaly::processes {

namespace {

using namespace std::chrono_literals;

bool readExecutable(const QByteArray &procDir, QString &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink((procDir + "/exe").constData(), buffer, sizeof buffer);
    // readlink does not add a NUL. A result that fills the whole buffer may be cut off, so it is
    // refused, as is an error such as another user's process.
    if (length <= 0 || length == ssize_t(sizeof buffer))
        return false;
    QByteArray target(buffer, length);
    // A program whose file was replaced while it ran (an update) still counts under its name.
    static const QByteArray deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    path = QFile::decodeName(target);
    return true;
}

bool readArgv0(const QByteArray &procDir, QString &argv0)
{
    const int fd = ::open((procDir + "/cmdline").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // argv[0] ends at the first NUL; a program that rewrote its command line may have none.
    constexpr qsizetype kLimit = 64 * 1024;
    QByteArray text;
    char buffer[4096];
    // Reading stops once a NUL has arrived or 64 KiB are gathered. EINTR is retried, and a read of
    // 0 is the end of the file.
    while (text.size() < kLimit && !text.contains('\0')) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        text.append(buffer, length);
    }
    ::close(fd);
    const qsizetype end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    // An empty cmdline, as kernel threads have, gives false.
    if (text.isEmpty())
        return false;
    argv0 = QFile::decodeName(text);
    return true;
}

int openPidfd(qint64 pid)
{
#ifdef SYS_pidfd_open
    // On failure this returns -1 with errno set, for example ESRCH when there is no such process.
    // terminate reads that errno.
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool sendSignal(qint64 pid, int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    // Without a pidfd, the signal goes by pid through kill.
    if (pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u) == 0;
#endif
    (void)pidfd;
    return ::kill(pid_t(pid), signal) == 0;
}

// A process that is a zombie has ended; only its parent's reaping is left.
bool hasEnded(qint64 pid)
{
    // Signal 0 only tests for the process. Other errors, such as EPERM for another user's process,
    // fall through to reading its state.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows ") " after the command name. The name may itself contain ')', so
    // the last one is used: "12 (a) b) Z 1" gives 'Z'. An unreadable or short stat file counts as
    // ended.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X';
}

// signalled stays false when SIGTERM could not be sent, and such a target is never waited for.
// ended is set on ESRCH or when a wait sees the process gone.
struct Target {
    qint64 pid = 0;
    int pidfd = -1;
    bool signalled = false;
    bool ended = false;
};

void refresh(QList<Target> &targets)
{
    for (Target &target : targets) {
        if (target.ended || !target.signalled)
            continue;
        if (target.pidfd >= 0) {
            pollfd ready{target.pidfd, POLLIN, 0};
            // A pidfd polls readable once its process has ended. The timeout of 0 keeps refresh
            // from blocking.
            target.ended = ::poll(&ready, 1, 0) > 0;
        } else {
            target.ended = hasEnded(target.pid);
        }
    }
}

bool allEnded(const QList<Target> &targets)
{
    // Unsignalled targets count as settled, so one that could not be signalled does not hold the
    // wait until the deadline.
    return std::all_of(targets.cbegin(), targets.cend(),
                       [](const Target &t) { return t.ended || !t.signalled; });
}

// Waits until every signalled target has ended or the time is up. A pidfd becomes readable when
// its process ends; processes without one (old kernels) are looked at every few milliseconds.
void waitForEnd(QList<Target> &targets, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    refresh(targets);
    while (!allEnded(targets) && !deadline.hasExpired()) {
        QList<pollfd> fds;
        bool needsLooking = false;
        for (const Target &target : targets) {
            if (target.ended || !target.signalled)
                continue;
            if (target.pidfd >= 0)
                fds.append(pollfd{target.pidfd, POLLIN, 0});
            else
                needsLooking = true;
        }
        // With any target lacking a pidfd, each step lasts at most 5 ms so that it is looked at
        // again: 200 ms left gives 5 ms steps. With no pidfds to poll, the step is a sleep.
        int timeout = int(deadline.remainingTime());
        if (needsLooking)
            timeout = std::min(timeout, 5);
        if (fds.isEmpty()) {
            const timespec pause{0, long(timeout) * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        } else if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR) {
            // A poll error other than EINTR ends the wait early. The targets then keep whatever
            // state they had.
            break;
        }
        refresh(targets);
    }
}

} // namespace

QList<ProcessEntry> list()
{
    QList<ProcessEntry> processes;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent *entry = ::readdir(proc)) {
        const QByteArray name(entry->d_name);
        bool isPid = false;
        const qint64 pid = name.toLongLong(&isPid);
        // Only all-digit names are processes; others, such as "self", fail to parse.
        if (!isPid || pid <= 0)
            continue;
        const QByteArray dir = "/proc/" + name;
        ProcessEntry process;
        process.pid = pid;
        const bool hasExecutable = readExecutable(dir, process.executablePath);
        const bool hasArgv0 = readArgv0(dir, process.argv0);
        if (hasExecutable || hasArgv0)
            processes.append(process);
    }
    ::closedir(proc);
    // readdir gives no particular order, so the list is sorted by pid.
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry &a, const ProcessEntry &b) { return a.pid < b.pid; });
    return processes;
}

int terminate(const QList<qint64> &pids, std::chrono::milliseconds grace)
{
    const qint64 self = ::getpid();
    QList<Target> targets;
    for (const qint64 pid : pids) {
        if (pid <= 0 || pid == self)
            continue;
        Target target;
        target.pid = pid;
        // A pidfd pins the process, so the signals cannot reach another one that reuses the id.
        target.pidfd = openPidfd(pid);
        // No process to open means it is already gone: it counts as ended without a signal. Other
        // failures, such as ENOSYS, fall back to kill.
        if (target.pidfd < 0 && errno == ESRCH) {
            target.ended = true;
        } else {
            target.signalled = sendSignal(pid, target.pidfd, SIGTERM);
            // ESRCH means the process went away in between. EPERM leaves the target neither
            // signalled nor ended, so it is not counted.
            if (!target.signalled && errno == ESRCH)
                target.ended = true;
        }
        targets.append(target);
    }

    waitForEnd(targets, grace);
    for (Target &target : targets) {
        if (target.signalled && !target.ended)
            (void)sendSignal(target.pid, target.pidfd, SIGKILL);
    }
    // This second wait covers only the signalled targets that have not ended yet.
    waitForEnd(targets, kKillWait);

    int ended = 0;
    for (const Target &target : targets) {
        if (target.pidfd >= 0)
            ::close(target.pidfd);
        ended += target.ended ? 1 : 0;
    }
    return ended;
}

bool terminate(qint64 pid)
{
    // One pid is counted as 1 only when it ended, or had already gone.
    return terminate(QList<qint64>{pid}) == 1;
}

} // namespace tessaly::processes
