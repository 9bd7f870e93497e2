// The data maintenance dialog: backup, restore and compaction through its buttons, the doctors
// list, the password change and the contact details; the clinic-name prompt and the help link
// of the main window.

#include "MaintenanceFixture.h"
#include "controls/PasswordEdit.h"
#include "maintenance/ClinicName.h"
#include "maintenance/DoctorsGridDelegate.h"
#include "maintenance/EditableGridModel.h"
#include "maintenance/Help.h"
#include "maintenance/AutoBackup.h"
#include "maintenance/BackupsPage.h"
#include "maintenance/TfmBak.h"
#include "maintenance/UsersPage.h"
#include "platform/database/History.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RowStore.h"
#include "shell/ClinicAccounts.h"
#include "shell/HistoryCheck.h"
#include "support/HistoryTamper.h"
#include "shell/publicfunction.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QCheckBox>

using namespace tessaly;

// The clinic file's own backup, restore and compaction; a server's are tested on their own.
#define SKIP_ON_SERVER()                                                                             \
    if (test::TempProgram::onServer())                                                               \
    QSKIP("a case of the clinic file; the server's maintenance has its own test")

using namespace tessaly::test;

namespace {

// Each expected text is compared whole with what the dialog shows, so the leading and trailing
// spaces belong to the match; a dialog text that gains or loses one space fails these comparisons.
const QString kCompactionDone = QStringLiteral("    数据已经成功修复压缩!       ");
const QString kWrongPassword = QStringLiteral("您输入的原始密码不正确,不能继续!");
const QString kPasswordsDiffer = QStringLiteral("您输入的两次密码不一致,请重输!");
const QString kPasswordChanged = QStringLiteral("       密码修改成功!下次登录请使用新密码!     ");

// A dialog over an installation, with its termination counted instead of carried out.
struct OpenDialog {
    // Declared before the dialog, so it is built first and destroyed last: the dialog is made over
    // install.context and is released while the installation still stands.
    Installation install;
    std::unique_ptr<TfmBak> dialog;
    // Counts calls to requestTermination; a restore that succeeds is expected to ask exactly once,
    // a refused one never.
    int terminations = 0;

    OpenDialog()
    {
        dialog = std::make_unique<TfmBak>(install.context, nullptr);
        // The lambda holds this, so an OpenDialog must stay where it was built; a moved copy would
        // count into the old object.
        dialog->requestTermination = [this] { ++terminations; };
    }
    // Answers are queued here before a button is clicked, and the texts shown are read back after
    // it.
    ScriptedDialogs &dialogs() { return install.dialogs; }
};

// Receives the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed over, in the order the desktop services passed them, so a test can check
    // both count and content.
    QList<QUrl> urls;
    // Invokable so QDesktopServices::setUrlHandler can call it by the name "open" with the URL as
    // its one argument.
    Q_INVOKABLE void open(const QUrl &url) { urls.append(url); }
};

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name without that suffix, which QtTest runs once per row.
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
    void usersPageForAdministratorsOnly_data();
    void usersPageForAdministratorsOnly();
    void usersPageLists();
    void addUser_data();
    void addUser();
    void disableUser_data();
    void disableUser();
    void resetPassword();
    void twoAdministratorsEditOneUser();
    void backupsPage();
};

// An empty rewrite leaves the history untouched; an empty atTheLogin means the next login's check
// must report nothing at all.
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

// The order matters: a first login check records the newest history row, then the history is
// tampered with, then 完整性校验 runs, and only then a second login check compares against what the
// first remembered.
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
    // The first check must succeed with an empty text, which means nothing to report, or the later
    // comparison would start from a broken state.
    QVERIFY2(first.ok(), qPrintable(first.error()));
    QCOMPARE(*first, QString());

    // Alters the second newest row, max(ID) - 1, so a link in the middle of the chain no longer
    // holds; unguardHistory comes first so the update is let through at all.
    if (rewrite == u"one") {
        test::unguardHistory(database);
        execute(database, QStringLiteral("update 修改记录 set 电脑 = '别处' where ID = (select max(ID) - 1 from 修改记录)"));
    } else if (rewrite == u"whole") {
        // Rewriting every row keeps the chain consistent, so only the row remembered by the first
        // login check can reveal it.
        test::unguardHistory(database);
        test::rewriteWholeChain(database);
    }

    open.dialog->btCheck->click();
    // A broken row is said as an error, an intact chain as information; either way exactly one
    // message is expected.
    const QStringList said = open.dialogs().texts(rewrite == u"one" ? QStringLiteral("error") : QStringLiteral("information"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(inTheCheck), qPrintable(said[0]));

    // Runs against the same context, so it sees what the first login check remembered on this
    // computer.
    const Result<QString> next = checkHistoryAtStart(open.install.context);
    QVERIFY2(next.ok(), qPrintable(next.error()));
    if (atTheLogin.isEmpty())
        QCOMPARE(*next, QString());
    else
        QVERIFY2(next->contains(atTheLogin), qPrintable(*next));
}

// The dialog keeps its fixed 654 by 548 size, and every button, line edit, group box and table
// view it owns carries both an object name and an accessible name.
void TestTfmBak::everyControlIsNamed()
{
    OpenDialog open;
    QCOMPARE(open.dialog->size(), QSize(654, 548));
    for (QWidget *w : open.dialog->findChildren<QWidget *>()) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
            || qobject_cast<QGroupBox *>(w) || qobject_cast<QTableView *>(w)) {
            // Walks every ancestor, not just the direct parent, so a widget nested any depth
            // inside a table view is skipped.
            bool insideGrid = false; // the grid's own parts (corner button, editors)
            for (QWidget *up = w->parentWidget(); up; up = up->parentWidget())
                insideGrid = insideGrid || qobject_cast<QTableView *>(up);
            if (insideGrid)
                continue;
            // On failure the class name is printed when the object name is missing, and the object
            // name when only the accessible name is missing.
            QVERIFY2(!w->objectName().isEmpty(), qPrintable(w->metaObject()->className()));
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
    }
    // Two spot checks of the accessible texts themselves, beyond their being non-empty.
    QCOMPARE(open.dialog->p3->accessibleName(), QStringLiteral("请输入原密码"));
    QCOMPARE(open.dialog->Edit3->accessibleName(), QStringLiteral("手机"));
}

// ---- Backup ----------------------------------------------------------------------------------

void TestTfmBak::backup_data()
{
    // The value <database> stands for the live database path instead of a name in the home folder.
    QTest::addColumn<QString>("answer");   // relative to the home folder
    QTest::addColumn<QString>("written");  // the file that must hold the copy, "" for none
    // One of "existing", "plain", "read-only" or empty; backup() prepares the home folder
    // accordingly before the click.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    // With the BAK default suffix, a name without an extension gets .BAK, while a lower-case .bak
    // is kept as typed.
    QTest::newRow("a bare name gets BAK") << "clinic" << "clinic.BAK" << "" << kBackupDone;
    QTest::newRow("an own extension stays") << "clinic.bak" << "clinic.bak" << "" << kBackupDone;
    QTest::newRow("an existing file is replaced without a question")
        << "old.BAK" << "old.BAK" << "existing" << kBackupDone;
    // A regular file named plain makes the folder plain impossible, so the path below it cannot be
    // created.
    QTest::newRow("a folder below a regular file fails") << "plain/clinic.BAK" << "" << "plain" << kBackupFailed;
    QTest::newRow("a read-only folder fails") << "locked/clinic.BAK" << "" << "read-only" << kBackupFailed;
    // Backing up onto the open database file must be refused rather than overwrite it.
    QTest::newRow("the database file itself is refused") << "<database>" << "" << "" << kBackupFailed;
}

// Checks the save dialog's filter, suffix and replace mode, the single message, the untouched live
// database and the history event, then either the copy's contents or an unchanged home folder.
void TestTfmBak::backup()
{
    // Returns from the test through QSKIP when the suite runs against a server; the server's
    // backup is tested separately.
    SKIP_ON_SERVER();
    QFETCH(QString, answer);
    QFETCH(QString, written);
    QFETCH(QString, setup);
    QFETCH(QString, message);
    OpenDialog open;
    const Paths &paths = open.install.program.paths();
    addPatients(open.install.database(), {QStringLiteral("张三")});
    // A file already at the target, so the row proves it is replaced without a confirmation.
    if (setup == QLatin1String("existing")) {
        writeFile(paths.inHomeDir(QStringLiteral("old.BAK")), "an older backup");
    } else if (setup == QLatin1String("plain")) {
        writeFile(paths.inHomeDir(QStringLiteral("plain")), "x");
    } else if (setup == QLatin1String("read-only")) {
        // Root ignores folder permissions, so the write would succeed and the row's expected
        // failure could not occur.
        if (runningAsRoot())
            QSKIP("permissions do not stop root");
        QDir(paths.homeDir).mkdir(QStringLiteral("locked"));
        // Owner read and execute only: the folder can be listed but no file can be created in it.
        QFile::setPermissions(paths.inHomeDir(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // Both snapshots are taken before the click, so failing rows can show that neither the home
    // folder nor the database changed.
    const QStringList homeBefore = filesIn(paths.homeDir);
    const QByteArray database = contentDigest(open.install.database());

    // The save dialog takes this queued answer as the chosen path.
    open.dialogs().fileAnswers.enqueue(answer == QLatin1String("<database>") ? open.install.databasePath()
                                                                             : paths.inHomeDir(answer));
    open.dialog->Button1->click();

    // The save dialog was shown once, with this filter text.
    QCOMPARE(open.dialogs().texts(QStringLiteral("save")), QStringList{QStringLiteral("所有Dll文件(*.BAK)")});
    QCOMPARE(open.dialogs().lastDefaultSuffix, QStringLiteral("BAK"));
    QCOMPARE(open.dialogs().lastReplacing, UserDialogs::Replacing::Silently); // no question asked
    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList{message});
    QVERIFY(open.dialogs().texts(QStringLiteral("confirm")).isEmpty());
    // The live database's digest is the same after the backup as before, whether or not the copy
    // was written.
    QCOMPARE(contentDigest(open.install.database()), database);
    // A copy made is named in the clinic's history, with the history it carries.
    const QStringList events = column(open.install.database(), QStringLiteral("select 内容 from 修改记录 where 动作 = '备份'"));
    // Exactly one 备份 event when a copy was written, none when the backup failed.
    QCOMPARE(events.size(), written.isEmpty() ? 0 : 1);
    if (!written.isEmpty())
        QVERIFY2(events[0].contains(QStringLiteral("修改记录")), qPrintable(events[0]));
    // On failure no partial or temporary file may remain in the home folder.
    if (written.isEmpty()) {
        QCOMPARE(filesIn(paths.homeDir), homeBefore);
    } else {
        // The copy is a working database with the same password and the same rows.
        db::Database copy;
        // The copy opens with the program's password and matches the live database's digest.
        QVERIFY(copy.open(paths.inHomeDir(written), databasePassword()).ok());
        QCOMPARE(contentDigest(copy), database);
        QCOMPARE(column(copy, QStringLiteral("select 患者姓名 from 患者信息")), QStringList{QStringLiteral("张三")});
    }
    // The connection goes on as before.
    QCOMPARE(column(open.install.database(), QStringLiteral("select count(*) from 患者信息")),
             QStringList{QStringLiteral("1")});
}

// No file answer is queued, so the save dialog gets no path; only that one dialog may be shown and
// nothing follows it. This test runs on a server too.
void TestTfmBak::backupCancelled()
{
    OpenDialog open;
    open.dialog->Button1Click();
    QCOMPARE(open.dialogs().shown.size(), 1);
    QCOMPARE(open.dialogs().shown.first().kind, QStringLiteral("save"));
}

// A file size limit makes the copy fail partway; the earlier backup at the same path must survive
// byte for byte.
void TestTfmBak::backupFailureKeepsTheEarlierFile()
{
    SKIP_ON_SERVER();
    OpenDialog open;
    // Enough picture data that the copy cannot fit under the 8192 limit set below.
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
    // Only the earlier file is in the home folder: no temporary file from the failed attempt is
    // left.
    QCOMPARE(filesIn(open.install.program.paths().homeDir), QStringList{QStringLiteral("clinic.BAK")});
}

// ---- Restore ---------------------------------------------------------------------------------

void TestTfmBak::restoreOfABackup()
{
    // A backup, then a restore of it: the program must stop, the file must hold the backup's rows
    // with one more history row, and the next start must show them.
    SKIP_ON_SERVER();
    OpenDialog open;
    const QString backup = open.install.program.paths().inHomeDir(QStringLiteral("monday.BAK"));
    // One patient before the backup and one after it, so the restore is expected to bring back
    // only the first.
    addPatients(open.install.database(), {QStringLiteral("备份前的患者")});
    open.dialogs().fileAnswers.enqueue(backup);
    open.dialog->Button1Click();
    addPatients(open.install.database(), {QStringLiteral("备份后的患者")});

    open.dialogs().fileAnswers.enqueue(backup);
    open.dialog->Button2->click();

    QCOMPARE(open.dialogs().texts(QStringLiteral("open")), QStringList{QStringLiteral("所有BAK文件(*.BAK)")});
    QCOMPARE(open.dialogs().lastDefaultSuffix, QStringLiteral("BAK"));
    // value(1) because the first information message is the backup's own done message from above;
    // the second is the restore's result.
    QCOMPARE(open.dialogs().texts(QStringLiteral("information")).value(1), kRestoreDone);
    QCOMPARE(open.terminations, 1);
    // Nothing may write into the restored file before the next start.
    QVERIFY(!open.install.database().isOpen());
    // Only the database file remains in the program folder; no temporary or side file from the
    // restore.
    QCOMPARE(filesIn(open.install.program.paths().programDir), QStringList{databaseFileName()});
    {
        // The backup's rows, and its history with the restore added.
        db::Database restored;
        db::Database copy;
        QVERIFY(restored.open(open.install.databasePath(), databasePassword()).ok());
        QVERIFY(copy.open(backup, databasePassword()).ok());
        // The digests match while the 修改记录 counts differ by one, so the history is compared
        // separately here: the restore added exactly one row, and it is the newest.
        QCOMPARE(contentDigest(restored), contentDigest(copy));
        QCOMPARE(column(restored, QStringLiteral("select count(*) from 修改记录")).value(0).toInt(),
                 column(copy, QStringLiteral("select count(*) from 修改记录")).value(0).toInt() + 1);
        QCOMPARE(column(restored, QStringLiteral("select 动作 from 修改记录 order by ID desc limit 1")),
                 QStringList{QStringLiteral("恢复")});
        // The history chain still holds with the restore row appended.
        const Result<db::ChainCheck> chain = db::checkHistory(restored);
        QVERIFY(chain.ok() && !chain->broken);
    }

    // The next start shows the backup's data.
    TqimuDM next;
    QVERIFY(next.DataModuleCreate(open.install.program.paths(), open.dialogs()).ok());
    QCOMPARE(column(next.ADOCqm, QStringLiteral("select 患者姓名 from 患者信息")),
             QStringList{QStringLiteral("备份前的患者")});
}

// Each kind spoils a candidate file differently; every one must leave the live database as it was.
void TestTfmBak::restoreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file that is not a database") << "text";
    QTest::newRow("a database with another password") << "password";
    QTest::newRow("a copy cut short") << "truncated";
    QTest::newRow("a copy with one damaged page") << "damaged";
    QTest::newRow("a database without the clinic's tables") << "foreign";
    // Here the candidate stays a good copy; the failure comes from the size limit set while it is
    // put in place.
    QTest::newRow("the disk fills while it is put in place") << "disk full";
}

// The candidate starts as a byte copy of the live file and is then spoiled per kind; the refusal
// must show one information message, no error, no termination and an unchanged file and folder.
void TestTfmBak::restoreRefused()
{
    SKIP_ON_SERVER();
    QFETCH(QString, kind);
    OpenDialog open;
    db::Database &database = open.install.database();
    // Picture data gives the file many pages, so truncation and damage hit real content.
    addPictures(database, 60, 4000);
    const QString candidate = open.install.program.paths().inHomeDir(QStringLiteral("candidate.BAK"));
    QVERIFY(db::copyFileReplacing(open.install.databasePath(), candidate).ok());
    if (kind == QLatin1String("text")) {
        // A thousand repetitions of a text line, with no database header at all.
        writeFile(candidate, QByteArray("病历\n").repeated(1000));
    } else if (kind == QLatin1String("password")) {
        QFile::remove(candidate);
        db::Database other;
        // A real database, made with a password other than the program's, holding a table with a
        // clinic name.
        QVERIFY(other.create(candidate, "another password").ok());
        execute(other, QStringLiteral("create table 患者信息 (ID integer primary key)"));
    } else if (kind == QLatin1String("truncated")) {
        const QByteArray whole = fileBytes(open.install.databasePath());
        writeFile(candidate, whole.left(whole.size() - 2048)); // the last two pages are missing
    } else if (kind == QLatin1String("damaged")) {
        // damagedCopy gets the live file's bytes and returns the spoiled copy written as the
        // candidate.
        writeFile(candidate, damagedCopy(fileBytes(open.install.databasePath())));
    } else if (kind == QLatin1String("foreign")) {
        QFile::remove(candidate);
        db::Database other;
        // The right password but only an unrelated table, so the file opens yet lacks the clinic's
        // tables.
        QVERIFY(other.create(candidate, databasePassword()).ok());
        execute(other, QStringLiteral("create table 账目 (ID integer primary key, 金额 integer)"));
    }
    // Added after the candidate was made, so the candidate lacks this patient and the live
    // database's content can be told apart from it.
    addPatients(database, {QStringLiteral("今天的患者")});
    const QByteArray before = fileBytes(open.install.databasePath());
    const QStringList programFiles = filesIn(open.install.program.paths().programDir);

    open.dialogs().fileAnswers.enqueue(candidate);
    {
        // Set only for the disk-full row and released at the closing brace; the limit is a third
        // of the live file, so a 300000-byte file allows 100000 bytes.
        std::optional<FileSizeLimit> limit;
        if (kind == QLatin1String("disk full"))
            limit.emplace(static_cast<rlim_t>(before.size() / 3));
        open.dialog->Button2Click();
    }

    // No error box: each refusal is said only through the restore-failed information text.
    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList{kRestoreFailed});
    QCOMPARE(open.dialogs().texts(QStringLiteral("error")), QStringList());
    QCOMPARE(open.terminations, 0);
    // The live file is byte for byte the same and still open, with today's patient readable.
    QCOMPARE(fileBytes(open.install.databasePath()), before);
    QCOMPARE(filesIn(open.install.program.paths().programDir), programFiles);
    QVERIFY(database.isOpen());
    QCOMPARE(column(database, QStringLiteral("select 患者姓名 from 患者信息")), QStringList{QStringLiteral("今天的患者")});
}

// ---- Compaction ------------------------------------------------------------------------------

void TestTfmBak::compactionKeepsOpenRecordSetsWorking()
{
    // Compaction must shrink the file while record sets opened earlier keep reading and writing
    // it.
    SKIP_ON_SERVER();
    OpenDialog open;
    db::Database &database = open.install.database();
    // A hundred pictures, then all but the first ten deleted, leaves free space so compaction can
    // make the file smaller; ten rows remain for the count below.
    addPictures(database, 100, 6000);
    execute(database, QStringLiteral("delete from 诊断图 where ID > 10"));
    execute(database, QStringLiteral("insert into 医生表 (医生姓名) values ('李医生')"));
    // The doctors record set was opened with the dialog, before this insert, so it is requeried to
    // hold 李医生.
    QVERIFY(open.dialog->ADOQueryYS.requery().ok());
    // A record set of the main window, opened before and left as it is.
    db::RecordSet pictures(database);
    pictures.setSql(QStringLiteral("select * from 诊断图 order by ID"));
    QVERIFY(pictures.open().ok());
    const qint64 sizeBefore = QFileInfo(open.install.databasePath()).size();

    open.dialog->Button4->click();

    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList{kCompactionDone});
    // The file got smaller, the connection stayed open and the temp folder holds no leftover file.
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
    // Ten rows, the ones left by the delete above.
    QCOMPARE(pictures.recordCount(), 10);
    QCOMPARE(column(database, QStringLiteral("select 说明 from 诊断图 where ID = 1")), QStringList{QStringLiteral("改过的说明")});
    QCOMPARE(column(database, QStringLiteral("select 医生姓名 from 医生表 order by ID")),
             (QStringList{QStringLiteral("李医生"), QStringLiteral("王医生")}));
}

// A temp folder that cannot be created makes compaction fail; the error must say nothing changed
// and the file must stay byte for byte.
void TestTfmBak::compactionFailureIsReported()
{
    SKIP_ON_SERVER();
    OpenDialog open;
    addPatients(open.install.database(), {QStringLiteral("张三")});
    const QByteArray before = fileBytes(open.install.databasePath());
    // A regular file named plain, so a folder below it cannot be made.
    writeFile(open.install.program.paths().inTempDir(QStringLiteral("plain")), "x");
    // Changed after the dialog was built; the failure expected below shows the dialog picks up
    // this temp folder when the button is clicked.
    open.install.context.paths.tempDir = open.install.program.paths().inTempDir(QStringLiteral("plain/temp"));

    open.dialog->Button4Click();

    QCOMPARE(open.dialogs().texts(QStringLiteral("information")), QStringList());
    const QStringList errors = open.dialogs().texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    // The error starts with this line and a newline; whatever follows it is not checked.
    QVERIFY2(errors.first().startsWith(QStringLiteral("   修复压缩失败,数据没有改动!   \n")), qPrintable(errors.first()));
    QCOMPARE(fileBytes(open.install.databasePath()), before);
    QVERIFY(open.install.database().isOpen());
    QCOMPARE(column(open.install.database(), QStringLiteral("select 患者姓名 from 患者信息")), QStringList{QStringLiteral("张三")});
}

// ---- Password --------------------------------------------------------------------------------

void TestTfmBak::passwordChange_data()
{
    // An older clinic is built from the three passwords listed in passwordChange.
    QTest::addColumn<QString>("clinic"); // "new", or "older": made before the accounts, 用户表 holding
                                         // 888888, secondary and third
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("takes"); // the password the next login takes; "" = unchanged
    QTest::newRow("wrong current password") << "new" << "000000" << "abc" << "abc" << kWrongPassword << "";
    QTest::newRow("new passwords differ") << "new" << "888888" << "abc" << "abd" << kPasswordsDiffer << "";
    // Letter case counts: abc and ABC are different passwords.
    QTest::newRow("new passwords differ in letter case") << "new" << "888888" << "abc" << "ABC" << kPasswordsDiffer << "";
    QTest::newRow("the account takes the new password") << "new" << "888888" << "n3w" << "n3w" << kPasswordChanged << "n3w";
    // <empty> stands for the empty password, because an empty takes value already means unchanged.
    QTest::newRow("an empty password") << "new" << "888888" << "" << "" << kPasswordChanged << "<empty>";
    QTest::newRow("a quote is part of the password") << "new" << "888888" << "a'b" << "a'b" << kPasswordChanged << "a'b";
    QTest::newRow("an older clinic: wrong current password") << "older" << "000000" << "x" << "x" << kWrongPassword << "";
    // In an older clinic the current password of any row in 用户表, here the second, lets the change
    // through.
    QTest::newRow("an older clinic: any row's password admits the change")
        << "older" << "secondary" << "x" << "x" << kPasswordChanged << "x";
}

// Types the current password and the new one twice, clicks the change button, then checks the
// message, the boxes, 用户表 and the 管理员 account.
void TestTfmBak::passwordChange()
{
    QFETCH(QString, clinic);
    QFETCH(QString, current);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QFETCH(QString, takes);
    // Passwords for the rows of 用户表 in an older clinic, passed to the Installation that builds it.
    const QStringList older{QStringLiteral("888888"), QStringLiteral("secondary"), QStringLiteral("third")};
    std::unique_ptr<Installation> install = clinic == QLatin1String("older") ? std::make_unique<Installation>(older)
                                                                              : std::make_unique<Installation>();
    TfmBak dialog(install->context, nullptr);
    db::Database &database = install->database();
    ClinicAccounts &accounts = install->dm.accounts;
    // Snapshot of the PassWord column so an unchanged case can be compared row for row.
    const QStringList before = column(database, QStringLiteral("select PassWord from 用户表 order by ID"));

    // p3 is the current password, p1 and p2 the new one entered twice.
    dialog.p3->setText(current);
    dialog.p1->setText(first);
    dialog.p2->setText(second);
    dialog.Button3->click();

    QCOMPARE(install->dialogs.texts(QStringLiteral("information")), QStringList{message});
    QCOMPARE(dialog.p1->text(), first); // the boxes keep their texts
    const QStringList after = column(database, QStringLiteral("select PassWord from 用户表 order by ID"));
    if (takes.isEmpty()) {
        QCOMPARE(after, before);
        const QString was = clinic == QLatin1String("older") ? QStringLiteral("secondary") : QStringLiteral("888888");
        // When nothing changed, 管理员 still takes the old password; valueOr(false) makes a failed
        // lookup fail the check.
        QVERIFY(accounts.passwordMatches(QStringLiteral("管理员"), was).valueOr(false));
        return;
    }
    const QString expected = takes == QLatin1String("<empty>") ? QString() : takes;
    // The 管理员 account keeps it as its hash; 用户表 only says it has moved there.
    QVERIFY(accounts.passwordMatches(QStringLiteral("管理员"), expected).valueOr(false));
    // valueOr(true) makes a failed lookup fail this negative check instead of passing it.
    QVERIFY(!accounts.passwordMatches(QStringLiteral("管理员"), current).valueOr(true));
    // Every row, whatever its number, now says 已加密, and the row count is unchanged.
    QCOMPARE(after, QStringList(before.size(), QStringLiteral("已加密")));
    // A missing account falls back to a default Account.
    QVERIFY(!accounts.findByName(QStringLiteral("管理员")).valueOr({}).value_or(Account()).mustChangePassword);
}

// ---- Doctors ---------------------------------------------------------------------------------

void TestTfmBak::doctorButtons_data()
{
    // addAndDelete and cancelAndSave are always opposite: browsing allows add and delete, editing
    // or inserting allows cancel and save.
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("addAndDelete");
    QTest::addColumn<bool>("cancelAndSave");
    QTest::newRow("browsing") << "browse" << true << false;
    QTest::newRow("editing a row") << "edit" << false << true;
    QTest::newRow("inserting a row") << "insert" << false << true;
    QTest::newRow("back to browsing after cancel") << "cancelled" << true << false;
    QTest::newRow("back to browsing after save") << "saved" << true << false;
}

// Brings the doctors record set into a state, then checks the four buttons and that the record
// set's editing flag matches cancel and save.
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
        // Writing the name column through the grid's model puts the record set into editing.
        QVERIFY(dialog.dsYS->setData(dialog.dsYS->index(0, 1), QStringLiteral("李大夫")));
    } else if (state == QLatin1String("insert")) {
        dialog.btAdd->click();
    } else if (state == QLatin1String("cancelled")) {
        dialog.btAdd->click();
        dialog.btCancel->click();
    } else if (state == QLatin1String("saved")) {
        QVERIFY(dialog.dsYS->setData(dialog.dsYS->index(0, 1), QStringLiteral("李大夫")));
        dialog.btSave->click();
        // Saving must reach the table, not only the grid.
        QCOMPARE(column(install.database(), QStringLiteral("select 医生姓名 from 医生表")), QStringList{QStringLiteral("李大夫")});
    }
    QCOMPARE(dialog.btAdd->isEnabled(), addAndDelete);
    QCOMPARE(dialog.btDel->isEnabled(), addAndDelete);
    QCOMPARE(dialog.btCancel->isEnabled(), cancelAndSave);
    QCOMPARE(dialog.btSave->isEnabled(), cancelAndSave);
    QCOMPARE(doctors.isEditing(), cancelAndSave);
    QVERIFY(install.dialogs.texts(QStringLiteral("error")).isEmpty());
}

// With no doctors, delete must show nothing, not even the confirmation.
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
    // The current row on opening is the newest doctor, so OK removes 王医生 and leaves 李医生.
    QTest::newRow("OK deletes the current row, newest first") << true << QStringList{QStringLiteral("李医生")};
    QTest::newRow("Cancel keeps it") << false << QStringList{QStringLiteral("李医生"), QStringLiteral("王医生")};
}

// Two doctors in one insert; the dialog opens positioned on the newest, as the check below shows.
void TestTfmBak::deleteDoctor()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    Installation install;
    execute(install.database(), QStringLiteral("insert into 医生表 (医生姓名) values ('李医生'), ('王医生')"));
    TfmBak dialog(install.context, nullptr);
    QCOMPARE(dialog.ADOQueryYS.fieldByName(u"医生姓名").asString(), QStringLiteral("王医生"));
    // The queued answer is what the confirmation returns.
    install.dialogs.confirmAnswers.enqueue(answer);
    dialog.btDel->click();
    QCOMPARE(install.dialogs.shown.size(), 1);
    QCOMPARE(install.dialogs.shown.first().caption, QStringLiteral("删除提示"));
    QCOMPARE(install.dialogs.shown.first().text, QStringLiteral("您确认要删除该记录吗?"));
    // Read in ID order so the remaining list compares as a whole.
    QCOMPARE(column(install.database(), QStringLiteral("select 医生姓名 from 医生表 order by ID")), left);
}

// The key column is hidden, the name column 60 wide, and adding opens an editor on the new row's
// name limited to 20 characters.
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
    // The grid's model shows the saved name in row 0 once editing has ended.
    QCOMPARE(dialog.dsYS->data(dialog.dsYS->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("赵医生"));
    // The key column takes no input.
    QVERIFY(!(dialog.dsYS->flags(dialog.dsYS->index(0, 0)) & Qt::ItemIsEditable));
}

// The dialog must be shown and exposed so the viewport grab holds real painting.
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
    // Four pixels in from the right edge of the current row's name cell carry the selection color;
    // the same spot in the other row does not.
    QCOMPARE(QColor(image.pixel(selected.right() - 4, selected.center().y())), DoctorsGridDelegate::selectedColor());
    QVERIFY(QColor(image.pixel(other.right() - 4, other.center().y())) != DoctorsGridDelegate::selectedColor());
    // The bottom and right edges of a cell carry the delegate's line color.
    QCOMPARE(QColor(image.pixel(other.center().x(), other.bottom())), DoctorsGridDelegate::lineColor());
    QCOMPARE(QColor(image.pixel(other.right(), other.center().y())), DoctorsGridDelegate::lineColor());
}

// ---- Contact details -------------------------------------------------------------------------

void TestTfmBak::contactDetails()
{
    // Contact details written to the settings, read into the four boxes, saved back as one text of
    // four parts joined by dashes.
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
    // Four empty parts leave just the three dashes between them.
    QCOMPARE(ReadClinicContact(install.context.paths), QStringLiteral("---"));
}

// A settings folder below a regular file cannot be written; the save must say so as an error
// naming the file and show no success message.
void TestTfmBak::contactDetailsUnwritable()
{
    Installation install;
    // A regular file named plain, so plain/settings cannot exist as a folder.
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
    // An empty optional is a cancelled prompt; an empty string is OK pressed with nothing typed.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("messages");
    const QStringList done{QStringLiteral("    企业名称信息设置成功! 重新打开本软件即可生效!    ")};
    // 测试口腔诊所 is the name the installation starts with, which these rows expect to remain.
    QTest::newRow("cancel changes nothing") << std::optional<QString>() << "测试口腔诊所" << QStringList();
    QTest::newRow("an empty name changes nothing") << std::optional<QString>(QString()) << "测试口腔诊所" << QStringList();
    QTest::newRow("a new name") << std::optional<QString>(QStringLiteral("湘江口腔")) << "湘江口腔" << done;
    QTest::newRow("a quote is part of the name") << std::optional<QString>(QStringLiteral("O'Neil牙科")) << "O'Neil牙科" << done;
}

// Answers the name prompt opened by the main window's label, then checks the prompt, the message
// and the stored name.
void TestTfmBak::clinicName()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, name);
    QFETCH(QStringList, messages);
    Installation install;
    // A second row, so a new name written to only one row would show as two distinct values.
    execute(install.database(), QStringLiteral("insert into 单位信息 (单位信息) values ('第二行')"));
    install.dialogs.inputAnswers.enqueue(answer);
    // A free function over the context, not a dialog method; it opens the input prompt with the
    // queued answer.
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
    // Handles file URLs itself, so the help document is never really opened during the test.
    Installation install;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

    // Without the help file, one error is shown and no URL is handed to the desktop.
    openHelp(install.context);
    QCOMPARE(install.dialogs.texts(QStringLiteral("error")).size(), 1);
    QVERIFY(catcher.urls.isEmpty());

    const QString document = install.context.paths.inProgramDir(helpFileName());
    writeFile(document, "<html></html>");
    // With the file present the URL is handed over and no second error appears.
    openHelp(install.context);
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(document)});
    QCOMPARE(install.dialogs.texts(QStringLiteral("error")).size(), 1);
    // The catcher is destroyed when this test returns, so file URLs must not keep going to it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// ---- Users ------------------------------------------------------------------------------------

namespace {

// The users page of a dialog, shown as its button shows it.
UsersPage &showUsers(TfmBak &dialog)
{
    // Clicks the page button as a user would; usersPage is null for a session without the page, so
    // callers need one that has it.
    dialog.btPageUsers->click();
    return *dialog.usersPage;
}

// One string per row with cells joined by single spaces; an empty cell leaves two spaces, as in
// 管理员 管理员  在用.
QStringList gridRows(const UsersPage &page)
{
    QStringList rows;
    const QAbstractItemModel *model = page.gridUsers->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(u' ');
    }
    return rows;
}

// Adds through the accounts directly, bypassing the page, with no linked doctor and the password
// first.
void addUserDirectly(Installation &install, const QString &name, Role role = Role::Doctor)
{
    const Result<qint64> added = install.dm.accounts.addUser({name, role, 0, QStringLiteral("first")});
    // A failed QVERIFY2 returns only from this helper; the calling test records the failure and
    // carries on.
    QVERIFY2(added.ok(), qPrintable(added.error()));
}

// A name that is not found gives a default Account instead of an error.
Account storedUser(Installation &install, const QString &name)
{
    return install.dm.accounts.findByName(name).valueOr({}).value_or(Account());
}

} // namespace

void TestTfmBak::usersPageForAdministratorsOnly_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<bool>("page");
    QTest::newRow("管理员") << Role::Administrator << true;
    QTest::newRow("a doctor") << Role::Doctor << false;
    QTest::newRow("a trainee") << Role::Trainee << false;
    QTest::newRow("the front desk") << Role::FrontDesk << false;
}

// The role is set before the dialog is built, since the dialog decides at construction whether to
// make the users page.
void TestTfmBak::usersPageForAdministratorsOnly()
{
    QFETCH(Role, role);
    QFETCH(bool, page);
    Installation install;
    install.context.session.role = role;
    TfmBak dialog(install.context, nullptr);
    QCOMPARE(dialog.btPageUsers->isEnabled(), page);
    QCOMPARE(dialog.usersPage != nullptr, page);
    // Administrators get no description; for everyone else it explains why the button is disabled.
    QCOMPARE(dialog.btPageUsers->accessibleDescription().isEmpty(), page);
    if (!page)
        QCOMPARE(dialog.btPageUsers->accessibleDescription(), QStringLiteral("只有管理员可以管理用户。"));
    // The dialog keeps its size and its own controls their places.
    QCOMPARE(dialog.size(), QSize(654, 548));
    // Adding the page buttons must not move the maintenance controls.
    QCOMPARE(dialog.GroupBox3->geometry(), QRect(12, 420, 604, 91));
    // The maintenance page is the one checked when the dialog opens.
    QVERIFY(dialog.btPageMaintenance->isChecked());
}

// Lists users with role, linked doctor and state, and offers the clinic's doctors for a new user.
void TestTfmBak::usersPageLists()
{
    Installation install;
    execute(install.database(), QStringLiteral("insert into 医生表 (医生姓名) values ('张三丰')"));
    // The new doctor's ID, or 0 if the query failed.
    const qint64 doctor = install.database().scalar(QStringLiteral("select max(ID) from 医生表")).valueOr(0).toLongLong();
    QVERIFY(install.dm.accounts.addUser({QStringLiteral("张医生"), Role::Doctor, doctor, QStringLiteral("x")}).ok());
    addUserDirectly(install, QStringLiteral("前台小李"), Role::FrontDesk);
    // Disabled after being added, so the list shows 停用 for this user.
    QVERIFY(install.dm.accounts.setDisabled(storedUser(install, QStringLiteral("前台小李")), true).ok());
    TfmBak dialog(install.context, nullptr);
    UsersPage &page = showUsers(dialog);
    QVERIFY(dialog.btPageUsers->isChecked());
    QVERIFY(!dialog.btPageMaintenance->isChecked());
    QVERIFY(page.isVisibleTo(&dialog));
    // Rows come in this order: 管理员, then the users in the order they were added; unlinked users
    // leave the doctor cell empty.
    QCOMPARE(gridRows(page), (QStringList{QStringLiteral("管理员 管理员  在用"), QStringLiteral("张医生 医生 张三丰 在用"),
                                          QStringLiteral("前台小李 前台  停用")}));
    // The doctors to choose from for a new user.
    QCOMPARE(page.cbDoctor->count(), 2);
    // Two entries: the first is not a doctor from the table, the second is the one inserted above.
    QCOMPARE(page.cbDoctor->itemText(1), QStringLiteral("张三丰"));
    dialog.btPageMaintenance->click();
    QVERIFY(!page.isVisibleTo(&dialog));
}

void TestTfmBak::addUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("added");
    QTest::newRow("a new user") << "张医生" << "first" << "用户“张医生”已经增加,第一次登录时须设置自己的密码。" << true;
    // Twenty-one characters, one over the limit of twenty.
    QTest::newRow("an over-long name") << QString(21, u'张') << "first" << "用户名不能超过20个字,请重输!" << false;
    // Lily exists already; LILY differs only in case and is still taken.
    QTest::newRow("a name taken, letter case aside") << "LILY" << "first" << "已经有名为“LILY”的用户,请换一个用户名!" << false;
    QTest::newRow("no name") << "" << "first" << "请输入用户名!" << false;
    QTest::newRow("no initial password") << "张医生" << "" << "请输入初始密码!" << false;
}

// Fills the add form with 实习医生 as the role; a refused user leaves two rows, 管理员 and Lily, and
// keeps the typed name.
void TestTfmBak::addUser()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(bool, added);
    Installation install;
    addUserDirectly(install, QStringLiteral("Lily"));
    TfmBak dialog(install.context, nullptr);
    UsersPage &page = showUsers(dialog);
    page.edNewUser->setText(name);
    page.cbRole->setCurrentText(QStringLiteral("实习医生"));
    page.edNewPassword->setText(password);
    page.btAddUser->click();
    QCOMPARE(install.dialogs.texts(QStringLiteral("information")), QStringList{message});
    QVERIFY(install.dialogs.texts(QStringLiteral("error")).isEmpty());
    QCOMPARE(gridRows(page).size(), added ? 3 : 2);
    if (!added) {
        QCOMPARE(page.edNewUser->text(), name); // kept to be put right
        return;
    }
    const Account user = storedUser(install, name);
    // The 实习医生 choice is stored as Role::Trainee.
    QCOMPARE(user.role, Role::Trainee);
    QVERIFY(user.mustChangePassword);
    QVERIFY(install.dm.accounts.passwordMatches(name, password).valueOr(false));
    // The new user is selected and both entry boxes are cleared.
    QCOMPARE(page.selectedUser()->name, name);
    QVERIFY(page.edNewUser->text().isEmpty());
    QVERIFY(page.edNewPassword->text().isEmpty());
}

void TestTfmBak::disableUser_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("a doctor, confirmed") << "张医生" << true << true;
    QTest::newRow("a doctor, not confirmed") << "张医生" << false << false;
}

// A confirmation decides the disable; re-enabling needs none.
void TestTfmBak::disableUser()
{
    QFETCH(QString, user);
    QFETCH(bool, confirmed);
    QFETCH(bool, disabled);
    Installation install;
    addUserDirectly(install, QStringLiteral("张医生"));
    TfmBak dialog(install.context, nullptr);
    UsersPage &page = showUsers(dialog);
    // Neither 管理员 nor the user at the keyboard can be disabled.
    page.selectUser(QStringLiteral("管理员"));
    // For 管理员 the disable button is off.
    QVERIFY(!page.btDisableUser->isEnabled());

    page.selectUser(user);
    QVERIFY(page.btDisableUser->isEnabled());
    QCOMPARE(page.btDisableUser->text(), QStringLiteral("停用"));
    install.dialogs.confirmAnswers.enqueue(confirmed);
    page.btDisableUser->click();
    // The first dialog shown is the confirmation naming the user.
    QCOMPARE(install.dialogs.shown.value(0).text, QStringLiteral("您确认要停用用户“张医生”吗?停用后这个用户不能再登录。"));
    QCOMPARE(storedUser(install, user).disabled, disabled);
    // Row 1 is 张医生, after 管理员 in row 0.
    QCOMPARE(gridRows(page).value(1).endsWith(QStringLiteral("停用")), disabled);
    QCOMPARE(page.selectedUser()->name, user);
    if (!disabled)
        return;
    // And back, without a question.
    QCOMPARE(page.btDisableUser->text(), QStringLiteral("启用"));
    page.btDisableUser->click();
    QVERIFY(!storedUser(install, user).disabled);
    // Still only the one confirmation: enabling asked no question.
    QCOMPARE(install.dialogs.shown.size(), 1);
}

// An empty reset box is refused with a message; a given password is set and the user must change
// it at the next login.
void TestTfmBak::resetPassword()
{
    Installation install;
    addUserDirectly(install, QStringLiteral("张医生"));
    // The flag is cleared first so the reset is seen to set it again.
    execute(install.database(), QStringLiteral("update 账户 set 须改密码 = 0"));
    TfmBak dialog(install.context, nullptr);
    UsersPage &page = showUsers(dialog);
    page.selectUser(QStringLiteral("张医生"));
    page.btResetPassword->click();
    QCOMPARE(install.dialogs.texts(QStringLiteral("information")), QStringList{QStringLiteral("请输入新密码!")});
    // Cleared so the texts below belong only to the second click.
    install.dialogs.shown.clear();

    page.edResetPassword->setText(QStringLiteral("given"));
    page.btResetPassword->click();
    QCOMPARE(install.dialogs.texts(QStringLiteral("information")),
             QStringList{QStringLiteral("用户“张医生”的密码已经重设,下次登录时须设置自己的密码。")});
    QVERIFY(storedUser(install, QStringLiteral("张医生")).mustChangePassword);
    QVERIFY(install.dm.accounts.passwordMatches(QStringLiteral("张医生"), QStringLiteral("given")).valueOr(false));
    QVERIFY(page.edResetPassword->text().isEmpty());
}

// Two workstations over one clinic load the same user; the second change to it is refused with the
// conflict text instead of overwriting the first.
void TestTfmBak::twoAdministratorsEditOneUser()
{
    Installation install;
    addUserDirectly(install, QStringLiteral("张医生"));
    // A second workstation of the same clinic, with its own connection.
    ScriptedDialogs otherDialogs;
    // A data module of its own, opened over the same paths, so the two pages use separate
    // connections.
    TqimuDM otherDm;
    AppContext other;
    other.paths = install.program.paths();
    other.dialogs = &otherDialogs;
    other.dm = &otherDm;
    QVERIFY(otherDm.DataModuleCreate(other.paths, otherDialogs).ok());

    TfmBak here(install.context, nullptr);
    TfmBak there(other, nullptr);
    UsersPage &pageHere = showUsers(here);
    UsersPage &pageThere = showUsers(there);
    pageHere.selectUser(QStringLiteral("张医生"));
    pageThere.selectUser(QStringLiteral("张医生"));

    pageHere.edResetPassword->setText(QStringLiteral("from-here"));
    pageHere.btResetPassword->click();
    pageThere.edResetPassword->setText(QStringLiteral("from-there"));
    // There still holds the user as read before here's reset, so this write meets the conflict.
    pageThere.btResetPassword->click();
    QCOMPARE(otherDialogs.texts(QStringLiteral("error")), QStringList{ClinicAccounts::conflictText()});
    QVERIFY(otherDialogs.texts(QStringLiteral("information")).isEmpty());
    QVERIFY(install.dm.accounts.passwordMatches(QStringLiteral("张医生"), QStringLiteral("from-here")).valueOr(false));
    // The typed password is kept so it can be entered again.
    QCOMPARE(pageThere.edResetPassword->text(), QStringLiteral("from-there")); // kept

    // Both disable: the second finds it done already and overwrites nothing.
    otherDialogs.shown.clear();
    // One confirmation answer for each workstation, since each click asks on its own dialogs.
    install.dialogs.confirmAnswers.enqueue(true);
    otherDialogs.confirmAnswers.enqueue(true);
    // Selected again on this page before disabling.
    pageHere.selectUser(QStringLiteral("张医生"));
    pageHere.btDisableUser->click();
    pageThere.btDisableUser->click();
    QCOMPARE(otherDialogs.texts(QStringLiteral("error")), QStringList{ClinicAccounts::conflictText()});
    // The page read the list again: it shows the user disabled.
    QVERIFY(gridRows(pageThere).value(1).endsWith(QStringLiteral("停用")));
    QVERIFY(storedUser(install, QStringLiteral("张医生")).disabled);
}

// The backups page: its status before any verified copy, its defaults, the copies list, saved
// settings and a restore from the list.
void TestTfmBak::backupsPage()
{
    OpenDialog open;
    const Paths &paths = open.install.program.paths();
    addPatients(open.install.database(), {QStringLiteral("备份前的患者")});
    open.dialog->btPageBackups->click();
    BackupsPage &page = *open.dialog->backupsPage;
    QVERIFY(page.isVisibleTo(open.dialog.get()));
    // Before any verified backup the status line warns.
    QCOMPARE(page.laStatus->text(), QStringLiteral("备份警告: 还没有验证过的备份"));
    // On by default, into the data folder; the second folder recommended.
    QVERIFY(page.cbAutomatic->isChecked());
    QCOMPARE(page.edFolder->text(), QDir::toNativeSeparators(paths.inProgramDir(QStringLiteral("Tessaly备份"))));
    QVERIFY(page.laSecondHint->text().contains(QStringLiteral("U盘")));

    // A copy now, and one by hand: both listed, newest first, with their checks.
    page.btBackupNow->click();
    QVERIFY2(open.dialogs().texts(QStringLiteral("information")).value(0).startsWith(QStringLiteral("备份成功，已验证")),
             qPrintable(open.dialogs().texts(QStringLiteral("information")).join(u'|')));
    open.dialogs().fileAnswers.enqueue(paths.inHomeDir(QStringLiteral("手动.BAK")));
    open.dialog->Button1Click();
    page.reload();
    QCOMPARE(page.gridCopies->rowCount(), 2);
    QCOMPARE(page.gridCopies->item(0, 1)->text(), QStringLiteral("手动"));
    // Column 4 is the verification state of each copy; column 5 of the automatic one ends in 一致.
    QCOMPARE(page.gridCopies->item(0, 4)->text(), QStringLiteral("已验证"));
    QCOMPARE(page.gridCopies->item(1, 1)->text(), QStringLiteral("自动"));
    QCOMPARE(page.gridCopies->item(1, 4)->text(), QStringLiteral("已验证"));
    QVERIFY(page.gridCopies->item(1, 5)->text().endsWith(QStringLiteral("一致")));
    QVERIFY(page.laStatus->text().startsWith(QStringLiteral("上次备份: ")));

    // Settings kept in the settings file; a folder that is not there is said.
    page.edSecondFolder->setText(paths.inHomeDir(QStringLiteral("usb")));
    // Warn after five days, saved with the second folder into the backup settings.
    page.spWarnDays->setValue(5);
    page.btSaveSettings->click();
    // The second folder does not exist, and saving says so.
    QVERIFY(open.dialogs().texts(QStringLiteral("information")).last().contains(QStringLiteral("U盘没插上")));
    const BackupSettings saved = readBackupSettings(paths);
    QCOMPARE(saved.secondFolder, paths.inHomeDir(QStringLiteral("usb")));
    QCOMPARE(saved.warnAfterDays, 5);
    // After saving, the status line shows a warning again.
    QVERIFY(page.laStatus->text().startsWith(QStringLiteral("备份警告")));

    // The restore from the list is checked only with the clinic file.
    if (TempProgram::onServer())
        return;
    // A copy of the list restored through 恢复: the rows of its moment come back.
    addPatients(open.install.database(), {QStringLiteral("备份后的患者")});
    // Row 1 is the automatic copy, made before 备份后的患者 was added.
    page.gridCopies->selectRow(1);
    QVERIFY(page.btRestore->isEnabled());
    // Restoring from the list asks for a confirmation first.
    open.dialogs().confirmAnswers.enqueue(true);
    page.btRestore->click();
    QCOMPARE(open.dialogs().texts(QStringLiteral("information")).last(), kRestoreDone);
    QCOMPARE(open.terminations, 1);
    TqimuDM next;
    QVERIFY(next.DataModuleCreate(paths, open.dialogs()).ok());
    // The next start shows only the patient present when the automatic copy was made.
    QCOMPARE(column(next.ADOCqm, QStringLiteral("select 患者姓名 from 患者信息")), QStringList{QStringLiteral("备份前的患者")});
}

// Creates the application object and runs every test slot; the moc include is needed because this
// file declares Q_OBJECT classes.
QTEST_MAIN(TestTfmBak)
#include "tst_tfmbak.moc"
