// Start-up, login, the main window's frame, its keys and its close question.

#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "controls/PasswordEdit.h"
#include "controls/PictureButton.h"
#include "maintenance/BackupRunner.h"
#include "platform/base/Clock.h"
#include "platform/text/Fonts.h"
#include "records/VisitRecords.h"
#include "shell/AppContext.h"
#include "shell/DialogHeaderPanel.h"
#include "shell/HeaderLink.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace tessaly;

namespace {

// One start of the program over a temporary installation.
struct Start {
    // Same wiring as the login tests' Start, but automatic backups are off, so no backup runs
    // unless a test turns them back on.
    explicit Start(test::TempProgram &program)
    {
        context.paths = program.paths();
        context.clock = &clock;
        context.dialogs = &dialogs;
        context.automaticBackups = false;
        context.dm = &dm;
        (void)dm.DataModuleCreate(context.paths, dialogs);
    }

    // Queues a login that types password and presses 确定 (then closes the dialog either way).
    void loginWith(const QString &password, bool remember = true)
    {
        // Runs when TfmMain shows the login modally. It first records what the window offered (the
        // prefilled password and the remember box), then types and presses OK; returning the
        // dialog's result lets a failed login leave the dialog unaccepted. It captures this, so
        // the Start must outlive the window's start-up.
        dialogs.modalActions.enqueue([this, password, remember](QDialog &dialog) {
            auto &login = static_cast<TfmLogin &>(dialog);
            prefilled = login.edPass->text();
            rememberShown = login.CheckBox1->isChecked();
            login.edPass->setText(password);
            login.CheckBox1->setChecked(remember);
            login.OKClick();
            return login.result();
        });
    }

    // Built on first use, so a test can queue the login and adjust the context before TfmMain's
    // constructor runs; later calls return the same window.
    TfmMain &window()
    {
        if (!main)
            main = std::make_unique<TfmMain>(context);
        return *main;
    }

    ManualClock clock;
    test::ScriptedDialogs dialogs;
    TqimuDM dm;
    AppContext context;
    // Declared after the context and data module, so the window is destroyed before anything it
    // points at.
    std::unique_ptr<TfmMain> main;
    // Empty and false until the queued login has run.
    QString prefilled;
    bool rememberShown = false;
};

} // namespace

class TestTfmMain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Installed once before all tests; fontsAndTranslations checks what it set up.
    void initTestCase() { installFontsAndTranslations(); }
    void fontsAndTranslations();
    void login_data();
    void login();
    void rememberAcrossStarts_data();
    void rememberAcrossStarts();
    void firstStartCopiesTemplate();
    void unwritableSettingsKeepsDialogOpen();
    void cancelEndsProgram();
    void databaseMissing();
    void creation_data();
    void creation();
    void frame();
    void closeQuestion_data();
    void closeQuestion();
    void keys();
    void backupsOfTheDay();
};

void TestTfmMain::fontsAndTranslations()
{
    // The forms' Windows face names land on installed CJK faces.
    QCOMPARE(QFontInfo(QFont("宋体")).family(), QString("AR PL UMing CN"));
    QCOMPARE(QFontInfo(QFont("楷体_GB2312")).family(), QString("AR PL UKai CN"));
    QCOMPARE(QFontInfo(QFont("MS Sans Serif")).family(), QString("WenQuanYi Zen Hei"));
    // Qt's own boxes speak Chinese.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QString("确定"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
}

void TestTfmMain::login_data()
{
    QTest::addColumn<QString>("password");
    // "-": a new clinic; else a clinic made before the accounts, whose 用户表 holds 888888 and this.
    QTest::addColumn<QString>("extraUser");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QStringList>("messages");
    const QStringList wrong{"您输入的密码不正确,不能继续!"};
    QTest::newRow("right password") << "888888" << "-" << true << QStringList();
    QTest::newRow("wrong password") << "123" << "-" << false << wrong;
    QTest::newRow("empty password") << "" << "-" << false << wrong;
    // A quote is compared as a plain character and admits no one.
    QTest::newRow("quote is just a character") << "' or '1'='1" << "-" << false << wrong;
    QTest::newRow("an older clinic: empty password admitted by an empty row") << "" << "" << true << QStringList();
    QTest::newRow("an older clinic: any row admits") << "abc'd" << "abc'd" << true << QStringList();
    // In an older clinic any row's password admits, an empty row admits an empty password, and
    // "ABC" matches "abc" because the comparison follows the database's.
    QTest::newRow("an older clinic: letter case ignored as the database compares") << "ABC" << "abc" << true << QStringList();
}

