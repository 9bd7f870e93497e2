#pragma once

#include "platform/base/Status.h"

#include <QString>

namespace tessaly::db {

// Who uses a clinic file. Every open connection of this program holds a shared claim on its file
// (counted within the process, and as a shared flock on the file between processes) for as long
// as it is open. Restore and compaction replace the file, so they first take it exclusively: no
// other connection of this process, no other window of the program and no other process may
// have it open, and none can open it until the exclusive use ends.
namespace fileuse {

// Claims the file for a connection being opened. Fails while another process uses it
// exclusively (a restore or a compaction there). Within a process that holds the file
// exclusively every claim succeeds: the restore's and compaction's own connections. Returns
// the claim, which is given back as it is (the file's path may change meanwhile).
Result<QString> claimShared(const QString &path);
void releaseShared(const QString &claim);

} // namespace fileuse

class ExclusiveFileUse {
public:
    ExclusiveFileUse() = default;
    ~ExclusiveFileUse() { release(); }
    ExclusiveFileUse(const ExclusiveFileUse &) = delete;
    ExclusiveFileUse &operator=(const ExclusiveFileUse &) = delete;

    // Takes the file for this caller alone, or fails saying who else has it open. The caller's
    // own connection must be closed first: it counts as another user.
    Status acquire(const QString &path);
    void release();
    bool held() const { return !m_path.isEmpty(); }

private:
    QString m_path;
};

} // namespace tessaly::db
