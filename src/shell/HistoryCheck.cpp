/*
 * Checks the clinic's history at login in two ways: whether the newest rows fit their chain, and
 * whether the row this workstation remembered still carries the hash it had. That row is kept in
 * the settings file's history section, tied to the database's path. It is replaced by the newest
 * row only when neither check found a problem.
 */
#include "shell/HistoryCheck.h"

#include "platform/database/Database.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

namespace tessaly {

namespace {

const QString kSection = QStringLiteral("history");
const QString kClinicKey = QStringLiteral("clinic");
const QString kRowKey = QStringLiteral("row");
const QString kHashKey = QStringLiteral("hash");

// How many of the newest rows are checked at each login: a few months of a busy clinic, read in
// a moment. The whole chain is checked in 数据维护.
constexpr qint64 kNewestRows = 2000;

} // namespace

QString chainCheckText(const db::ChainCheck &check)
{
    if (check.broken)
        return check.reason;
    return QStringLiteral("修改记录 %1 条,全部完好。").arg(check.rows);
}

Result<QString> checkHistoryAtStart(const AppContext &context)
{
    db::Database &database = context.dm->ADOCqm;
    const Result<db::HistoryMark> head = db::newestHistoryRow(database);
    if (!head)
        return head.status();
    // A newest key of 0 ends the check with no finding and nothing remembered.
    if (head->key == 0)
        return QString();

    QStringList problems;
    // Only the chain from 2000 keys below the newest is checked, which keeps the login quick.
    const Result<db::ChainCheck> newest = db::checkHistory(database, head->key - kNewestRows);
    if (!newest)
        return newest.status();
    if (newest->broken)
        problems << newest->reason;

    const IniFile settings = OpenSettingsFile(context.paths);
    // The remembered row counts only for the same database path: after another clinic was opened,
    // or after forgetHistoryAnchor emptied the path, it is skipped and then replaced.
    if (settings.readString(kSection, kClinicKey) == database.path()) {
        bool numbered = false;
        const qint64 row = settings.readString(kSection, kRowKey).toLongLong(&numbered);
        const QString hash = settings.readString(kSection, kHashKey);
        if (numbered && !hash.isEmpty()) {
            // A null result means the row is gone, and the message tells that apart from a changed
            // hash.
            Result<QVariant> stored = database.scalar(QStringLiteral("select 散列 from 修改记录 where ID = ?"), {QVariant(row)});
            if (!stored)
                return stored.status();
            if (stored->toString() != hash)
                problems << QStringLiteral("这台电脑上次看到的修改记录第 %1 号%2:修改记录在那之前被改写过,或者诊所的数据被换成了别的。")
                                .arg(row)
                                .arg(stored->isNull() ? QStringLiteral("已经不在了") : QStringLiteral("和当时不一样"));
        }
    }
    // Remembered only while the chain holds: a broken one is said again at the next login.
    if (problems.isEmpty()) {
        // Each write runs only when the one before it succeeded, and the first failure is returned
        // as the status.
        Status kept = settings.writeString(kSection, kClinicKey, database.path());
        if (kept)
            kept = settings.writeString(kSection, kRowKey, QString::number(head->key));
        if (kept)
            kept = settings.writeString(kSection, kHashKey, head->hash);
        if (!kept)
            return kept;
        return QString();
    }
    return QStringLiteral("修改记录的校验没有通过:\n%1\n请管理员在 数据维护 → 完整性校验 中检查全部修改记录,并与备份比较。")
        .arg(problems.join(u'\n'));
}

Status forgetHistoryAnchor(const AppContext &context)
{
    return OpenSettingsFile(context.paths).writeString(kSection, kClinicKey, QString());
}

} // namespace tessaly