void TestTfmMain::login()
{
    QFETCH(QString, password);
    QFETCH(QString, extraUser);
    QFETCH(bool, admitted);
    QFETCH(QStringList, messages);
    test::TempProgram program;
    if (extraUser == "-")
        program.makeDatabase();
    else
        program.makeDatabaseBeforeAccounts({"888888", extraUser});
    Start start(program);

    TfmLogin login(start.context);
    QCOMPARE(login.windowTitle(), QString("系统登录 - Varnel"));
    // With one user the name is fixed to the administrator and read-only; OK is the default
    // button, so Enter presses it.
    QCOMPARE(login.edUser->text(), QString("管理员"));
    QVERIFY(login.edUser->isReadOnly());
    QVERIFY(login.OK->isDefault());
    login.edPass->setText(password);
    login.OKClick();
    QCOMPARE(start.context.LoginOK, admitted);
    QCOMPARE(login.result() == QDialog::Accepted, admitted);
    QCOMPARE(start.dialogs.texts("information"), messages);
    QVERIFY(start.dialogs.texts("error").isEmpty());
    if (!admitted)
        QCOMPARE(login.edPass->text(), password); // stays as typed
}

void TestTfmMain::rememberAcrossStarts_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("nextPrefill");
    QTest::newRow("remembered") << true << "888888";
    QTest::newRow("not remembered") << false << "";
}

void TestTfmMain::rememberAcrossStarts()
{
    QFETCH(bool, remember);
    QFETCH(QString, nextPrefill);
    test::TempProgram program;
    program.makeDatabase();
    {
        Start first(program);
        first.loginWith("888888", remember);
        QVERIFY(first.window().FormCreate());
    }
    Start second(program);
    second.loginWith("888888");
    QVERIFY(second.window().FormCreate());
    QCOMPARE(second.prefilled, nextPrefill);
    // Ticked whenever the login opens, whatever was chosen last time.
    QVERIFY(second.rememberShown); // ticked at every opening
}

void TestTfmMain::firstStartCopiesTemplate()
{
    test::TempProgram program;
    program.makeDatabase();
    // The template's lines end in \r\n; each camera value is expected in its own field below: low
    // 650 in eD, hight 1700 in eG, camfile in Edit4, and driver=1 ticks rzRqd2.
    program.writeTemplate("[password]\r\nps=888888\r\n[camara]\r\nlow=650\r\nhight=1700\r\ncamfile=snap.exe\r\ndriver=1\r\n");
    // No settings file yet: the first start has to copy it from the template.
    QVERIFY(!QFile::exists(program.settingsPath()));
    Start start(program);
    start.loginWith("888888");
    QVERIFY(start.window().FormCreate());
    QVERIFY(QFile::exists(program.settingsPath()));
    QCOMPARE(start.prefilled, QString("888888"));
    MainForm &ui = start.window().ui;
    QCOMPARE(ui.eD->text(), QString("650"));
    QCOMPARE(ui.eG->text(), QString("1700"));
    QCOMPARE(ui.Edit4->text(), QString("snap.exe"));
    QVERIFY(ui.rzRqd2->isChecked());
}

void TestTfmMain::unwritableSettingsKeepsDialogOpen()
{
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    // A settings folder that cannot be made: its parent is a file (this fails for root too).
    QFile blocker(program.root() + "/blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Changed after Start is built but before the login window, which reads the folder when it
    // saves.
    start.context.paths.settingsDir = program.root() + "/blocker/tessaly";
    TfmLogin login(start.context);
    login.edPass->setText("888888");
    login.OKClick();
    QVERIFY(start.context.LoginOK); // set before the write
    QCOMPARE(start.dialogs.texts("error"),
             QStringList{"Unable to write to " + program.root() + "/blocker/tessaly/qimu.dll"});
    // The failed write keeps the dialog open, so the user can try again or cancel.
    QVERIFY(login.result() != QDialog::Accepted);
    // A second try fails the same way and adds a second error.
    login.OKClick(); // again: the same
    QCOMPARE(start.dialogs.texts("error").size(), 2);
}

void TestTfmMain::cancelEndsProgram()
{
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    start.dialogs.modalActions.enqueue([](QDialog &dialog) {
        static_cast<TfmLogin &>(dialog).CancelClick();
        return dialog.result();
    });
    // FormCreate returns false after the login is cancelled and asks for the program to end.
    QVERIFY(!start.window().FormCreate());
    QVERIFY(start.context.terminationRequested);
    QVERIFY(!start.context.LoginOK);
    // Nothing of the rest of start-up ran.
    QVERIFY(start.dialogs.texts("information").isEmpty());
    // window() returns the same TfmMain, whose start-up stopped before the driver list was built.
    QVERIFY(start.window().ui.driverList == nullptr);
}

void TestTfmMain::databaseMissing()
{
    test::TempProgram program; // no database made
    Start start(program);
    // Creating the data module in Start already reported the missing file once, as an error.
    QCOMPARE(start.dialogs.shown.size(), 1);
    QCOMPARE(start.dialogs.shown[0].kind, QString("error"));
    QVERIFY(start.dialogs.shown[0].text.contains("unable to open database file"));
    // The login can never succeed; only 取消 leaves.
    start.loginWith("888888");
    QVERIFY(!start.window().FormCreate());
    // The queued login pressed OK once: it got a second error instead of being admitted, and
    // FormCreate failed.
    QCOMPARE(start.dialogs.texts("error").size(), 2);
    QVERIFY(!start.context.LoginOK);
}

void TestTfmMain::creation_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("doctors");
    QTest::newRow("supplied database") << "" << "测试口腔诊所  - Tessaly软件" << QStringList();
    // With the clinic table empty the caption is only the fixed suffix, starting with its two
    // spaces.
    QTest::newRow("empty clinic table") << "delete from 单位信息" << "  - Tessaly软件" << QStringList();
    QTest::newRow("doctors in the order returned")
        << "insert into 医生表 (医生姓名) values ('王医生'), ('李医生')" << "测试口腔诊所  - Tessaly软件"
        << QStringList{"王医生", "李医生"};
}

void TestTfmMain::creation()
{
    QFETCH(QString, setup);
    QFETCH(QString, caption);
    QFETCH(QStringList, doctors);
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    if (!setup.isEmpty())
        QVERIFY(start.dm.ADOCqm.execute(setup).ok());
    start.loginWith("888888");
    TfmMain &main = start.window();
    QVERIFY(main.FormCreate());
    QCOMPARE(main.windowTitle(), caption);
    // Label1 is the caption before "  - ": "测试口腔诊所  - Tessaly软件" gives "测试口腔诊所", and the empty
    // table gives an empty label.
    QCOMPARE(main.ui.Label1->text(), caption.section("  - ", 0, 0));
    QCOMPARE(main.ui.Label2->text(), QString("诊所地址:\n电话:  手机:\n网址:"));
    // Both doctor lists are filled from the same doctors.
    for (QComboBox *box : {main.ui.RzDBComboBox2, main.ui.RzDBComboBox5}) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, doctors);
    }
    // No camera here: the message, and start-up goes on.
    QCOMPARE(start.dialogs.texts("information"), QStringList{"你没安装摄像头!"});
    QVERIFY(main.ADOQueryUserInfo.isActive());
    // The patient query is open but starts with no rows.
    QCOMPARE(main.ADOQueryUserInfo.recordCount(), 0);
    // The timers are set up but none runs after creation; TimerJC already has its 100 ms interval.
    QVERIFY(!main.ui.TimerJC->isActive());
    QCOMPARE(main.ui.TimerJC->interval(), 100);
    QVERIFY(!main.ui.Timer1->isActive());
    QVERIFY(!main.ui.TimerPhoto->isActive());
}

void TestTfmMain::frame()
{
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    start.loginWith("888888");
    TfmMain &main = start.window();
    QVERIFY(main.FormCreate());
    // Sizes are checked after FormShow, which is when the window takes its layout.
    main.FormShow();
    QCOMPARE(main.size(), QSize(1020, 743));
    // For a person reviewing the layout: TESSALY_SCREENSHOT_DIR=/tmp ctest -R tst_tfmmain
    if (const QString dir = qEnvironmentVariable("TESSALY_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // Shown only for the picture and hidden again, so the checks below still find it hidden.
        main.ui.RzPanel14->show();
        main.grab().save(dir + "/main-window.png");
        main.ui.RzPanel14->hide();
    }

    const QStringList named{"Label1", "Label2", "Label12", "Label26", "Label29", "Label8", "Label38",
                            "sbAdd", "sbEdit", "sbCancel", "sbDel", "sbSave", "sbFind", "RzPanel4", "DBEdit1",
                            "RzDBComboBox1", "DBEdit2", "DBEdit3", "DBEdit7", "DBEdit5", "DBEdit4", "RzPanel5",
                            "FlatDBGridjd1", "RzDBDateTimeEdit1", "DBEdit8", "RzDBComboBox5", "RzDBComboBox2",
                            "DBMemo1", "RxRichEdit1", "RxRichEdit2", "RxRichEdit3", "DBCtrlGrid1", "DBCtrlGrid2",
                            "RzPanel7", "sbStart", "sbStop", "sbSZ", "ASActiveButton1", "SpeedButton1",
                            "SpeedButton2", "CheckBox1", "RzPanel9", "pance", "RzPanel10", "RzPanel14",
                            "RzPanel12", "RzPanel16", "RzPanel18", "RzPanel17", "eD", "eG", "Edit4", "Edit5",
                            "Edit3", "rzRqd1", "rzRqd2", "Edit2", "driverList"};
    // QVERIFY2 prints the name that was not found.
    for (const QString &name : named)
        QVERIFY2(main.findChild<QWidget *>(name), qPrintable(name));
    // These start hidden; findChild cannot return null here, since the loop above found every one.
    for (const char *hidden : {"RzPanel9", "RzPanel10", "RzPanel14", "RzPanel12", "RzPanel16", "RzPanel18",
                               "RzPanel17", "driverList", "Edit2"})
        QVERIFY2(!main.findChild<QWidget *>(hidden)->isVisible(), hidden);
    QCOMPARE(main.ui.pance->size(), QSize(418, 322));
    QCOMPARE(main.ui.RzPanel9->size(), QSize(428, 358));
    QCOMPARE(main.ui.RzPanel18->geometry(), QRect(538, 336, 459, 267));
    QCOMPARE(main.ui.RzPanel16->geometry(), QRect(680, 304, 307, 34));
    QCOMPARE(main.ui.DBCtrlGrid1->size(), QSize(637, 478));
    QCOMPARE(main.ui.RxRichEdit1->geometry(), QRect(64, 184, 250, 78));
    QCOMPARE(main.ui.RxRichEdit2->geometry(), QRect(64, 266, 250, 178));
    QCOMPARE(main.ui.RzPageControl1->tabText(0), QString(" 操作区 "));
    QCOMPARE(main.ui.RzPageControl1->tabText(1), QString("缩图记录区"));
    QCOMPARE(main.ui.Edit2->text(), QString("9999999"));

    // Links: rest colour, red under the pointer.
    QCOMPARE(main.ui.linkPrintPreview->palette().color(QPalette::WindowText), QColor(128, 64, 64));
    // An enter event at (1,1) sent straight to the link, as if the pointer moved onto it.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(main.ui.linkPrintPreview, &enter);
    QCOMPARE(main.ui.linkPrintPreview->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(main.ui.linkPrintPreview, &leave);
    QCOMPARE(main.ui.linkPrintPreview->palette().color(QPalette::WindowText), QColor(128, 64, 64));

    // "摄像设置" shows and hides the camera settings panel with its shadow.
    main.Label8Click();
    QVERIFY(main.ui.RzPanel14->isVisible() && main.ui.RzPanel12->isVisible());
    main.Label8Click();
    QVERIFY(!main.ui.RzPanel14->isVisible() && !main.ui.RzPanel12->isVisible());

    // Toolbar buttons never take the focus; every control is found under the caption it shows.
    for (QToolButton *b : {main.ui.sbAdd, main.ui.sbSave, main.ui.sbFind})
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    const auto named2 = [](QWidget *w) { return w->accessibleName(); };
    QCOMPARE(named2(main.ui.DBEdit1), QString("患者姓名"));
    QCOMPARE(named2(main.ui.RzDBComboBox1), QString("性别"));
    QCOMPARE(named2(main.ui.DBEdit3), QString("手机号码"));
    QCOMPARE(named2(main.ui.RxRichEdit1), QString("医生诊断"));
    QCOMPARE(named2(main.ui.RxRichEdit2), QString("治疗方案"));
    QCOMPARE(named2(main.ui.sbAdd), QString("新增"));
    QCOMPARE(named2(main.ui.ASActiveButton1), QString("拍照"));
    QCOMPARE(named2(main.ui.RzDBComboBox5), QString("诊断医师"));
    QCOMPARE(named2(main.ui.LbSpeedButton4), QString("添加方位符"));
}

void TestTfmMain::closeQuestion_data()
{
    // "nameless" is a new patient row with no name filled in.
    QTest::addColumn<QString>("pending"); // none, visit, patient, nameless
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("patients");
    QTest::addColumn<int>("visits");
    QTest::newRow("nothing pending closes without a question") << "none" << true << false << 0 << 0;
    QTest::newRow("pending visit, OK saves it") << "visit" << true << true << 1 << 1;
    // Cancel drops only the visit; the patient was inserted directly and stays, so there is one
    // patient and no visit.
    QTest::newRow("pending visit, Cancel drops it") << "visit" << false << true << 1 << 0;
    QTest::newRow("pending patient with a name, OK saves it") << "patient" << true << true << 1 << 0;
    // The question is still asked, but on OK the nameless row is discarded with no further
    // message.
    QTest::newRow("pending patient without a name, OK drops it silently") << "nameless" << true << true << 0 << 0;
}

void TestTfmMain::closeQuestion()
{
    QFETCH(QString, pending);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, patients);
    QFETCH(int, visits);
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    start.loginWith("888888");
    TfmMain &main = start.window();
    QVERIFY(main.FormCreate());
    main.FormShow();
    // Clears the start-up messages, such as the one about the camera, so only the close question
    // is counted.
    start.dialogs.shown.clear();

    if (pending == "visit") {
        // A stored patient with a new visit being entered.
        QVERIFY(start.dm.ADOCqm.execute("insert into 患者信息 (患者姓名) values ('李四')").ok());
        main.ADOQueryUserInfo.setSql("select * from 患者信息");
        QVERIFY(main.ADOQueryUserInfo.open().ok());
        // Starts a new visit for the stored patient; the visit query goes into Insert.
        main.visits->N8Click();
        QCOMPARE(main.ADOQueryMaster.state(), db::RecordSet::State::Insert);
    } else if (pending == "patient" || pending == "nameless") {
        // Appends an empty patient row; only the "patient" row gives it a name.
        QVERIFY(main.ADOQueryUserInfo.append().ok());
        if (pending == "patient")
            QVERIFY(main.ADOQueryUserInfo.fieldByName(u"患者姓名").setValue("张三").ok());
    }
    // Queued before closing; it is used only when the window asks.
    start.dialogs.confirmAnswers.enqueue(answer);
    // The window closes in every row, including Cancel.
    QVERIFY(main.close());
    QVERIFY(!main.isVisible());
    if (asked) {
        QCOMPARE(start.dialogs.shown.size(), 1);
        QCOMPARE(start.dialogs.shown[0].caption, QString("操作提示"));
        QCOMPARE(start.dialogs.shown[0].text, QString("目前还有数据没有保存!你是否要保存数据?"));
    } else {
        QVERIFY(start.dialogs.shown.isEmpty());
    }
    db::RecordSet count(start.dm.ADOCqm);
    // Counts both tables in one query: column 0 is patients, column 1 is visits.
    count.setSql("select (select count(*) from 患者信息), (select count(*) from 诊断表)");
    QVERIFY(count.open().ok());
    QCOMPARE(count.fields(0).asInteger(), patients);
    QCOMPARE(count.fields(1).asInteger(), visits);
}

void TestTfmMain::keys()
{
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    start.loginWith("888888");
    TfmMain &main = start.window();
    QVERIFY(main.FormCreate());
    main.FormShow();
    main.activateWindow();
    // The window has to be active for the key clicks sent to the focused widget to be handled as
    // typing.
    QVERIFY(QTest::qWaitForWindowActive(&main));

    // Enter moves on in tab order, as Tab would.
    main.ui.DBEdit1->setFocus();
    // Return and Enter both move on: DBEdit1 to RzDBComboBox1, then to DBEdit2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), main.ui.RzDBComboBox1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), main.ui.DBEdit2);

    // The complaint box takes no line break from Enter.
    main.ui.DBMemo1->setFocus();
    QTest::keyClick(main.ui.DBMemo1, Qt::Key_Return);
    QVERIFY(!main.ui.DBMemo1->toPlainText().contains('\n'));
    // Return in the complaint box moves focus away instead of adding a line.
    QVERIFY(QApplication::focusWidget() != static_cast<QWidget *>(main.ui.DBMemo1));

    // In the diagnosis editor Enter is an ordinary key, and F12 does not close the window.
    QVERIFY(start.dm.ADOCqm.execute("insert into 患者信息 (患者姓名) values ('李四')").ok());
    main.ADOQueryUserInfo.setSql("select * from 患者信息");
    QVERIFY(main.ADOQueryUserInfo.open().ok());
    main.visits->N8Click(); // the editors are writable while a visit is entered
    main.ui.RxRichEdit1->setFocus();
    QTest::keyClicks(main.ui.RxRichEdit1, "a");
    QTest::keyClick(main.ui.RxRichEdit1, Qt::Key_Return);
    QTest::keyClicks(main.ui.RxRichEdit1, "b");
    QCOMPARE(main.ui.RxRichEdit1->toPlainText(), QString("a\nb"));
    // F12 typed in the diagnosis editor does not close the window.
    QTest::keyClick(main.ui.RxRichEdit1, Qt::Key_F12);
    QVERIFY(main.isVisible());

    // The enlarged editor keeps the window's keys.
    main.ui.RzPanel18->show();
    main.ui.RxRichEdit3->setFocus();
    QTest::keyClick(main.ui.RxRichEdit3, Qt::Key_Return);
    QVERIFY(main.ui.RxRichEdit3->toPlainText().isEmpty());

    // F12 (with or without shift keys) closes; nothing pending, so nothing is asked.
    main.ADOQueryMaster.cancel();
    main.ui.DBEdit3->setFocus();
    // F12 with Shift held still closes.
    QTest::keyClick(main.ui.DBEdit3, Qt::Key_F12, Qt::ShiftModifier);
    QVERIFY(!main.isVisible());
    QVERIFY(start.dialogs.texts("confirm").isEmpty());
}

void TestTfmMain::backupsOfTheDay()
{
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    // Backups are turned on for this test only; Start switches them off.
    start.context.automaticBackups = true;
    // The backup file name takes the clock's date and time: 12:03 becomes the "120300" at the end
    // of the name below.
    start.clock.setNow(QDateTime(QDate(2026, 12, 13), QTime(12, 3)));
    const QString folder = program.paths().inProgramDir(QStringLiteral("Tessaly备份"));
    start.loginWith("888888");
    TfmMain &main = start.window();
    QVERIFY(main.FormCreate());
    main.FormShow();
    start.dialogs.shown.clear();

    // The login starts the day's copy beside the window, and the strip follows it.
    QVERIFY(main.backups);
    // The copy runs beside the window; this waits up to 30 s for it to finish before checking the
    // result.
    QTRY_VERIFY_WITH_TIMEOUT(!main.backups->running(), 30000);
    QCOMPARE(main.ui.LaBackup->text(), QString("上次备份: 今天 12:03，已验证"));
    QVERIFY(main.ui.LaBackup->isVisible());
    QCOMPARE(QDir(folder).entryList({"Tessaly-*.BAK"}, QDir::Files), QStringList{"Tessaly-20261213-120300.BAK"});
    // Nothing popped up during the backup; QVERIFY2 prints the first message if one did.
    QVERIFY2(start.dialogs.shown.isEmpty(), qPrintable(start.dialogs.shown.value(0).text));

    // A USB folder chosen and not plugged in: a warning that stays.
    QVERIFY(OpenSettingsFile(program.paths()).writeString("backup", "second", program.paths().inHomeDir("usb")).ok());
    Q_EMIT main.backups->statusChanged();
    QVERIFY2(main.ui.LaBackup->text().startsWith("备份警告: 第二个备份文件夹不在"), qPrintable(main.ui.LaBackup->text()));
    // Created now so the copy made at exit can land there.
    QVERIFY(QDir().mkpath(program.paths().inHomeDir("usb")));

    // The window left open past a day: the exit makes the day's copy before the program ends.
    start.clock.setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 30)));
    QVERIFY(main.close());
    // The main folder now holds the earlier copy and the one made at exit; the second folder holds
    // only the new one, named from the new clock time.
    QCOMPARE(QDir(folder).entryList({"Tessaly-*.BAK"}, QDir::Files).size(), 2);
    QCOMPARE(QDir(program.paths().inHomeDir("usb")).entryList({"Tessaly-*.BAK"}, QDir::Files),
             QStringList{"Tessaly-20261214-183000.BAK"});
}

// Runs the test slots under a QApplication with its event loop.
QTEST_MAIN(TestTfmMain)
#include "tst_tfmmain.moc"
