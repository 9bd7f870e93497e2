#include "maintenance/TfmBak.h"

#include "controls/BusyCursor.h"
#include "controls/PasswordEdit.h"
#include "maintenance/AutoBackup.h"
#include "maintenance/BackupRunner.h"
#include "maintenance/BackupsPage.h"
#include "maintenance/Compaction.h"
#include "maintenance/DoctorsGridDelegate.h"
#include "maintenance/EditableGridModel.h"
#include "maintenance/ServerMaintenance.h"
#include "maintenance/UsersPage.h"
#include "platform/base/Clock.h"
#include "platform/database/FileUse.h"
#include "platform/database/History.h"
#include "platform/database/Maintenance.h"
#include "platform/dbcontrols/GridLink.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/ClinicSchema.h"
#include "shell/DatabaseFile.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/HistoryCheck.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"

#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>

namespace tessaly {

namespace {

const QString kCompany = QStringLiteral("company");

// Why restore or compaction cannot run now, and what to do.
QString inUseText(const QString &operation, const QString &who)
{
    return QStringLiteral("   数据库正在被其他窗口或程序使用,不能%1!   \n"
                          "请先关闭其他使用本诊所数据的窗口和程序,再%1。\n(%2)")
        .arg(operation, who);
}


QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1StringView(name));
    b->setGeometry(geometry);
    b->setAccessibleName(caption);
    // Enter in a text box must not run a button that happens to be first.
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, const QPoint &at, int width = 0)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1StringView(name));
    l->move(at);
    if (width > 0)
        l->resize(width, 13);
    else
        l->adjustSize();
    return l;
}

// An input's accessible name is its label's text without the colon and the blanks.
QString nameFromLabel(const QString &caption)
{
    QString text = caption.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text;
}

template <class Edit>
Edit *input(QWidget *parent, const char *name, QLabel *buddyOf, const QRect &geometry)
{
    auto *e = new Edit(parent);
    e->setObjectName(QLatin1StringView(name));
    e->setGeometry(geometry);
    buddyOf->setBuddy(e);
    e->setAccessibleName(nameFromLabel(buddyOf->text()));
    return e;
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QString &title, const QRect &geometry)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(QLatin1StringView(name));
    box->setGeometry(geometry);
    box->setAccessibleName(title.trimmed());
    return box;
}

} // namespace

TfmBak::TfmBak(AppContext &context, QWidget *owner)
    : QDialog(owner), ADOQueryYS(context.dm->ADOCqm, this), m_context(context)
{
    requestTermination = [] { QCoreApplication::exit(0); };
    buildForm();
    FormCreate();
    buildPages();
}

TfmBak::~TfmBak() = default;

