#pragma once

#include "platform/database/RecordSet.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tessaly {

struct AppContext;
class DialogHeaderPanel;
class DoctorsGridDelegate;
class EditableGridModel;
class PasswordEdit;
class BackupsPage;
class UsersPage;

namespace db {
class ExclusiveFileUse;
class GridLink;
} // namespace db

// The data maintenance dialog "数据维护": backup, restore and compaction of the database file,
// the doctors list, the login password and the clinic's contact details; and on a page of its
// own, for administrators, the clinic's users. Built afresh for every opening and shown modally
// by the main window.
//
// Its pages are chosen by the buttons along its bottom edge. The first page is the dialog's own
// controls at their places; another page is a panel laid over them below the header.
class TfmBak : public QDialog {
    Q_OBJECT
public:
    TfmBak(AppContext &context, QWidget *owner);
    ~TfmBak() override;

    // Ends the program after a successful restore; by default it leaves every event loop.
    std::function<void()> requestTermination;

    void Button1Click(); // 备份数据
    void Button2Click(); // 恢复数据
    // 恢复 of a chosen copy: the clinic's data replaced by the copy's, the program ended.
    void restoreFrom(const QString &source);
    void Button3Click(); // password change
    void Button4Click(); // 修复压缩
    void checkHistoryClick(); // 完整性校验
    void Button5Click(); // 更新: contact details
    void btAddClick();
    void btCancelClick();
    void btDelClick();
    void btSaveClick();
    // Enables the four doctor buttons after the state of the doctors query.
    void dsYSDataChange();

    DialogHeaderPanel *header = nullptr;
    QGroupBox *GroupBox1 = nullptr; // 密码修改
    QLabel *Label3 = nullptr;
    PasswordEdit *p3 = nullptr;
    QLabel *Label4 = nullptr;
    PasswordEdit *p1 = nullptr;
    QLabel *Label5 = nullptr;
    PasswordEdit *p2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *btCheck = nullptr;
    QGroupBox *GroupBox2 = nullptr; // 医生信息维护
    QTableView *DBGridEh1 = nullptr;
    QPushButton *btAdd = nullptr;
    QPushButton *btCancel = nullptr;
    QPushButton *btDel = nullptr;
    QPushButton *btSave = nullptr;
    QGroupBox *GroupBox3 = nullptr; // 公司联系方式
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *Edit1 = nullptr; // address
    QLineEdit *Edit2 = nullptr; // telephone
    QLineEdit *Edit3 = nullptr; // mobile
    QLineEdit *Edit4 = nullptr; // web address
    QPushButton *Button5 = nullptr;

    db::RecordSet ADOQueryYS;
    EditableGridModel *dsYS = nullptr;

    // The page buttons, and the users page: nullptr for a user who is not an administrator, who
    // finds its button disabled and told why.
    QPushButton *btPageMaintenance = nullptr;
    QPushButton *btPageUsers = nullptr;
    UsersPage *usersPage = nullptr;
    // The clinic's copies, for whoever may open the dialog.
    QPushButton *btPageBackups = nullptr;
    BackupsPage *backupsPage = nullptr;
    // Shows the page of the button (btPageMaintenance shows the dialog's own controls).
    void showPage(QPushButton *pageButton);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void buildPages();
    void FormCreate();
    // Hands a cell being typed into to the doctors query, or throws its text away.
    void finishGridEditing(bool commit);
    QString databasePath() const;
    // The history a clinic file carries, as the clinic's own history names it.
    QString carriedHistory(const QString &file) const;
    // Opens the clinic file again after restore or compaction could not run; says why not.
    void reopenDatabase();
    // 恢复 on a server: the file's rows in place of the clinic's, unless others are connected.
    void restoreIntoServer(const QString &source);
    // Closes the connection and takes the file for restore or compaction alone. When someone
    // else has it open, says so (naming the operation and who), opens the connection again and
    // returns false.
    bool closeAndTakeAlone(db::ExclusiveFileUse &alone, const QString &operation);

    AppContext &m_context;
    DoctorsGridDelegate *m_gridDelegate = nullptr;
    db::GridLink *m_gridLink = nullptr;
};

} // namespace tessaly
