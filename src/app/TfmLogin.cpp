#include "app/TfmLogin.h"

#include "controls/PasswordEdit.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace tessaly {

namespace {
const QString kPasswordSection = QStringLiteral("password");
const QString kPasswordKey = QStringLiteral("ps");
} // namespace

TfmLogin::TfmLogin(AppContext &context, QWidget *owner) : QDialog(owner), m_context(context)
{
    header = setUpFixedDialog(*this, QStringLiteral("fmLogin"), QStringLiteral("系统登录 - Varnel"), QSize(420, 236),
                              QColor(190, 228, 232));

    auto *userLabel = new QLabel(QStringLiteral("用户名:"), this);
    userLabel->setGeometry(90, 96, 60, 20);
    edUser = new QLineEdit(QStringLiteral("管理员"), this);
    edUser->setObjectName(QStringLiteral("edUser"));
    edUser->setGeometry(152, 94, 170, 22);
    edUser->setReadOnly(true);
    edUser->setFocusPolicy(Qt::ClickFocus);
    userLabel->setBuddy(edUser);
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
    CheckBox1->setChecked(true);

    OK = new QPushButton(QStringLiteral("确定"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setGeometry(130, 192, 75, 26);
    OK->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("取消"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(220, 192, 75, 26);
    connect(OK, &QPushButton::clicked, this, &TfmLogin::OKClick);
    connect(Cancel, &QPushButton::clicked, this, &TfmLogin::CancelClick);

    FormCreate();
    edPass->setFocus();

    // In the middle of the desktop: the main window that owns it is not shown yet, and a dialog
    // would otherwise be centred over it wherever it happens to sit.
    const QScreen *desktop = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (desktop) {
        QRect placed(QPoint(), size());
        placed.moveCenter(desktop->availableGeometry().center());
        move(placed.topLeft());
    }
}

void TfmLogin::FormCreate()
{
    edPass->setText(OpenSettingsFile(m_context.paths).readString(kPasswordSection, kPasswordKey));
    header->titleLabel()->setText(ReadClinicName(*m_context.dm).valueOr(QString()));
    header->headerLabel()->setText(ClinicHeaderText(m_context.paths));
}

void TfmLogin::OKClick()
{
    const Result<bool> matches = m_context.dm->clinic.passwordMatches(edPass->text());
    if (!matches) {
        m_context.dialogs->error(matches.error());
        return;
    }
    if (!*matches) {
        m_context.dialogs->information(QStringLiteral("您输入的密码不正确,不能继续!"));
        return;
    }
    m_context.LoginOK = true;
    const Status saved = OpenSettingsFile(m_context.paths)
                             .writeString(kPasswordSection, kPasswordKey,
                                          CheckBox1->isChecked() ? edPass->text() : QString());
    if (!saved) {
        m_context.dialogs->error(saved.error());
        return;
    }
    accept();
}

void TfmLogin::CancelClick()
{
    m_context.terminationRequested = true;
    reject();
}

} // namespace tessaly
