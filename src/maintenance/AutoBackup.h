#pragma once

#include "platform/base/Status.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace tessaly {

struct Paths;

namespace db {
class Database;
}

// Copies the clinic makes of itself, unasked, and proves.
//
// A copy is the encrypted clinic file that 备份 writes. It is written under a temporary name,
// flushed, checked (every page and index, the rows of every table and the history's head
// against the clinic at the moment copied) and only then renamed to Tessaly-<date>-<time>.BAK in
// the copies' folder; a name of that form is always a whole, checked copy. Every copy, check,
// restore drill and deletion is a row of 备份记录 and an event in the history.

// Where the copies go and when the window warns; the settings file's [backup] section:
//     [backup]
//     automatic=1
//     folder=/home/clinic/.local/share/tessaly/Tessaly备份
//     second=/media/usb/Tessaly备份
//     warnDays=3
struct BackupSettings {
    bool automatic = true;
    QString folder;       // never empty once read: the default folder when the file names none
    QString secondFolder; // optional: a USB disk, a share
    int warnAfterDays = 3;
};

// The folder copies go to unless the clinic chose another: Tessaly备份 in the data folder.
QString defaultBackupFolder(const Paths &paths);
BackupSettings readBackupSettings(const Paths &paths);
Status writeBackupSettings(const Paths &paths, const BackupSettings &settings);

inline QString automaticKind() { return QStringLiteral("自动"); }
inline QString manualKind() { return QStringLiteral("手动"); }
inline QString verifiedResult() { return QStringLiteral("已验证"); }

// One row of 备份记录.
struct BackupRecord {
    qint64 id = 0;
    QDateTime time; // the moment of the clinic the copy holds
    QString computer;
    QString file;
    QString kind; // 自动 or 手动
    qint64 size = 0;
    QString result; // 已验证, or why the check failed
    QString chainHead;
    QDateTime drillTime;
    QString drillResult;
    QDateTime deleted;

    bool verified() const { return result == verifiedResult(); }
    bool kept() const { return !deleted.isValid(); }
};

// Every row, newest first.
Result<std::vector<BackupRecord>> backupRecords(db::Database &database);
// Records a copy made by hand (备份) with its check.
Status recordManualBackup(db::Database &database, const QString &file, const QDateTime &time, const QString &result,
                          const QString &chainHead);

// Of automatic copies made at the given moments, the ones kept: the newest of each of the 7
// newest days; of those before, the newest of each of the 4 newest weeks; of those before
// again, the newest of each of the 12 newest months. As the days go by a copy kept today may
// be let go tomorrow, never the other way: what is deleted is never wanted back.
std::vector<bool> copiesToKeep(const std::vector<QDateTime> &times);

// Checks a written copy: the key opens it, every page and index is sound, its tables hold the
// rows counted at the moment copied, and its history ends where the clinic's did. "" when it is
// sound, else why not.
struct CopyFacts {
    QMap<QString, qint64> rows; // the clinic's tables (the six, accounts, history)
    QString chainHead;          // "" for a clinic without a history
};
QString checkCopy(const QString &file, const CopyFacts &facts);

// What a run did, in words for the status line and the log.
struct BackupOutcome {
    enum class What {
        Made,      // a checked copy is in place
        NotDue,    // a checked copy less than a day old is there
        Elsewhere, // another workstation or window is making it
        Failed,    // no copy: message says why
        Stopped,   // the run was stopped (the program ending); nothing left half made
    };
    What what = What::NotDue;
    QString message;
    QString file;
    QStringList warnings; // the copy is there, but: a second folder missing, a drill failed
    QStringList failures; // of those, what failed (a second copy's check, a drill): said once
};

struct BackupRun {
    // The clinic the run copies, on a connection of its own (opened by the caller on the
    // thread that runs it).
    db::Database *database = nullptr;
    BackupSettings settings;
    QDateTime now;
    bool force = false; // a copy even when one less than a day old is there
    // Asked between slices; true ends the run.
    const std::atomic<bool> *stop = nullptr;
    // Per mille done, for a status line.
    std::function<void(int)> progress;
    // Tests only: called with the copy's temporary file once written, before its check.
    std::function<void(const QString &)> afterWrite;
};

// Whether a checked copy less than a day old is kept.
Result<bool> backupDue(db::Database &database, const QDateTime &now);

// Makes the day's copy when it is due: the copy, its check, the second folder's copy, the
// copies let go, and once a month a restore drill of the newest copy. On a server only one
// workstation at a time runs this: the others find it Elsewhere.
BackupOutcome makeAutomaticBackup(const BackupRun &run);

// Restores the copy into a temporary clinic as 恢复 would, opens it, checks its whole history
// and compares it table by table with the copy. "" when all is equal, else what differs.
QString drillRestore(const QString &copy, const QString &scratchFolder);

// The status line: "上次备份: 今天 12:03，已验证", or a warning that stays until a good copy is
// made (no copy, the newest older than the settings allow, a folder missing, the last check
// failed).
struct BackupStatus {
    QString text;
    bool warning = false;
};
BackupStatus backupStatus(const std::vector<BackupRecord> &records, const BackupSettings &settings,
                          const QDateTime &now);

// The name of an automatic copy made at time, and whether a name is one.
QString automaticCopyName(const QDateTime &time);
bool isAutomaticCopyName(const QString &fileName);

} // namespace tessaly
