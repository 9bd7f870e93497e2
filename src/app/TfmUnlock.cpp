/*
 * Shows the unlock prompt that IdleLock displays while the program is locked. The name is fixed to
 * the user of the current session, and OKClick asks the accounts to unlock with only the typed
 * password. An admitted password clears the box and accepts. A refusal or a locked account shows a
 * message and selects the text for retyping. Escape and the window's close are both swallowed, so
 * accept() is the only way the prompt closes.
 */
#include "app/TfmUnlock.h"

#include "controls/BusyCursor.h"
#include "controls/PasswordEdit.h"
#include "platform/base/Clock.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace tessaly {

TfmUnlock::TfmUnlock(AppContext &context, QWidget *owner) : QDialog(owner), m_context(context)
{
    header = setUpFixedDialog(*this, QStringLiteral("fmUnlock"), QStringLiteral("已锁定 - Varnel"), QSize(420, 200),
                              QColor(190, 228, 232));
    // Only the password box and its button: no close box either.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    header->titleLabel()->setText(ReadClinicName(*m_context.dm).valueOr(QString()));
    header->headerLabel()->setText(ClinicHeaderText(m_context.paths));

    // The user comes from the session, so only the person who was logged in can unlock.
    lbPrompt = new QLabel(
        QStringLiteral("长时间没有操作,程序已锁定。请输入用户“%1”的密码解锁:").arg(m_context.session.user), this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    lbPrompt->setGeometry(30, 84, 380, 20);

    auto *passLabel = new QLabel(QStringLiteral("密码:"), this);
    passLabel->setGeometry(90, 118, 60, 20);
    edPass = new PasswordEdit(this);
    edPass->setObjectName(QStringLiteral("edPass"));
    edPass->setGeometry(152, 116, 170, 22);
    passLabel->setBuddy(edPass);
    edPass->setAccessibleName(QStringLiteral("密码"));

    OK = new QPushButton(QStringLiteral("解锁"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setGeometry(172, 158, 75, 26);
    OK->setDefault(true);
    connect(OK, &QPushButton::clicked, this, &TfmUnlock::OKClick);
    edPass->setFocus();
}

void TfmUnlock::OKClick()
{
    const QDateTime now = m_context.clock ? m_context.clock->now() : QDateTime::currentDateTime();
    const Result<ClinicAccounts::Answer> answer = [&] {
        BusyCursor busy;
        return m_context.dm->accounts.unlock(m_context.session.user, edPass->text(), now);
    }();
    if (!answer) {
        m_context.dialogs->error(answer.error());
        return;
    }
    switch (answer->outcome) {
    case ClinicAccounts::Outcome::Admitted:
        // Clears the box so the password does not stay in it after the prompt closes.
        edPass->clear();
        accept();
        return;
    case ClinicAccounts::Outcome::Refused:
        m_context.dialogs->information(QStringLiteral("您输入的密码不正确,不能解锁!"));
        break;
    case ClinicAccounts::Outcome::Locked:
        m_context.dialogs->information(QStringLiteral("密码连续输错%1次,这个用户名已被锁定%2分钟,请稍后再试!")
                                           .arg(ClinicAccounts::kFailuresBeforeLock)
                                           .arg(ClinicAccounts::kLockSeconds / 60));
        break;
    }
    // Selecting the text means the next password typed replaces the wrong one.
    edPass->selectAll();
    edPass->setFocus();
}

// QDialog calls reject() on Escape; because this override does nothing, Escape leaves the prompt
// open.
void TfmUnlock::reject() {}

// result() becomes Accepted only through accept() in OKClick.
void TfmUnlock::closeEvent(QCloseEvent *event)
{
    // Closed only by accept().
    if (result() != QDialog::Accepted)
        event->ignore();
}

} // namespace tessaly
