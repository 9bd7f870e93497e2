#include "records/PatientRecords.h"

#include "controls/ReadOnly.h"
#include "platform/database/RecordSet.h"
#include "platform/dbcontrols/FieldLink.h"
#include "platform/dialogs/UserDialogs.h"
#include "records/PinyinInitials.h"
#include "records/TfmFind.h"
#include "records/VisitRecords.h"
#include "shell/AppContext.h"
#include "shell/ClinicSchema.h"
#include "shell/MainShared.h"
#include "shell/TqimuDM.h"
#include "shell/panels/PatientPanel.h"
#include "shell/panels/RecordToolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QScopeGuard>
#include <QToolButton>

namespace tessaly {

namespace {
constexpr int kInitialsWidth = 10;
}

PatientRecords::PatientRecords(MainShared &shared, PatientPanel &ui, VisitRecords &visits)
    : QObject(shared.window), m_shared(shared), m_ui(ui), m_visits(visits)
{
    db::RecordSet &patients = shared.ADOQueryUserInfo;
    new db::LineEditLink(patients, QStringLiteral("患者姓名"), ui.DBEdit1);
    new db::ComboBoxLink(patients, QStringLiteral("性别"), ui.RzDBComboBox1);
    new db::LineEditLink(patients, QStringLiteral("年龄"), ui.DBEdit2);
    new db::LineEditLink(patients, QStringLiteral("手机电话"), ui.DBEdit3);
    new db::LineEditLink(patients, QStringLiteral("保险号码"), ui.DBEdit7);
    new db::LineEditLink(patients, QStringLiteral("家庭电话"), ui.DBEdit5);
    new db::LineEditLink(patients, QStringLiteral("联系地址"), ui.DBEdit4);

    patients.beforePost = [this](db::RecordSet &set) { return ADOQueryUserInfoBeforePost(set); };
    connect(&patients, &db::RecordSet::stateChanged, this, &PatientRecords::dsUserinfoDataChange);
    connect(&patients, &db::RecordSet::dataChanged, this, &PatientRecords::dsUserinfoDataChange);
    connect(m_shared.toolbar.sbAdd, &QToolButton::clicked, this, &PatientRecords::sbAddClick);
    connect(m_shared.toolbar.sbEdit, &QToolButton::clicked, this, &PatientRecords::sbEditClick);
    connect(m_shared.toolbar.sbCancel, &QToolButton::clicked, this, &PatientRecords::sbCancelClick);
    connect(m_shared.toolbar.sbDel, &QToolButton::clicked, this, &PatientRecords::sbDelClick);
    connect(m_shared.toolbar.sbSave, &QToolButton::clicked, this, &PatientRecords::sbSaveClick);
    connect(m_shared.toolbar.sbFind, &QToolButton::clicked, this, &PatientRecords::sbFindClick);
    ui.DBEdit1->installEventFilter(this);
    dsUserinfoDataChange();
}

bool PatientRecords::eventFilter(QObject *watched, QEvent *event)
{
    // The name is confirmed when the focus moves to another control of the window; the window
    // itself losing the focus (another program, a popup) is not leaving the box.
    if (watched == m_ui.DBEdit1 && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            DBEdit1Exit();
    }
    return QObject::eventFilter(watched, event);
}

void PatientRecords::dsUserinfoDataChange()
{
    PatientPanel &ui = m_ui;
    const db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    const bool editing = patients.isEditing();
    m_shared.enableRecordButtons(patients);
    for (QWidget *control : {static_cast<QWidget *>(ui.DBEdit1), static_cast<QWidget *>(ui.RzDBComboBox1),
                             static_cast<QWidget *>(ui.DBEdit2), static_cast<QWidget *>(ui.DBEdit3),
                             static_cast<QWidget *>(ui.DBEdit7), static_cast<QWidget *>(ui.DBEdit5),
                             static_cast<QWidget *>(ui.DBEdit4)})
        setReadOnly(control, !editing);
}

void PatientRecords::sbAddClick()
{
    PatientPanel &ui = m_ui;
    m_shared.context.report(m_shared.ADOQueryUserInfo.append());
    ui.DBEdit1->setFocus();
    m_visits.clearEditors();
    m_shared.setPictureGridAttached(false);
}

QString PatientRecords::duplicateQuestion(const QString &visitCount)
{
    return QStringLiteral("您输入的患者姓名已经在本所进行过") + visitCount + QStringLiteral("次就诊!") + u'\n'
           + QStringLiteral("您确定是该患者继续就诊还是纯属同名,如果纯属同名则需要重新调整,比") + u'\n'
           + QStringLiteral("如在姓名后加个1!") + u'\n'
           + QStringLiteral("按【确定】表示继续就诊,【取消】表示重新调整!");
}

void PatientRecords::DBEdit1Exit()
{
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    if (m_confirming || patients.state() != db::RecordSet::State::Insert)
        return;
    // The boxes below move the focus; that must not confirm the name a second time.
    m_confirming = true;
    const auto done = qScopeGuard([this] { m_confirming = false; });

    AppContext &context = m_shared.context;
    PatientPanel &ui = m_ui;
    bool continueVisit = false;
    const QString name = ui.DBEdit1->text().trimmed();

    // Names are bound, so a quote in a name is just part of it.
    ClinicData &clinic = context.dm->clinic;
    const Result<qint64> namesakes = clinic.patientsNamed(name);
    if (!namesakes) {
        context.dialogs->error(namesakes.error());
        return;
    }
    if (*namesakes > 0) {
        const Result<qint64> first = clinic.firstPatientNamed(name);
        const Result<qint64> visits = first ? clinic.visitCountOf(*first) : Result<qint64>(first.status());
        if (!visits) {
            context.dialogs->error(visits.error());
            return;
        }
        continueVisit = context.dialogs->confirm(duplicateQuestion(QString::number(*visits)),
                                                 QStringLiteral("患者存在提示"));
    }

    if (continueVisit) {
        // A returning patient: the new row is dropped and the namesakes are shown.
        if (Status s = clinic.openPatientsNamed(patients, name); !s) {
            context.dialogs->error(s.error());
            return;
        }
        recordOpened(0);
        dsUserinfoDataChange();
        m_visits.startVisit();
        m_visits.focusVisitDate();
        return;
    }

    if (Status s = patients.post(); !s) {
        m_shared.context.report(s);
        return;
    }
    // Read back by its own key: another workstation's patient saved a moment later is newer.
    if (Status s = clinic.openPatient(patients, patients.fieldByName(u"ID").value()); !s) {
        context.dialogs->error(s.error());
        return;
    }
    m_shared.context.report(patients.edit());
    ui.RzDBComboBox1->setFocus();
    m_visits.startVisit();
}

Status PatientRecords::ADOQueryUserInfoBeforePost(db::RecordSet &patients)
{
    const QString name = patients.fieldByName(u"患者姓名").asString();
    if (name.isEmpty()) {
        m_shared.context.dialogs->information(QStringLiteral("        患者姓名不能为空!       "));
        return Status::aborted();
    }
    if (patients.state() == db::RecordSet::State::Insert) {
        // A long Latin name gives more initials than the column holds; the first ten are kept so
        // the patient can still be saved.
        (void)patients.fieldByName(u"首拼").setValue(PinyinInitials(name).left(kInitialsWidth));
    }
    return {};
}

void PatientRecords::sbEditClick()
{
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    if (patients.recordCount() == 0)
        return;
    m_shared.context.report(patients.edit());
    // On a patient without visits this starts the first one, which belongs to the patient as
    // every new visit does.
    m_shared.context.report(visits.edit());
}

void PatientRecords::sbCancelClick()
{
    if (m_shared.ADOQueryUserInfo.isEditing())
        m_shared.ADOQueryUserInfo.cancel();
    if (m_shared.ADOQueryMaster.isEditing())
        m_shared.ADOQueryMaster.cancel();
}

void PatientRecords::sbDelClick()
{
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    if (patients.recordCount() == 0)
        return;
    if (!m_shared.context.dialogs->confirm(QStringLiteral("您确认要删除本记录吗?"), QStringLiteral("删除确认")))
        return;
    // A delete that did not happen says why: the row stays, and may have been read again
    // because another window changed it.
    m_shared.context.report(patients.deleteRow());
}

void PatientRecords::sbSaveClick()
{
    using State = db::RecordSet::State;
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    const auto post = [this](db::RecordSet &set) { return m_shared.context.report(set.post()); };
    if (patients.state() == State::Browse && visits.state() == State::Insert) {
        if (!post(visits))
            return;
    }
    if (patients.state() == State::Edit && visits.state() == State::Insert) {
        if (!post(patients) || !post(visits))
            return;
    }
    if (patients.state() == State::Edit && !post(patients))
        return;
    if (visits.state() == State::Edit)
        post(visits);
}

} // namespace tessaly

namespace tessaly {

void PatientRecords::sbFindClick()
{
    // The patient the search leaves current is the one opened; moving through the list while
    // searching is looking, not opening.
    const qint64 before = currentPatient();
    {
        TfmFind find(m_shared.context, m_shared.ADOQueryUserInfo, m_shared.window);
        m_shared.context.dialogs->runModal(find);
    }
    recordOpened(before);
}

qint64 PatientRecords::currentPatient()
{
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    if (patients.state() == db::RecordSet::State::Insert || patients.recordCount() == 0)
        return 0;
    return patients.fieldByName(u"ID").value().toLongLong();
}

void PatientRecords::recordOpened(qint64 before)
{
    const qint64 patient = currentPatient();
    if (patient == 0 || patient == before)
        return;
    m_shared.context.report(recordEvent(m_shared.context.dm->ADOCqm, QStringLiteral("打开病历"), QStringLiteral("患者信息"), patient));
}

} // namespace tessaly
