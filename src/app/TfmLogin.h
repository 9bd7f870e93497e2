#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tessaly {

struct AppContext;
class DialogHeaderPanel;
class PasswordEdit;

// The login. Its outcome is reported only through the context: LoginOK, and who logged in
// (session).
//
// In a clinic with no user but 管理员 it is the password login it always was: the name box reads
// 管理员 and cannot be changed, and 记住密码 keeps the password in the settings file. Once the clinic
// has personal logins the name box offers the clinic's users (typed or chosen), and no password is
// remembered: one kept in the settings file would let anyone at this computer act as its owner.
class TfmLogin : public QDialog {
    Q_OBJECT
public:
    TfmLogin(AppContext &context, QWidget *owner = nullptr);

    void OKClick();
    void CancelClick();

    DialogHeaderPanel *header = nullptr;
    // With personal logins: the clinic's users to choose from; its editable box is edUser.
    QComboBox *cbUser = nullptr;
    QLineEdit *edUser = nullptr;
    PasswordEdit *edPass = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Cancel = nullptr;

    bool personalLogins() const { return m_personal; }

private:
    void FormCreate();

    AppContext &m_context;
    bool m_personal = false;
};

} // namespace tessaly
