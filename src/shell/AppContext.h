#pragma once

#include "platform/base/Paths.h"
#include "platform/base/Status.h"
#include "shell/Session.h"

namespace tessaly {

class BackupRunner;
class Clock;
class TqimuDM;
class UserDialogs;

// What every window of the program is given: where files live, the clock, the user dialogs and
// the data module. Built once at start-up; tests build one over temporary folders.
struct AppContext {
    Paths paths;
    Clock *clock = nullptr;
    UserDialogs *dialogs = nullptr;
    TqimuDM *dm = nullptr;

    // Set by a successful login, never reset.
    bool LoginOK = false;
    // Who logged in.
    Session session = {};
    // The automatic copies, once the main window has started them after the login; they stop
    // while the clinic file is restored or compacted. Off for windows of tests that do not
    // look at them.
    BackupRunner *backups = nullptr;
    bool automaticBackups = true;

    // Set when the user asked to end the program before the main window ran.
    bool terminationRequested = false;

    // Shows a failure in the error box, in the database's or the system's own words, unless it
    // was explained already (an aborted step). True when status is a success.
    bool report(const Status &status) const;
};

} // namespace tessaly
