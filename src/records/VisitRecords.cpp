#include "records/VisitRecords.h"

#include "controls/ReadOnly.h"
#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/database/RecordSetModel.h"
#include "platform/dbcontrols/FieldLink.h"
#include "platform/dbcontrols/GridLink.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "records/GridCellDelegate.h"
#include "records/TfmHistory.h"
#include "shell/AppContext.h"
#include "shell/ClinicHistory.h"
#include "shell/MainShared.h"
#include "shell/SessionRights.h"
#include "shell/TqimuDM.h"
#include "shell/panels/VisitPanel.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace tessaly {

VisitRecords::VisitRecords(MainShared &shared, VisitPanel &ui, const NoteEditors &notes) : QObject(shared.window), m_shared(shared), m_ui(ui), m_notes(notes)
{
    db::RecordSet &visits = shared.ADOQueryMaster;

    m_model = new db::RecordSetModel(visits, this);
    m_model->setColumns({{QStringLiteral("就诊次数"), QStringLiteral("就诊次数"), 60},
                         {QStringLiteral("就诊时间"), QStringLiteral("就诊时间"), 80},
                         {QStringLiteral("主治医生"), QStringLiteral("主治医生"), 146}});
    m_model->styler = [](int, int column, int role) -> QVariant {
        if (role == Qt::TextAlignmentRole && column == 0)
            return QVariant::fromValue(Qt::AlignCenter);
        return {};
    };
    new db::GridLink(*m_model, ui.FlatDBGridjd1);
    ui.FlatDBGridjd1->setItemDelegate(new GridCellDelegate(ui.FlatDBGridjd1));

    m_links.push_back(new db::DateEditLink(visits, QStringLiteral("就诊时间"), ui.RzDBDateTimeEdit1));
    m_links.push_back(new db::LineEditLink(visits, QStringLiteral("病历号"), ui.DBEdit8));
    m_links.push_back(new db::ComboBoxLink(visits, QStringLiteral("诊断医生"), ui.RzDBComboBox5));
    m_links.push_back(new db::ComboBoxLink(visits, QStringLiteral("主治医生"), ui.RzDBComboBox2));
    m_links.push_back(new db::PlainTextLink(visits, QStringLiteral("患者主述"), ui.DBMemo1));

    visits.beforeInsert = [this](db::RecordSet &set) { return ADOQueryMasterBeforeInsert(set); };
    visits.onNewRecord = [this](db::RecordSet &set) { ADOQueryMasterNewRecord(set); };
    visits.beforePost = [this](db::RecordSet &set) { return ADOQueryMasterBeforePost(set); };
    visits.beforeWrite = [this](db::RecordSet &set) { return ADOQueryMasterBeforeWrite(set); };
    connect(&visits, &db::RecordSet::afterScroll, this, &VisitRecords::ADOQueryMasterAfterScroll);
    connect(&visits, &db::RecordSet::stateChanged, this, &VisitRecords::dsMasterDataChange);
    connect(&visits, &db::RecordSet::dataChanged, this, &VisitRecords::dsMasterDataChange);
    connect(&visits, &db::RecordSet::afterCancel, this, &VisitRecords::ADOQueryMasterAfterCancel);
    connect(&shared.ADOQueryUserInfo, &db::RecordSet::afterScroll, this,
            &VisitRecords::ADOQueryUserInfoAfterScroll);
    connect(m_notes.RxRichEdit1->document(), &QTextDocument::contentsChanged, this, [this] { noteWritten(m_diagnosisTouched); });
    connect(m_notes.RxRichEdit2->document(), &QTextDocument::contentsChanged, this, [this] { noteWritten(m_planTouched); });
    connect(&visits, &db::RecordSet::rowReread, this, &VisitRecords::ADOQueryMasterRowReread);
    connect(&visits, &db::RecordSet::afterPost, this, &VisitRecords::ADOQueryMasterAfterPost);
    connect(ui.N8, &QAction::triggered, this, &VisitRecords::N8Click);
    connect(ui.N7, &QAction::triggered, this, &VisitRecords::N7Click);
    connect(ui.N9, &QAction::triggered, this, &VisitRecords::N9Click);
    connect(ui.N10, &QAction::triggered, this, &VisitRecords::N10Click);
    connect(ui.sbVisitHistory, &QToolButton::clicked, this, &VisitRecords::N9Click);
    connect(ui.sbPatientHistory, &QToolButton::clicked, this, &VisitRecords::N10Click);
    connect(&shared.ADOQueryUserInfo, &db::RecordSet::stateChanged, this, &VisitRecords::enableHistory);
    connect(&shared.ADOQueryUserInfo, &db::RecordSet::afterScroll, this, &VisitRecords::enableHistory);

    // The last change shows the visit as stored: after moving to it, after a post of it or of
    // one of its pictures, after another workstation changed it.
    m_lastChangeTimer = new QTimer(this);
    m_lastChangeTimer->setSingleShot(true);
    m_lastChangeTimer->setInterval(0);
    connect(m_lastChangeTimer, &QTimer::timeout, this, &VisitRecords::showLastChange);
    for (auto signal : {&db::RecordSet::afterScroll, &db::RecordSet::afterPost, &db::RecordSet::rowReread})
        connect(&visits, signal, this, &VisitRecords::showLastChangeSoon);
    for (auto signal : {&db::RecordSet::afterPost, &db::RecordSet::rowsReset})
        connect(&shared.ADOQueryPic, signal, this, &VisitRecords::showLastChangeSoon);
    dsMasterDataChange();
}

