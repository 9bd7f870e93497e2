#pragma once

#include "platform/base/Status.h"
#include "platform/database/TableSchema.h"
#include "shell/ClinicData.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <vector>

namespace tessaly {

namespace db {
class Database;
}
struct Session;

// One value of a change as the history keeps it: null, a text, a number, or bytes named by their
// SHA-256 (the bytes themselves are kept once in 历史内容).
struct HistoryValue {
    QJsonValue value; // as the history wrote it (null, string, number, or the bytes' object)

    bool isNull() const { return value.isNull() || value.isUndefined(); }
    bool isBytes() const { return value.isObject(); }
    QString digest() const;
    qint64 size() const; // bytes: how many; -1 otherwise
    // A text or a number as text; "" for null and bytes.
    QString text() const;
};

// A column changed: its value before and after (null before for a row added, null after for one
// deleted).
struct FieldChange {
    QString column;
    db::ColumnKind kind = db::ColumnKind::Text;
    HistoryValue before;
    HistoryValue after;
};

// An entry of the history that concerns a patient or a visit.
struct HistoryRecord {
    qint64 id = 0; // its key in 修改记录; 0 for a row that was there before the history began
    QString time;  // "yyyy-MM-dd HH:mm:ss.zzz"
    QString user;
    QString workstation;
    QString action; // 新增, 修改, 删除, or an event's word (打开病历, 打印 ...)
    QString table;
    qint64 row = 0;
    // The visit the row belongs to (a visit's own key, a picture's or a confirmation's 诊断ID);
    // 0 for the patient's row.
    qint64 visit = 0;
    // A row's change, in the table's column order.
    std::vector<FieldChange> changes;
    // An event's details.
    QVariantMap details;
    // The row was there before anyone recorded changes: it has no 新增.
    bool beforeHistory = false;

    bool isRowChange() const;
    // The change of a column, or null.
    const FieldChange *change(const QString &column) const;
};

// The history of a patient or of a visit, the newest first.
struct HistoryOf {
    std::vector<HistoryRecord> records;
    // The case number (病历号) of every visit the records concern, as stored or, for a deleted
    // visit, as it was last recorded.
    std::map<qint64, QString> caseNumbers;
};

// Who changed a visit last and when.
struct LastChange {
    QString user;
    QString workstation;
    QString time;
    bool beforeHistory = false; // nothing recorded since the history began
};

// What bringing back a deleted visit brought back besides it.
struct RestoredVisit {
    qint64 pictures = 0;
    bool confirmation = false;
};

// Reads the history (修改记录) of the clinic's patients and visits: who changed what and when, with
// the kept bytes of the notes and pictures (历史内容). Each change is read from the JSON the
// triggers wrote, whichever engine wrote it. Also brings a deleted visit back from its history.
// The one place besides ClinicData that names 修改记录 and 历史内容 in statements; every key is
// bound.
class ClinicHistory {
public:
    explicit ClinicHistory(db::Database &database) : m_database(database), m_clinic(database) {}

    // The patient's own row, their visits (deleted ones too), the visits' pictures and
    // confirmations.
    Result<HistoryOf> ofPatient(qint64 patient);
    // The visit's own row, its pictures (deleted ones too) and its confirmation.
    Result<HistoryOf> ofVisit(qint64 visit);
    // The last 新增, 修改 or 删除 of the visit, its pictures or its confirmation; beforeHistory
    // when the history has none.
    Result<LastChange> lastChangeOfVisit(qint64 visit);

    // The bytes kept under each digest; a digest not kept is missing from the answer.
    Result<QHash<QString, QByteArray>> keptBytes(const QStringList &digests);

    // A deleted visit back under its own key, with its values as they were when it was deleted,
    // its deleted pictures and its confirmation, in one write transaction: 管理员 only. Refused
    // with the reason when the key is in use, the patient is gone, another visit has its case
    // number, or a kept note or picture cannot be found.
    Result<RestoredVisit> restoreVisit(const Session &session, qint64 visit);

    // The changes of a row's entry, read from its content, in the table's column order.
    static std::vector<FieldChange> parseChanges(const QString &table, const QString &content);

private:
    // Rows of one table by key, each with the visit it belongs to (0 for the patient's row).
    using Keys = std::map<qint64, qint64>;
    // The rows of table deleted while their parentColumn held one of parents: the content of
    // each row's last deletion.
    Status deletedRows(const QString &table, const QString &parentColumn, const std::vector<qint64> &parents,
                       std::map<qint64, QJsonObject> &rows);
    // The content of the last deletion of each of these rows that was deleted.
    Status lastDeletions(const QString &table, const std::vector<qint64> &keys, std::map<qint64, QJsonObject> &rows);
    // The pictures or the confirmations of the visits, those there and those deleted.
    Status childrenOf(const QString &table, const Keys &visits, Keys &children);
    Status confirmationsOf(const std::vector<qint64> &visits, Keys &confirmations);
    Status entriesOf(const QString &table, const Keys &keys, std::vector<HistoryRecord> &records);
    // Every entry of the rows of each table, with a row that was there before the history said so.
    Status collect(const std::vector<std::pair<QString, Keys>> &rows, HistoryOf &history);
    Result<QString> historyStart();

    db::Database &m_database;
    ClinicData m_clinic;
};

} // namespace tessaly
