#pragma once

#include "platform/base/Status.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tessaly {

namespace db {
class Database;
}

// Where a visit stands: nobody has signed it off yet, it waits for a doctor (a trainee wrote
// it), or a doctor confirmed it.
struct Confirmation {
    enum class State { None, Waiting, Confirmed };
    State state = State::None;
    QString by;   // who confirmed it; "自动确认" when the clinic's setting did
    QDateTime at; // when

    bool confirmed() const { return state == State::Confirmed; }
};

// The visits' sign-offs (就诊确认), one row per visit at most: the only code that names that table
// in statements, and with it the one place besides ClinicData that names 诊断表 (a visit joined
// with its sign-off). Every value is bound. Whatever is written here is recorded in the history
// by the database's triggers; the events (确认, 修正) are recorded beside it in the same write.
class ClinicConfirmations {
public:
    explicit ClinicConfirmations(db::Database &database) : m_database(database) {}

    static QString waitingState() { return QStringLiteral("待确认"); }
    static QString confirmedState() { return QStringLiteral("已确认"); }
    // Who confirms a visit when the clinic's setting does it.
    static QString automaticConfirmer() { return QStringLiteral("自动确认"); }

    Result<Confirmation> of(const QVariant &visit);

    // Inside the write of a new visit by a trainee: the visit waits for a doctor.
    Status markWaiting(const QVariant &visit);

    // Confirms the visit in a write turn of its own (or in the caller's transaction): the row
    // and the event 确认. When someone else confirmed it first, nothing is written and the result
    // is their confirmation; already tells which happened.
    struct Outcome {
        Confirmation confirmation;
        bool already = false;
    };
    Result<Outcome> confirm(const QVariant &visit, const QString &by, const QDateTime &at);

    // Inside the write of an amended visit: the event 修正 with its reason, and the visit
    // confirmed again by the one who amended it.
    Status recordAmendment(const QVariant &visit, const QString &reason, const QString &by, const QDateTime &at);

    // Confirms, as automaticConfirmer, every visit not yet confirmed whose row was last changed
    // before changedBefore (by the history; a visit from before the history by its date), in
    // one write turn. Returns how many.
    Result<int> confirmUnchangedSince(const QDateTime &changedBefore, const QDateTime &at, int hours);

private:
    // Writes the confirmation over what was read for the visit (state), inside a transaction.
    Status write(const QVariant &visit, Confirmation::State state, const QString &by, const QDateTime &at,
                 const QString &content);

    db::Database &m_database;
};

// "已确认: 张医生 2026-01-05 09:30", "待确认".
QString confirmationText(const Confirmation &confirmation);

} // namespace tessaly