VisitRecords::~VisitRecords() = default;

void VisitRecords::noteWritten(bool &touched)
{
    if (m_loadingNotes)
        return;
    touched = true;
    // Written into a visit being edited: moving off the visit saves it, as a changed field does.
    m_shared.ADOQueryMaster.markModified();
}

void VisitRecords::ADOQueryMasterRowReread()
{
    // Another window changed the visit: a note not written in here shows what it stored.
    if (!m_diagnosisTouched)
        loadNote(m_notes.RxRichEdit1, u"医生诊断");
    if (!m_planTouched)
        loadNote(m_notes.RxRichEdit2, u"治疗方案");
}

void VisitRecords::ADOQueryUserInfoAfterScroll()
{
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    const QVariant id = patients.fieldByName(u"id").value();
    ClinicData &clinic = m_shared.context.dm->clinic;
    // The front desk's visits are read without their notes: what may not be seen never reaches
    // this window.
    const bool notes = m_shared.context.session.maySeeNotes();
    const auto openVisits = [&](const QVariant &patient) {
        return notes ? clinic.openVisitsOf(visits, patient) : clinic.openVisitDatesOf(visits, patient);
    };
    Status opened;
    // A patient being entered keeps the visit being started with it.
    if (patients.state() == db::RecordSet::State::Browse)
        opened = openVisits(id);
    else if (id.isNull())
        opened = openVisits(QVariant());
    if (!opened)
        m_shared.context.dialogs->error(opened.error());
}

QString VisitRecords::caseNumber(const QDate &day, qint64 visitsThatDay)
{
    const qint64 sequence = visitsThatDay + 1;
    return day.toString(QStringLiteral("yyyyMMdd"))
           + (sequence < 1000 ? QStringLiteral("%1").arg(sequence, 3, 10, QLatin1Char('0'))
                              : QString::number(sequence));
}

Status VisitRecords::ADOQueryMasterBeforeInsert(db::RecordSet &)
{
    // The front desk enters patients only; their first visit is a doctor's to start.
    if (!m_shared.context.session.mayWriteVisits())
        return Status::aborted();
    // Every visit belongs to the current patient, whatever starts it (添加, a new patient, or a
    // doctor chosen on a patient without visits): with no saved patient current, none starts.
    const QVariant patient = m_shared.ADOQueryUserInfo.fieldByName(u"id").value();
    if (patient.isNull() || patient.toString().isEmpty())
        return Status::aborted();

    // The case number comes from the day's count; without the count there is no number that is
    // sure not to be taken already, so the visit does not start.
    const QDate today = m_shared.context.clock->today();
    const Result<qint64> count = m_shared.context.dm->clinic.visitsOnDay(today);
    if (!count) {
        m_shared.context.dialogs->error(count.error());
        return Status::aborted();
    }
    m_newVisit = {patient, today, *count};
    return {};
}

