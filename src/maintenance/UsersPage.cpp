/*
 * Builds the administrators' users page at fixed positions and runs it against the account store
 * in the context. reload() fills the grid and the doctor list; each button handler reads the
 * selected row or the new-user inputs, calls the store, reports failure through the dialogs and
 * reads the list again. Grid rows are appended in the order of m_users, so a selected row number
 * indexes m_users directly. selectionChanged keeps the disable and reset buttons in step with the
 * selected user, and the page stays empty until reload() is first called.
 */
#include "maintenance/UsersPage.h"

#include "controls/BusyCursor.h"
#include "controls/PasswordEdit.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace tessaly {

namespace {


// Auto-default is switched off so that a focused button on this page, inside a dialog, does not
// become the one Enter presses.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1StringView(name));
    b->setGeometry(geometry);
    b->setAccessibleName(caption);
    b->setAutoDefault(false);
    return b;
}

// A label and the input it names, which takes the label's text as its accessible name.
template <class Input>
Input *labelled(QWidget *parent, const char *name, const QString &caption, const QPoint &labelAt, const QRect &geometry)
{
    auto *label = new QLabel(caption, parent);
    label->move(labelAt);
    label->adjustSize();
    auto *input = new Input(parent);
    input->setObjectName(QLatin1StringView(name));
    input->setGeometry(geometry);
    label->setBuddy(input);
    // The colon is dropped from the accessible name: "用户名:" becomes "用户名".
    QString accessible = caption;
    accessible.remove(u':');
    input->setAccessibleName(accessible);
    return input;
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title, const QRect &geometry)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1StringView(name));
    box->setGeometry(geometry);
    // Titles are padded with spaces for display; "  用户  " is named "用户".
    box->setAccessibleName(title.trimmed());
    return box;
}

} // namespace

UsersPage::UsersPage(AppContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("UsersPage"));
    setAccessibleName(QStringLiteral("用户"));
    buildForm();
}

void UsersPage::buildForm()
{
    GroupBoxUsers = groupBox(this, "GroupBoxUsers", QStringLiteral("  用户  "), {12, 8, 630, 262});
    gridUsers = new QTableView(GroupBoxUsers);
    gridUsers->setObjectName(QStringLiteral("gridUsers"));
    gridUsers->setAccessibleName(QStringLiteral("用户"));
    gridUsers->setGeometry(8, 18, 430, 234);
    // The grid only shows users; every change goes through the buttons beside it.
    gridUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    gridUsers->verticalHeader()->setDefaultSectionSize(18);
    gridUsers->verticalHeader()->hide();
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("用户名"), QStringLiteral("角色"), QStringLiteral("医生"), QStringLiteral("状态")});
    gridUsers->setModel(m_model);
    gridUsers->setColumnWidth(0, 140);
    gridUsers->setColumnWidth(1, 80);
    gridUsers->setColumnWidth(2, 120);
    gridUsers->setColumnWidth(3, 60);
    // Connected after setModel, because setting a model gives the view a new selection model.
    connect(gridUsers->selectionModel(), &QItemSelectionModel::selectionChanged, this, &UsersPage::selectionChanged);

    btDisableUser = button(GroupBoxUsers, "btDisableUser", QStringLiteral("停用"), {448, 18, 97, 25});
    edResetPassword = labelled<PasswordEdit>(GroupBoxUsers, "edResetPassword", QStringLiteral("新密码:"), {448, 62},
                                             {448, 78, 170, 21});
    btResetPassword = button(GroupBoxUsers, "btResetPassword", QStringLiteral("重设密码"), {448, 104, 97, 25});
    auto *resetHint = new QLabel(QStringLiteral("重设后,用户下次登录时\n须设置自己的密码。"), GroupBoxUsers);
    resetHint->setGeometry(448, 134, 176, 36);

    GroupBoxNewUser = groupBox(this, "GroupBoxNewUser", QStringLiteral("  增加用户  "), {12, 278, 630, 122});
    edNewUser = labelled<QLineEdit>(GroupBoxNewUser, "edNewUser", QStringLiteral("用户名:"), {24, 26}, {96, 22, 150, 21});
    cbRole = labelled<QComboBox>(GroupBoxNewUser, "cbRole", QStringLiteral("角色:"), {24, 56}, {96, 52, 150, 21});
    // Each entry carries its role as an int, which btAddUserClick turns back into a Role.
    for (const Role role : {Role::Doctor, Role::Trainee, Role::FrontDesk, Role::Administrator})
        cbRole->addItem(roleName(role), int(role));
    cbDoctor = labelled<QComboBox>(GroupBoxNewUser, "cbDoctor", QStringLiteral("医生:"), {276, 26}, {336, 22, 150, 21});
    edNewPassword = labelled<PasswordEdit>(GroupBoxNewUser, "edNewPassword", QStringLiteral("初始密码:"), {276, 56},
                                           {336, 52, 150, 21});
    btAddUser = button(GroupBoxNewUser, "btAddUser", QStringLiteral("增加"), {520, 20, 97, 25});
    auto *addHint = new QLabel(QStringLiteral("新用户第一次登录时须设置自己的密码。医生和实习医生可以选择医生表中的医生。"),
                               GroupBoxNewUser);
    addHint->setGeometry(24, 88, 590, 20);

    connect(btAddUser, &QPushButton::clicked, this, &UsersPage::btAddUserClick);
    connect(btDisableUser, &QPushButton::clicked, this, &UsersPage::btDisableUserClick);
    connect(btResetPassword, &QPushButton::clicked, this, &UsersPage::btResetPasswordClick);
}