void TfmBak::buildForm()
{
    header = setUpFixedDialog(*this, QStringLiteral("TfmBak"), QStringLiteral("数据维护"), QSize(654, 548),
                              QColor(176, 220, 230));
    setAccessibleName(QStringLiteral("数据维护"));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(231, 244, 248));
    setPalette(background);
    setAutoFillBackground(true);

    // Password.
    GroupBox1 = groupBox(this, "GroupBox1", QStringLiteral("  密码修改  "), {16, 80, 401, 98});
    Label3 = label(GroupBox1, "Label3", QStringLiteral("请输入原密码:"), {32, 25}, 98);
    p3 = input<PasswordEdit>(GroupBox1, "p3", Label3, {152, 21, 121, 21});
    Label4 = label(GroupBox1, "Label4", QStringLiteral("请输入新密码:"), {32, 48}, 98);
    p1 = input<PasswordEdit>(GroupBox1, "p1", Label4, {152, 44, 121, 21});
    Label5 = label(GroupBox1, "Label5", QStringLiteral("请再输入一次:"), {33, 69}, 98);
    p2 = input<PasswordEdit>(GroupBox1, "p2", Label5, {152, 67, 121, 21});
    Button3 = button(GroupBox1, "Button3", QStringLiteral("确定"), {296, 62, 75, 25});

    // The database file.
    Button1 = button(this, "Button1", QStringLiteral("备份数据"), {520, 84, 97, 25});
    Button2 = button(this, "Button2", QStringLiteral("恢复数据"), {520, 109, 97, 25});
    Button4 = button(this, "Button4", QStringLiteral("修复压缩"), {520, 135, 97, 26});
    btCheck = button(this, "btCheck", QStringLiteral("完整性校验"), {520, 161, 97, 22});
    btCheck->setAccessibleDescription(QStringLiteral("检查全部修改记录是否被改动或删除过"));

    // Doctors.
    GroupBox2 = groupBox(this, "GroupBox2", QStringLiteral("    医生信息维护    "), {13, 183, 600, 225});
    DBGridEh1 = new QTableView(GroupBox2);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(8, 17, 505, 203);
    DBGridEh1->setAccessibleName(QStringLiteral("医生信息维护"));
    DBGridEh1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                               | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(18);
    DBGridEh1->verticalHeader()->setFixedWidth(12);
    btAdd = button(GroupBox2, "btAdd", QStringLiteral("增加"), {520, 16, 75, 25});
    btCancel = button(GroupBox2, "btCancel", QStringLiteral("取消"), {520, 43, 75, 25});
    btDel = button(GroupBox2, "btDel", QStringLiteral("删除"), {520, 70, 75, 25});
    btSave = button(GroupBox2, "btSave", QStringLiteral("保存"), {520, 96, 75, 25});

    // Contact details. The captions carry ten trailing blanks, as the form always had.
    const QString tail(10, u' ');
    GroupBox3 = groupBox(this, "GroupBox3", QStringLiteral("  公司联系方式  "), {12, 420, 604, 91});
    Label6 = label(GroupBox3, "Label6", QStringLiteral("公司地址:") + tail, {24, 19});
    Label7 = label(GroupBox3, "Label7", QStringLiteral("手机:") + tail, {24, 44});
    Label8 = label(GroupBox3, "Label8", QStringLiteral("电话:") + tail, {224, 44});
    Label9 = label(GroupBox3, "Label9", QStringLiteral("网址:") + tail, {24, 66});
    Edit1 = input<QLineEdit>(GroupBox3, "Edit1", Label6, {96, 19, 289, 21});
    Edit3 = input<QLineEdit>(GroupBox3, "Edit3", Label7, {96, 41, 121, 21});
    Edit2 = input<QLineEdit>(GroupBox3, "Edit2", Label8, {264, 41, 121, 21});
    Edit4 = input<QLineEdit>(GroupBox3, "Edit4", Label9, {96, 63, 289, 21});
    Button5 = button(GroupBox3, "Button5", QStringLiteral("更新"), {521, 15, 75, 25});
    // The edits sit over the blank tails of their labels.
    for (QLabel *l : {Label6, Label7, Label8, Label9})
        l->lower();

    connect(Button1, &QPushButton::clicked, this, &TfmBak::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfmBak::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfmBak::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfmBak::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TfmBak::Button5Click);
    connect(btCheck, &QPushButton::clicked, this, &TfmBak::checkHistoryClick);
    connect(btAdd, &QPushButton::clicked, this, &TfmBak::btAddClick);
    connect(btCancel, &QPushButton::clicked, this, &TfmBak::btCancelClick);
    connect(btDel, &QPushButton::clicked, this, &TfmBak::btDelClick);
    connect(btSave, &QPushButton::clicked, this, &TfmBak::btSaveClick);

    dsYS = new EditableGridModel(ADOQueryYS, this);
    dsYS->setObjectName(QStringLiteral("dsYS"));
    dsYS->errorReporter = [this](const QString &text) { m_context.dialogs->error(text); };
    m_gridDelegate = new DoctorsGridDelegate(*dsYS, this);
    DBGridEh1->setItemDelegate(m_gridDelegate);
    connect(&ADOQueryYS, &db::RecordSet::stateChanged, this, &TfmBak::dsYSDataChange);
    connect(&ADOQueryYS, &db::RecordSet::dataChanged, this, &TfmBak::dsYSDataChange);
    connect(&ADOQueryYS, &db::RecordSet::rowsReset, this, &TfmBak::dsYSDataChange);
}

