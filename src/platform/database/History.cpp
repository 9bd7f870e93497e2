/*
 * Registers, on a clinic file's connection, the SQL functions the history triggers call (writer,
 * time, row hash, digest, change content), and recomputes the same hash chain in C++ to check it.
 * Both the SQL function rowHash and historyHash feed hashOf, so a stored hash and a recomputed one
 * agree only while the two pass the same fields in the same order. checkHistory reads 修改记录 in
 * pages inside one snapshot and recomputes each row's hash from the stored hash of the row before.
 * On a full check it then compares every 历史内容 row with its digest. historyHead, newestHistoryRow
 * and compareWithCopy read the newest row, so a backup's history can be matched against the
 * clinic's.
 */
#include "platform/database/History.h"

#include "platform/database/Database.h"
#include "platform/database/RowStore.h"

#include <QCryptographicHash>

#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <vector>

namespace tessaly::db {

namespace {

// A function-local static shared by every connection of the process; empty means the system clock.
std::function<QDateTime()> &historyClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// The length prefix keeps the encoding unambiguous: "ab","c" gives "2:ab1:c" while "a","bc" gives
// "1:a2:bc". A NULL gives "-", which differs from an empty value's "0:".
void appendField(QByteArray &out, const QByteArray *value)
{
    if (!value) {
        out += '-';
        return;
    }
    out += QByteArray::number(value->size());
    out += ':';
    out += *value;
}

QString hashOf(const QByteArray &previous, const std::vector<const QByteArray *> &fields)
{
    // The previous hash goes in first, with no length prefix; the fields follow in the order
    // given.
    QByteArray input = previous;
    for (const QByteArray *field : fields)
        appendField(input, field);
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

// ---- the file's functions -----------------------------------------------------------------

QByteArray argumentBytes(sqlite3_value *value)
{
    const void *data = sqlite3_value_blob(value);
    const int size = sqlite3_value_bytes(value);
    // A zero-length blob may come back as a null pointer; it then counts as empty bytes.
    return data ? QByteArray(static_cast<const char *>(data), size) : QByteArray("");
}

QByteArray argumentText(sqlite3_value *value)
{
    const unsigned char *text = sqlite3_value_text(value);
    // The size is read after sqlite3_value_text, so it counts the UTF-8 bytes of the converted
    // text.
    return text ? QByteArray(reinterpret_cast<const char *>(text), sqlite3_value_bytes(value)) : QByteArray("");
}

void resultText(sqlite3_context *context, const QByteArray &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is a temporary that is freed when
    // the caller returns.
    sqlite3_result_text64(context, text.constData(), static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

void writerUser(sqlite3_context *context, int, sqlite3_value **)
{
    // The user data is the Writer passed to add, so that Writer must stay alive for as long as the
    // connection can call these functions.
    resultText(context, static_cast<const Writer *>(sqlite3_user_data(context))->user.toUtf8());
}

void writerWorkstation(sqlite3_context *context, int, sqlite3_value **)
{
    resultText(context, static_cast<const Writer *>(sqlite3_user_data(context))->workstation.toUtf8());
}

void currentTime(sqlite3_context *context, int, sqlite3_value **)
{
    // The test clock replaces the system's when one is set.
    const QDateTime now = historyClock() ? historyClock()() : QDateTime::currentDateTime();
    // The same form as HistoryEntry::time, so the hash covers the exact text stored.
    resultText(context, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8());
}

// values[0] is the previous hash and values 1 to 7 are the fields in historyHash's order. The
// pointers are taken in a second loop, once texts no longer grows, and a NULL argument becomes
// nullptr so it hashes as "-".
void rowHash(sqlite3_context *context, int count, sqlite3_value **values)
{
    std::vector<QByteArray> texts;
    std::vector<const QByteArray *> fields;
    texts.reserve(static_cast<size_t>(count));
    for (int i = 1; i < count; ++i)
        texts.push_back(argumentText(values[i]));
    for (int i = 1; i < count; ++i)
        fields.push_back(sqlite3_value_type(values[i]) == SQLITE_NULL ? nullptr : &texts[static_cast<size_t>(i - 1)]);
    resultText(context, hashOf(argumentText(values[0]), fields).toLatin1());
}

void digest(sqlite3_context *context, int, sqlite3_value **values)
{
    // NULL stays NULL: a column without bytes gets no digest.
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    resultText(context, bytesDigest(argumentBytes(values[0])).toLatin1());
}

void appendJsonString(QByteArray &out, const QByteArray &utf8)
{
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

void appendJsonValue(QByteArray &out, sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        out += "null";
        return;
    case SQLITE_INTEGER:
        out += QByteArray::number(sqlite3_value_int64(value));
        return;
    case SQLITE_FLOAT:
        // 17 significant digits, so the text reads back as the same double.
        out += QByteArray::number(sqlite3_value_double(value), 'g', 17);
        return;
    case SQLITE_BLOB: {
        const QByteArray bytes = argumentBytes(value);
        // Bytes are never copied into the content: only their digest and length, e.g.
        // {"sha256":"…","bytes":1024}.
        out += "{\"sha256\":\"" + bytesDigest(bytes).toLatin1() + "\",\"bytes\":" + QByteArray::number(bytes.size()) + '}';
        return;
    }
    default:
        appendJsonString(out, argumentText(value));
    }
}

bool sameValue(sqlite3_value *a, sqlite3_value *b)
{
    // Values of different storage classes never count as the same, so integer 1 and real 1.0 are
    // recorded as a change.
    const int type = sqlite3_value_type(a);
    if (type != sqlite3_value_type(b))
        return false;
    switch (type) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT:
        return sqlite3_value_double(a) == sqlite3_value_double(b);
    case SQLITE_BLOB: {
        const int size = sqlite3_value_bytes(a);
        if (size != sqlite3_value_bytes(b))
            return false;
        // A size of 0 skips memcmp, whose pointers may then be null.
        return size == 0 || std::memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b), static_cast<size_t>(size)) == 0;
    }
    default:
        return argumentText(a) == argumentText(b);
    }
}

// 修改内容(name, old, new, name, old, new, ...): {"name":[old,new],...} for the pairs that differ,
// in the order given; bytes are named by their digest and length.
void changeContent(sqlite3_context *context, int count, sqlite3_value **values)
{
    // For example 修改内容('名字','甲','乙','年龄',3,3) gives {"名字":["甲","乙"]}; arguments after the last
    // full triple are ignored.
    QByteArray out = "{";
    for (int i = 0; i + 2 < count; i += 3) {
        if (sameValue(values[i + 1], values[i + 2]))
            continue;
        // A size above 1 means a pair was already written after the opening brace.
        if (out.size() > 1)
            out += ',';
        appendJsonString(out, argumentText(values[i]));
        out += ":[";
        appendJsonValue(out, values[i + 1]);
        out += ',';
        appendJsonValue(out, values[i + 2]);
        out += ']';
    }
    out += '}';
    resultText(context, out);
}

using Function = void (*)(sqlite3_context *, int, sqlite3_value **);

void add(sqlite3 *db, const char *name, int arguments, Function function, const Writer *writer, bool deterministic)
{
    // Only the pure functions are marked deterministic; the writer and time functions must be
    // called afresh each time.
    sqlite3_create_function_v2(db, name, arguments, SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0),
                               const_cast<Writer *>(writer), function, nullptr, nullptr, nullptr);
}

} // namespace

