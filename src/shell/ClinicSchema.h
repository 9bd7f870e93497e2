#pragma once

#include "platform/base/Status.h"
#include "platform/database/TableSchema.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <span>

namespace tessaly {

namespace db {
class Database;
}

// The six tables of a clinic, in the order they are copied: their columns and indexes, described
// once for both engines.
std::span<const db::TableDef> clinicTableDefs();
// Their names.
QStringList clinicTables();

// Beside the six: the accounts (账户) and the visits' confirmations (就诊确认), recorded in the
// history like the six; and the history itself (修改记录, 历史内容).
QStringList accountableTables();
// Whether the database has a table or view of that name.
Result<bool> tableExists(db::Database &database, const QString &table);
QStringList historyTables();
// The description of a table whose changes the history records (the six and the accountable
// ones); null for any other name.
const db::TableDef *recordedTableDef(const QString &name);

enum class HistoryTriggers {
    Now,
    // After rows are copied in with their own history (a move, a backup): makeHistoryTriggers.
    Later,
};

// Makes the six tables, the accountable ones and the history's with their indexes on an open,
// empty database (a new file or a server database), in one transaction; the history records
// every change from then on. On a server it refuses a database that already has them.
Status makeClinicTables(db::Database &database, HistoryTriggers triggers = HistoryTriggers::Now);
// The triggers, and the index of the deleted rows by which a row kept only in the history (a
// deleted visit, its pictures) is found again.
Status makeHistoryTriggers(db::Database &database);

// A clinic made before the history: makes what it lacks of the tables above and the triggers, in
// one write turn, and records how many rows each table held when the history began (历史开始).
// Nothing when they are there.
Status prepareHistory(db::Database &database);

// The table of the clinic's copies (备份记录): made with a new clinic; made here in an older one
// when it lacks it (on a server by the tables' owner: a workstation may not make tables).
inline QString backupRecordsTable() { return QStringLiteral("备份记录"); }
Status prepareBackupRecords(db::Database &database);

// On a server: lets role work as a workstation does. It reads and writes the clinic's tables,
// reads the history, and adds to it only through 修改记录事件 (the database's own functions write
// the rows); it can neither change nor delete a row of the history. The tables stay their
// owner's, who runs this.
Status grantWorkstation(db::Database &server, const QString &role);

// An event's details as the history keeps them: {"name":"value",...}.
QString eventContent(const QVariantMap &details);

// Records an event (a login, a print, a backup) in the history: who and when are the database's.
Status recordEvent(db::Database &database, const QString &action, const QString &table = {},
                   const QVariant &row = {}, const QString &content = {});

// The first rows of a new clinic: the 管理员 account with the initial password (as its hash, to be
// changed at the first login once the clinic has personal logins), 用户表's row with the marker
// that the password has moved, and the clinic's name.
Status fillNewClinic(db::Database &database, const QString &clinicName);

// Moves a clinic file into an empty server database in one transaction: the tables are made,
// every row copied with its keys, and the copy compared row by row with the file before it is
// committed. Refuses a server database that already holds a clinic.
Status moveClinicIntoServer(const QString &source, const QByteArray &filePassword, db::Database &server);

inline QString initialPassword() { return QStringLiteral("888888"); }
// What 用户表.PassWord holds once the 管理员 account keeps the password as its hash.
inline QString movedPasswordMarker() { return QStringLiteral("已加密"); }
inline QString defaultClinicName() { return QStringLiteral("Varnel口腔诊所"); }

} // namespace tessaly
