/*
 * Shows a dialog that makes the user replace a password someone else gave them. OKClick checks the
 * new password against each rule in turn and shows only the first rule it breaks. Once all rules
 * pass, it stores the password through the accounts for the account copied in at construction.
 * Success accepts the dialog. A Conflict rejects it so the login has to be done again, and any
 * other failure leaves the dialog open for another try.
 */
#include "app/TfmNewPassword.h"

#include "controls/BusyCursor.h"
#include "controls/PasswordEdit.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/ClinicSchema.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace tessaly {

// Keeps its own copies of the account and of the password used at login; the account is the one
// changeOwnPassword updates.
TfmNewPassword::TfmNewPassword(AppContext &context, const Account &account, const QString &given, QWidget *owner)
    : QDialog(owner), m_context(context), m_account(account), m_given(given)
{
    header = setUpFixedDialog(*this, QStringLiteral("fmNewPassword"), QStringLiteral("设置新密码"), QSize(420, 236),
                              QColor(190, 228, 232));
    header->titleLabel()->setText(ReadClinicName(*m_context.dm).valueOr(QString()));
    header->headerLabel()->setText(ClinicHeaderText(m_context.paths));

    lbPrompt = new QLabel(QStringLiteral("用户“%1”的密码是别人设置的,请设置您自己的新密码:").arg(account.name), this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    lbPrompt->setGeometry(40, 80, 360, 20);

    auto *newLabel = new QLabel(QStringLiteral("新密码:"), this);
    newLabel->setGeometry(90, 110, 80, 20);
    edNew = new PasswordEdit(this);
    edNew->setObjectName(QStringLiteral("edNew"));
    edNew->setGeometry(172, 108, 150, 22);
    newLabel->setBuddy(edNew);
    edNew->setAccessibleName(QStringLiteral("新密码"));

    auto *againLabel = new QLabel(QStringLiteral("再输入一次:"), this);
    againLabel->setGeometry(90, 140, 80, 20);
    edAgain = new PasswordEdit(this);
    edAgain->setObjectName(QStringLiteral("edAgain"));
    edAgain->setGeometry(172, 138, 150, 22);
    againLabel->setBuddy(edAgain);
    edAgain->setAccessibleName(QStringLiteral("再输入一次"));

    OK = new QPushButton(QStringLiteral("确定"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setGeometry(130, 192, 75, 26);
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("取消"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(220, 192, 75, 26);
    connect(OK, &QPushButton::clicked, this, &TfmNewPassword::OKClick);
    // A rejection makes TfmLogin::OKClick return without logging in.
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    edNew->setFocus();
}

void TfmNewPassword::OKClick()
{
    const QString password = edNew->text();
    QString problem;
    // The order decides which message shows: an empty new password with an empty second entry is
    // reported as empty, not as a mismatch.
    if (password.isEmpty())
        problem = QStringLiteral("新密码不能为空,请重输!");
    else if (password == initialPassword())
        problem = QStringLiteral("不能使用初始密码%1,请另设一个新密码!").arg(initialPassword());
    else if (password == m_given)
        problem = QStringLiteral("新密码不能与别人设置的密码相同,请另设一个新密码!");
    else if (password != edAgain->text())
        problem = QStringLiteral("您输入的两次密码不一致,请重输!");
    if (!problem.isEmpty()) {
        m_context.dialogs->information(problem);
        return;
    }
    Status changed;
    {
        // The busy cursor ends with this block, before any result is reported.
        BusyCursor busy;
        changed = m_context.dm->accounts.changeOwnPassword(m_account, password);
    }
    // Apart from a Conflict, a failed change leaves the dialog open with what was typed.
    if (!m_context.report(changed)) {
        // Changed meanwhile (an administrator reset it): the login is to be done again.
        if (changed.kind() == Status::Kind::Conflict)
            reject();
        return;
    }
    // Accepting lets TfmLogin::OKClick go on to record the session.
    accept();
}

} // namespace tessaly