// The previous hash used for the first row of a chain.
QString firstPreviousHash() { return QString(64, u'0'); }

// The order must match the column indexes that historyEntryAt reads.
QString historyColumns() { return QStringLiteral("ID, 时间, 用户, 电脑, 动作, 表名, 行ID, 内容, 散列"); }

HistoryEntry historyEntryAt(const RowStore &rows, int r)
{
    HistoryEntry entry;
    entry.id = rows.value(r, 0).toLongLong();
    entry.time = rows.value(r, 1).toString();
    entry.user = rows.value(r, 2).toString();
    entry.workstation = rows.value(r, 3).toString();
    entry.action = rows.value(r, 4).toString();
    entry.table = rows.value(r, 5).toString();
    entry.row = rows.value(r, 6);
    entry.content = rows.value(r, 7).toString();
    entry.hash = rows.value(r, 8).toString();
    return entry;
}

QString historyHash(const QString &previous, const HistoryEntry &entry)
{
    // The row key is hashed as decimal text, and a null key is passed as nullptr at index 5 so it
    // hashes as "-", as the trigger does.
    const QString texts[] = {entry.time, entry.user, entry.workstation, entry.action, entry.table,
                             entry.row.isNull() ? QString() : QString::number(entry.row.toLongLong()), entry.content};
    std::vector<QByteArray> bytes;
    std::vector<const QByteArray *> fields;
    bytes.reserve(std::size(texts));
    for (const QString &text : texts)
        bytes.push_back(text.toUtf8());
    for (size_t i = 0; i < bytes.size(); ++i)
        fields.push_back(i == 5 && entry.row.isNull() ? nullptr : &bytes[i]);
    return hashOf(previous.toLatin1(), fields);
}

