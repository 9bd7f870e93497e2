/*
 * Ties the confirmation state of visits to the visit record set ADOQueryMaster by taking over its
 * beforeEdit and afterWrite callbacks and listening to its scroll, state, reread, post and cancel
 * signals. refresh reads the current visit's Confirmation through ClinicConfirmations.
 * updateControls then sets the state label, the two buttons and the lock reason handed to
 * VisitRecords. An amendment is the pair m_amendReason and m_amendVisit, set by sbAmendClick
 * before it puts the set into editing. Only under it may a confirmed visit be edited and its write
 * recorded as an amendment; saving, cancelling or moving to another visit ends it. A timer runs
 * confirmAutomatically, which confirms visits left unchanged for a configured number of hours.
 */
#include "records/VisitConfirmation.h"

#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/dialogs/UserDialogs.h"
#include "records/VisitRecords.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/SessionRights.h"
#include "shell/TqimuDM.h"
#include "shell/panels/VisitPanel.h"
#include "shell/publicfunction.h"

#include <QLabel>
#include <QToolButton>

namespace tessaly {

namespace {

bool sameVisit(const QVariant &a, const QVariant &b)
{
    // A null on either side never matches; both are compared as 64-bit integers.
    return !a.isNull() && !b.isNull() && a.toLongLong() == b.toLongLong();
}

QString lockedText()
{
    return QStringLiteral("这次就诊已经确认,不能直接修改。如需修改,请点击“修正”并说明原因。");
}

} // namespace

VisitConfirmation::VisitConfirmation(MainShared &shared, VisitPanel &ui, VisitRecords &visits)
    : QObject(shared.window), m_shared(shared), m_ui(ui), m_visits(visits)
{
    db::RecordSet &set = shared.ADOQueryMaster;
    // Assigning these replaces any callbacks the set already had.
    set.beforeEdit = [this](db::RecordSet &s) { return beforeEdit(s); };
    set.afterWrite = [this](db::RecordSet &s) { return afterWrite(s); };
    connect(&set, &db::RecordSet::afterScroll, this, &VisitConfirmation::afterScroll);
    connect(&set, &db::RecordSet::stateChanged, this, &VisitConfirmation::updateControls);
    connect(&set, &db::RecordSet::rowReread, this, &VisitConfirmation::refresh);
    // Saved or given up, an amendment is over: the visit is read-only again.
    connect(&set, &db::RecordSet::afterPost, this, [this] {
        endAmendment();
        refresh();
    });
    connect(&set, &db::RecordSet::afterCancel, this, [this] {
        endAmendment();
        refresh();
    });
    // A visit confirmed at another workstation shows so here, unless it is being edited here
    // (its save then finds it confirmed and says so).
    connect(&shared.context.dm->ADOCqm, &db::Database::changedElsewhere, this, [this](const QString &table) {
        if (table == QLatin1String("就诊确认") && !m_shared.ADOQueryMaster.isEditing())
            refresh();
    });
    connect(ui.sbConfirm, &QToolButton::clicked, this, &VisitConfirmation::sbConfirmClick);
    connect(ui.sbAmend, &QToolButton::clicked, this, &VisitConfirmation::sbAmendClick);

    // The interval is given in milliseconds, so it is kAutomaticMinutes × 60000.
    m_automatic.setInterval(kAutomaticMinutes * 60 * 1000);
    connect(&m_automatic, &QTimer::timeout, this, [this] { (void)confirmAutomatically(); });
    refresh();
}

QVariant VisitConfirmation::currentVisit() const
{
    const QVariant id = m_shared.ADOQueryMaster.fieldByName(u"ID").value();
    // A null ID or an empty one, as on a row not yet saved, counts as no stored visit; any other
    // ID is turned into a qlonglong.
    return id.isNull() || id.toString().isEmpty() ? QVariant() : QVariant(id.toLongLong());
}

void VisitConfirmation::refresh()
{
    m_currentVisit = currentVisit();
    // The state is reset before the read, so a failed read leaves a default Confirmation and an
    // old tooltip error does not linger.
    m_current = Confirmation();
    m_ui.lbConfirm->setToolTip(QString());
    if (!m_currentVisit.isNull()) {
        Result<Confirmation> read = ClinicConfirmations(m_shared.context.dm->ADOCqm).of(m_currentVisit);
        if (read) {
            m_current = *read;
        } else {
            // Said where the state would be, not in a box on every move: saving the visit says
            // it again if it matters.
            m_ui.lbConfirm->setToolTip(read.error());
        }
    }
    updateControls();
}

void VisitConfirmation::sessionChanged() { refresh(); }

void VisitConfirmation::afterScroll()
{
    // Moving to another visit drops a pending amendment so that it cannot apply to the new one.
    if (!m_amendVisit.isNull() && !sameVisit(currentVisit(), m_amendVisit))
        endAmendment();
    refresh();
}

void VisitConfirmation::endAmendment()
{
    m_amendReason.clear();
    m_amendVisit = QVariant();
}

void VisitConfirmation::updateControls()
{
    const SessionRights rights(m_shared.context.session);
    const bool editing = m_shared.ADOQueryMaster.isEditing();
    const bool stored = !m_currentVisit.isNull();
    const bool confirmed = stored && m_current.confirmed();
    // Whether an amendment is under way is judged by its reason alone.
    const bool amending = !m_amendReason.isEmpty();

    // A state that could not be read has its reason in the tooltip.
    if (!m_ui.lbConfirm->toolTip().isEmpty())
        m_ui.lbConfirm->setText(QStringLiteral("确认状态无法读取"));
    else
        m_ui.lbConfirm->setText(stored ? confirmationText(m_current) : QString());

    // The session's right is checked first, then the visit's state. The resulting text, empty when
    // nothing refuses, is given to allowControl.
    QString confirmRefusal = rights.confirming();
    if (confirmRefusal.isEmpty()) {
        if (!stored)
            confirmRefusal = QStringLiteral("没有可以确认的就诊。");
        else if (editing)
            confirmRefusal = QStringLiteral("请先保存这次就诊,再确认。");
        else if (confirmed)
            confirmRefusal = QStringLiteral("这次就诊已经确认。");
    }
    allowControl(m_ui.sbConfirm, confirmRefusal);

    QString amendRefusal = rights.amending();
    if (amendRefusal.isEmpty()) {
        if (!stored)
            amendRefusal = QStringLiteral("没有可以修正的就诊。");
        else if (editing)
            amendRefusal = amending ? QStringLiteral("正在修正这次就诊。") : QStringLiteral("正在修改这次就诊。");
        else if (!confirmed)
            amendRefusal = QStringLiteral("这次就诊还没有确认,可以直接修改。");
    }
    allowControl(m_ui.sbAmend, amendRefusal);

    // The visit is locked only while it is confirmed and no amendment is under way.
    m_visits.setLockReason(confirmed && !amending ? lockedText() : QString());
}

// The session's right is checked first. An amendment of this very visit is then allowed, and a
// visit known to be confirmed is refused. Anything else is allowed, including a new row with a
// null ID.
Status VisitConfirmation::beforeEdit(db::RecordSet &visits)
{
    // Refused without a word: the panel shows why (a click on 修改 still edits the patient).
    if (!m_shared.context.session.mayWriteVisits())
        return Status::aborted();
    const QVariant visit = visits.fieldByName(u"ID").value();
    if (!m_amendReason.isEmpty() && sameVisit(visit, m_amendVisit))
        return {};
    if (sameVisit(visit, m_currentVisit) && m_current.confirmed())
        return Status::aborted();
    return {};
}

Status VisitConfirmation::afterWrite(db::RecordSet &visits)
{
    AppContext &context = m_shared.context;
    ClinicConfirmations confirmations(context.dm->ADOCqm);
    const QVariant visit = visits.fieldByName(u"ID").value();
    // A new row is never checked for confirmation; only a trainee's row is marked as waiting.
    if (visits.state() == db::RecordSet::State::Insert) {
        // A trainee's visit waits for a doctor's confirmation.
        if (context.session.role == Role::Trainee)
            return confirmations.markWaiting(visit);
        return {};
    }
    // A write with no change needs no check.
    if (!visits.isModified())
        return {};
    // Only the visit the amendment was started on is recorded as amended.
    if (!m_amendReason.isEmpty() && sameVisit(visit, m_amendVisit))
        return confirmations.recordAmendment(visit, m_amendReason, context.session.user, context.clock->now());
    // Looked at inside the write: a doctor at another workstation may have confirmed the visit
    // since it was opened here.
    Result<Confirmation> stands = confirmations.of(visit);
    if (!stands)
        return stands.status();
    if (stands->confirmed())
        return Status::failure(QStringLiteral("这次就诊已经由 %1 确认,您的修改没有保存。\n"
                                              "如需修改,请先取消,再点击“修正”并说明原因。")
                                   .arg(stands->by));
    return {};
}

void VisitConfirmation::sbConfirmClick()
{
    AppContext &context = m_shared.context;
    if (const QString refusal = SessionRights(context.session).confirming(); !refusal.isEmpty()) {
        context.dialogs->information(refusal);
        return;
    }
    if (m_shared.ADOQueryMaster.isEditing()) {
        context.dialogs->information(QStringLiteral("请先保存这次就诊,再确认。"));
        return;
    }
    const QVariant visit = currentVisit();
    if (visit.isNull()) {
        context.dialogs->information(QStringLiteral("没有可以确认的就诊。"));
        return;
    }
    // The rights and the state are checked again here because the buttons may have been enabled by
    // an older state.
    Result<ClinicConfirmations::Outcome> done =
        ClinicConfirmations(context.dm->ADOCqm).confirm(visit, context.session.user, context.clock->now());
    if (!done)
        context.report(done.status());
    else if (done->already)
        context.dialogs->information(QStringLiteral("这次就诊已经由 %1 在 %2 确认过了。")
                                         .arg(done->confirmation.by,
                                              done->confirmation.at.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    refresh();
}

void VisitConfirmation::sbAmendClick()
{
    AppContext &context = m_shared.context;
    if (const QString refusal = SessionRights(context.session).amending(); !refusal.isEmpty()) {
        context.dialogs->information(refusal);
        return;
    }
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    if (visits.isEditing())
        return;
    // As it stands now, not as it stood when the visit was shown.
    refresh();
    if (m_currentVisit.isNull()) {
        context.dialogs->information(QStringLiteral("没有可以修正的就诊。"));
        return;
    }
    if (!m_current.confirmed()) {
        context.dialogs->information(QStringLiteral("这次就诊还没有确认,可以直接修改。"));
        return;
    }
    const std::optional<QString> reason =
        context.dialogs->inputBox(QStringLiteral("修正"), QStringLiteral("请输入修正这次就诊的原因:"), QString());
    if (!reason)
        return;
    if (reason->trimmed().isEmpty()) {
        context.dialogs->information(QStringLiteral("修正必须说明原因。没有填写原因,这次就诊没有改动。"));
        return;
    }
    m_amendReason = reason->trimmed();
    // Both members are set before edit() because the set's beforeEdit reads them to let a
    // confirmed visit be edited; if edit fails, the amendment is ended at once.
    m_amendVisit = m_currentVisit;
    if (Status s = visits.edit(); !s) {
        endAmendment();
        context.report(s);
    }
    updateControls();
}

int VisitConfirmation::automaticHours(const QString &settingsText)
{
    bool number = false;
    const int hours = settingsText.trimmed().toInt(&number);
    // "12" gives 12; "0", "-3", "abc" and an empty setting all give 0, which turns automatic
    // confirmation off.
    return number && hours > 0 ? hours : 0;
}

bool VisitConfirmation::confirmAutomatically()
{
    AppContext &context = m_shared.context;
    const int hours =
        automaticHours(OpenSettingsFile(context.paths).readString(QStringLiteral("confirm"), QStringLiteral("autohours")));
    // When the feature is off or a visit is being edited, the run is skipped and counts as
    // success.
    if (hours == 0 || m_shared.ADOQueryMaster.isEditing())
        return true;
    const QDateTime now = context.clock->now();
    Result<int> confirmed = ClinicConfirmations(context.dm->ADOCqm)
                                .confirmUnchangedSince(now.addSecs(-qint64(hours) * 3600), now, hours);
    if (!confirmed)
        return context.report(confirmed.status());
    if (*confirmed > 0)
        refresh();
    return true;
}

void VisitConfirmation::startAutomaticConfirmation()
{
    (void)confirmAutomatically();
    m_automatic.start();
}

} // namespace tessaly
