#include "DatabaseCheck.h"

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "shell/DatabaseFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QVersionNumber>

namespace tessaly::test {

namespace {

// Returns the first column of every row as text, in the query's order. A failed open comes back as
// an error that names the query.
Result<QStringList> column(db::Database &database, const QString &sql)
{
    db::RecordSet set(database);
    set.setSql(sql);
    if (Status s = set.open(); !s)
        return Status::failure(sql + QStringLiteral(": ") + s.error());
    QStringList values;
    for (int row = 0; row < set.recordCount(); ++row)
        values.append(set.valueAt(row, 0).toString());
    return values;
}

// integrity_check, and cipher_integrity_check where the library has it; true in *pagesChecked
// when the latter ran.
Status checkStructure(db::Database &database, bool *pagesChecked)
{
    *pagesChecked = false;
    const Result<QStringList> verdict = column(database, QStringLiteral("PRAGMA integrity_check"));
    if (!verdict)
        return verdict.status();
    // Anything other than exactly one row reading ok fails, and every row is reported, one per
    // line.
    if (*verdict != QStringList{QStringLiteral("ok")})
        return Status::failure(QStringLiteral("integrity_check: ") + verdict->join(u'\n'));
    if (hasCipherIntegrityCheck(database)) {
        const Result<QStringList> pages = column(database, QStringLiteral("PRAGMA cipher_integrity_check"));
        if (!pages)
            return pages.status();
        if (!pages->isEmpty())
            return Status::failure(QStringLiteral("cipher_integrity_check: ") + pages->join(u'\n'));
        *pagesChecked = true;
    }
    return {};
}

} // namespace

bool hasCipherIntegrityCheck(db::Database &database)
{
    const Result<QStringList> version = column(database, QStringLiteral("PRAGMA cipher_version"));
    if (!version || version->isEmpty())
        return false;
    return QVersionNumber::fromString(version->first()) >= QVersionNumber(4, 0, 1);
}

Status checkIntegrity(db::Database &database)
{
    bool pagesChecked = false;
    // When the page check ran, the digest is skipped. Otherwise reading every row through
    // contentDigest stands in for it, and only its failure matters.
    if (Status s = checkStructure(database, &pagesChecked); !s || pagesChecked)
        return s;
    const Result<QByteArray> digest = contentDigest(database);
    return digest ? Status() : digest.status();
}

Result<QByteArray> contentDigest(db::Database &database)
{
    Result<QStringList> tables =
        column(database, QStringLiteral("select name from sqlite_master where type='table' order by name"));
    if (!tables)
        return tables.status();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &table : std::as_const(*tables)) {
        // sqlite_sequence has no ID column, so it is sorted by name instead.
        const bool keyed = table != u"sqlite_sequence";
        // A backup, a restore and a compaction each add a row of their own to the history (and
        // move its counter); everything else must be as it was.
        QString where;
        if (table == u"修改记录")
            where = QStringLiteral(" where 动作 not in ('备份', '恢复', '压缩')");
        else if (!keyed)
            where = QStringLiteral(" where name not in ('修改记录', '备份记录')");
        else if (table == u"备份记录")
            continue; // the copies themselves
        db::RecordSet set(database);
        set.setSql(QStringLiteral("select * from \"%1\"%2%3")
                       .arg(table, where, keyed ? QStringLiteral(" order by ID") : QStringLiteral(" order by name")));
        if (Status s = set.open(); !s)
            return Status::failure(table + QStringLiteral(": ") + s.error());
        // The table name and row count go in before the rows, so an empty table still changes the
        // digest.
        hash.addData(table.toUtf8());
        hash.addData(QByteArray::number(set.recordCount()));
        for (int row = 0; row < set.recordCount(); ++row) {
            for (int field = 0; field < set.fieldCount(); ++field) {
                const QVariant value = set.valueAt(row, field);
                // NULL is hashed as a five-byte marker that starts with a zero byte, so it differs
                // from an empty text. Every field is followed by "|".
                hash.addData(value.isNull() ? QByteArray("\0null", 5)
                             : value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                       : value.toString().toUtf8());
                hash.addData("|");
            }
        }
    }
    return hash.result();
}

Result<DatabaseState> inspectClinicFile(const QString &path)
{
    db::Database database;
    if (Status s = database.open(path, databasePassword()); !s)
        return s;
    // The digest reads every row in full: the pages' own check where the library has none.
    bool pagesChecked = false;
    if (Status s = checkStructure(database, &pagesChecked); !s)
        return s;
    DatabaseState state;
    const Result<db::TableRowCounts> counts = db::tableRowCounts(database);
    if (!counts)
        return counts.status();
    state.counts = *counts;
    // The digest is taken even when the page check ran, because it is the state compared across
    // runs.
    const Result<QByteArray> digest = contentDigest(database);
    if (!digest)
        return digest.status();
    state.digest = *digest;
    return state;
}

QStringList leftovers(const QString &dir, const QString &pattern)
{
    // Hidden is included so that dot-named temporary files are listed too.
    return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace tessaly::test
