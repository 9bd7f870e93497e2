#pragma once

#include "shell/ClinicAccounts.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessaly {

struct AppContext;
class DialogHeaderPanel;
class PasswordEdit;

// Asked right after a login with a password someone else gave (the initial 888888, a reset by an
// administrator): the user sets a password of their own, typed twice, before the program opens.
// Accepted once the new password is stored.
class TfmNewPassword : public QDialog {
    Q_OBJECT
public:
    // given: the password the user logged in with, which the new one must differ from.
    TfmNewPassword(AppContext &context, const Account &account, const QString &given, QWidget *owner = nullptr);

    void OKClick();

    DialogHeaderPanel *header = nullptr;
    QLabel *lbPrompt = nullptr;
    PasswordEdit *edNew = nullptr;
    PasswordEdit *edAgain = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Cancel = nullptr;

private:
    AppContext &m_context;
    Account m_account;
    QString m_given;
};

} // namespace tessaly