QString bytesDigest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void addHistoryFunctions(sqlite3 *db, const Writer *writer)
{
    add(db, "当前用户", 0, writerUser, writer, false);
    add(db, "当前电脑", 0, writerWorkstation, writer, false);
    add(db, "当前时间", 0, currentTime, writer, false);
    // Eight arguments: the previous hash and the seven fields.
    add(db, "历史散列", 8, rowHash, writer, true);
    add(db, "摘要", 1, digest, writer, true);
    // A count of -1 accepts any number of arguments (the name, old and new triples).
    add(db, "修改内容", -1, changeContent, writer, true);
}

// Replaces the process-wide clock; an empty function brings back the system's.
void setHistoryClockForTests(std::function<QDateTime()> clock) { historyClock() = std::move(clock); }

Result<ChainCheck> checkHistory(Database &database, std::optional<qint64> fromKey)
{
    ChainCheck check;
    QString previous = firstPreviousHash();
    qint64 after = 0;
    std::vector<FieldInfo> fields;
    RowStore rows;
    if (Status s = database.beginSnapshot(); !s)
        return s;
    // Every return goes through done, so the snapshot transaction is always rolled back.
    const auto done = [&database](Result<ChainCheck> result) {
        database.rollback();
        return result;
    };
    if (fromKey) {
        // The row the check starts after is taken as it stands.
        if (Status s = database.select(QStringLiteral("select ID, 散列 from 修改记录 where ID <= ? order by ID desc limit 1"),
                                       {QVariant(*fromKey)}, fields, rows);
            !s)
            return done(s);
        if (rows.rowCount() > 0) {
            after = rows.value(0, 0).toLongLong();
            previous = rows.value(0, 1).toString();
        }
        // The start row's hash stands as the head until a later row replaces it.
        check.head = after > 0 ? previous : QString();
    }
    // In pages, so that a history of many years is never held whole.
    constexpr int kPage = 2000;
    // Keyset paging on ID > after: each page starts after the last row checked, and a short page
    // ends the loop.
    for (;;) {
        rows = RowStore();
        if (Status s = database.select(QStringLiteral("select %1 from 修改记录 where ID > ? order by ID limit %2")
                                           .arg(historyColumns())
                                           .arg(kPage),
                                       {QVariant(after)}, fields, rows);
            !s)
            return done(s);
        for (int r = 0; r < rows.rowCount(); ++r) {
            const HistoryEntry entry = historyEntryAt(rows, r);
            // Each expected hash comes from the previous row's stored hash, so an edited row fails
            // itself and a deleted row makes the row after it fail.
            const QString expected = historyHash(previous, entry);
            if (expected != entry.hash) {
                // Which row it is, counted only when one does not fit: a count of a long history
                // reads all of it.
                qint64 ordinal = check.rows + 1;
                // From a key, check.rows counts only the rows after it, so the row's true position
                // is counted from the table.
                if (fromKey) {
                    Result<QVariant> upTo = database.scalar(QStringLiteral("select count(*) from 修改记录 where ID <= ?"), {QVariant(entry.id)});
                    if (!upTo)
                        return done(upTo.status());
                    ordinal = upTo->toLongLong();
                }
                check.broken = entry.id;
                check.reason = QStringLiteral("修改记录第 %1 条(编号 %2)与前后的记录对不上:它被改动过,或者它前面的记录被改动或删除了。")
                                   .arg(ordinal)
                                   .arg(entry.id);
                return done(check);
            }
            previous = entry.hash;
            ++check.rows;
            check.head = entry.hash;
            after = entry.id;
        }
        if (rows.rowCount() < kPage)
            break;
    }
    // The stored bytes are checked only on a full check.
    if (!fromKey) {
        // Every kept note and picture is still the one its digest names.
        qint64 afterContent = 0;
        for (;;) {
            rows = RowStore();
            // Smaller pages than the chain, since these rows carry whole notes and pictures.
            if (Status s = database.select(QStringLiteral("select ID, 摘要, 内容 from 历史内容 where ID > ? order by ID limit 200"),
                                           {QVariant(afterContent)}, fields, rows);
                !s)
                return done(s);
            for (int r = 0; r < rows.rowCount(); ++r) {
                afterContent = rows.value(r, 0).toLongLong();
                if (bytesDigest(rows.value(r, 2).toByteArray()) != rows.value(r, 1).toString()) {
                    check.reason = QStringLiteral("修改记录保存的内容(编号 %1)被改动过,与它的摘要对不上。").arg(afterContent);
                    // broken holds 0 here instead of a row's key, marking a content fault rather
                    // than a chain break.
                    check.broken = 0;
                    return done(check);
                }
            }
            if (rows.rowCount() < 200)
                break;
        }
    }
    return done(check);
}