void VisitRecords::ADOQueryMasterNewRecord(db::RecordSet &visits)
{
    (void)visits.fieldByName(u"患者ID").setValue(m_newVisit.patient);
    (void)visits.fieldByName(u"病历号").setValue(caseNumber(m_newVisit.day, m_newVisit.visitsThatDay));
    (void)visits.fieldByName(u"就诊时间").setValue(QDateTime(m_newVisit.day, QTime(0, 0)));
}

Status VisitRecords::ADOQueryMasterBeforePost(db::RecordSet &visits)
{
    // A note is stored whole from its editor when it was written in since the visit was loaded
    // (and always for a new visit). A note nobody touched keeps its stored bytes: one that our
    // reader could take in only in part (damaged, or written by another program) is not replaced
    // by what could be read of it because another field of the visit changed.
    const bool inserting = visits.state() == db::RecordSet::State::Insert;
    if (inserting || m_diagnosisTouched)
        (void)visits.fieldByName(u"医生诊断").setBytes(richtext::writeRtf(*m_notes.RxRichEdit1->document()));
    if (inserting || m_planTouched)
        (void)visits.fieldByName(u"治疗方案").setBytes(richtext::writeRtf(*m_notes.RxRichEdit2->document()));
    return {};
}

Status VisitRecords::ADOQueryMasterBeforeWrite(db::RecordSet &visits)
{
    m_numberTaken.clear();
    m_numberGiven.clear();
    if (visits.state() != db::RecordSet::State::Insert)
        return keepCaseNumberUnique(visits);
    // The ordinal is taken in the write's own transaction, so two windows adding a visit for
    // the same patient at once give them different ordinals. A visit is never saved without its
    // patient.
    const QVariant patient = visits.fieldByName(u"患者ID").value();
    if (patient.isNull())
        return Status::failure(QStringLiteral("这次就诊没有患者,不能保存。"));
    const Result<qint64> ordinal = m_shared.context.dm->clinic.nextOrdinal(patient);
    if (!ordinal)
        return ordinal.status();
    if (Status s = visits.fieldByName(u"就诊次数").setValue(*ordinal); !s)
        return s;
    return keepCaseNumberUnique(visits);
}

Status VisitRecords::keepCaseNumberUnique(db::RecordSet &visits)
{
    // This runs in the write's own transaction, so no one comes in between the look and the
    // write.
    const bool inserting = visits.state() == db::RecordSet::State::Insert;
    const db::Field field = visits.fieldByName(u"病历号");
    const QString number = field.asString();
    if (number.isEmpty())
        return {};
    // A stored visit whose number was left as it was keeps it, whatever other visits have.
    if (!inserting && number == field.oldValue().toString())
        return {};
    ClinicData &clinic = m_shared.context.dm->clinic;
    const QVariant self = inserting ? QVariant() : visits.fieldByName(u"ID").oldValue();
    Result<bool> free = clinic.caseNumberFree(number, self);
    if (!free)
        return free.status();
    if (*free)
        return {};
    // Only the number the program gave moves on its own: another window stored a visit with it
    // since this one was started (two chairs in the same second), or a visit of the day was
    // deleted and its number came round again. One the user typed is theirs to change.
    const QDate day = QDate::fromString(number.left(8), QStringLiteral("yyyyMMdd"));
    const bool given = inserting && day.isValid() && day == m_newVisit.day
                       && number == caseNumber(m_newVisit.day, m_newVisit.visitsThatDay);
    if (!given)
        return Status::failure(QStringLiteral("病历号 %1 已经被另一次就诊使用,不能保存。\n请换一个病历号。").arg(number));
    const Result<qint64> count = clinic.visitsOnDay(day);
    if (!count)
        return count.status();
    for (qint64 before = *count;; ++before) {
        const QString candidate = caseNumber(day, before);
        free = clinic.caseNumberFree(candidate, self);
        if (!free)
            return free.status();
        if (*free) {
            m_numberTaken = number;
            m_numberGiven = candidate;
            return field.setValue(candidate);
        }
    }
}