void UsersPage::reload()
{
    // The name, not the row, is kept: the rows are rebuilt below and a user may move.
    const QString selected = selectedUser() ? selectedUser()->name : QString();
    Result<std::vector<Account>> users = m_context.dm->accounts.users();
    // A failed read is shown and leaves the grid empty through valueOr({}).
    if (!users)
        m_context.dialogs->error(users.error());
    m_users = users.valueOr({});
    m_model->removeRows(0, m_model->rowCount());
    for (const Account &user : m_users) {
        QList<QStandardItem *> row{new QStandardItem(user.name), new QStandardItem(roleName(user.role)),
                                   new QStandardItem(user.doctor),
                                   new QStandardItem(user.disabled ? QStringLiteral("停用") : QStringLiteral("在用"))};
        m_model->appendRow(row);
    }

    cbDoctor->clear();
    // Id 0 stands for no doctor and is the default for a new user; if the doctors cannot be read,
    // only this entry is offered.
    cbDoctor->addItem(QStringLiteral("(无)"), qint64(0));
    if (Result<std::vector<ClinicData::DoctorRow>> doctors = m_context.dm->accounts.doctors(); doctors) {
        for (const ClinicData::DoctorRow &doctor : *doctors)
            cbDoctor->addItem(doctor.name, doctor.id);
    }
    selectUser(selected);
    // Called directly so the buttons match whatever selectUser left selected, including nothing.
    selectionChanged();
}

const Account *UsersPage::selectedUser() const
{
    const QModelIndexList rows = gridUsers->selectionModel()->selectedRows();
    // nullptr also when the selected row has no user behind it, so the index below stays in range.
    if (rows.isEmpty() || rows.first().row() >= int(m_users.size()))
        return nullptr;
    // The pointer lives only until the next reload replaces m_users, which is why the handlers
    // copy the user first.
    return &m_users[size_t(rows.first().row())];
}

