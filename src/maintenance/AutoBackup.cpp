/*
 * Makes, checks, records and thins the clinic's automatic backup copies, and reports how current
 * they are. makeAutomaticBackup drives a run: it decides from the 备份记录 rows whether a copy is due,
 * takes a RunLock so one run copies at a time, and writes the copy under a temporary name through
 * writeCheckedCopy. The copy is checked against row counts and the history head read at the moment
 * of copying. The run then records it, mirrors it to an optional second folder, deletes copies
 * copiesToKeep no longer keeps, and restores the copy for a drill when one is due. Outcomes are
 * written to 备份记录 through insertRecord and updateRecord, and backupRecords and backupStatus read
 * those rows back.
 */
#include "maintenance/AutoBackup.h"

#include "maintenance/ServerMaintenance.h"
#include "platform/base/Paths.h"
#include "platform/database/Database.h"
#include "platform/database/History.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RowStore.h"
#include "platform/database/Transfer.h"
#include "platform/profile/IniFile.h"
#include "shell/ClinicCopy.h"
#include "shell/ClinicSchema.h"
#include "shell/DatabaseFile.h"
#include "shell/publicfunction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>

namespace tessaly {

namespace {

// INI section under which readBackupSettings and writeBackupSettings keep every key.
const QString kSection = QStringLiteral("backup");
// Taken by the workstation that makes the day's copy of a server's clinic.
constexpr int kServerBackupLock = 7302;
// A drill runs when the newest recorded drill is at least this many days old: 29 days back skips
// it, 30 days back triggers it.
constexpr int kDrillEveryDays = 30;

// The head as chainHeadText, a space and its hash, the form stored in 链头 and compared by
// checkCopy; two heads match only when both parts match.
QString headText(const db::ChainHead &head) { return db::chainHeadText(head) + u' ' + head.hash; }

// What the copy must hold, read from the clinic at the moment copied.
Result<CopyFacts> readFacts(db::Database &database)
{
    CopyFacts facts;
    // Each copied table's row count becomes part of the facts the copy must later show.
    Result<QStringList> tables = tablesToCopy(database, ClinicCopyKind::Whole);
    if (!tables)
        return tables.status();
    for (const QString &table : *tables) {
        Result<QVariant> count = database.scalar(QStringLiteral("select count(*) from %1").arg(table));
        if (!count)
            return count.status();
        facts.rows.insert(table, count->toLongLong());
    }
    // The history head is captured only when 修改记录 is among the copied tables; an empty chainHead
    // makes checkCopy skip the head comparison.
    if (tables->contains(QStringLiteral("修改记录"))) {
        Result<db::ChainHead> head = db::historyHead(database);
        if (!head)
            return head.status();
        facts.chainHead = headText(*head);
    }
    return facts;
}

// Words for a time relative to now: 今天 or 昨天 with HH:mm for the same or the previous calendar day,
// month and day within now's year, and the full year otherwise.
QString dayWords(const QDateTime &time, const QDateTime &now)
{
    const QDate day = time.date();
    if (day == now.date())
        return QStringLiteral("今天 ") + time.toString(QStringLiteral("HH:mm"));
    if (day == now.date().addDays(-1))
        return QStringLiteral("昨天 ") + time.toString(QStringLiteral("HH:mm"));
    if (day.year() == now.date().year())
        return time.toString(QStringLiteral("M月d日 HH:mm"));
    return time.toString(QStringLiteral("yyyy年M月d日 HH:mm"));
}

QString folderOf(const QString &file) { return QFileInfo(file).absolutePath(); }

bool sameFolder(const QString &a, const QString &b)
{
    // Both sides are made absolute and cleaned first, so "a/b/../c" and "a/c" count as one folder.
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

// Inserts a row of 备份记录 and its event in the history (none without action), in one write turn.
Result<qint64> insertRecord(db::Database &database, const BackupRecord &record, const QString &action)
{
    // Every step shares one write turn, and any failure after beginWrite rolls back, so a row
    // never lands without the event asked for. On success the new ID is returned.
    if (Status s = database.beginWrite(); !s)
        return s;
    Result<qint64> id = database.insertRow(
        QStringLiteral("insert into 备份记录 (时间, 电脑, 文件, 方式, 大小, 结果, 链头) values (?, ?, ?, ?, ?, ?, ?)"),
        {db::dateTimeText(record.time), record.computer, record.file, record.kind, record.size, record.result,
         record.chainHead},
        QStringLiteral("ID"));
    Status s = id.status();
    // An empty action leaves the event to the caller, as recordManualBackup does.
    if (s && !action.isEmpty())
        s = recordEvent(database, action, backupRecordsTable(), *id,
                        eventContent({{QStringLiteral("文件"), record.file},
                                      {QStringLiteral("大小"), record.size},
                                      {QStringLiteral("结果"), record.result},
                                      {QStringLiteral("备份的修改记录"), record.chainHead}}));
    if (s)
        s = database.commit();
    if (!s) {
        database.rollback();
        return s;
    }
    return id;
}

// Updates one 备份记录 row and records its event in one write turn. assignments is the SET clause with
// ? placeholders, and values fills them in order.
Status updateRecord(db::Database &database, qint64 id, const QString &assignments, std::vector<QVariant> values,
                    const QString &action, const QVariantMap &details)
{
    if (Status s = database.beginWrite(); !s)
        return s;
    // The ID goes last to fill the trailing "where ID = ?"; values is taken by value, so the
    // caller's list stays as it was.
    values.push_back(id);
    Status s = database.execute(QStringLiteral("update 备份记录 set %1 where ID = ?").arg(assignments), values).status();
    if (s)
        s = recordEvent(database, action, backupRecordsTable(), id, eventContent(details));
    if (s)
        s = database.commit();
    if (!s)
        database.rollback();
    return s;
}

// The lock of the day's copy: on a server the advisory lock, else a lock file in the folder.
class RunLock {
public:
    RunLock(db::Database &database, const QString &folder) : m_database(database)
    {
        if (database.isServer()) {
            // PostgreSQL's session advisory lock under kServerBackupLock is shared by every
            // workstation; the try form returns false at once when another session holds it.
            Result<QVariant> taken = database.scalar(QStringLiteral("select pg_try_advisory_lock(%1)").arg(kServerBackupLock));
            m_held = taken && taken->toBool();
            m_serverHeld = m_held;
            if (!taken)
                m_failure = taken.error();
        } else {
            m_file = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral(".Tessaly备份.lock")));
            m_file->setStaleLockTime(0);
            // A zero timeout makes one attempt without waiting, so a lock held by another run
            // yields held() false immediately.
            m_held = m_file->tryLock(0);
            // Only a lock another run holds means the copy is made elsewhere; a lock file that
            // cannot be made at all is a folder the copy cannot be written to either.
            if (!m_held && m_file->error() != QLockFile::LockFailedError)
                m_failure = QStringLiteral("备份文件夹不能写入: ") + folder;
        }
    }
    ~RunLock()
    {
        // Only the server lock needs an explicit unlock; the lock file is released when m_file's
        // QLockFile is destroyed.
        if (m_serverHeld)
            (void)m_database.scalar(QStringLiteral("select pg_advisory_unlock(%1)").arg(kServerBackupLock));
    }
    bool held() const { return m_held; }
    // Why the lock could not be taken when no one else holds it; "" when held or held elsewhere.
    const QString &failure() const { return m_failure; }

private:
    db::Database &m_database;
    std::unique_ptr<QLockFile> m_file;
    bool m_held = false;
    // Kept apart from m_held so the destructor unlocks on the server path only.
    bool m_serverHeld = false;
    QString m_failure;
};

BackupOutcome outcome(BackupOutcome::What what, QString message)
{
    BackupOutcome o;
    o.what = what;
    o.message = std::move(message);
    return o;
}

// Lets go of the automatic copies of this computer in folder that the rotation no longer keeps.
void rotate(db::Database &database, const std::vector<BackupRecord> &records, const QString &folder,
            const QDateTime &now, QStringList &warnings)
{
    // Only this computer's copies in this folder are candidates, so each workstation thins its own
    // copies.
    const QString computer = QSysInfo::machineHostName();
    std::vector<const BackupRecord *> mine;
    // Counts verified, kept copies still on disk from any computer or folder; deleting stops once
    // this count is down to one.
    int verifiedKept = 0;
    for (const BackupRecord &r : records) {
        if (r.verified() && r.kept() && QFileInfo::exists(r.file))
            ++verifiedKept;
        if (r.kind == automaticKind() && r.verified() && r.kept() && r.computer == computer &&
            sameFolder(folderOf(r.file), folder) && isAutomaticCopyName(QFileInfo(r.file).fileName()))
            mine.push_back(&r);
    }
    std::vector<QDateTime> times;
    for (const BackupRecord *r : mine)
        times.push_back(r->time);
    // keep answers index by index in mine's order, since copiesToKeep sorts a copy of the indices,
    // not the times.
    const std::vector<bool> keep = copiesToKeep(times);
    for (size_t i = 0; i < mine.size(); ++i) {
        if (keep[i] || verifiedKept <= 1)
            continue;
        const BackupRecord &r = *mine[i];
        // A file already gone is still marked deleted. A file that cannot be removed keeps its
        // record and adds a warning.
        if (QFileInfo::exists(r.file) && !QFile::remove(r.file)) {
            warnings << QStringLiteral("旧备份不能删除: ") + r.file;
            continue;
        }
        --verifiedKept;
        if (Status s = updateRecord(database, r.id, QStringLiteral("删除时间 = ?"), {db::dateTimeText(now)},
                                    QStringLiteral("删除备份"), {{QStringLiteral("文件"), r.file}});
            !s)
            warnings << s.error();
    }
}

// Writes, flushes and checks one copy under a temporary name, then puts it in place.
Status writeCheckedCopy(const BackupRun &run, const QString &target, CopyFacts &facts)
{
    db::Database &database = *run.database;
    // A target named T.BAK is written as .T.BAK.partial in the same folder, the name
    // removeLeftovers matches; an earlier file of that name is cleared first.
    const QString partial = QDir(folderOf(target)).filePath(u'.' + QFileInfo(target).fileName() + QStringLiteral(".partial"));
    QFile::remove(partial);
    // The copy routine calls this at the moment of its snapshot, so the facts describe exactly
    // what the copy holds; it overwrites the caller's facts.
    const auto atMoment = [&]() -> Status {
        Result<CopyFacts> read = readFacts(database);
        if (!read)
            return read.status();
        facts = *read;
        return {};
    };
    Status written;
    if (database.isServer()) {
        // Written in one transaction of its own and flushed by its commit.
        written = writeServerCopy(database, partial, databasePassword(), atMoment);
    } else {
        written = db::copyDatabaseSnapshot(database, partial, atMoment, [&run](qint64 done, qint64 all) {
            // Writing fills 0 to 900 of a 1000 scale (done 50 of all 200 gives 225). The callback
            // returns false once stop is set, which asks the copy routine to quit.
            if (run.progress && all > 0)
                run.progress(static_cast<int>(done * 900 / all));
            return !(run.stop && run.stop->load());
        });
    }
    if (!written) {
        QFile::remove(partial);
        return written;
    }
    // A stop that arrives after the write has finished still discards the file and reports
    // aborted.
    if (run.stop && run.stop->load()) {
        QFile::remove(partial);
        return Status::aborted();
    }
    // afterWrite sees the finished temporary file before the check, so checkCopy judges the file
    // as afterWrite leaves it.
    if (run.afterWrite)
        run.afterWrite(partial);
    if (const QString failed = checkCopy(partial, facts); !failed.isEmpty()) {
        QFile::remove(partial);
        return Status::failure(failed);
    }
    if (run.progress)
        run.progress(950);
    // Only a file that passed the check takes the target name; if the move fails, the temporary
    // file is removed.
    Status placed = db::moveFileReplacing(partial, target);
    if (!placed)
        QFile::remove(partial);
    return placed;
}

// Earlier runs ended half-way (a kill, a power cut) leave their temporary files: never a copy.
void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    // QDir::Hidden is needed because the names start with a dot; only the dot-prefixed .partial
    // names writeCheckedCopy makes are matched.
    for (const QString &name : dir.entryList({QStringLiteral(".Tessaly-*.partial")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

} // namespace

QString defaultBackupFolder(const Paths &paths) { return QDir(paths.programDir).filePath(QStringLiteral("Tessaly备份")); }

BackupSettings readBackupSettings(const Paths &paths)
{
    const IniFile ini = OpenSettingsFile(paths);
    BackupSettings settings;
    // Any value other than a trimmed "0" leaves automatic copies on, including a missing key,
    // which reads as "1".
    settings.automatic = ini.readString(kSection, QStringLiteral("automatic"), QStringLiteral("1")).trimmed() != u'0';
    settings.folder = ini.readString(kSection, QStringLiteral("folder")).trimmed();
    if (settings.folder.isEmpty())
        settings.folder = defaultBackupFolder(paths);
    settings.secondFolder = ini.readString(kSection, QStringLiteral("second")).trimmed();
    bool ok = false;
    // Only a positive integer replaces warnAfterDays; a missing, malformed, zero or negative value
    // keeps the value BackupSettings starts with.
    const int days = ini.readString(kSection, QStringLiteral("warnDays")).trimmed().toInt(&ok);
    if (ok && days > 0)
        settings.warnAfterDays = days;
    return settings;
}

Status writeBackupSettings(const Paths &paths, const BackupSettings &settings)
{
    const IniFile ini = OpenSettingsFile(paths);
    // A folder equal to the default is stored as empty, which readBackupSettings turns back into
    // the default, so the setting follows programDir.
    const QString folder = sameFolder(settings.folder, defaultBackupFolder(paths)) ? QString() : settings.folder;
    for (const auto &[key, value] : {std::pair{QStringLiteral("automatic"), QString(settings.automatic ? u'1' : u'0')},
                                     std::pair{QStringLiteral("folder"), folder},
                                     std::pair{QStringLiteral("second"), settings.secondFolder},
                                     std::pair{QStringLiteral("warnDays"), QString::number(settings.warnAfterDays)}}) {
        // Stops at the first failed write; keys written before it stay written.
        if (Status s = ini.writeString(kSection, key, value); !s)
            return s;
    }
    return {};
}

QString automaticCopyName(const QDateTime &time)
{
    // The fixed-width yyyyMMdd-HHmmss stamp makes names sort in time order.
    return QStringLiteral("Tessaly-%1.BAK").arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool isAutomaticCopyName(const QString &fileName)
{
    // Accepts the optional -n suffix makeAutomaticBackup adds when a name is taken, such as
    // -2.BAK; files not named this way never match, so rotate leaves them alone.
    static const QRegularExpression pattern(QStringLiteral("^Tessaly-\\d{8}-\\d{6}(-\\d+)?\\.BAK$"));
    return pattern.match(fileName).hasMatch();
}

Result<std::vector<BackupRecord>> backupRecords(db::Database &database)
{
    std::vector<db::FieldInfo> fields;
    db::RowStore rows;
    // Newest first, with ties on time broken by the higher ID.
    if (Status s = database.select(QStringLiteral("select ID, 时间, 电脑, 文件, 方式, 大小, 结果, 链头, 演练时间, 演练结果, 删除时间 "
                                                  "from 备份记录 order by 时间 desc, ID desc"),
                                   {}, fields, rows);
        !s)
        return s;
    std::vector<BackupRecord> records;
    records.reserve(static_cast<size_t>(rows.rowCount()));
    // A NULL time column becomes an invalid QDateTime, which the callers test with isValid.
    const auto time = [&rows](int r, int c) {
        const QVariant v = rows.value(r, c);
        return v.isNull() ? QDateTime() : db::parseDateTime(v.toString());
    };
    for (int r = 0; r < rows.rowCount(); ++r) {
        BackupRecord record;
        record.id = rows.value(r, 0).toLongLong();
        record.time = time(r, 1);
        record.computer = rows.value(r, 2).toString();
        record.file = rows.value(r, 3).toString();
        record.kind = rows.value(r, 4).toString();
        record.size = rows.value(r, 5).toLongLong();
        record.result = rows.value(r, 6).toString();
        record.chainHead = rows.value(r, 7).toString();
        record.drillTime = time(r, 8);
        record.drillResult = rows.value(r, 9).toString();
        record.deleted = time(r, 10);
        records.push_back(std::move(record));
    }
    return records;
}

Status recordManualBackup(db::Database &database, const QString &file, const QDateTime &time, const QString &result,
                          const QString &chainHead)
{
    BackupRecord record;
    record.time = time;
    record.computer = QSysInfo::machineHostName();
    // Stored absolute so folderOf and sameFolder treat it like automatic records.
    record.file = QFileInfo(file).absoluteFilePath();
    record.kind = manualKind();
    record.size = QFileInfo(file).size();
    record.result = result;
    record.chainHead = chainHead;
    // The event of the copy is the caller's (备份).
    return insertRecord(database, record, QString()).status();
}

std::vector<bool> copiesToKeep(const std::vector<QDateTime> &times)
{
    std::vector<size_t> order(times.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Indices sorted newest first; stable_sort keeps copies with equal times in input order.
    std::stable_sort(order.begin(), order.end(), [&times](size_t a, size_t b) { return times[a] > times[b]; });
    std::vector<bool> keep(times.size(), false);

    // Each tier takes the newest copy of each of its newest periods, from where the tier before
    // stopped: days, then weeks, then months.
    struct Tier {
        // How many distinct periods the tier keeps one copy for.
        int periods;
        std::function<qint64(const QDate &)> period;
    };
    const Tier tiers[] = {
        {7, [](const QDate &d) { return d.toJulianDay(); }},
        {4,
         [](const QDate &d) {
             int year = 0;
             const int week = d.weekNumber(&year);
             // weekNumber gives the ISO week and fills in the year it belongs to; week 5 of year Y
             // gives Y*100+5, so weeks of different years never collide.
             return qint64(year) * 100 + week;
         }},
        {12, [](const QDate &d) { return qint64(d.year()) * 100 + d.month(); }},
    };
    // at is shared across tiers: a tier that stops leaves at on the first copy it did not take,
    // and the next tier starts from that copy.
    size_t at = 0;
    for (const Tier &tier : tiers) {
        QSet<qint64> seen;
        for (; at < order.size(); ++at) {
            const qint64 period = tier.period(times[order[at]].date());
            // An older copy of an already taken period is passed over and stays unkept; of two
            // copies made the same day, only the newer is kept by the day tier.
            if (seen.contains(period))
                continue;
            // Because the test comes after the duplicate check, the tier ends only on a new
            // period. With one copy a day for 40 days, the day tier keeps the newest 7, the week
            // tier takes the 8th and the newest of three more weeks, and the month tier continues
            // from there for up to 12 months.
            if (seen.size() == tier.periods)
                break;
            seen.insert(period);
            keep[order[at]] = true;
        }
    }
    return keep;
}

QString checkCopy(const QString &file, const CopyFacts &facts)
{
    // One opening (one key derivation) serves the whole check.
    const QString failed = QStringLiteral("备份文件校验失败: ");
    db::Database copy;
    // Returns "" when the copy passes, else the first reason it failed.
    if (Status s = copy.open(file, databasePassword()); !s)
        return failed + s.error();
    const Result<QVariant> verdict = copy.scalar(QStringLiteral("PRAGMA integrity_check"));
    if (!verdict)
        return failed + verdict.error();
    if (verdict->toString() != QStringLiteral("ok"))
        return failed + verdict->toString();
    const Result<db::TableRowCounts> counted = db::tableRowCounts(copy);
    if (!counted)
        return failed + counted.error();
    for (auto it = facts.rows.begin(); it != facts.rows.end(); ++it) {
        // A table missing from the copy reads as -1, so it never equals a real count; tables the
        // copy has beyond facts.rows are not checked.
        const qint64 copied = counted->value(it.key(), -1);
        if (copied != it.value())
            return QStringLiteral("备份文件的表 %1 有 %2 行，诊所当时有 %3 行").arg(it.key()).arg(copied).arg(it.value());
    }
    if (facts.chainHead.isEmpty())
        return QString();
    const Result<db::ChainHead> head = db::historyHead(copy);
    if (!head)
        return QStringLiteral("备份文件的修改记录读不出: ") + head.error();
    if (headText(*head) != facts.chainHead)
        return QStringLiteral("备份文件的修改记录(%1)与诊所当时的(%2)不同").arg(headText(*head), facts.chainHead);
    return QString();
}

Result<bool> backupDue(db::Database &database, const QDateTime &now)
{
    // Due unless some verified, kept record lies at or before now and is less than 24 hours old:
    // one 23 hours back makes it not due, 25 hours back due, and a record timed after now is
    // ignored.
    Result<std::vector<BackupRecord>> records = backupRecords(database);
    if (!records)
        return records.status();
    for (const BackupRecord &r : *records) {
        if (r.verified() && r.kept() && r.time.isValid() && r.time <= now && r.time.secsTo(now) < 24 * 3600)
            return false;
    }
    return true;
}

QString drillRestore(const QString &copy, const QString &scratchFolder)
{
    QDir().mkpath(scratchFolder);
    // The scratch folder is deleted with its contents when scratch leaves scope; restored and
    // original are declared after it, so they are closed first.
    QTemporaryDir scratch(QDir(scratchFolder).filePath(QStringLiteral("Tessaly演练-XXXXXX")));
    if (!scratch.isValid())
        return QStringLiteral("临时文件夹不能建立: ") + scratch.errorString();
    // The restore of a clinic file: the copy put in place of the clinic.
    const QString clinic = scratch.filePath(databaseFileName());
    if (Status s = db::copyFileReplacing(copy, clinic); !s)
        return QStringLiteral("恢复失败: ") + s.error();
    db::Database restored;
    if (Status s = restored.open(clinic, databasePassword()); !s)
        return QStringLiteral("恢复的诊所打不开: ") + s.error();
    db::Database original;
    if (Status s = original.open(copy, databasePassword()); !s)
        return QStringLiteral("备份文件打不开: ") + s.error();
    Result<QStringList> tables = tablesToCopy(original, ClinicCopyKind::Whole);
    if (!tables)
        return tables.error();
    // The history chain is checked only when the copy holds 修改记录.
    if (tables->contains(QStringLiteral("修改记录"))) {
        Result<db::ChainCheck> chain = db::checkHistory(restored);
        if (!chain)
            return QStringLiteral("修改记录读不出: ") + chain.error();
        if (chain->broken)
            return QStringLiteral("修改记录第 %1 行不符: %2").arg(*chain->broken).arg(chain->reason);
    }
    // The restore passes only when every copied table matches row by row between the backup and
    // the restored file.
    if (Status s = db::compareRows(original, restored, *tables); !s)
        return QStringLiteral("恢复的诊所与备份不同: ") + s.error();
    return QString();
}

BackupOutcome makeAutomaticBackup(const BackupRun &run)
{
    db::Database &database = *run.database;
    const BackupSettings &settings = run.settings;
    // The record table is ensured before anything reads or writes it.
    if (Status s = prepareBackupRecords(database); !s)
        return outcome(BackupOutcome::What::Failed, QStringLiteral("备份记录表不能建立: ") + s.error());
    // Why no copy is to be made now; nothing when one is.
    const auto notNow = [&]() -> std::optional<BackupOutcome> {
        // force skips the due check only; the lock is still required.
        if (run.force)
            return std::nullopt;
        Result<bool> due = backupDue(database, run.now);
        if (!due)
            return outcome(BackupOutcome::What::Failed, due.error());
        if (!*due)
            return outcome(BackupOutcome::What::NotDue, QString());
        return std::nullopt;
    };
    if (std::optional<BackupOutcome> skipped = notNow())
        return *skipped;
    if (!QDir().mkpath(settings.folder) || !QFileInfo(settings.folder).isDir())
        return outcome(BackupOutcome::What::Failed, QStringLiteral("备份文件夹不能建立: ") + settings.folder);

    RunLock lock(database, settings.folder);
    // failure is set only when the lock could not be taken for a reason other than another holder.
    if (!lock.failure().isEmpty())
        return outcome(BackupOutcome::What::Failed, lock.failure());
    if (!lock.held())
        return outcome(BackupOutcome::What::Elsewhere, QStringLiteral("另一个工作站正在备份"));
    // Someone may have made it while this one waited for the lock.
    if (std::optional<BackupOutcome> skipped = notNow())
        return *skipped;
    // Leftovers are removed only while the lock is held, so no running copy's .partial file is
    // deleted.
    removeLeftovers(settings.folder);

    QString target = QDir(settings.folder).filePath(automaticCopyName(run.now));
    // A taken name gets -2, then -3 and so on until one is free.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(settings.folder).filePath(automaticCopyName(run.now).replace(QStringLiteral(".BAK"), QStringLiteral("-%1.BAK").arg(n)));

    BackupRecord record;
    record.time = run.now;
    record.computer = QSysInfo::machineHostName();
    record.file = QFileInfo(target).absoluteFilePath();
    record.kind = automaticKind();

    CopyFacts facts;
    const Status written = writeCheckedCopy(run, target, facts);
    // A stopped run writes no record, so the copy stays due.
    if (written.isAborted())
        return outcome(BackupOutcome::What::Stopped, QStringLiteral("备份没有完成，稍后再做"));
    if (!written) {
        // A failed copy is still recorded with its error as the result, which backupStatus
        // reports.
        record.result = written.error();
        (void)insertRecord(database, record, QStringLiteral("备份失败"));
        return outcome(BackupOutcome::What::Failed, written.error());
    }
    record.size = QFileInfo(target).size();
    record.result = verifiedResult();
    record.chainHead = facts.chainHead;
    Result<qint64> id = insertRecord(database, record, QStringLiteral("自动备份"));
    BackupOutcome done = outcome(BackupOutcome::What::Made, QString());
    done.file = target;
    // The copy stands even if its record fails; without an id the drill below is skipped.
    if (!id)
        done.warnings << QStringLiteral("备份已做好，但没能记下: ") + id.error();

    // The second folder: a byte copy of the checked one, checked again.
    if (!settings.secondFolder.isEmpty()) {
        if (!QFileInfo(settings.secondFolder).isDir()) {
            done.warnings << QStringLiteral("第二个备份文件夹不在: ") + settings.secondFolder;
        } else {
            // The second record keeps the first one's fields, with the file and, below, the result
            // and size changed.
            BackupRecord second = record;
            second.file = QDir(settings.secondFolder).filePath(QFileInfo(target).fileName());
            Status copied = db::copyFileReplacing(target, second.file);
            // The byte copy is checked again against the same facts; an empty string means it
            // passed.
            QString failed = copied ? checkCopy(second.file, facts) : copied.error();
            if (!failed.isEmpty()) {
                QFile::remove(second.file);
                second.result = failed;
                second.size = 0;
                done.warnings << QStringLiteral("第二个备份文件夹的备份失败: ") + failed;
                // failures receives the same text as the warning, marking the entries that are
                // failures rather than notes.
                done.failures << done.warnings.last();
                (void)insertRecord(database, second, QStringLiteral("备份失败"));
            } else {
                second.size = QFileInfo(second.file).size();
                (void)insertRecord(database, second, QStringLiteral("自动备份"));
            }
        }
    }

    // The copies let go, in each folder.
    if (Result<std::vector<BackupRecord>> records = backupRecords(database)) {
        // Rotation reads the records again so the rows inserted by this run are included.
        rotate(database, *records, settings.folder, run.now, done.warnings);
        if (!settings.secondFolder.isEmpty() && QFileInfo(settings.secondFolder).isDir())
            rotate(database, *records, settings.secondFolder, run.now, done.warnings);
        // Once a month the newest copy is restored for a drill.
        QDateTime lastDrill;
        // The newest drill time across all records decides whether one is due.
        for (const BackupRecord &r : *records) {
            if (r.drillTime.isValid() && (!lastDrill.isValid() || r.drillTime > lastDrill))
                lastDrill = r.drillTime;
        }
        // The drill needs this run's record to store its result, and is skipped when stop is set.
        if (id && (!lastDrill.isValid() || lastDrill.daysTo(run.now) >= kDrillEveryDays) && !(run.stop && run.stop->load())) {
            const QString drilled = drillRestore(target, QDir::tempPath());
            // 一致 is stored for a passed drill; otherwise the failure text is stored.
            const QString result = drilled.isEmpty() ? QStringLiteral("一致") : drilled;
            if (!drilled.isEmpty()) {
                done.warnings << QStringLiteral("恢复演练失败: ") + drilled;
                done.failures << done.warnings.last();
            }
            if (Status s = updateRecord(database, *id, QStringLiteral("演练时间 = ?, 演练结果 = ?"),
                                        {db::dateTimeText(run.now), result}, QStringLiteral("恢复演练"),
                                        {{QStringLiteral("文件"), target}, {QStringLiteral("结果"), result}});
                !s)
                done.warnings << s.error();
        }
    } else {
        done.warnings << records.error();
    }
    if (run.progress)
        run.progress(1000);
    return done;
}

BackupStatus backupStatus(const std::vector<BackupRecord> &records, const BackupSettings &settings, const QDateTime &now)
{
    const BackupRecord *good = nullptr;
    const BackupRecord *failed = nullptr;
    for (const BackupRecord &r : records) {
        // good is the newest verified, kept copy and failed the newest unverified one.
        if (r.verified() && r.kept() && (!good || r.time > good->time))
            good = &r;
        if (!r.verified() && (!failed || r.time > failed->time))
            failed = &r;
    }
    const auto warn = [](const QString &text) { return BackupStatus{QStringLiteral("备份警告: ") + text, true}; };
    // An unverified copy newer than every good one takes precedence and reports its result.
    if (failed && (!good || failed->time > good->time))
        return warn(QStringLiteral("上次备份没有通过校验(%1)").arg(failed->result));
    if (!good)
        return warn(QStringLiteral("还没有验证过的备份"));
    if (!settings.folder.isEmpty() && !QFileInfo(settings.folder).isDir())
        return warn(QStringLiteral("备份文件夹不在: ") + settings.folder);
    if (!settings.secondFolder.isEmpty() && !QFileInfo(settings.secondFolder).isDir())
        return warn(QStringLiteral("第二个备份文件夹不在: ") + settings.secondFolder);
    // daysTo counts calendar days: with warnAfterDays 3, a copy 4 days back warns and one 3 days
    // back does not.
    if (good->time.daysTo(now) > settings.warnAfterDays)
        return warn(QStringLiteral("上次备份 %1，已超过%2天").arg(dayWords(good->time, now)).arg(settings.warnAfterDays));
    return {QStringLiteral("上次备份: %1，%2").arg(dayWords(good->time, now), verifiedResult()), false};
}

} // namespace tessaly
