/*
 * Gathers the recorded history (修改记录) of a patient or a visit, together with its pictures and
 * confirmations, including rows since deleted, and puts a deleted visit back. A Keys map ties each
 * row key to the visit it belongs to. childrenOf finds a visit's children that exist now or were
 * deleted, entriesOf reads their entries, and collect orders them and marks rows older than the
 * history. Each entry's content is JSON that maps a column to [before, after]. restoreVisit
 * rebuilds rows from the last deletion's before-values, takes their bytes from 历史内容 by digest, and
 * writes everything in one write turn.
 */
#include "shell/ClinicHistory.h"

#include "platform/database/Database.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/History.h"
#include "platform/database/RowStore.h"
#include "shell/ClinicSchema.h"
#include "shell/Session.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>
#include <set>

namespace tessaly {

namespace {

// These names are used both in statements and as the 表名 that history entries carry, so they must
// match exactly.
const QString kPatients = QStringLiteral("患者信息");
const QString kVisits = QStringLiteral("诊断表");
const QString kPictures = QStringLiteral("诊断图");
const QString kConfirmations = QStringLiteral("就诊确认");
const QString kVisitColumn = QStringLiteral("诊断ID");

// Bound values stay well below the least number an engine takes in one statement.
constexpr size_t kKeysAtOnce = 400;

// For example, 2 gives "?, ?". inSlices never calls the statements that use it with an empty
// slice.
QString placeholders(size_t count)
{
    QString text;
    for (size_t i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

// Calls run with each slice of keys small enough for one statement.
template <class Run>
Status inSlices(const std::vector<qint64> &keys, Run run)
{
    // For example, 900 keys give slices of 400, 400 and 100. An empty list never calls run and
    // succeeds. The first failing slice stops the loop and its status is returned.
    for (size_t from = 0; from < keys.size(); from += kKeysAtOnce) {
        const size_t count = std::min(kKeysAtOnce, keys.size() - from);
        std::vector<QVariant> slice;
        slice.reserve(count);
        for (size_t i = from; i < from + count; ++i)
            slice.push_back(keys[i]);
        if (Status s = run(slice); !s)
            return s;
    }
    return {};
}

std::vector<qint64> keysOf(const std::map<qint64, qint64> &keys)
{
    std::vector<qint64> list;
    list.reserve(keys.size());
    // Only the row keys are kept, in ascending order; the visit each one belongs to is dropped.
    for (const auto &[key, visit] : keys)
        list.push_back(key);
    return list;
}

QJsonObject contentObject(const QString &content)
{
    // Text that is not a JSON object gives an empty object, so every column then reads as missing.
    return QJsonDocument::fromJson(content.toUtf8()).object();
}

// The value a column held before the change an entry records.
QJsonValue oldValue(const QJsonObject &content, const QString &column)
{
    // A missing column, or one that is not an array, gives an undefined value, which isDouble and
    // isNull tests treat as absent.
    return content.value(column).toArray().at(0);
}

bool isRowAction(const QString &action)
{
    // Every other action, such as 历史开始 or 恢复就诊, is an event whose content is kept as details
    // rather than as column changes.
    return action == u"新增" || action == u"修改" || action == u"删除";
}

} // namespace

// ---- values --------------------------------------------------------------------------------

QString HistoryValue::digest() const { return value.toObject().value(QLatin1String("sha256")).toString(); }

qint64 HistoryValue::size() const
{
    // The result is -1 both for a value that is not bytes and for bytes without a "bytes" count.
    return isBytes() ? value.toObject().value(QLatin1String("bytes")).toInteger(-1) : -1;
}

QString HistoryValue::text() const
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // An integral double prints without a fraction, so 42.0 gives "42". Any other double uses
        // 15 significant digits, so 0.1 gives "0.1". Null, arrays and objects give empty text.
        const double number = value.toDouble();
        if (number == static_cast<double>(value.toInteger()))
            return QString::number(value.toInteger());
        return QString::number(number, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return {};
    }
}

// The markers collect adds for rows older than the history carry a row action of none, and
// beforeHistory rules them out.
bool HistoryRecord::isRowChange() const { return !beforeHistory && isRowAction(action); }

const FieldChange *HistoryRecord::change(const QString &column) const
{
    // The first change for that column wins; nullptr means the entry did not touch it.
    for (const FieldChange &c : changes) {
        if (c.column == column)
            return &c;
    }
    return nullptr;
}

std::vector<FieldChange> ClinicHistory::parseChanges(const QString &table, const QString &content)
{
    // The server's jsonb orders the names its own way and writes spaces; the file writes them in
    // column order. Read as JSON, put in the table's order.
    const QJsonObject object = contentObject(content);
    std::vector<FieldChange> changes;
    QStringList placed;
    const auto add = [&](const QString &column, db::ColumnKind kind) {
        const QJsonValue pair = object.value(column);
        if (!pair.isArray())
            return;
        const QJsonArray values = pair.toArray();
        // Index 0 is the value before the change and index 1 the value after it.
        changes.push_back({column, kind, {values.at(0)}, {values.at(1)}});
    };
    // Columns the description knows come first, in its order. An unrecorded table skips this loop,
    // so all of its columns fall to the loop below.
    if (const db::TableDef *def = recordedTableDef(table)) {
        for (const db::ColumnDef &column : def->columns) {
            const QString name = QString::fromUtf8(column.name);
            add(name, column.kind);
            // Every described column is marked as placed even when it was absent, so the loop
            // below never adds it a second time.
            placed << name;
        }
    }
    // A column the description does not know (a table of a later program) comes last.
    for (const QString &name : object.keys()) {
        if (!placed.contains(name))
            add(name, db::ColumnKind::Text);
    }
    return changes;
}

// ---- which rows ----------------------------------------------------------------------------

Status ClinicHistory::deletedRows(const QString &table, const QString &parentColumn, const std::vector<qint64> &parents,
                                  std::map<qint64, QJsonObject> &rows)
{
    // Only the deletions are read (a small index of their own), and of those only the ones whose
    // content holds the parent's key as digits; the JSON then says whether it is that column's.
    const std::set<qint64> wanted(parents.begin(), parents.end());
    return inSlices(parents, [&](const std::vector<QVariant> &slice) -> Status {
        std::vector<QVariant> params{table};
        QStringList conditions;
        for (const QVariant &parent : slice) {
            // The pattern only pre-filters the rows. "%42%" also matches 142 or 4200, so the JSON
            // check below decides.
            params.push_back(QStringLiteral("%") + QString::number(parent.toLongLong()) + QStringLiteral("%"));
            conditions << QStringLiteral("内容 like ?");
        }
        std::vector<db::FieldInfo> fields;
        db::RowStore found;
        if (Status s = m_database.select(QStringLiteral("select 行ID, 内容 from 修改记录 where 动作 = '删除' and 表名 = ? and (%1) "
                                                        "order by ID")
                                             .arg(conditions.join(QStringLiteral(" or "))),
                                         params, fields, found);
            !s)
            return s;
        for (int r = 0; r < found.rowCount(); ++r) {
            const QJsonObject content = contentObject(found.value(r, 1).toString());
            const QJsonValue parent = oldValue(content, parentColumn);
            // The parent column's old value must be a number among the wanted keys. Text that
            // merely holds the digits elsewhere is ignored.
            if (parent.isDouble() && wanted.count(parent.toInteger()))
                rows[found.value(r, 0).toLongLong()] = content; // a later deletion replaces an earlier
        }
        return {};
    });
}

Status ClinicHistory::lastDeletions(const QString &table, const std::vector<qint64> &keys, std::map<qint64, QJsonObject> &rows)
{
    // The rows come back in ascending ID order, so a later deletion of the same 行ID overwrites the
    // map entry. Only the last deletion is kept.
    return inSlices(keys, [&](const std::vector<QVariant> &slice) -> Status {
        std::vector<QVariant> params{table};
        params.insert(params.end(), slice.begin(), slice.end());
        std::vector<db::FieldInfo> fields;
        db::RowStore found;
        if (Status s = m_database.select(QStringLiteral("select 行ID, 内容 from 修改记录 where 动作 = '删除' and 表名 = ? "
                                                        "and 行ID in (%1) order by ID")
                                             .arg(placeholders(slice.size())),
                                         params, fields, found);
            !s)
            return s;
        for (int r = 0; r < found.rowCount(); ++r)
            rows[found.value(r, 0).toLongLong()] = contentObject(found.value(r, 1).toString());
        return {};
    });
}

Status ClinicHistory::confirmationsOf(const std::vector<qint64> &visits, Keys &confirmations)
{
    return inSlices(visits, [&](const std::vector<QVariant> &slice) -> Status {
        std::vector<db::FieldInfo> fields;
        db::RowStore found;
        if (Status s = m_database.select(
                QStringLiteral("select ID, 诊断ID from 就诊确认 where 诊断ID in (%1)").arg(placeholders(slice.size())), slice,
                fields, found);
            !s)
            return s;
        // Keyed by confirmation ID, with the visit as the value, the shape childrenOf merges into
        // children.
        for (int r = 0; r < found.rowCount(); ++r)
            confirmations[found.value(r, 0).toLongLong()] = found.value(r, 1).toLongLong();
        return {};
    });
}

Status ClinicHistory::childrenOf(const QString &table, const Keys &visits, Keys &children)
{
    const std::vector<qint64> keys = keysOf(visits);
    if (keys.empty())
        return {};
    // 诊断图 is read through ClinicData. Any other table name is read from 就诊确认.
    if (table == kPictures) {
        Result<std::map<qint64, qint64>> pictures = m_clinic.picturesOf(keys);
        if (!pictures)
            return pictures.status();
        children.insert(pictures->begin(), pictures->end());
    } else if (Status s = confirmationsOf(keys, children); !s) {
        return s;
    }
    std::map<qint64, QJsonObject> deleted;
    if (Status s = deletedRows(table, kVisitColumn, keys, deleted); !s)
        return s;
    for (const auto &[key, content] : deleted)
        children.emplace(key, oldValue(content, kVisitColumn).toInteger());
    return {};
}

// ---- entries -------------------------------------------------------------------------------

Status ClinicHistory::entriesOf(const QString &table, const Keys &keys, std::vector<HistoryRecord> &records)
{
    // The statement sets no order; collect sorts every table's entries together afterwards.
    return inSlices(keysOf(keys), [&](const std::vector<QVariant> &slice) -> Status {
        std::vector<QVariant> params{table};
        params.insert(params.end(), slice.begin(), slice.end());
        std::vector<db::FieldInfo> fields;
        db::RowStore found;
        if (Status s = m_database.select(QStringLiteral("select ID, 时间, 用户, 电脑, 动作, 行ID, 内容 from 修改记录 "
                                                        "where 表名 = ? and 行ID in (%1)")
                                             .arg(placeholders(slice.size())),
                                         params, fields, found);
            !s)
            return s;
        for (int r = 0; r < found.rowCount(); ++r) {
            HistoryRecord record;
            record.id = found.value(r, 0).toLongLong();
            record.time = found.value(r, 1).toString();
            record.user = found.value(r, 2).toString();
            record.workstation = found.value(r, 3).toString();
            record.action = found.value(r, 4).toString();
            record.table = table;
            record.row = found.value(r, 5).toLongLong();
            // Each returned 行ID is one of this slice's keys, so at() finds the visit it belongs
            // to.
            record.visit = keys.at(record.row);
            const QString content = found.value(r, 6).toString();
            // Row actions become per-column changes; events keep their JSON as a plain map.
            if (isRowAction(record.action))
                record.changes = parseChanges(table, content);
            else
                record.details = contentObject(content).toVariantMap();
            records.push_back(std::move(record));
        }
        return {};
    });
}

Result<QString> ClinicHistory::historyStart()
{
    std::vector<db::FieldInfo> fields;
    db::RowStore found;
    // Only the oldest entry by ID is looked at.
    if (Status s = m_database.select(QStringLiteral("select 动作, 时间 from 修改记录 order by ID limit 1"), {}, fields, found); !s)
        return s;
    // With no entries, or when the oldest is not a 历史开始 marker, the start time is empty.
    if (found.rowCount() == 0 || found.value(0, 0).toString() != u"历史开始")
        return QString();
    return found.value(0, 1).toString();
}

Status ClinicHistory::collect(const std::vector<std::pair<QString, Keys>> &rows, HistoryOf &history)
{
    std::vector<HistoryRecord> &records = history.records;
    for (const auto &[table, keys] : rows) {
        if (Status s = entriesOf(table, keys, records); !s)
            return s;
    }
    // The newest first: keys follow the order the changes were committed in, whatever the clocks
    // of the workstations said.
    std::sort(records.begin(), records.end(), [](const HistoryRecord &a, const HistoryRecord &b) { return a.id > b.id; });

    // A row without its 新增 was there before the history began; it says so at the end.
    std::set<std::pair<QString, qint64>> added;
    for (const HistoryRecord &record : records) {
        if (record.action == u"新增")
            added.emplace(record.table, record.row);
    }
    // The start time is read lazily, at most once, and only when some row lacks a 新增.
    std::optional<QString> start;
    for (const auto &[table, keys] : rows) {
        for (const auto &[key, visit] : keys) {
            if (added.count({table, key}))
                continue;
            if (!start) {
                Result<QString> began = historyStart();
                if (!began)
                    return began.status();
                start = *began;
            }
            // These markers are appended after sorting, so they always follow the real entries.
            // For example, a patient added before the history began gets one marker carrying the
            // start time.
            HistoryRecord before;
            before.time = *start;
            before.table = table;
            before.row = key;
            before.visit = visit;
            before.beforeHistory = true;
            records.push_back(std::move(before));
        }
    }
    return {};
}

Result<HistoryOf> ClinicHistory::ofPatient(qint64 patient)
{
    HistoryOf history;
    Keys visits;
    // Current visits come first, each keyed to itself with the case number it has now.
    Result<std::map<qint64, QString>> current = m_clinic.caseNumbersOf(patient);
    if (!current)
        return current.status();
    for (const auto &[visit, number] : *current) {
        visits.emplace(visit, visit);
        history.caseNumbers[visit] = number;
    }
    std::map<qint64, QJsonObject> deleted;
    // Visits once belonging to this patient and since deleted are found through the 患者ID recorded
    // in their deletion.
    if (Status s = deletedRows(kVisits, QStringLiteral("患者ID"), {patient}, deleted); !s)
        return s;
    for (const auto &[visit, content] : deleted) {
        // A visit that exists now keeps its current case number. Only a gone visit takes the one
        // its deletion recorded.
        if (visits.emplace(visit, visit).second)
            history.caseNumbers[visit] = oldValue(content, QStringLiteral("病历号")).toString();
    }
    Keys pictures;
    Keys confirmations;
    if (Status s = childrenOf(kPictures, visits, pictures); !s)
        return s;
    if (Status s = childrenOf(kConfirmations, visits, confirmations); !s)
        return s;
    // The patient row is keyed to visit 0, since it belongs to no visit.
    if (Status s = collect({{kPatients, Keys{{patient, 0}}}, {kVisits, visits}, {kPictures, pictures},
                            {kConfirmations, confirmations}},
                           history);
        !s)
        return s;
    return history;
}

Result<HistoryOf> ClinicHistory::ofVisit(qint64 visit)
{
    HistoryOf history;
    // A single visit is its own Keys map, keyed to itself, whether or not it still exists.
    const Keys visits{{visit, visit}};
    Keys pictures;
    Keys confirmations;
    if (Status s = childrenOf(kPictures, visits, pictures); !s)
        return s;
    if (Status s = childrenOf(kConfirmations, visits, confirmations); !s)
        return s;
    if (Status s = collect({{kVisits, visits}, {kPictures, pictures}, {kConfirmations, confirmations}}, history); !s)
        return s;
    // Its case number: as stored, else as its history last said it.
    for (const HistoryRecord &record : history.records) {
        if (record.table != kVisits)
            continue;
        if (const FieldChange *number = record.change(QStringLiteral("病历号"))) {
            // The records are newest first, so the first 病历号 change is the latest. A deletion's
            // after value is null, so its before value is used. For example, [ "A12", null ] gives
            // "A12".
            history.caseNumbers[visit] = (number->after.isNull() ? number->before : number->after).text();
            break;
        }
    }
    return history;
}

Result<LastChange> ClinicHistory::lastChangeOfVisit(qint64 visit)
{
    const Keys visits{{visit, visit}};
    Keys pictures;
    Keys confirmations;
    if (Status s = childrenOf(kPictures, visits, pictures); !s)
        return s;
    if (Status s = childrenOf(kConfirmations, visits, confirmations); !s)
        return s;
    LastChange last;
    // beforeHistory stays true only when none of the rows has any row action.
    last.beforeHistory = true;
    qint64 lastKey = 0;
    for (const auto &[table, keys] : {std::pair{kVisits, visits}, std::pair{kPictures, pictures},
                                      std::pair{kConfirmations, confirmations}}) {
        const Status read = inSlices(keysOf(keys), [&](const std::vector<QVariant> &slice) -> Status {
            std::vector<QVariant> params{table};
            params.insert(params.end(), slice.begin(), slice.end());
            std::vector<db::FieldInfo> fields;
            db::RowStore found;
            if (Status s = m_database.select(QStringLiteral("select ID, 时间, 用户, 电脑 from 修改记录 where 表名 = ? "
                                                            "and 行ID in (%1) and 动作 in ('新增', '修改', '删除') "
                                                            "order by ID desc limit 1")
                                                 .arg(placeholders(slice.size())),
                                             params, fields, found);
                !s)
                return s;
            // Each slice gives its newest entry, and the highest ID across all tables and slices
            // wins. For example, a visit edit at ID 120 loses to a picture change at ID 130.
            if (found.rowCount() > 0 && found.value(0, 0).toLongLong() > lastKey) {
                lastKey = found.value(0, 0).toLongLong();
                // The values are filled from 用户, 电脑 and 时间, with beforeHistory cleared.
                last = {found.value(0, 2).toString(), found.value(0, 3).toString(), found.value(0, 1).toString(), false};
            }
            return {};
        });
        if (!read)
            return read;
    }
    return last;
}

Result<QHash<QString, QByteArray>> ClinicHistory::keptBytes(const QStringList &digests)
{
    QHash<QString, QByteArray> kept;
    // Duplicates and empty digests are dropped before querying. A digest with no stored content is
    // simply absent from the result.
    QStringList wanted = digests;
    wanted.removeDuplicates();
    wanted.removeAll(QString());
    for (qsizetype from = 0; from < wanted.size(); from += static_cast<qsizetype>(kKeysAtOnce)) {
        const QStringList slice = wanted.mid(from, static_cast<qsizetype>(kKeysAtOnce));
        std::vector<QVariant> params(slice.begin(), slice.end());
        std::vector<db::FieldInfo> fields;
        db::RowStore found;
        if (Status s = m_database.select(
                QStringLiteral("select 摘要, 内容 from 历史内容 where 摘要 in (%1)").arg(placeholders(slice.size())), params,
                fields, found);
            !s)
            return s;
        for (int r = 0; r < found.rowCount(); ++r)
            kept.insert(found.value(r, 0).toString(), found.value(r, 1).toByteArray());
    }
    return kept;
}

// ---- bringing a visit back -------------------------------------------------------------------

namespace {

// The values of a row as its last deletion recorded them, ready to be bound: bytes from where the
// history keeps them, times as times. Fails when kept bytes are missing or are not what the
// history says they were.
Result<std::vector<std::pair<QString, QVariant>>> valuesAsDeleted(const db::TableDef &table, const QJsonObject &content,
                                                                  const QHash<QString, QByteArray> &kept,
                                                                  const QString &what)
{
    std::vector<std::pair<QString, QVariant>> values;
    for (const db::ColumnDef &column : table.columns) {
        const QString name = QString::fromUtf8(column.name);
        const HistoryValue value{oldValue(content, name)};
        // A before-value that is null is skipped, so insertAsItWas leaves that column NULL.
        if (value.isNull())
            continue;
        switch (column.kind) {
        case db::ColumnKind::Bytes: {
            const QByteArray bytes = kept.value(value.digest());
            // The bytes must be recorded as bytes, be present in 历史内容, and match both the recorded
            // length and digest before they are put back.
            if (!value.isBytes() || !kept.contains(value.digest()) || bytes.size() != value.size()
                || db::bytesDigest(bytes) != value.digest())
                return Status::failure(QStringLiteral("%1的“%2”在修改记录里找不到,不能恢复。").arg(what, name));
            values.emplace_back(name, bytes);
            break;
        }
        case db::ColumnKind::DateTime: {
            const QDateTime time = db::parseDateTime(value.text());
            // A time that does not parse is kept as its text rather than dropped.
            values.emplace_back(name, time.isValid() ? QVariant(time) : QVariant(value.text()));
            break;
        }
        case db::ColumnKind::Key:
        case db::ColumnKind::Integer:
            // A recorded number is bound as an integer; anything else is bound as its text.
            values.emplace_back(name, value.value.isDouble() ? QVariant(value.value.toInteger()) : QVariant(value.text()));
            break;
        case db::ColumnKind::Text:
            values.emplace_back(name, value.text());
            break;
        }
    }
    return values;
}

QStringList digestsIn(const QJsonObject &content)
{
    QStringList digests;
    for (const QJsonValue pair : content) {
        const HistoryValue before{pair.toArray().at(0)};
        // Only before-values recorded as bytes carry a digest to fetch.
        if (before.isBytes())
            digests << before.digest();
    }
    return digests;
}

} // namespace

Result<RestoredVisit> ClinicHistory::restoreVisit(const Session &session, qint64 visit)
{
    // The role is checked before the write turn is taken, so a refused caller never locks the
    // database.
    if (session.role != Role::Administrator)
        return Status::failure(QStringLiteral("只有管理员可以恢复删除的就诊。"));
    // What is checked here stays so until the commit: writers take turns.
    if (Status s = m_database.beginWrite(); !s)
        return s;
    RestoredVisit restored;
    // The steps run inside one lambda, so every failure reaches the single rollback below.
    const Status done = [&]() -> Status {
        std::map<qint64, QJsonObject> visits;
        if (Status s = lastDeletions(kVisits, {visit}, visits); !s)
            return s;
        // Without a deletion record there is nothing to rebuild the visit from.
        if (visits.empty())
            return Status::failure(QStringLiteral("修改记录里没有这次就诊被删除的记录,不能恢复。"));
        const QJsonObject &content = visits.begin()->second;
        Result<bool> taken = m_clinic.visitExists(visit);
        if (!taken)
            return taken.status();
        // When a visit already holds this key, restoring would collide with it, for example when
        // the visit was restored earlier.
        if (*taken)
            return Status::failure(
                QStringLiteral("就诊编号 %1 已经有一次就诊在用(也许这次就诊已经恢复过了),不能恢复。").arg(visit));
        const QJsonValue patient = oldValue(content, QStringLiteral("患者ID"));
        // A patient key that is not a number counts as no patient.
        Result<bool> patientThere = patient.isDouble() ? m_clinic.patientExists(patient.toInteger()) : Result<bool>(false);
        if (!patientThere)
            return patientThere.status();
        if (!*patientThere)
            return Status::failure(QStringLiteral("这次就诊的患者已经不在病历中,不能恢复这次就诊。"));
        const QString number = oldValue(content, QStringLiteral("病历号")).toString();
        // An empty case number is not checked. A taken one refuses the restore, so case numbers
        // stay unique.
        if (!number.isEmpty()) {
            Result<bool> free = m_clinic.caseNumberFree(number, visit);
            if (!free)
                return free.status();
            if (!*free)
                return Status::failure(QStringLiteral("病历号 %1 已经被另一次就诊使用,不能恢复这次就诊。").arg(number));
        }

        // Its pictures deleted and not back, and its confirmation when it has none now.
        std::map<qint64, QJsonObject> pictures;
        if (Status s = deletedRows(kPictures, kVisitColumn, {visit}, pictures); !s)
            return s;
        // Pictures already back in the table are dropped, so only missing ones are inserted.
        for (auto it = pictures.begin(); it != pictures.end();) {
            Result<bool> there = m_clinic.pictureExists(it->first);
            if (!there)
                return there.status();
            it = *there ? pictures.erase(it) : std::next(it);
        }
        std::map<qint64, QJsonObject> confirmations;
        if (Status s = deletedRows(kConfirmations, kVisitColumn, {visit}, confirmations); !s)
            return s;
        Keys confirmedNow;
        if (Status s = confirmationsOf({visit}, confirmedNow); !s)
            return s;
        // When the visit has a confirmation now, none is restored, which keeps at most one row per
        // visit.
        if (!confirmedNow.empty())
            confirmations.clear();
        while (confirmations.size() > 1) // one confirmation a visit: the one deleted last
            confirmations.erase(confirmations.begin());

        QStringList digests = digestsIn(content);
        for (const auto &[key, picture] : pictures)
            digests += digestsIn(picture);
        // All bytes are fetched in one pass before anything is written. A missing one still fails
        // inside putBack, and that failure is rolled back.
        Result<QHash<QString, QByteArray>> kept = keptBytes(digests);
        if (!kept)
            return kept.status();

        // Each row is rebuilt from its deletion's before-values and inserted with its own key.
        const auto putBack = [&](const QString &table, const QJsonObject &row, const QString &what) -> Status {
            const db::TableDef *def = recordedTableDef(table);
            Result<std::vector<std::pair<QString, QVariant>>> values = valuesAsDeleted(*def, row, *kept, what);
            if (!values)
                return values.status();
            return m_clinic.insertAsItWas(*def, *values);
        };
        if (Status s = putBack(kVisits, content, QStringLiteral("这次就诊")); !s)
            return s;
        for (const auto &[key, picture] : pictures) {
            if (Status s = putBack(kPictures, picture, QStringLiteral("图像 %1 ").arg(key)); !s)
                return s;
            ++restored.pictures;
        }
        for (const auto &[key, confirmation] : confirmations) {
            if (Status s = putBack(kConfirmations, confirmation, QStringLiteral("就诊确认")); !s)
                return s;
            restored.confirmation = true;
        }
        // The event records how many pictures came back, in the same transaction as the rows.
        return recordEvent(m_database, QStringLiteral("恢复就诊"), kVisits, visit,
                           eventContent({{QStringLiteral("图像"), restored.pictures}}));
    }();
    // Any failed check or write undoes every row inserted so far.
    if (!done) {
        m_database.rollback();
        return done;
    }
    // A failed commit is rolled back as well, so the write turn is released.
    if (Status s = m_database.commit(); !s) {
        m_database.rollback();
        return s;
    }
    return restored;
}

} // namespace tessaly