Result<HistoryMark> newestHistoryRow(Database &database)
{
    std::vector<FieldInfo> fields;
    RowStore rows;
    if (Status s = database.select(QStringLiteral("select ID, 散列 from 修改记录 order by ID desc limit 1"), {}, fields, rows); !s)
        return s;
    // A key of 0 stands for an empty history.
    if (rows.rowCount() == 0)
        return HistoryMark();
    return HistoryMark{rows.value(0, 0).toLongLong(), rows.value(0, 1).toString()};
}

Result<ChainHead> historyHead(Database &database)
{
    std::vector<FieldInfo> fields;
    RowStore rows;
    // One statement, so the count, the largest key and the last hash come from the same read; on
    // an empty table coalesce gives 0 and the hash reads as empty text.
    if (Status s = database.select(QStringLiteral("select count(*), coalesce(max(ID), 0), "
                                                  "(select 散列 from 修改记录 order by ID desc limit 1) from 修改记录"),
                                   {}, fields, rows);
        !s)
        return s;
    ChainHead head;
    head.rows = rows.value(0, 0).toLongLong();
    head.lastKey = rows.value(0, 1).toLongLong();
    head.hash = rows.value(0, 2).toString();
    return head;
}

Result<QString> compareWithCopy(Database &clinic, Database &copy)
{
    const Result<ChainHead> copied = historyHead(copy);
    if (!copied)
        return copied.status();
    // A copy without history is the start of any history.
    if (copied->rows == 0)
        return QString();
    Result<QVariant> stored = clinic.scalar(QStringLiteral("select 散列 from 修改记录 where ID = ?"), {QVariant(copied->lastKey)});
    if (!stored)
        return stored.status();
    // A null result means the clinic has no row with the copy's last key.
    if (stored->isNull())
        return QStringLiteral("备份的最后一条修改记录(编号 %1)在诊所的修改记录里已经不在了。").arg(copied->lastKey);
    if (stored->toString() != copied->hash)
        return QStringLiteral("备份的最后一条修改记录(编号 %1)和诊所里的不一样:诊所的修改记录在那之前被改写过。")
            .arg(copied->lastKey);
    return QString();
}

QString chainHeadText(const ChainHead &head)
{
    // Only the first 16 hex characters of the hash are shown.
    return QStringLiteral("修改记录 %1 条, 末尾 %2").arg(head.rows).arg(head.hash.left(16));
}

} // namespace tessaly::db