void VisitRecords::ADOQueryMasterAfterPost()
{
    // Stored: the notes are no longer this window's own, and what others store shows again.
    m_diagnosisTouched = false;
    m_planTouched = false;
    if (!m_numberGiven.isEmpty()) {
        const QString said = QStringLiteral("病历号 %1 已经被另一次就诊使用,这次就诊保存为病历号 %2。")
                                 .arg(std::exchange(m_numberTaken, QString()), std::exchange(m_numberGiven, QString()));
        m_shared.context.dialogs->information(said);
    }
}

void VisitRecords::ADOQueryMasterAfterScroll()
{
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    const auto state = visits.state();
    if (state == db::RecordSet::State::Browse || state == db::RecordSet::State::Edit) {
        loadNotes();
    } else {
        clearEditors();
    }
    m_diagnosisTouched = false;
    m_planTouched = false;
}

void VisitRecords::loadNotes()
{
    loadNote(m_notes.RxRichEdit1, u"医生诊断");
    loadNote(m_notes.RxRichEdit2, u"治疗方案");
    m_diagnosisTouched = false;
    m_planTouched = false;
}

void VisitRecords::loadNote(QTextEdit *editor, QStringView field)
{
    const QScopedValueRollback loading(m_loadingNotes, true);
    const QByteArray rtf = m_shared.context.session.maySeeNotes()
                               ? m_shared.ADOQueryMaster.fieldByName(field).asBytes()
                               : QByteArray();
    if (rtf.isEmpty()) {
        editor->clear();
        return;
    }
    // A damaged note shows what could be recovered of it.
    (void)richtext::readRtf(rtf, editor->document());
}

void VisitRecords::ADOQueryMasterAfterCancel()
{
    // A cancelled edit leaves the row where it was, so nothing reloads the notes: what was
    // written in them is given up too, and the next save must not store it.
    if ((m_diagnosisTouched || m_planTouched) && m_shared.ADOQueryMaster.state() == db::RecordSet::State::Browse)
        loadNotes();
}

void VisitRecords::clearEditors()
{
    const QScopedValueRollback loading(m_loadingNotes, true);
    m_notes.RxRichEdit1->clear();
    m_notes.RxRichEdit2->clear();
}

void VisitRecords::sessionChanged()
{
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    // What was read for the person before may be more than this one may see.
    if (!visits.isEditing() && m_shared.ADOQueryUserInfo.isActive())
        ADOQueryUserInfoAfterScroll();
    if (!m_shared.context.session.maySeeNotes())
        clearEditors();
    dsMasterDataChange();
}

void VisitRecords::setLockReason(const QString &reason)
{
    if (m_lockReason == reason)
        return;
    m_lockReason = reason;
    dsMasterDataChange();
}

void VisitRecords::startVisit()
{
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    m_shared.context.report(visits.append());
}

void VisitRecords::focusVisitDate() { m_ui.RzDBDateTimeEdit1->setFocus(); }

void VisitRecords::N8Click()
{
    if (const QString refusal = SessionRights(m_shared.context.session).visitWriting(); !refusal.isEmpty()) {
        m_shared.context.dialogs->information(refusal);
        return;
    }
    startVisit();
    clearEditors();
}

void VisitRecords::N7Click()
{
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    if (visits.recordCount() == 0)
        return;
    // A confirmed visit is kept as it was signed off; the front desk deletes no visit.
    const QString writing = SessionRights(m_shared.context.session).visitWriting();
    if (const QString refusal = writing.isEmpty() ? m_lockReason : writing; !refusal.isEmpty()) {
        m_shared.context.dialogs->information(refusal);
        return;
    }
    if (!m_shared.context.dialogs->confirm(QStringLiteral("您确认要删除本记录吗?"), QStringLiteral("删除确认")))
        return;
    m_shared.context.report(visits.deleteRow());
}

void VisitRecords::N9Click() { showHistory(true); }

void VisitRecords::N10Click() { showHistory(false); }

