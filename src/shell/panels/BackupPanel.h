#pragma once

class QLabel;

namespace tessaly {

// The strip along the bottom of the main window: the clinic's newest checked copy, a copy under
// way, or a warning that stays until a good copy exists. The maintenance area fills it.
struct BackupPanel {
    QLabel *LaBackup = nullptr;
};

} // namespace tessaly