void TfmBak::FormCreate()
{
    if (Status opened = m_context.dm->clinic.openDoctors(ADOQueryYS); !opened)
        m_context.dialogs->error(opened.error());

    // The grid shows the table's columns in table order; the key is hidden and read-only.
    static constexpr int kWidths[] = {0, 60, 110, 200};
    QList<db::RecordSetModel::Column> columns;
    for (int i = 0; i < ADOQueryYS.fieldCount(); ++i) {
        const QString name = ADOQueryYS.fieldInfo(i).name;
        columns.append({name, name, i < 4 ? kWidths[i] : 64});
    }
    dsYS->setColumns(columns);
    dsYS->setReadOnlyColumn(0);
    m_gridLink = new db::GridLink(*dsYS, DBGridEh1);
    if (!columns.isEmpty())
        DBGridEh1->setColumnHidden(0, true);
    dsYSDataChange();

    const IniFile settings = OpenSettingsFile(m_context.paths);
    Edit1->setText(settings.readString(kCompany, QStringLiteral("address")));
    Edit2->setText(settings.readString(kCompany, QStringLiteral("phone")));
    Edit3->setText(settings.readString(kCompany, QStringLiteral("Tel")));
    Edit4->setText(settings.readString(kCompany, QStringLiteral("webAddress")));

    header->titleLabel()->setText(ReadClinicName(*m_context.dm).valueOr(QString()));
    header->headerLabel()->setText(ClinicHeaderText(m_context.paths));
}

