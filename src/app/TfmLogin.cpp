/*
 * Builds the login dialog and turns its answer into the context's session. The constructor reads
 * once whether the clinic has personal logins and builds either an editable name box over the
 * clinic's users or a fixed, read-only name. It then calls FormCreate, which needs edPass and the
 * header panel to exist already. OKClick asks the accounts for a login at the context clock's time
 * and may run TfmNewPassword. Only when both succeed does it set session and LoginOK, store or
 * clear the remembered password, and accept. CancelClick sets terminationRequested.
 */
#include "app/TfmLogin.h"

#include "app/TfmNewPassword.h"
#include "controls/BusyCursor.h"
#include "controls/PasswordEdit.h"
#include "platform/base/Clock.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace tessaly {

namespace {
// The settings section and key of the remembered password: FormCreate reads it or empties it, and
// OKClick writes it after every successful login.
const QString kPasswordSection = QStringLiteral("password");
const QString kPasswordKey = QStringLiteral("ps");
} // namespace

TfmLogin::TfmLogin(AppContext &context, QWidget *owner) : QDialog(owner), m_context(context)
{
    // The header panel returned here is filled by FormCreate, so it has to exist before FormCreate
    // is called below.
    header = setUpFixedDialog(*this, QStringLiteral("fmLogin"), QStringLiteral("系统登录 - Varnel"), QSize(420, 236),
                              QColor(190, 228, 232));
    // A clinic that cannot be read says so when 确定 is pressed; until then it is the clinic of
    // one user.
    m_personal = m_context.dm->accounts.personalLogins().valueOr(false);

    auto *userLabel = new QLabel(QStringLiteral("用户名:"), this);
    userLabel->setGeometry(90, 96, 60, 20);
    if (m_personal) {
        cbUser = new QComboBox(this);
        cbUser->setObjectName(QStringLiteral("cbUser"));
        cbUser->setGeometry(152, 94, 170, 22);
        cbUser->setEditable(true);
        cbUser->setInsertPolicy(QComboBox::NoInsert);
        // A list that cannot be read gives no names, but a name can still be typed.
        cbUser->addItems(m_context.dm->accounts.enabledUserNames().valueOr(QStringList()));
        // No name is preselected, and the edit text is cleared as well, so the box starts empty.
        cbUser->setCurrentIndex(-1);
        cbUser->setAccessibleName(QStringLiteral("用户名"));
        edUser = cbUser->lineEdit();
        edUser->clear();
        // A few letters of a name find it, letter case aside.
        cbUser->completer()->setCompletionMode(QCompleter::PopupCompletion);
        cbUser->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        cbUser->completer()->setFilterMode(Qt::MatchContains);
        userLabel->setBuddy(cbUser);
    } else {
        // With no personal logins the name is fixed; ClickFocus keeps Tab from stopping on it on
        // the way to the password.
        edUser = new QLineEdit(QStringLiteral("管理员"), this);
        edUser->setGeometry(152, 94, 170, 22);
        edUser->setReadOnly(true);
        edUser->setFocusPolicy(Qt::ClickFocus);
        userLabel->setBuddy(edUser);
    }
    edUser->setObjectName(QStringLiteral("edUser"));
    edUser->setAccessibleName(QStringLiteral("用户名"));

    auto *passLabel = new QLabel(QStringLiteral("密码:"), this);
    passLabel->setGeometry(90, 126, 60, 20);
    edPass = new PasswordEdit(this);
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setGeometry(152, 124, 170, 22);
    passLabel->setBuddy(edPass);
    edPass->setAccessibleName(QStringLiteral("密码"));

    CheckBox1 = new QCheckBox(QStringLiteral("记住密码"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(152, 154, 120, 20);
    // Checked only for the clinic of one user. With personal logins it is also disabled, and
    // OKClick stores an empty password whatever the box shows.
    CheckBox1->setChecked(!m_personal);
    if (m_personal) {
        const QString why = QStringLiteral("本诊所已有多个用户,不能记住密码:"
                                           "记住的密码会让任何使用这台电脑的人以密码主人的身份操作。");
        CheckBox1->setEnabled(false);
        CheckBox1->setAccessibleDescription(why);
        CheckBox1->setToolTip(why);
    }

    OK = new QPushButton(QStringLiteral("确定"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setGeometry(130, 192, 75, 26);
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("取消"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(220, 192, 75, 26);
    connect(OK, &QPushButton::clicked, this, &TfmLogin::OKClick);
    connect(Cancel, &QPushButton::clicked, this, &TfmLogin::CancelClick);

    // Runs after the controls exist, because it fills edPass and the header labels.
    FormCreate();
    // FormCreate never fills edUser, so with personal logins the name box always gets the focus
    // first.
    if (m_personal && edUser->text().isEmpty())
        cbUser->setFocus();
    else
        edPass->setFocus();

    // In the middle of the desktop: the main window that owns it is not shown yet, and a dialog
    // would otherwise be centred over it wherever it happens to sit.
    const QScreen *desktop = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // With no screen, Qt's own placement is kept.
    if (desktop) {
        QRect placed(QPoint(), size());
        placed.moveCenter(desktop->availableGeometry().center());
        move(placed.topLeft());
    }
}

void TfmLogin::FormCreate()
{
    IniFile settings = OpenSettingsFile(m_context.paths);
    if (m_personal) {
        // A password remembered while the clinic had one user goes now; writing it fails only
        // where the settings cannot be written at all, which 确定 then says.
        if (!settings.readString(kPasswordSection, kPasswordKey).isEmpty())
            (void)settings.writeString(kPasswordSection, kPasswordKey, QString());
    } else {
        // An empty value here leaves the password box empty.
        edPass->setText(settings.readString(kPasswordSection, kPasswordKey));
    }
    header->titleLabel()->setText(ReadClinicName(*m_context.dm).valueOr(QString()));
    header->headerLabel()->setText(ClinicHeaderText(m_context.paths));
}

void TfmLogin::OKClick()
{
    // Only the editable name box can be empty; the fixed name is never checked.
    if (m_personal && edUser->text().trimmed().isEmpty()) {
        m_context.dialogs->information(QStringLiteral("请输入用户名!"));
        return;
    }
    const QDateTime now = m_context.clock ? m_context.clock->now() : QDateTime::currentDateTime();
    // The busy cursor lives only inside the lambda, so it is gone before any message box appears.
    const Result<ClinicAccounts::Answer> answer = [&] {
        BusyCursor busy;
        return m_context.dm->accounts.login(edUser->text(), edPass->text(), now);
    }();
    // A failed result means the accounts could not be asked at all, which is different from a
    // refusal.
    if (!answer) {
        m_context.dialogs->error(answer.error());
        return;
    }
    switch (answer->outcome) {
    case ClinicAccounts::Outcome::Admitted:
        break;
    case ClinicAccounts::Outcome::Refused:
        // One answer for a wrong password and for a name that is not there.
        m_context.dialogs->information(m_personal ? QStringLiteral("用户名或密码不正确,不能继续!")
                                                  : QStringLiteral("您输入的密码不正确,不能继续!"));
        return;
    // The lock length is shown in whole minutes by integer division, so a lock of 90 seconds would
    // read as 1.
    case ClinicAccounts::Outcome::Locked:
        m_context.dialogs->information(
            QStringLiteral("密码连续输错%1次,这个用户名已被锁定%2分钟,请稍后再试!")
                .arg(ClinicAccounts::kFailuresBeforeLock)
                .arg(ClinicAccounts::kLockSeconds / 60));
        return;
    }
    // If the new-password dialog is rejected, the login dialog stays open with LoginOK unset, so
    // the user can try again or cancel.
    if (answer->mustChangePassword) {
        TfmNewPassword newPassword(m_context, answer->account, edPass->text(), this);
        if (m_context.dialogs->runModal(newPassword) != QDialog::Accepted)
            return;
    }
    // The context is where the outcome is reported: TfmMain::FormCreate reads LoginOK once this
    // dialog has closed.
    m_context.session = answer->session();
    m_context.LoginOK = true;
    // The typed password is written only in single-user mode with the box checked; otherwise an
    // empty value is written, which forgets any password kept before.
    const Status saved = OpenSettingsFile(m_context.paths)
                             .writeString(kPasswordSection, kPasswordKey,
                                          !m_personal && CheckBox1->isChecked() ? edPass->text() : QString());
    // A failed write keeps the dialog open and the error is shown.
    if (!saved) {
        m_context.dialogs->error(saved.error());
        return;
    }
    accept();
}

void TfmLogin::CancelClick()
{
    // Cancelling leaves LoginOK unset, which TfmMain::FormCreate also treats as the end of the
    // program.
    m_context.terminationRequested = true;
    reject();
}

} // namespace tessaly
