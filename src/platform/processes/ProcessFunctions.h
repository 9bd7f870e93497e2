#pragma once

#include <QString>

namespace tessaly {

// The camera's snapshot program, found and ended by its executable file name (with or without
// its path; see processes::matches). This program itself never counts as a match, so naming it
// can neither end it nor make the watcher find it at every tick.

// True when at least one other running process matches the name.
bool ProcessExists(const QString &programName);

// Ends every other running process that matches, in pid order (SIGTERM, then SIGKILL after a
// short grace). Returns how many of them ended; a process we may not signal (another user's) is
// left running. The watcher ignores the count.
int KillProcess(const QString &programName);

} // namespace tessaly
