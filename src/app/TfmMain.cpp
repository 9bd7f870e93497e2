#include "app/TfmMain.h"

#include "app/IdleLock.h"
#include "app/TfmLogin.h"
#include "shell/HistoryCheck.h"
#include "capture/CameraArea.h"
#include "maintenance/BackupRunner.h"
#include "maintenance/ClinicName.h"
#include "maintenance/Help.h"
#include "maintenance/TfmBak.h"
#include "notes/NotesArea.h"
#include "pictures/PictureArea.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/OtherWorkstations.h"
#include "records/PatientRecords.h"
#include "records/VisitConfirmation.h"
#include "records/VisitRecords.h"
#include "report/ReportLink.h"
#include "shell/AppContext.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/HeaderLink.h"
#include "shell/MainShared.h"
#include "shell/SessionRights.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace tessaly {

TfmMain::TfmMain(AppContext &context, QWidget *parent)
    : QWidget(parent),
      ADOQueryUserInfo(context.dm->ADOCqm, this),
      ADOQueryMaster(context.dm->ADOCqm, this),
      ADOQueryPic(context.dm->ADOCqm, this),
      m_context(context)
{
    ADOQueryUserInfo.setObjectName(QStringLiteral("ADOQueryUserInfo"));
    ADOQueryMaster.setObjectName(QStringLiteral("ADOQueryMaster"));
    ADOQueryPic.setObjectName(QStringLiteral("ADOQueryPic"));
    ui.build(this);
    resize(1020, 743);
    shared = new MainShared(context, ui, ADOQueryUserInfo, ADOQueryMaster, ADOQueryPic, this);
    // Each area is given its own panel; the visit records are handed the notes' editors.
    visits = new VisitRecords(*shared, ui, NoteEditors{ui.RxRichEdit1, ui.RxRichEdit2, ui.RxRichEdit3});
    confirmation = new VisitConfirmation(*shared, ui, *visits);
    patients = new PatientRecords(*shared, ui, *visits);
    notes = new NotesArea(*shared, ui);
    pictures = new PictureArea(*shared, ui);
    camera = new CameraArea(*shared, ui);
    // A clinic on a shared server: what other workstations store appears here too.
    others = new OtherWorkstations(context.dm->ADOCqm, this);
    others->follow({{&ADOQueryUserInfo, QStringLiteral("患者信息")},
                    {&ADOQueryMaster, QStringLiteral("诊断表")},
                    {&ADOQueryPic, QStringLiteral("诊断图")}});
    others->quiet = [this] { return !visits->notesTouched(); };
    setWindowTitle(QStringLiteral("  - Tessaly软件"));

    connect(ui.linkCameraSettings, &HeaderLink::clicked, this, &TfmMain::Label8Click);
    connect(ui.linkClinicName, &HeaderLink::clicked, this, &TfmMain::Label12Click);
    connect(ui.linkPrintPreview, &HeaderLink::clicked, this, [this] { tessaly::Label26Click(*shared); });
    connect(ui.linkMaintenance, &HeaderLink::clicked, this, &TfmMain::Label29Click);
    connect(ui.linkHelp, &HeaderLink::clicked, this, &TfmMain::Label38Click);
    ui.RxRichEdit1->installEventFilter(this);
    ui.RxRichEdit2->installEventFilter(this);
    // The window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

TfmMain::~TfmMain()
{
    qApp->removeEventFilter(this);
    m_context.backups = nullptr;
}

bool TfmMain::FormCreate()
{
    // 1-2: the login, modal; without it the program ends here.
    {
        TfmLogin login(m_context, this);
        m_context.dialogs->runModal(login);
    }
    if (!m_context.LoginOK) {
        m_context.terminationRequested = true;
        return false;
    }
    // The newest rows of the history, and the row this computer saw last.
    if (Result<QString> history = checkHistoryAtStart(m_context); !history)
        m_context.dialogs->error(history.error());
    else if (!history->isEmpty())
        m_context.dialogs->error(*history);

    // Who logged in decides what the window offers, before anything of the clinic is read.
    applySession(m_context.session);

    // 3: camera settings.
    camera->ReadCameraSettings();

    // 4: the hidden driver list.
    ui.driverList = new QComboBox(ui.RzPanel7);
    ui.driverList->setObjectName(QStringLiteral("driverList"));
    ui.driverList->setGeometry(10, 38, ui.RzPanel7->width() - 240, 22);
    ui.driverList->setToolTip(QStringLiteral("当前机器所支持的视频驱动程序!"));
    ui.driverList->hide();
    const QStringList drivers = camera->EnumDrivers();
    ui.driverList->addItems(drivers);
    if (drivers.isEmpty())
        m_context.dialogs->information(QStringLiteral("你没安装摄像头!"));
    else
        ui.driverList->setCurrentIndex(0);

    // 5: the clinic name in the caption and the title label.
    ClinicData &clinicData = m_context.dm->clinic;
    QString clinic;
    if (Result<QString> name = clinicData.clinicName(); name)
        clinic = *name;
    else
        m_context.dialogs->error(name.error());
    setWindowTitle(clinic + QStringLiteral("  - Tessaly软件"));
    ui.Label1->setText(clinic);

    // 6: the patient set opens empty: no patient has ID 0.
    if (Status s = clinicData.openNoPatient(ADOQueryUserInfo); !s)
        m_context.dialogs->error(s.error());

    // 7: the doctors, once, into both doctor boxes.
    if (Result<QStringList> doctors = clinicData.doctorNames(); doctors) {
        ui.RzDBComboBox2->addItems(*doctors);
        ui.RzDBComboBox5->addItems(*doctors);
    } else {
        m_context.dialogs->error(doctors.error());
    }
    ui.RzDBComboBox2->setCurrentIndex(-1);
    ui.RzDBComboBox5->setCurrentIndex(-1);

    // 8: the clinic header text.
    ui.Label2->setText(ClinicHeaderText(m_context.paths));

    // 9: the watcher's interval, from its box; the timer stays off.
    bool ok = false;
    const int interval = ui.Edit5->text().trimmed().toInt(&ok);
    if (ok && interval > 0)
        ui.TimerJC->setInterval(interval);

    // Visits nobody changed for as long as the clinic set confirm themselves, from now on.
    confirmation->startAutomaticConfirmation();
    // 10: the lock after a while without input.
    idleLock = new IdleLock(m_context, this);
    idleLock->start(IdleLock::idleMinutes(OpenSettingsFile(m_context.paths), m_context.session.personalLogins));
    // 11: the clinic's copies, made beside the work when one is due.
    backups = new BackupRunner(m_context, this);
    m_context.backups = backups;
    backups->showIn(ui.LaBackup);
    if (m_context.automaticBackups)
        backups->start();
    return true;
}

void TfmMain::applySession(const Session &session)
{
    if (&session != &m_context.session)
        m_context.session = session;
    tessaly::applySession(ui, session);
    // A camera running for the person before stops for one who may not use it.
    if (!SessionRights(session).camera().isEmpty() && camera->Capture.Connected())
        camera->sbStopClick();
    visits->sessionChanged();
    confirmation->sessionChanged();
}

void TfmMain::FormShow()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

void TfmMain::Label8Click()
{
    if (const QString refusal = SessionRights(m_context.session).camera(); !refusal.isEmpty()) {
        m_context.dialogs->information(refusal);
        return;
    }
    const bool show = ui.RzPanel12->isHidden();
    ui.RzPanel12->setVisible(show);
    ui.RzPanel14->setVisible(show);
    if (show) {
        ui.RzPanel12->raise();
        ui.RzPanel14->raise();
    }
}

void TfmMain::Label12Click()
{
    if (const QString refusal = SessionRights(m_context.session).clinicName(); !refusal.isEmpty()) {
        m_context.dialogs->information(refusal);
        return;
    }
    tessaly::Label12Click(m_context);
}

void TfmMain::Label29Click()
{
    if (const QString refusal = SessionRights(m_context.session).maintenance(); !refusal.isEmpty()) {
        m_context.dialogs->information(refusal);
        return;
    }
    TfmBak dialog(m_context, this);
    m_context.dialogs->runModal(dialog);
}

void TfmMain::Label38Click() { openHelp(m_context); }

void TfmMain::closeEvent(QCloseEvent *event)
{
    // A save asked for and refused keeps the window open: what was typed is still there.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The day's copy, if the one begun at the login did not come about.
    if (backups && m_context.automaticBackups)
        backups->finishBeforeExit(this);
    event->accept();
}

bool TfmMain::FormCloseQuery()
{
    if (!ADOQueryMaster.isEditing() && !ADOQueryUserInfo.isEditing())
        return true;
    if (!m_context.dialogs->confirm(QStringLiteral("目前还有数据没有保存!你是否要保存数据?"),
                                    QStringLiteral("操作提示")))
        return true;
    const auto saved = [this](db::RecordSet &set) {
        const Status s = set.post();
        if (!s && !s.isAborted())
            m_context.dialogs->error(s.error() + QStringLiteral("\n数据没有保存,程序没有退出。"));
        return s.ok();
    };
    if (ADOQueryMaster.isEditing() && !saved(ADOQueryMaster))
        return false;
    if (ADOQueryUserInfo.isEditing()) {
        if (ADOQueryUserInfo.fieldByName(u"患者姓名").asString().isEmpty())
            ADOQueryUserInfo.cancel();
        else if (!saved(ADOQueryUserInfo))
            return false;
    }
    return true;
}

bool TfmMain::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F12) {
        close();
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextPrevChild(true);
        return true;
    }
    return false;
}

bool TfmMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == ui.RxRichEdit1 || watched == ui.RxRichEdit2)
            KeyPreview = false;
        break;
    case QEvent::FocusOut:
        if (watched == ui.RxRichEdit1 || watched == ui.RxRichEdit2)
            KeyPreview = true;
        break;
    case QEvent::KeyPress: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!KeyPreview || !widget || widget->window() != this || !isActiveWindow()
            || QApplication::activeModalWidget() != nullptr)
            break;
        if (FormKeyDown(static_cast<QKeyEvent *>(event)))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessaly
