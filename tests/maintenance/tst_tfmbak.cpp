// The data maintenance dialog: backup, restore and compaction through its buttons, the doctors
// list, the password change and the contact details; the clinic-name prompt and the help link
// of the main window.

#include "MaintenanceFixture.h"
#include "controls/PasswordEdit.h"
#include "maintenance/ClinicName.h"
#include "maintenance/DoctorsGridDelegate.h"
#include "maintenance/EditableGridModel.h"
#include "maintenance/Help.h"
#include "maintenance/TfmBak.h"
#include "platform/database/History.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RowStore.h"
#include "shell/HistoryCheck.h"
#include "support/HistoryTamper.h"
#include "shell/publicfunction.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace tessaly;

// The clinic file's own backup, restore and compaction; a server's are tested on their own.
#define SKIP_ON_SERVER()                                                                             \
    if (test::TempProgram::onServer())                                                               \
    QSKIP("a case of the clinic file; the server's maintenance has its own test")

using namespace tessaly::test;

namespace {

const QString kCompactionDone = QStringLiteral("    数据已经成功修复压缩!       ");
const QString kWrongPassword = QStringLiteral("您输入的原始密码不正确,不能继续!");
const QString kPasswordsDiffer = QStringLiteral("您输入的两次密码不一致,请重输!");
const QString kPasswordChanged = QStringLiteral("       密码修改成功!下次登录请使用新密码!     ");

// A dialog over an installation, with its termination counted instead of carried out.
struct OpenDialog {
    Installation install;
    std::unique_ptr<TfmBak> dialog;
    int terminations = 0;

    OpenDialog()
    {
        dialog = std::make_unique<TfmBak>(install.context, nullptr);
        dialog->requestTermination = [this] { ++terminations; };
    }
    ScriptedDialogs &dialogs() { return install.dialogs; }
};

// Receives the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    Q_INVOKABLE void open(const QUrl &url) { urls.append(url); }
};

} // namespace

class TestTfmBak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyControlIsNamed();
    void backup_data();
    void backup();
    void backupCancelled();
    void backupFailureKeepsTheEarlierFile();
    void restoreOfABackup();
    void restoreRefused_data();
    void restoreRefused();
    void compactionKeepsOpenRecordSetsWorking();
    void compactionFailureIsReported();
    void passwordChange_data();
    void passwordChange();
    void doctorButtons_data();
    void doctorButtons();
    void deleteOnAnEmptyList();
    void deleteDoctor_data();
    void deleteDoctor();
    void addDoctorInTheGrid();
    void selectedCellsAreGreen();
    void contactDetails();
    void contactDetailsUnwritable();
    void clinicName_data();
    void clinicName();
    void help();
    void historyCheck_data();
    void historyCheck();
};

void TestTfmBak::historyCheck_data()
{
    QTest::addColumn<QString>("rewrite");
    QTest::addColumn<QString>("inTheCheck");   // what 完整性校验 says
    QTest::addColumn<QString>("atTheLogin");   // what the next login's check says
    QTest::newRow("untouched") << QString() << QStringLiteral("全部完好") << QString();
    QTest::newRow("a row altered") << QStringLiteral("one") << QStringLiteral("编号") << QStringLiteral("修改记录第");
    // The chain holds again, but this computer remembers a row it no longer has.
    QTest::newRow("the whole chain rewritten") << QStringLiteral("whole") << QStringLiteral("全部完好")
                                               << QStringLiteral("这台电脑上次看到的修改记录");
}

void TestTfmBak::historyCheck()
{
    QFETCH(QString, rewrite);
    QFETCH(QString, inTheCheck);
    QFETCH(QString, atTheLogin);
    OpenDialog open;
    db::Database &database = open.install.database();
    addPatients(database, {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")});
    // The login before: all well, and the newest row remembered.
    const Result<QString> first = checkHistoryAtStart(open.install.context);
    QVERIFY2(first.ok(), qPrintable(first.error()));
    QCOMPARE(*first, QString());

    if (rewrite == u"one") {
        test::unguardHistory(database);
        execute(database, QStringLiteral("update 修改记录 set 电脑 = '别处' where ID = (select max(ID) - 1 from 修改记录)"));
    } else if (rewrite == u"whole") {
        test::unguardHistory(database);
        test::rewriteWholeChain(database);
    }

    open.dialog->btCheck->click();
    const QStringList said = open.dialogs().texts(rewrite == u"one" ? QStringLiteral("error") : QStringLiteral("information"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(inTheCheck), qPrintable(said[0]));

    const Result<QString> next = checkHistoryAtStart(open.install.context);
    QVERIFY2(next.ok(), qPrintable(next.error()));
    if (atTheLogin.isEmpty())
        QCOMPARE(*next, QString());
    else
        QVERIFY2(next->contains(atTheLogin), qPrintable(*next));
}

void TestTfmBak::everyControlIsNamed()
{
    OpenDialog open;
    QCOMPARE(open.dialog->size(), QSize(654, 548));
    for (QWidget *w : open.dialog->findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QGroupBox *>(w) || qobject_cast<QTableView *>(w)) {
            bool insideGrid = false; // the grid's own parts (corner button, editors)
            for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
                insideGrid = insideGrid || qobject_cast<QTableView *>(up);
            if (insideGrid)
                continue;
            QVERIFY2(!w->objectName().isEmpty(), qPrintable(w->metaObject()->className()));
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
    }
    QCOMPARE(open.dialog->p3->accessibleName(), QStringLiteral("请输入原密码"));
    QCOMPARE(open.dialog->Edit3->accessibleName(), QStringLiteral("手机"));
}

// ---- Backup ----------------------------------------------------------------------------------

void TestTfmBak::backup_data()
{
    QTest::addColumn<QString>("answer");   // relative to the home folder
    QTest::addColumn<QString>("written");  // the file that must hold the copy, "" for none
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("a bare name gets BAK") << "clinic" << "clinic.BAK" << "" << kBackupDone;
    QTest::newRow("an own extension stays") << "clinic.bak" << "clinic.bak" << "" << kBackupDone;
    QTest::newRow("an existing file is replaced without a question")
        << "old.BAK" << "old.BAK" << "existing" << kBackupDone;
    QTest::newRow("a folder below a regular file fails") << "plain/clinic.BAK" << "" << "plain" << kBackupFailed;
    QTest::newRow("a read-only folder fails") << "locked/clinic.BAK" << "" << "read-only" << kBackupFailed;
    QTest::newRow("the database file itself is refused") << "<database>" << "" << "" << kBackupFailed;
}

void TestTfmBak::backup()
{
    SKIP_ON_SERVER();
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    OpenDialog open;
    const Paths &paths = open.install.program.paths();
    addPatients(open.install.database(), {QStringLiteral("张三")});
    if (setup == QLatin1String("existing")) {
        writeFile(paths.inHomeDir(QStringLiteral("old.BAK")), "an older backup");
    } else if (setup == QLatin1String("plain")) {
        writeFile(paths.inHomeDir(QStringLiteral("plain")), "x");
    } else if (setup == QLatin1String("read-only")) {
        if (runningAsRoot())
            QSKIP("permissions do not stop root");
        QDir(paths.homeDir).mkdir(QStringLiteral("locked"));
        QFile::setPermissions(paths.inHomeDir(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const QStringList homeBefore = filesIn(paths.homeDir);
    const QByteArray database = contentDigest(open.install.database());

    open.dialogs().fileAnswers.enqueue(answer == QLatin1String("<database>") ? open.install.databasePath()
                                                                             : paths.inHomeDir(answer));
    open.dialog->Button1->click();

    QCOMPARE(open.dialogs().texts(QStringLiteral("save")), QStringList{QStringLiteral("所有Dll文件(*.BAK)")});
    QCOMPARE(open.dialogs().lastDefaultSuffix, QStringLiteral("BAK"));
    QCOMPARE(open.dialogs().lastReplacing, UserDialogs::Replacing::Silently); // no question asked
    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList{message});
    QVERIFY(open.dialogs().texts(QStringLiteral("confirm")).isEmpty());
    QCOMPARE(contentDigest(open.install.database()), database);
    // A copy made is named in the clinic's history, with the history it carries.
    const QStringList events = column(open.install.database(), QStringLiteral("select 内容 from 修改记录 where 动作 = '备份'"));
    QCOMPARE(events.size(), written.isEmpty() ? 0 : 1);
    if (!written.isEmpty())
        QVERIFY2(events[0].contains(QStringLiteral("修改记录")), qPrintable(events[0]));
    if (written.isEmpty()) {
        QCOMPARE(filesIn(paths.homeDir), homeBefore);
    } else {
        // The copy is a working database with the same password and the same rows.
        db::Database copy;
        QVERIFY(copy.open(paths.inHomeDir(written), databasePassword()).ok());
        QCOMPARE(contentDigest(copy), database);
        QCOMPARE(column(copy, QStringLiteral("select 患者姓名 from 患者信息")), QStringList{QStringLiteral("张三")});
    }
    // The connection goes on as before.
    QCOMPARE(column(open.install.database(), QStringLiteral("select count(*) from 患者信息")),
             QStringList{QStringLiteral("1")});
}

void TestTfmBak::backupCancelled()
{
    OpenDialog open;
    open.dialog->Button1Click();
    QCOMPARE(open.dialogs().shown.size(), 1);
    QCOMPARE(open.dialogs().shown.first().kind, QStringLiteral("save"));
}

void TestTfmBak::backupFailureKeepsTheEarlierFile()
{
    SKIP_ON_SERVER();
    OpenDialog open;
    addPictures(open.install.database(), 40, 4000);
    const QString target = open.install.program.paths().inHomeDir(QStringLiteral("clinic.BAK"));
    writeFile(target, "last week's backup");
    open.dialogs().fileAnswers.enqueue(target);
    {
        FileSizeLimit diskFull(8192);
        open.dialog->Button1Click();
    }
    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList{kBackupFailed});
    QCOMPARE(fileBytes(target), QByteArray("last week's backup"));
    QCOMPARE(filesIn(open.install.program.paths().homeDir), QStringList{QStringLiteral("clinic.BAK")});
}

// ---- Restore ---------------------------------------------------------------------------------

void TestTfmBak::restoreOfABackup()
{
    SKIP_ON_SERVER();
    OpenDialog open;
    const QString backup = open.install.program.paths().inHomeDir(QStringLiteral("monday.BAK"));
    addPatients(open.install.database(), {QStringLiteral("备份前的患者")});
    open.dialogs().fileAnswers.enqueue(backup);
    open.dialog->Button1Click();
    addPatients(open.install.database(), {QStringLiteral("备份后的患者")});

    open.dialogs().fileAnswers.enqueue(backup);
    open.dialog->Button2->click();

    QCOMPARE(open.dialogs().texts(QStringLiteral("open")), QStringList{QStringLiteral("所有BAK文件(*.BAK)")});
    QCOMPARE(open.dialogs().lastDefaultSuffix, QStringLiteral("BAK"));
    QCOMPARE(open.dialogs().texts(QStringLiteral("information")).value(1), kRestoreDone);
    QCOMPARE(open.terminations, 1);
    // Nothing may write into the restored file before the next start.
    QVERIFY(!open.install.database().isOpen());
    QCOMPARE(filesIn(open.install.program.paths().programDir), QStringList{databaseFileName()});
    {
        // The backup's rows, and its history with the restore added.
        db::Database restored;
        db::Database copy;
        QVERIFY(restored.open(open.install.databasePath(), databasePassword()).ok());
        QVERIFY(copy.open(backup, databasePassword()).ok());
        QCOMPARE(contentDigest(restored), contentDigest(copy));
        QCOMPARE(column(restored, QStringLiteral("select count(*) from 修改记录")).value(0).toInt(),
                 column(copy, QStringLiteral("select count(*) from 修改记录")).value(0).toInt() + 1);
        QCOMPARE(column(restored, QStringLiteral("select 动作 from 修改记录 order by ID desc limit 1")),
                 QStringList{QStringLiteral("恢复")});
        const Result<db::ChainCheck> chain = db::checkHistory(restored);
        QVERIFY(chain.ok() && !chain->broken);
    }

    // The next start shows the backup's data.
    TqimuDM next;
    QVERIFY(next.DataModuleCreate(open.install.program.paths(), open.dialogs()).ok());
    QCOMPARE(column(next.ADOCqm, QStringLiteral("select 患者姓名 from 患者信息")),
             QStringList{QStringLiteral("备份前的患者")});
}

void TestTfmBak::restoreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file that is not a database") << "text";
    QTest::newRow("a database with another password") << "password";
    QTest::newRow("a copy cut short") << "truncated";
    QTest::newRow("a copy with one damaged page") << "damaged";
    QTest::newRow("a database without the clinic's tables") << "foreign";
    QTest::newRow("the disk fills while it is put in place") << "disk full";
}

void TestTfmBak::restoreRefused()
{
    SKIP_ON_SERVER();
    QFETCH(QString, kind);
    OpenDialog open;
    db::Database &database = open.install.database();
    addPictures(database, 60, 4000);
    const QString candidate = open.install.program.paths().inHomeDir(QStringLiteral("candidate.BAK"));
    QVERIFY(db::copyFileReplacing(open.install.databasePath(), candidate).ok());
    if (kind == QLatin1String("text")) {
        writeFile(candidate, QByteArray("病历\n").repeated(1000));
    } else if (kind == QLatin1String("password")) {
        QFile::remove(candidate);
        db::Database other;
        QVERIFY(other.create(candidate, "another password").ok());
        execute(other, QStringLiteral("create table 患者信息 (ID integer primary key)"));
    } else if (kind == QLatin1String("truncated")) {
        const QByteArray whole = fileBytes(open.install.databasePath());
        writeFile(candidate, whole.left(whole.size() - 2048)); // the last two pages are missing
    } else if (kind == QLatin1String("damaged")) {
        writeFile(candidate, damagedCopy(fileBytes(open.install.databasePath())));
    } else if (kind == QLatin1String("foreign")) {
        QFile::remove(candidate);
        db::Database other;
        QVERIFY(other.create(candidate, databasePassword()).ok());
        execute(other, QStringLiteral("create table 账目 (ID integer primary key, 金额 integer)"));
    }
    addPatients(database, {QStringLiteral("今天的患者")});
    const QByteArray before = fileBytes(open.install.databasePath());
    const QStringList programFiles = filesIn(open.install.program.paths().programDir);

    open.dialogs().fileAnswers.enqueue(candidate);
    {
        std::optional<FileSizeLimit> limit;
        if (kind == QLatin1String("disk full"))
            limit.emplace(static_cast<rlim_t>(before.size() / 3));
        open.dialog->Button2Click();
    }

    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList{kRestoreFailed});
    QCOMPARE(open.dialogs().texts(QStringLiteral("error")), QStringList());
    QCOMPARE(open.terminations, 0);
    QCOMPARE(fileBytes(open.install.databasePath()), before);
    QCOMPARE(filesIn(open.install.program.paths().programDir), programFiles);
    QVERIFY(database.isOpen());
    QCOMPARE(column(database, QStringLiteral("select 患者姓名 from 患者信息")), QStringList{QStringLiteral("今天的患者")});
}

// ---- Compaction ------------------------------------------------------------------------------

void TestTfmBak::compactionKeepsOpenRecordSetsWorking()
{
    SKIP_ON_SERVER();
    OpenDialog open;
    db::Database &database = open.install.database();
    addPictures(database, 100, 6000);
    execute(database, QStringLiteral("delete from 诊断图 where ID > 10"));
    execute(database, QStringLiteral("insert into 医生表 (医生姓名) values ('李医生')"));
    QVERIFY(open.dialog->ADOQueryYS.requery().ok());
    // A record set of the main window, opened before and left as it is.
    db::RecordSet pictures(database);
    pictures.setSql(QStringLiteral("select * from 诊断图 order by ID"));
    QVERIFY(pictures.open().ok());
    const qint64 sizeBefore = QFileInfo(open.install.databasePath()).size();

    open.dialog->Button4->click();

    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList{kCompactionDone});
    QVERIFY(QFileInfo(open.install.databasePath()).size() < sizeBefore);
    QVERIFY(database.isOpen());
    QCOMPARE(filesIn(open.install.program.paths().tempDir), QStringList());
    // The record sets go on: edits post, requery reads the file.
    QVERIFY(pictures.edit().ok());
    QVERIFY(pictures.fieldByName(u"说明").setValue(QStringLiteral("改过的说明")).ok());
    QVERIFY(pictures.post().ok());
    QVERIFY(open.dialog->ADOQueryYS.append().ok());
    QVERIFY(open.dialog->ADOQueryYS.fieldByName(u"医生姓名").setValue(QStringLiteral("王医生")).ok());
    open.dialog->btSave->click();
    QVERIFY(pictures.requery().ok());
    QCOMPARE(pictures.recordCount(), 10);
    QCOMPARE(column(database, QStringLiteral("select 说明 from 诊断图 where ID = 1")), QStringList{QStringLiteral("改过的说明")});
    QCOMPARE(column(database, QStringLiteral("select 医生姓名 from 医生表 order by ID")),
             (QStringList{QStringLiteral("李医生"), QStringLiteral("王医生")}));
}

void TestTfmBak::compactionFailureIsReported()
{
    SKIP_ON_SERVER();
    OpenDialog open;
    addPatients(open.install.database(), {QStringLiteral("张三")});
    const QByteArray before = fileBytes(open.install.databasePath());
    writeFile(open.install.program.paths().inTempDir(QStringLiteral("plain")), "x");
    open.install.context.paths.tempDir = open.install.program.paths().inTempDir(QStringLiteral("plain/temp"));

    open.dialog->Button4Click();

    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList());
    const QStringList errors = open.dialogs().texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("   修复压缩失败,数据没有改动!   \n")), qPrintable(errors.first()));
    QCOMPARE(fileBytes(open.install.databasePath()), before);
    QVERIFY(open.install.database().isOpen());
    QCOMPARE(column(open.install.database(), QStringLiteral("select 患者姓名 from 患者信息")), QStringList{QStringLiteral("张三")});
}

// ---- Password --------------------------------------------------------------------------------

void TestTfmBak::passwordChange_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored"); // every 用户表 row afterwards; "" = unchanged
    QTest::newRow("wrong current password") << "000000" << "abc" << "abc" << kWrongPassword << "";
    QTest::newRow("new passwords differ") << "888888" << "abc" << "abd" << kPasswordsDiffer << "";
    QTest::newRow("new passwords differ in letter case") << "888888" << "abc" << "ABC" << kPasswordsDiffer << "";
    QTest::newRow("every row takes the new password") << "888888" << "n3w" << "n3w" << kPasswordChanged << "n3w";
    QTest::newRow("an empty password is stored as empty text") << "888888" << "" << "" << kPasswordChanged << "<empty>";
    QTest::newRow("a quote is part of the password") << "888888" << "a'b" << "a'b" << kPasswordChanged << "a'b";
    QTest::newRow("any row's password admits the change") << "secondary" << "x" << "x" << kPasswordChanged << "x";
}

void TestTfmBak::passwordChange()
{
    QFETCH(QString, current);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    OpenDialog open;
    db::Database &database = open.install.database();
    execute(database, QStringLiteral("insert into 用户表 (PassWord) values ('secondary'), ('third')"));
    const QStringList before = column(database, QStringLiteral("select PassWord from 用户表 order by ID"));

    open.dialog->p3->setText(current);
    open.dialog->p1->setText(first);
    open.dialog->p2->setText(second);
    open.dialog->Button3->click();

    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList{message});
    const QStringList after = column(database, QStringLiteral("select coalesce(PassWord, '<null>') from 用户表 order by ID"));
    if (stored.isEmpty()) {
        QCOMPARE(after, before);
    } else {
        const QString expected = stored == QLatin1String("<empty>") ? QString() : stored;
        QCOMPARE(after, QStringList(3, expected));
        // The login compares by equality: the new text must admit.
        QCOMPARE(column(database, QStringLiteral("select count(*) from 用户表 where PassWord = '%1'")
                                      .arg(QString(expected).replace(u'\'', QStringLiteral("''")))),
                 QStringList{QStringLiteral("3")});
    }
    QCOMPARE(open.dialog->p1->text(), first); // the boxes keep their texts
}

// ---- Doctors ---------------------------------------------------------------------------------

void TestTfmBak::doctorButtons_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("addAndDelete");
    QTest::addColumn<bool>("cancelAndSave");
    QTest::newRow("browsing") << "browse" << true << false;
    QTest::newRow("editing a row") << "edit" << false << true;
    QTest::newRow("inserting a row") << "insert" << false << true;
    QTest::newRow("back to browsing after cancel") << "cancelled" << true << false;
    QTest::newRow("back to browsing after save") << "saved" << true << false;
}

void TestTfmBak::doctorButtons()
{
    QFETCH(QString, state);
    QFETCH(bool, addAndDelete);
    QFETCH(bool, cancelAndSave);
    Installation install;
    execute(install.database(), QStringLiteral("insert into 医生表 (医生姓名) values ('李医生')"));
    TfmBak dialog(install.context, nullptr);
    db::RecordSet &doctors = dialog.ADOQueryYS;
    if (state == QLatin1String("edit")) {
        QVERIFY(dialog.dsYS->setData(dialog.dsYS->index(0, 1), QStringLiteral("李大夫")));
    } else if (state == QLatin1String("insert")) {
        dialog.btAdd->click();
    } else if (state == QLatin1String("cancelled")) {
        dialog.btAdd->click();
        dialog.btCancel->click();
    } else if (state == QLatin1String("saved")) {
        QVERIFY(dialog.dsYS->setData(dialog.dsYS->index(0, 1), QStringLiteral("李大夫")));
        dialog.btSave->click();
        QCOMPARE(column(install.database(), QStringLiteral("select 医生姓名 from 医生表")), QStringList{QStringLiteral("李大夫")});
    }
    QCOMPARE(dialog.btAdd->isEnabled(), addAndDelete);
    QCOMPARE(dialog.btDel->isEnabled(), addAndDelete);
    QCOMPARE(dialog.btCancel->isEnabled(), cancelAndSave);
    QCOMPARE(dialog.btSave->isEnabled(), cancelAndSave);
    QCOMPARE(doctors.isEditing(), cancelAndSave);
    QVERIFY(install.dialogs.texts(QStringLiteral("error")).isEmpty());
}

void TestTfmBak::deleteOnAnEmptyList()
{
    OpenDialog open;
    QVERIFY(open.dialog->ADOQueryYS.isEmpty());
    open.dialog->btDelClick();
    QVERIFY(open.dialogs().shown.isEmpty());
}

void TestTfmBak::deleteDoctor_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("OK deletes the current row, newest first") << true << QStringList{QStringLiteral("李医生")};
    QTest::newRow("Cancel keeps it") << false << QStringList{QStringLiteral("李医生"), QStringLiteral("王医生")};
}

void TestTfmBak::deleteDoctor()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    Installation install;
    execute(install.database(), QStringLiteral("insert into 医生表 (医生姓名) values ('李医生'), ('王医生')"));
    TfmBak dialog(install.context, nullptr);
    QCOMPARE(dialog.ADOQueryYS.fieldByName(u"医生姓名").asString(), QStringLiteral("王医生"));
    install.dialogs.confirmAnswers.enqueue(answer);
    dialog.btDel->click();
    QCOMPARE(install.dialogs.shown.size(), 1);
    QCOMPARE(install.dialogs.shown.first().caption, QStringLiteral("删除提示"));
    QCOMPARE(install.dialogs.shown.first().text, QStringLiteral("您确认要删除该记录吗?"));
    QCOMPARE(column(install.database(), QStringLiteral("select 医生姓名 from 医生表 order by ID")), left);
}

void TestTfmBak::addDoctorInTheGrid()
{
    OpenDialog open;
    TfmBak &dialog = *open.dialog;
    QVERIFY(dialog.DBGridEh1->isColumnHidden(0));
    QCOMPARE(dialog.DBGridEh1->columnWidth(1), 60);
    dialog.btAdd->click();
    // The new row's name cell is open for typing.
    auto *editor = qobject_cast<QLineEdit *>(dialog.DBGridEh1->indexWidget(dialog.DBGridEh1->currentIndex()));
    QVERIFY(editor);
    QCOMPARE(dialog.DBGridEh1->currentIndex().column(), 1);
    QCOMPARE(editor->maxLength(), 20);
    editor->setText(QStringLiteral("赵医生"));
    dialog.btSave->click();
    QCOMPARE(column(open.install.database(), QStringLiteral("select 医生姓名 from 医生表")), QStringList{QStringLiteral("赵医生")});
    QVERIFY(!dialog.ADOQueryYS.isEditing());
    QCOMPARE(dialog.dsYS->data(dialog.dsYS->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("赵医生"));
    // The key column takes no input.
    QVERIFY(!(dialog.dsYS->flags(dialog.dsYS->index(0, 0)) & Qt::ItemIsEditable));
}

void TestTfmBak::selectedCellsAreGreen()
{
    Installation install;
    execute(install.database(), QStringLiteral("insert into 医生表 (医生姓名) values ('李'), ('王')"));
    TfmBak dialog(install.context, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableView *grid = dialog.DBGridEh1;
    const QRect selected = grid->visualRect(grid->model()->index(0, 1));
    const QRect other = grid->visualRect(grid->model()->index(1, 1));
    const QImage image = grid->viewport()->grab().toImage();
    QCOMPARE(QColor(image.pixel(selected.right() - 4, selected.center().y())), DoctorsGridDelegate::selectedColor());
    QVERIFY(QColor(image.pixel(other.right() - 4, other.center().y())) != DoctorsGridDelegate::selectedColor());
    QCOMPARE(QColor(image.pixel(other.center().x(), other.bottom())), DoctorsGridDelegate::lineColor());
    QCOMPARE(QColor(image.pixel(other.right(), other.center().y())), DoctorsGridDelegate::lineColor());
}

// ---- Contact details -------------------------------------------------------------------------

void TestTfmBak::contactDetails()
{
    Installation install;
    QVERIFY(WriteClinicContact(install.context.paths, QStringLiteral("芙蓉路1号"), QStringLiteral("84451234"),
                               QStringLiteral("13800138000"), QStringLiteral("www.example.cn")).ok());
    TfmBak dialog(install.context, nullptr);
    QCOMPARE(dialog.Edit1->text(), QStringLiteral("芙蓉路1号"));
    QCOMPARE(dialog.Edit2->text(), QStringLiteral("84451234"));
    QCOMPARE(dialog.Edit3->text(), QStringLiteral("13800138000"));
    QCOMPARE(dialog.Edit4->text(), QStringLiteral("www.example.cn"));

    dialog.Edit1->setText(QStringLiteral("湘江路2号"));
    dialog.Edit3->setText(QStringLiteral("13900139000"));
    dialog.Button5->click();
    QCOMPARE(install.dialogs.texts(QStringLiteral("information")), QStringList{QStringLiteral("    数据已经成功更新!       ")});
    QCOMPARE(ReadClinicContact(install.context.paths), QStringLiteral("湘江路2号-84451234-13900139000-www.example.cn"));

    for (QLineEdit *edit : {dialog.Edit1, dialog.Edit2, dialog.Edit3, dialog.Edit4})
        edit->clear();
    dialog.Button5->click();
    QCOMPARE(ReadClinicContact(install.context.paths), QStringLiteral("---"));
}

void TestTfmBak::contactDetailsUnwritable()
{
    Installation install;
    writeFile(install.context.paths.inHomeDir(QStringLiteral("plain")), "x");
    install.context.paths.settingsDir = install.context.paths.inHomeDir(QStringLiteral("plain/settings"));
    TfmBak dialog(install.context, nullptr);
    dialog.Edit1->setText(QStringLiteral("湘江路2号"));
    dialog.Button5Click();
    QCOMPARE(install.dialogs.texts(QStringLiteral("information")), QStringList());
    QCOMPARE(install.dialogs.texts(QStringLiteral("error")),
             QStringList{QStringLiteral("Unable to write to ") + install.context.paths.inSettingsDir(QStringLiteral("qimu.dll"))});
}

// ---- Clinic name -----------------------------------------------------------------------------

void TestTfmBak::clinicName_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("messages");
    const QStringList done{QStringLiteral("    企业名称信息设置成功! 重新打开本软件即可生效!    ")};
    QTest::newRow("cancel changes nothing") << std::optional<QString>() << "测试口腔诊所" << QStringList();
    QTest::newRow("an empty name changes nothing") << std::optional<QString>(QString()) << "测试口腔诊所" << QStringList();
    QTest::newRow("a new name") << std::optional<QString>(QStringLiteral("湘江口腔")) << "湘江口腔" << done;
    QTest::newRow("a quote is part of the name") << std::optional<QString>(QStringLiteral("O'Neil牙科")) << "O'Neil牙科" << done;
}

void TestTfmBak::clinicName()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, name);
    QFETCH(QStringList, messages);
    Installation install;
    execute(install.database(), QStringLiteral("insert into 单位信息 (单位信息) values ('第二行')"));
    install.dialogs.inputAnswers.enqueue(answer);
    Label12Click(install.context);
    QCOMPARE(install.dialogs.shown.first().kind, QStringLiteral("input"));
    QCOMPARE(install.dialogs.shown.first().caption, QStringLiteral("输入企业名称"));
    QCOMPARE(install.dialogs.shown.first().text, QStringLiteral("请输入企业名称  "));
    QCOMPARE(install.dialogs.texts(QStringLiteral("information")), messages);
    QCOMPARE(ReadClinicName(install.dm).valueOr(QString()), name);
    if (!messages.isEmpty()) // every row takes the name
        QCOMPARE(column(install.database(), QStringLiteral("select distinct 单位信息 from 单位信息")), QStringList{name});
}

// ---- Help ------------------------------------------------------------------------------------

void TestTfmBak::help()
{
    Installation install;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

    openHelp(install.context);
    QCOMPARE(install.dialogs.texts(QStringLiteral("error")).size(), 1);
    QVERIFY(catcher.urls.isEmpty());

    const QString document = install.context.paths.inProgramDir(helpFileName());
    writeFile(document, "<html></html>");
    openHelp(install.context);
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(document)});
    QCOMPARE(install.dialogs.texts(QStringLiteral("error")).size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

QTEST_MAIN(TestTfmBak)
#include "tst_tfmbak.moc"
