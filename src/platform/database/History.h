#pragma once

#include "platform/base/Status.h"
#include "platform/database/TableSchema.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <span>

struct sqlite3;

namespace tessaly::db {

class Database;

// The history of a clinic: every change of a recorded table and every event (a login, a print,
// a backup) is one row of 修改记录, written by the database itself in the transaction of the change
// and chained to the row before it by a hash. Bytes (notes, pictures) are kept once each in
// 历史内容, named by their SHA-256, so a caption changed does not copy its picture again.
//
// A row of 修改记录 as stored.
struct HistoryEntry {
    qint64 id = 0;
    QString time; // "yyyy-MM-dd HH:mm:ss.zzz", the writer's clock (the server's on a server)
    QString user;
    QString workstation;
    QString action; // 新增, 修改, 删除 for rows; an event's own word otherwise
    QString table;  // the table changed or concerned; may be empty for an event
    QVariant row;   // the key of the row changed or concerned; null when none
    QString content; // {"column": [old, new], ...}: the columns that changed; an event's details
    QString hash;
};

class RowStore;

// The columns of 修改记录 in the order historyEntryAt reads them: "ID, 时间, ..., 散列".
QString historyColumns();
// Row r of rows selected with historyColumns().
HistoryEntry historyEntryAt(const RowStore &rows, int r);

// The hash of a history row, in lower-case hex: SHA-256 over the bytes of
//
//   previous || field(time) || field(user) || field(workstation) || field(action) || field(table)
//            || field(row) || field(content)
//
// where previous is the hash of the row before (64 '0' for the first row), field(x) is "-" for a
// NULL (only row may be NULL: the triggers store the other fields as text, empty at least) and
// otherwise the length of x's UTF-8 bytes in decimal, ':' and those bytes, and row is
// written in decimal. The server's trigger function 历史散列 computes the same; tests hold the two
// together.
QString historyHash(const QString &previous, const HistoryEntry &entry);
QString firstPreviousHash();

// The SHA-256 of bytes in lower-case hex, as 历史内容 names them.
QString bytesDigest(const QByteArray &bytes);

// Who writes: reaches the triggers of a file through functions of its connection, and the
// server's through settings of the session.
struct Writer {
    QString user;
    QString workstation;
};

// The functions the history's triggers call in a clinic file, made on its connection: the writer,
// the time, a row's hash, a change's content and a digest of bytes. A file's history cannot be
// written where these are missing (another program opening it): such a write fails.
void addHistoryFunctions(sqlite3 *db, const Writer *writer);

// Tests only: the clock the file's history reads (a clock that goes backwards); empty for the
// system's.
void setHistoryClockForTests(std::function<QDateTime()> clock);

// How a column shows in the history.
// The result of checking the chain.
struct ChainCheck {
    qint64 rows = 0;              // the rows checked (from a key: those after it)
    QString head;                 // the hash of the last row ("" without rows)
    std::optional<qint64> broken; // the key of the first row that does not fit
    QString reason;               // why it does not fit
};

// Checks every row of the history from the first (or from the row after `after`, whose hash is
// then taken as given) and the digests of the kept bytes. Reads in one snapshot.
Result<ChainCheck> checkHistory(Database &database, std::optional<qint64> fromKey = std::nullopt);

// The number of rows and the hash of the last one: what a backup and a printed record carry.
struct ChainHead {
    qint64 rows = 0;
    qint64 lastKey = 0;
    QString hash;
};
Result<ChainHead> historyHead(Database &database);

// The newest row's key and hash, read without counting the history (key 0: no rows).
struct HistoryMark {
    qint64 key = 0;
    QString hash;
};
Result<HistoryMark> newestHistoryRow(Database &database);
// Whether the history of an earlier copy of a clinic (a backup) is still the start of the
// clinic's: the copy's last row is there with the same hash. Empty when it is; otherwise why not.
Result<QString> compareWithCopy(Database &clinic, Database &copy);

// "修改记录 1234 条, 末尾 3f5a9c…" in the form printed and kept with backups.
QString chainHeadText(const ChainHead &head);

} // namespace tessaly::db