void TfmBak::showEvent(QShowEvent *event)
{
    // Centred on the desktop, not on the owner.
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TfmBak::buildPages()
{
    // Along the bottom edge, below the last group box: the dialog keeps its size and its
    // controls their places.
    btPageMaintenance = button(this, "btPageMaintenance", QStringLiteral("数据维护"), {12, 517, 90, 24});
    btPageUsers = button(this, "btPageUsers", QStringLiteral("用户"), {106, 517, 90, 24});
    btPageBackups = button(this, "btPageBackups", QStringLiteral("备份"), {200, 517, 90, 24});
    for (QPushButton *page : {btPageMaintenance, btPageUsers, btPageBackups}) {
        page->setCheckable(true);
        connect(page, &QPushButton::clicked, this, [this, page] { showPage(page); });
    }
    btPageMaintenance->setChecked(true);
    backupsPage = new BackupsPage(m_context, this);
    backupsPage->setGeometry(0, DialogHeaderPanel::kHeight, width(), 517 - DialogHeaderPanel::kHeight - 2);
    backupsPage->setAutoFillBackground(true);
    backupsPage->hide();
    backupsPage->restore = [this](const QString &source) { restoreFrom(source); };
    if (m_context.session.mayMaintain()) {
        usersPage = new UsersPage(m_context, this);
        usersPage->setGeometry(0, DialogHeaderPanel::kHeight, width(), 517 - DialogHeaderPanel::kHeight - 2);
        usersPage->setAutoFillBackground(true);
        usersPage->hide();
    } else {
        const QString why = QStringLiteral("只有管理员可以管理用户。");
        btPageUsers->setEnabled(false);
        btPageUsers->setAccessibleDescription(why);
        btPageUsers->setToolTip(why);
    }
}

void TfmBak::showPage(QPushButton *pageButton)
{
    const bool users = pageButton == btPageUsers && usersPage;
    const bool backups = pageButton == btPageBackups;
    btPageMaintenance->setChecked(!users && !backups);
    btPageUsers->setChecked(users);
    btPageBackups->setChecked(backups);
    backupsPage->setVisible(backups);
    if (backups) {
        backupsPage->raise();
        backupsPage->reload();
    }
    if (!usersPage)
        return;
    usersPage->setVisible(users);
    if (users) {
        usersPage->raise();
        usersPage->reload();
    }
}

QString TfmBak::databasePath() const { return m_context.paths.inProgramDir(databaseFileName()); }

// ---- The database file ---------------------------------------------------------------------

void TfmBak::Button1Click()
{
    QString target = m_context.dialogs->saveFileName(QStringLiteral("备份数据"),
                                                     QStringLiteral("所有Dll文件(*.BAK)"),
                                                     QStringLiteral("BAK"),
                                                     UserDialogs::Replacing::Silently);
    if (target.isEmpty())
        return;
    // The save dialog adds the extension to a bare name; so does this, whoever chose the name.
    if (QFileInfo(target).suffix().isEmpty())
        target += target.endsWith(u'.') ? QStringLiteral("BAK") : QStringLiteral(".BAK");

    BusyCursor busy;
    db::Database &database = m_context.dm->ADOCqm;
    // With the connection open the copy is taken under its lock; without one the file is
    // copied as it lies. A clinic on a server is written into a clinic file of the same kind.
    const Status copied = database.isServer() ? backupServer(database, target, databasePassword())
                          : database.isOpen() ? db::copyDatabaseFile(database, target)
                                              : db::copyFileReplacing(databasePath(), target);
    if (copied) {
        m_context.dialogs->information(QStringLiteral("        备份成功!         "));
        // The clinic's history names the copy and the history the copy carries: a rewrite of
        // either shows against the other. A clinic that cannot be written to (a read-only
        // folder) still gets its copy, unnamed.
        const QString carried = carriedHistory(target);
        (void)recordEvent(database, QStringLiteral("备份"), QString(), QVariant(),
                          eventContent({{QStringLiteral("文件"), QFileInfo(target).fileName()},
                                        {QStringLiteral("备份的修改记录"), carried}}));
        // Listed with the clinic's copies and never let go by the rotation; read back whole.
        const Result<db::TableRowCounts> checked =
            db::inspectDatabaseFile(target, databasePassword(), db::FileCheck::Integrity);
        (void)recordManualBackup(database, target, m_context.clock ? m_context.clock->now() : QDateTime::currentDateTime(),
                                 checked ? verifiedResult() : checked.error(), carried);
    } else {
        m_context.dialogs->information(QStringLiteral("      备份失败，请重试!    "));
    }
}

QString TfmBak::carriedHistory(const QString &file) const
{
    db::Database copy;
    if (!copy.open(file, databasePassword()))
        return QString();
    const Result<db::ChainHead> head = db::historyHead(copy);
    return head ? db::chainHeadText(*head) + QStringLiteral(" ") + head->hash : QStringLiteral("没有修改记录");
}

void TfmBak::reopenDatabase()
{
    if (Status reopened = m_context.dm->ADOCqm.open(databasePath(), databasePassword()); !reopened)
        m_context.dialogs->error(reopened.error());
}

bool TfmBak::closeAndTakeAlone(db::ExclusiveFileUse &alone, const QString &operation)
{
    // A copy under way has the file open too: it is stopped, and made again later.
    if (m_context.backups)
        m_context.backups->stop();
    db::Database &database = m_context.dm->ADOCqm;
    database.close();
    // The file is replaced only while no one else has it open: another window would go on
    // showing and writing rows that now belong to other patients.
    const Status taken = alone.acquire(databasePath());
    if (taken)
        return true;
    m_context.dialogs->information(inUseText(operation, taken.error()));
    reopenDatabase();
    return false;
}

void TfmBak::Button2Click()
{
    const QString source = m_context.dialogs->openFileName(
        QStringLiteral("恢复数据"), QStringLiteral("所有BAK文件(*.BAK)"), QStringLiteral("BAK"));
    if (source.isEmpty())
        return;
    restoreFrom(source);
}

void TfmBak::restoreFrom(const QString &source)
{
    const QString failed = QStringLiteral("   恢复失败,请重试!   ");

    BusyCursor busy;
    // Only a whole clinic database that opens with our password may replace the clinic's data:
    // a foreign, damaged or cut-short file is refused before anything is touched.
    const Result<db::TableRowCounts> inspected =
        db::inspectDatabaseFile(source, databasePassword(), db::FileCheck::EveryPage);
    bool usable = inspected.ok();
    // A file without the clinic's tables is not one of ours.
    for (const QString &table : clinicTables())
        usable = usable && inspected->contains(table);
    if (!usable) {
        m_context.dialogs->information(failed);
        return;
    }

    db::Database &database = m_context.dm->ADOCqm;
    if (database.isServer()) {
        restoreIntoServer(source);
        return;
    }
    db::ExclusiveFileUse alone;
    if (!closeAndTakeAlone(alone, QStringLiteral("恢复数据")))
        return;
    if (db::copyFileReplacing(source, databasePath())) {
        // The restored clinic records its restore, over a connection of its own; this window's
        // stays closed: nothing may write into the restored file by the keys of before. The row
        // this computer saw last belongs to the history replaced.
        {
            db::Database restored;
            Status recorded = restored.open(databasePath(), databasePassword());
            if (recorded)
                recorded = restored.setWriter(m_context.session.user);
            if (recorded)
                recorded = prepareHistory(restored);
            if (recorded)
                recorded = recordEvent(restored, QStringLiteral("恢复"), QString(), QVariant(),
                                       eventContent({{QStringLiteral("备份"), QFileInfo(source).fileName()},
                                                     {QStringLiteral("备份的修改记录"), carriedHistory(source)}}));
            (void)m_context.report(recorded);
        }
        (void)forgetHistoryAnchor(m_context);
        m_context.dialogs->information(QStringLiteral("   成功恢复数据!请重新运本软件!   "));
        if (requestTermination)
            requestTermination();
        return;
    }
    alone.release();
    m_context.dialogs->information(failed);
    reopenDatabase();
}

void TfmBak::restoreIntoServer(const QString &source)
{
    // The copy under way reads the tables the restore replaces.
    if (m_context.backups)
        m_context.backups->stop();
    db::Database &database = m_context.dm->ADOCqm;
    const Status restored = restoreServer(database, source, databasePassword());
    if (restored) {
        // Nothing may be shown or saved by the keys of before: the program starts again.
        database.close();
        m_context.dialogs->information(QStringLiteral("   成功恢复数据!请重新运本软件!   "));
        if (requestTermination)
            requestTermination();
        return;
    }
    m_context.dialogs->information(restored.kind() == Status::Kind::InUse
                                       ? inUseText(QStringLiteral("恢复数据"), restored.error())
                                       : QStringLiteral("   恢复失败,请重试!   "));
}

void TfmBak::Button4Click()
{
    BusyCursor busy;
    db::Database &database = m_context.dm->ADOCqm;
    if (database.isServer()) {
        // The server keeps its tables in order under everyone's work: no one need stop.
        if (const Status maintained = maintainServer(database); maintained) {
            m_context.dialogs->information(QStringLiteral("    数据已经成功修复压缩!       "));
            (void)m_context.report(recordEvent(database, QStringLiteral("压缩")));
        } else
            m_context.dialogs->error(QStringLiteral("   修复压缩失败,数据没有改动!   \n") + maintained.error());
        return;
    }
    db::ExclusiveFileUse alone;
    if (!closeAndTakeAlone(alone, QStringLiteral("修复压缩")))
        return;
    const Status compacted = CompactDatabaseFile(databasePath(), databasePassword(), m_context.paths.tempDir);
    alone.release();
    // Record sets keep their rows in memory and reach the file through this same connection, so
    // they go on working once it is open again.
    const Status reopened = database.open(databasePath(), databasePassword());
    if (compacted)
        m_context.dialogs->information(QStringLiteral("    数据已经成功修复压缩!       "));
    else
        m_context.dialogs->error(QStringLiteral("   修复压缩失败,数据没有改动!   \n") + compacted.error());
    if (!reopened)
        m_context.dialogs->error(reopened.error());
    else if (compacted)
        (void)m_context.report(recordEvent(database, QStringLiteral("压缩")));
}

void TfmBak::checkHistoryClick()
{
    BusyCursor busy;
    const Result<db::ChainCheck> checked = db::checkHistory(m_context.dm->ADOCqm);
    if (!checked) {
        m_context.dialogs->error(checked.error());
        return;
    }
    if (checked->broken)
        m_context.dialogs->error(QStringLiteral("完整性校验没有通过!\n") + chainCheckText(*checked));
    else
        m_context.dialogs->information(chainCheckText(*checked) + QStringLiteral("\n") +
                                       db::chainHeadText({checked->rows, 0, checked->head}));
}

// ---- Password --------------------------------------------------------------------------------

void TfmBak::Button3Click()
{
    // The password of whoever is logged in: 管理员 in a clinic of one user.
    ClinicAccounts &accounts = m_context.dm->accounts;
    const QString user = m_context.session.user;
    // The password's hash takes a moment on purpose.
    const Result<bool> matches = [&] {
        BusyCursor busy;
        return accounts.passwordMatches(user, p3->text());
    }();
    if (!matches) {
        m_context.dialogs->error(matches.error());
        return;
    }
    if (!*matches) {
        m_context.dialogs->information(QStringLiteral("您输入的原始密码不正确,不能继续!"));
        return;
    }
    if (p1->text() != p2->text()) {
        m_context.dialogs->information(QStringLiteral("您输入的两次密码不一致,请重输!"));
        return;
    }
    const Status changed = [&] {
        BusyCursor busy;
        return accounts.changePassword(user, p1->text());
    }();
    if (!changed) {
        m_context.dialogs->error(changed.error());
        return;
    }
    m_context.dialogs->information(QStringLiteral("       密码修改成功!下次登录请使用新密码!     "));
}

// ---- Contact details -------------------------------------------------------------------------

void TfmBak::Button5Click()
{
    const Status written =
        WriteClinicContact(m_context.paths, Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text());
    if (!written) {
        m_context.dialogs->error(written.error());
        return;
    }
    m_context.dialogs->information(QStringLiteral("    数据已经成功更新!       "));
}

// ---- Doctors ---------------------------------------------------------------------------------

void TfmBak::finishGridEditing(bool commit)
{
    QWidget *editor = DBGridEh1->indexWidget(DBGridEh1->currentIndex());
    if (!editor)
        return;
    if (commit)
        Q_EMIT m_gridDelegate->commitData(editor);
    Q_EMIT m_gridDelegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TfmBak::dsYSDataChange()
{
    const bool browsing = ADOQueryYS.state() == db::RecordSet::State::Browse;
    const bool editing = ADOQueryYS.isEditing();
    btAdd->setEnabled(browsing);
    btDel->setEnabled(browsing);
    btCancel->setEnabled(editing);
    btSave->setEnabled(editing);
}

void TfmBak::btAddClick()
{
    finishGridEditing(true);
    if (!m_context.report(ADOQueryYS.append()))
        return;
    // Straight into the name cell of the new row.
    const QModelIndex cell = dsYS->index(ADOQueryYS.currentIndex(), std::min(1, dsYS->columnCount() - 1));
    if (cell.isValid()) {
        DBGridEh1->setFocus();
        DBGridEh1->setCurrentIndex(cell);
        DBGridEh1->edit(cell);
    }
}

void TfmBak::btCancelClick()
{
    finishGridEditing(false);
    ADOQueryYS.cancel();
}

void TfmBak::btDelClick()
{
    finishGridEditing(true);
    if (ADOQueryYS.isEmpty())
        return;
    if (ADOQueryYS.state() != db::RecordSet::State::Browse)
        return;
    if (!m_context.dialogs->confirm(QStringLiteral("您确认要删除该记录吗?"), QStringLiteral("删除提示")))
        return;
    m_context.report(ADOQueryYS.deleteRow());
}

void TfmBak::btSaveClick()
{
    finishGridEditing(true);
    if (!ADOQueryYS.isEditing())
        return;
    m_context.report(ADOQueryYS.post());
}

} // namespace tessaly
