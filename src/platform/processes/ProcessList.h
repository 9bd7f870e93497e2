#pragma once

#include <QList>
#include <QString>

#include <chrono>

namespace tessaly::processes {

// One running process as the program watcher sees it.
struct ProcessEntry {
    qint64 pid = 0;
    // Target of /proc/PID/exe; empty where it may not be read (another user's process).
    QString executablePath;
    // First word of /proc/PID/cmdline. A Windows program under Wine shows its own path here
    // (C:\...\SNAP.EXE) while its executable is Wine's loader.
    QString argv0;
};

// Every process in /proc that has an executable path or an argv[0], in ascending pid order.
// Kernel threads and processes that have already ended (zombies) have neither and are left out.
QList<ProcessEntry> list();

// How long a process gets to end on SIGTERM before it is killed, and how long a SIGKILL is then
// given to take effect. Both are waited for on the calling thread.
inline constexpr std::chrono::milliseconds kTerminateGrace{200};
inline constexpr std::chrono::milliseconds kKillWait{1000};

// Ends these processes: SIGTERM to all of them, then SIGKILL to those still running after the
// grace period. Returns how many of them are no longer running at the end (one that had already
// gone counts). This process itself is never signalled; processes we may not signal (another
// user's) are left running and not counted.
int terminate(const QList<qint64> &pids, std::chrono::milliseconds grace = kTerminateGrace);

// The same for one process: true when it is no longer running.
bool terminate(qint64 pid);

} // namespace tessaly::processes
