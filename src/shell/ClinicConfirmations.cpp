/*
 * Reads and writes the confirmation of each visit (就诊确认, at most one row per 诊断表 row) and records
 * each confirmation in the history. of() reads the state, and write() turns the state as read into
 * the one statement that moves it to confirmed. confirm(), recordAmendment() and
 * confirmUnchangedSince() read a state and then call write() with it. The confirm and batch paths
 * run inside inWriteTurn, so the look and the write share one writer's turn.
 */
#include "shell/ClinicConfirmations.h"

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "shell/ClinicSchema.h"

#include <QVariantMap>

namespace tessaly {

namespace {

// Keys come from fields as numbers or as text; the column is a number on both engines.
QVariant visitKey(const QVariant &visit)
{
    // Text or number alike: " 42 " gives 42, while "abc" or an empty field gives a null QVariant,
    // which callers take as an unsaved visit.
    bool number = false;
    const qint64 key = visit.toString().trimmed().toLongLong(&number);
    return number ? QVariant(key) : QVariant();
}

// The history's time of a row: "yyyy-MM-dd HH:mm:ss.zzz".
QDateTime historyTime(const QString &text)
{
    // Tries the history's own format first and falls back to the database's general parser for
    // anything else.
    const QDateTime exact = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return exact.isValid() ? exact : db::parseDateTime(text);
}

QString visitsTable() { return QStringLiteral("诊断表"); }

// Runs work inside the caller's transaction when there is one, else inside a write turn of its
// own that it commits when work succeeds.
template <class Work>
auto inWriteTurn(db::Database &database, Work work) -> decltype(work())
{
    // Nested use joins the caller's transaction and leaves its commit or rollback to that caller.
    const bool own = !database.inTransaction();
    if (own) {
        if (Status s = database.beginWrite(); !s)
            return s;
    }
    auto done = work();
    if (own) {
        // A failed work is not committed. The turn is rolled back and the work's own failure is
        // what returns, so a commit failure is reported only when the work itself succeeded.
        Status committed = done ? database.commit() : Status::aborted();
        if (!committed) {
            database.rollback();
            if (done)
                return committed;
        }
    }
    return done;
}

} // namespace

QString confirmationText(const Confirmation &confirmation)
{
    if (!confirmation.confirmed())
        return ClinicConfirmations::waitingState();
    // An invalid time turns into empty text, and trimmed() then drops the trailing space it
    // leaves.
    return QStringLiteral("已确认: %1 %2")
        .arg(confirmation.by, confirmation.at.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
        .trimmed();
}

Result<Confirmation> ClinicConfirmations::of(const QVariant &visit)
{
    const QVariant key = visitKey(visit);
    // An unsaved or non-numeric visit reads as a default Confirmation without touching the
    // database, as does a visit with no row.
    if (key.isNull())
        return Confirmation();
    db::RecordSet row(m_database);
    row.setSql(QStringLiteral("select 状态, 确认人, 确认时间 from 就诊确认 where 诊断ID=?"), {key});
    if (Status s = row.open(); !s)
        return s;
    Confirmation confirmation;
    if (row.recordCount() == 0)
        return confirmation;
    const QString state = row.fieldByName(u"状态").asString();
    // Only the exact confirmedState() text counts as confirmed. Any other stored state reads as
    // Waiting.
    confirmation.state = state == confirmedState() ? Confirmation::State::Confirmed : Confirmation::State::Waiting;
    confirmation.by = row.fieldByName(u"确认人").asString();
    confirmation.at = row.fieldByName(u"确认时间").asDateTime();
    return confirmation;
}

Status ClinicConfirmations::markWaiting(const QVariant &visit)
{
    return m_database
        .execute(QStringLiteral("insert into 就诊确认 (诊断ID, 状态) values (?, ?)"), {visitKey(visit), waitingState()})
        .status();
}

Status ClinicConfirmations::write(const QVariant &visit, Confirmation::State state, const QString &by,
                                  const QDateTime &at, const QString &content)
{
    // state is the state as read, and it picks the statement. None inserts a confirmed row.
    // Waiting updates only while the row is still waiting. Confirmed replaces the confirmer and
    // time unconditionally.
    Result<qint64> written = 0;
    switch (state) {
    case Confirmation::State::None:
        written = m_database.execute(
            QStringLiteral("insert into 就诊确认 (诊断ID, 状态, 确认人, 确认时间) values (?, ?, ?, ?)"),
            {visit, confirmedState(), by, at});
        break;
    case Confirmation::State::Waiting:
        written = m_database.execute(
            QStringLiteral("update 就诊确认 set 状态=?, 确认人=?, 确认时间=? where 诊断ID=? and 状态=?"),
            {confirmedState(), by, at, visit, waitingState()});
        break;
    case Confirmation::State::Confirmed:
        written = m_database.execute(QStringLiteral("update 就诊确认 set 确认人=?, 确认时间=? where 诊断ID=?"),
                                     {by, at, visit});
        break;
    }
    if (!written)
        return written.status();
    // No row changed means the row moved away from the state read, for example another user
    // confirmed a waiting row first. That is reported as a Conflict.
    if (*written == 0)
        return Status::failure(QStringLiteral("这次就诊的确认已经被其他用户改变,请重新查看。"), Status::Kind::Conflict);
    // A null content writes no history event. recordAmendment relies on this because it records
    // its own 修正 event.
    if (content.isNull())
        return {};
    return recordEvent(m_database, QStringLiteral("确认"), visitsTable(), visit, content);
}

Result<ClinicConfirmations::Outcome> ClinicConfirmations::confirm(const QVariant &visit, const QString &by,
                                                                  const QDateTime &at)
{
    const QVariant key = visitKey(visit);
    if (key.isNull())
        return Status::failure(QStringLiteral("这次就诊还没有保存,不能确认。"));
    const bool own = !m_database.inTransaction();
    Result<Outcome> outcome = inWriteTurn(m_database, [&]() -> Result<Outcome> {
        Result<QVariant> present = m_database.scalar(QStringLiteral("select count(*) from 诊断表 where ID=?"), {key});
        if (!present)
            return present.status();
        if (present->toLongLong() == 0)
            return Status::failure(QStringLiteral("这次就诊已经被删除,不能确认。"));
        Result<Confirmation> stands = of(key);
        if (!stands)
            return stands.status();
        // Writers take turns, so nobody confirms between this look and the write below.
        if (stands->confirmed())
            return Outcome{*stands, true};
        if (Status s = write(key, stands->state, by, at, eventContent({{QStringLiteral("确认人"), by}})); !s)
            return s;
        Confirmation done;
        done.state = Confirmation::State::Confirmed;
        done.by = by;
        done.at = at;
        return Outcome{done, false};
    });
    // A workstation that did not wait for its turn (an older program) and confirmed first: the
    // one row per visit the table allows is theirs.
    if (!outcome && own && outcome.status().kind() != Status::Kind::Aborted) {
        Result<Confirmation> stands = of(key);
        if (stands && stands->confirmed())
            return Outcome{*stands, true};
    }
    return outcome;
}

Status ClinicConfirmations::recordAmendment(const QVariant &visit, const QString &reason, const QString &by,
                                            const QDateTime &at)
{
    const QVariant key = visitKey(visit);
    // The 修正 event goes first, with the reason. Then the amender's name and time go onto the
    // confirmation whatever its state: a missing row is inserted as confirmed, a waiting one is
    // confirmed, and a confirmed one gets the new confirmer.
    if (Status s = recordEvent(m_database, QStringLiteral("修正"), visitsTable(), key,
                               eventContent({{QStringLiteral("原因"), reason}}));
        !s)
        return s;
    Result<Confirmation> stands = of(key);
    if (!stands)
        return stands.status();
    // The one who amended the visit vouches for it as it is now.
    return write(key, stands->state, by, at, QString());
}

Result<int> ClinicConfirmations::confirmUnchangedSince(const QDateTime &changedBefore, const QDateTime &at, int hours)
{
    return inWriteTurn(m_database, [&]() -> Result<int> {
        db::RecordSet open(m_database);
        // The rows are visits with no confirmation row or a waiting one, each with its latest 修改记录
        // time for 诊断表. The order by ID fixes the order of the writes.
        open.setSql(QStringLiteral("select 诊断表.ID as 诊断ID, 诊断表.就诊时间 as 就诊时间, 就诊确认.状态 as 状态, "
                                   "(select max(修改记录.时间) from 修改记录 where 修改记录.表名=? and 修改记录.行ID=诊断表.ID) "
                                   "as 最后修改 "
                                   "from 诊断表 left join 就诊确认 on 就诊确认.诊断ID=诊断表.ID "
                                   "where 就诊确认.ID is null or 就诊确认.状态=? order by 诊断表.ID"),
                    {visitsTable(), waitingState()});
        if (Status s = open.open(); !s)
            return s;
        const QString content = eventContent({{QStringLiteral("确认人"), automaticConfirmer()},
                                              {QStringLiteral("未改动小时"), hours}});
        int confirmed = 0;
        for (int row = 0; row < open.recordCount(); ++row) {
            if (Status s = open.moveTo(row); !s)
                return s;
            const QString changed = open.fieldByName(u"最后修改").asString();
            // A visit never edited uses its visit time. For example, with changedBefore at 10:00,
            // an edit at 09:30 is confirmed, while one at 10:00 is skipped.
            const QDateTime last = changed.isEmpty() ? open.fieldByName(u"就诊时间").asDateTime() : historyTime(changed);
            // A time that cannot be read does not block the visit: it is confirmed.
            if (last.isValid() && last >= changedBefore)
                continue;
            // A null 状态 comes from the left join and means no row yet, so write() inserts one.
            // Otherwise it updates the waiting row.
            const auto state = open.fieldByName(u"状态").isNull() ? Confirmation::State::None
                                                                  : Confirmation::State::Waiting;
            // The first failed write ends the loop, and in an owned turn nothing of the batch is
            // kept. hours is only recorded in the event content.
            if (Status s = write(open.fieldByName(u"诊断ID").value(), state, automaticConfirmer(), at, content); !s)
                return s;
            ++confirmed;
        }
        return confirmed;
    });
}

} // namespace tessaly
