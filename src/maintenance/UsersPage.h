#pragma once

#include "shell/ClinicAccounts.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tessaly {

struct AppContext;
class PasswordEdit;

// The 用户 page of 数据维护, for administrators: the clinic's users (name, role, doctor, whether
// disabled), adding one with an initial password, disabling and enabling one, and giving one a
// new password. A user added or given a password sets their own at the next login. An edit finds
// the user as it was read; when another administrator changed it meanwhile nothing is written,
// the conflict is said and the list read again.
class UsersPage : public QWidget {
    Q_OBJECT
public:
    // Empty until reload(): the page reads the users when it is shown.
    UsersPage(AppContext &context, QWidget *parent);

    // Reads the users and the doctors again, keeping the selected user selected.
    void reload();
    // The user of the selected row; nullptr when none is selected.
    const Account *selectedUser() const;
    void selectUser(const QString &name);

    void btAddUserClick();
    void btDisableUserClick();
    void btResetPasswordClick();

    QGroupBox *GroupBoxUsers = nullptr;
    QTableView *gridUsers = nullptr;
    QPushButton *btDisableUser = nullptr;
    PasswordEdit *edResetPassword = nullptr;
    QPushButton *btResetPassword = nullptr;
    QGroupBox *GroupBoxNewUser = nullptr;
    QLineEdit *edNewUser = nullptr;
    QComboBox *cbRole = nullptr;
    QComboBox *cbDoctor = nullptr;
    PasswordEdit *edNewPassword = nullptr;
    QPushButton *btAddUser = nullptr;

private:
    void buildForm();
    void selectionChanged();
    // Says why an edit failed; a conflict reads the list again.
    void reportEdit(const Status &status);

    AppContext &m_context;
    QStandardItemModel *m_model = nullptr;
    std::vector<Account> m_users;
};

} // namespace tessaly