void VisitRecords::showHistory(bool ofVisit)
{
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    db::RecordSet &set = ofVisit ? visits : patients;
    const QVariant key = set.state() == db::RecordSet::State::Insert ? QVariant() : set.fieldByName(u"ID").value();
    if (key.isNull() || key.toString().isEmpty())
        return;
    const QString name = ofVisit ? QStringLiteral("第 %1 次就诊(病历号 %2)")
                                       .arg(visits.fieldByName(u"就诊次数").asString(), visits.fieldByName(u"病历号").asString())
                                 : patients.fieldByName(u"患者姓名").asString();
    TfmHistory window(m_shared.context, ofVisit ? TfmHistory::Subject::Visit : TfmHistory::Subject::Patient,
                      key.toLongLong(), name, m_shared.window);
    if (Status s = window.load(); !s) {
        m_shared.context.dialogs->error(s.error());
        return;
    }
    m_shared.context.dialogs->runModal(window);
    // A visit brought back joins the patient's list, unless a visit is being written there.
    if (window.restoredAny() && patients.state() == db::RecordSet::State::Browse && !visits.isEditing()) {
        if (Status s = m_shared.context.dm->clinic.openVisitsOf(visits, patients.fieldByName(u"ID").value()); !s)
            m_shared.context.dialogs->error(s.error());
    }
}

void VisitRecords::enableHistory()
{
    const auto stored = [](db::RecordSet &set) {
        if (set.state() == db::RecordSet::State::Insert)
            return false;
        const QVariant key = set.fieldByName(u"ID").value();
        return !key.isNull() && !key.toString().isEmpty();
    };
    const bool visit = stored(m_shared.ADOQueryMaster);
    const bool patient = stored(m_shared.ADOQueryUserInfo);
    m_ui.sbVisitHistory->setEnabled(visit);
    m_ui.N9->setEnabled(visit);
    m_ui.sbPatientHistory->setEnabled(patient);
    m_ui.N10->setEnabled(patient);
}

void VisitRecords::showLastChangeSoon() { m_lastChangeTimer->start(); }

QString VisitRecords::lastChangeText(const LastChange &last)
{
    if (last.beforeHistory)
        return QStringLiteral("最后修改: 历史开始之前");
    // A change made before anyone logged in by name is known by its computer.
    const QString who = last.user.isEmpty() ? QStringLiteral("电脑 %1").arg(last.workstation) : last.user;
    return QStringLiteral("最后修改: %1 %2").arg(who, last.time.left(16));
}

void VisitRecords::showLastChange()
{
    m_lastChangeTimer->stop();
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    const QVariant key = visits.state() == db::RecordSet::State::Insert ? QVariant() : visits.fieldByName(u"ID").value();
    if (key.isNull() || key.toString().isEmpty()) {
        m_ui.LaLastChange->clear();
        return;
    }
    Result<LastChange> last = ClinicHistory(m_shared.context.dm->ADOCqm).lastChangeOfVisit(key.toLongLong());
    // Said nowhere else: a clinic whose history cannot be read shows no last change, and its
    // window says why when it is opened.
    m_ui.LaLastChange->setText(last ? lastChangeText(*last) : QString());
}

void VisitRecords::dsMasterDataChange()
{
    VisitPanel &ui = m_ui;
    const db::RecordSet &visits = m_shared.ADOQueryMaster;
    const bool editing = visits.isEditing();
    m_shared.enableRecordButtons(visits);
    enableHistory();
    // The doctor boxes stay writable: choosing a doctor starts edit state.
    for (QWidget *control : {static_cast<QWidget *>(ui.RzDBDateTimeEdit1), static_cast<QWidget *>(ui.DBEdit8),
                             static_cast<QWidget *>(ui.DBMemo1), static_cast<QWidget *>(m_notes.RxRichEdit1),
                             static_cast<QWidget *>(m_notes.RxRichEdit2), static_cast<QWidget *>(m_notes.RxRichEdit3)})
        setReadOnly(control, !editing);
    // The doctor boxes stay writable where the visit may be changed: choosing a doctor starts
    // edit state. A visit being edited was let into that state.
    const SessionRights rights(m_shared.context.session);
    const QString writing = rights.visitWriting();
    const QString locked = !writing.isEmpty() ? writing : m_lockReason;
    allowControl(ui.RzDBComboBox5, editing ? QString() : locked);
    allowControl(ui.RzDBComboBox2, editing ? QString() : locked);
    allowControl(ui.N8, writing);
    allowControl(ui.N7, locked);
}

} // namespace tessaly