void UsersPage::selectUser(const QString &name)
{
    gridUsers->clearSelection();
    for (size_t i = 0; i < m_users.size(); ++i) {
        // Matched without regard to case; an empty name selects nothing.
        if (!name.isEmpty() && m_users[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            gridUsers->selectRow(int(i));
            return;
        }
    }
}

void UsersPage::selectionChanged()
{
    const Account *user = selectedUser();
    // A disabled user's button offers 启用, any other 停用.
    btDisableUser->setText(user && user->disabled ? QStringLiteral("启用") : QStringLiteral("停用"));
    btDisableUser->setAccessibleName(btDisableUser->text());
    // 管理员 and whoever is at the keyboard stay able to log in.
    btDisableUser->setEnabled(user
                              && (user->disabled
                                  || (!user->isAdministratorAccount() && user->id != m_context.session.account
                                      && user->name.compare(m_context.session.user, Qt::CaseInsensitive) != 0)));
    // A new password may be given to any selected user, the administrator and oneself included.
    btResetPassword->setEnabled(user != nullptr);
}

void UsersPage::reportEdit(const Status &status)
{
    // An aborted edit says nothing.
    if (status.ok() || status.isAborted())
        return;
    m_context.dialogs->error(status.error());
    // After a conflict the grid is reread, so it shows the other administrator's change.
    if (status.kind() == Status::Kind::Conflict)
        reload();
}

void UsersPage::btAddUserClick()
{
    ClinicAccounts::NewUser user;
    // Surrounding spaces are not part of the name.
    user.name = edNewUser->text().trimmed();
    user.role = Role(cbRole->currentData().toInt());
    user.doctorId = cbDoctor->currentData().toLongLong();
    user.password = edNewPassword->text();
    ClinicAccounts &accounts = m_context.dm->accounts;
    // Three outcomes: a failed check is an error, a non-empty text says what is wrong with the
    // input, and an empty text lets the user be added.
    const Result<QString> problem = accounts.newUserProblem(user);
    if (!problem) {
        m_context.dialogs->error(problem.error());
        return;
    }
    if (!problem->isEmpty()) {
        m_context.dialogs->information(*problem);
        return;
    }
    // The lambda scopes the busy cursor to the store call, so the message boxes after it show the
    // normal cursor.
    const Result<qint64> added = [&] {
        BusyCursor busy;
        return accounts.addUser(user);
    }();
    if (!added) {
        m_context.dialogs->error(added.error());
        // Read again after a failure, since the store may have changed meanwhile.
        reload();
        return;
    }
    edNewUser->clear();
    edNewPassword->clear();
    // The role is kept for the next user; the doctor goes back to "(无)".
    cbDoctor->setCurrentIndex(0);
    reload();
    // reload() selected the user that was selected before; the new user is selected after it.
    selectUser(user.name);
    m_context.dialogs->information(QStringLiteral("用户“%1”已经增加,第一次登录时须设置自己的密码。").arg(user.name));
}

void UsersPage::btDisableUserClick()
{
    const Account *selected = selectedUser();
    // The enabled state repeats the rule of selectionChanged: the administrator and the logged-in
    // user cannot be disabled here.
    if (!selected || !btDisableUser->isEnabled())
        return;
    // Copied because reload() replaces m_users and would leave the pointer dangling.
    const Account user = *selected;
    // Only disabling asks for confirmation; enabling proceeds at once.
    if (!user.disabled
        && !m_context.dialogs->confirm(QStringLiteral("您确认要停用用户“%1”吗?停用后这个用户不能再登录。").arg(user.name),
                                       QStringLiteral("停用提示")))
        return;
    const Status changed = m_context.dm->accounts.setDisabled(user, !user.disabled);
    // On a conflict reportEdit has already read the list; a success reads it here to show the new
    // state.
    reportEdit(changed);
    if (changed)
        reload();
}

void UsersPage::btResetPasswordClick()
{
    const Account *selected = selectedUser();
    if (!selected)
        return;
    const Account user = *selected;
    const QString password = edResetPassword->text();
    // An empty password is refused before the store is asked.
    if (password.isEmpty()) {
        m_context.dialogs->information(QStringLiteral("请输入新密码!"));
        return;
    }
    const Status changed = [&] {
        BusyCursor busy;
        return m_context.dm->accounts.resetPassword(user, password);
    }();
    reportEdit(changed);
    if (!changed)
        return;
    // The field is cleared only after success, so a failed password can be retried.
    edResetPassword->clear();
    reload();
    m_context.dialogs->information(QStringLiteral("用户“%1”的密码已经重设,下次登录时须设置自己的密码。").arg(user.name));
}

} // namespace tessaly
