// The login window once a clinic has personal logins: the users offered, one answer for a wrong
// password and an unknown name, the lock after five failures, a password given by someone else
// replaced before the program opens, and no password remembered; and the lock of an idle program.

#include "app/IdleLock.h"
#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "app/TfmNewPassword.h"
#include "app/TfmUnlock.h"
#include "controls/PasswordEdit.h"
#include "platform/base/Clock.h"
#include "platform/profile/IniFile.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"
#include "support/ClinicWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace tessaly;

namespace {

// One message serves a wrong password, an unknown name and a disabled user, so a failed login
// never shows whether a name exists; the tests compare it with what the scripted dialogs recorded
// as information.
const QString kWrong = QStringLiteral("用户名或密码不正确,不能继续!");
// Expected from the fifth failure for a name onward, and also when the right password is typed
// while that name is still locked.
const QString kLocked = QStringLiteral("密码连续输错5次,这个用户名已被锁定5分钟,请稍后再试!");
// The settings section where a remembered password sits under the key "ps"; rememberedPassword
// writes it and remembered() reads it back.
const QString kPasswordSection = QStringLiteral("password");

// One start of the program over a clinic with the users given ("name:password", set by
// themselves; "name:password:given" for a password given by an administrator).
struct Start {
    // The context keeps pointers to this struct's own clock, dialogs and data module, so a Start
    // must outlive every window given its context and must not be copied or moved; the data module
    // is created last, once the context is complete.
    explicit Start(test::TempProgram &program)
    {
        context.paths = program.paths();
        context.clock = &clock;
        context.dialogs = &dialogs;
        context.dm = &dm;
        (void)dm.DataModuleCreate(context.paths, dialogs);
    }
    // Each entry is split on ':', with parts[0] as the name and parts[1] as the password, and
    // added as a Doctor. With two parts the must-change flag is cleared straight in the table, so
    // the password counts as chosen by the user; a third part, whatever it says, leaves the flag
    // as addUser set it. For example "张医生:given:given" keeps the flag, which givenPasswordReplaced
    // relies on.
    void addUsers(const QStringList &users)
    {
        for (const QString &user : users) {
            const QStringList parts = user.split(u':');
            const Result<qint64> id = dm.accounts.addUser({parts[0], Role::Doctor, 0, parts[1]});
            QVERIFY2(id.ok(), qPrintable(id.error()));
            if (parts.size() < 3)
                QVERIFY(dm.ADOCqm.execute(QStringLiteral("update 账户 set 须改密码 = 0 where ID = ?"), {*id}).ok());
        }
    }
    // Opens the settings file afresh on each call, so it sees what the login window wrote to disk
    // rather than anything held in memory.
    QString remembered() const
    {
        return OpenSettingsFile(context.paths).readString(kPasswordSection, QStringLiteral("ps"));
    }

    // The tests move it with setNow to step past the five-minute lock without waiting.
    ManualClock clock;
    // Records every message by kind and answers modal dialogs from its queue of actions, one
    // action per dialog, in order.
    test::ScriptedDialogs dialogs;
    TqimuDM dm;
    // The context handed to TfmLogin; LoginOK and session come back out through it.
    AppContext context;
};

// Calls OKClick directly instead of clicking, so the whole check runs synchronously and its
// messages are already recorded when this returns.
void type(TfmLogin &login, const QString &name, const QString &password)
{
    login.edUser->setText(name);
    login.edPass->setText(password);
    login.OKClick();
}

} // namespace

// Every test builds its own TempProgram, so no database, settings or lock state carries over from
// one test to the next.
class TestTfmLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rememberedPassword_data();
    void rememberedPassword();
    void usersOffered();
    void answers_data();
    void answers();
    void lockedForFiveMinutes_data();
    void lockedForFiveMinutes();
    void givenPasswordReplaced_data();
    void givenPasswordReplaced();
    void givenPasswordKeptWhenNotReplaced();
    void idleMinutesFromSettings_data();
    void idleMinutesFromSettings();
    void idleLockKeepsWhatWasTyped();
    void unlockWithAWrongPassword();
};

void TestTfmLogin::rememberedPassword_data()
{
    QTest::addColumn<bool>("personal");
    // Without personal logins the clinic has only the built-in administrator; adding one user
    // turns personal logins on.
    QTest::newRow("a clinic of one user remembers") << false;
    QTest::newRow("a clinic of several users forgets") << true;
}

void TestTfmLogin::rememberedPassword()
{
    QFETCH(bool, personal);
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    // Written before the window is built, because the constructor is where the remembered password
    // is read and, for personal logins, removed.
    QVERIFY(OpenSettingsFile(program.paths()).writeString(kPasswordSection, QStringLiteral("ps"), QStringLiteral("888888")).ok());
    if (personal)
        start.addUsers({QStringLiteral("张医生:own")});

    TfmLogin login(start.context);
    // With personal logins the name can be typed and the remember box is unticked and disabled;
    // with one user the name is fixed and the box is ticked and usable.
    QCOMPARE(login.personalLogins(), personal);
    QCOMPARE(login.edUser->isReadOnly(), !personal);
    QCOMPARE(login.CheckBox1->isChecked(), !personal);
    QCOMPARE(login.CheckBox1->isEnabled(), !personal);
    // Said to a screen reader too.
    QCOMPARE(login.CheckBox1->accessibleDescription().isEmpty(), !personal);
    QCOMPARE(login.edPass->text(), personal ? QString() : QStringLiteral("888888"));
    // A password remembered before is gone as soon as the window opens.
    QCOMPARE(start.remembered(), personal ? QString() : QStringLiteral("888888"));

    login.CheckBox1->setChecked(true); // whatever ticks it
    // In the single-user case the name field is emptied and the login still succeeds, so the typed
    // name does not decide that login.
    type(login, personal ? QStringLiteral("张医生") : QString(), personal ? QStringLiteral("own") : QStringLiteral("888888"));
    QVERIFY(start.context.LoginOK);
    // Ticking the box did not bring remembering back for personal logins.
    QCOMPARE(start.remembered(), personal ? QString() : QStringLiteral("888888"));
}

void TestTfmLogin::usersOffered()
{
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    start.addUsers({QStringLiteral("张医生:a"), QStringLiteral("Lily:b"), QStringLiteral("离职:c")});
    // Looks up the user's id by name and disables the account before the window lists users.
    QVERIFY(start.dm.accounts.setDisabled(start.dm.accounts.findByName(QStringLiteral("离职")).valueOr({}).value(), true).ok());
    TfmLogin login(start.context);
    QVERIFY(login.cbUser);
    // The name field is the combo box's own line edit, so typing a name and choosing one from the
    // list fill the same field.
    QCOMPARE(login.edUser, login.cbUser->lineEdit());
    QCOMPARE(login.edUser->objectName(), QStringLiteral("edUser"));
    QStringList offered;
    for (int i = 0; i < login.cbUser->count(); ++i)
        offered << login.cbUser->itemText(i);
    // The built-in administrator comes first, then users in the order they were added; the
    // disabled account is left out.
    QCOMPARE(offered, (QStringList{QStringLiteral("管理员"), QStringLiteral("张医生"), QStringLiteral("Lily")}));
    QVERIFY(login.edUser->text().isEmpty());
    // Chosen from the list.
    login.cbUser->setCurrentIndex(2);
    login.edPass->setText(QStringLiteral("b"));
    login.OKClick();
    QVERIFY(start.context.LoginOK);
    QCOMPARE(start.context.session.user, QStringLiteral("Lily"));
}

void TestTfmLogin::answers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    // An empty message means the user is let in; anything else is the one information message
    // expected.
    QTest::addColumn<QString>("message"); // "" when let in
    QTest::newRow("a doctor") << "张医生" << "own" << "";
    QTest::newRow("a wrong password") << "张医生" << "other" << kWrong;
    QTest::newRow("an unknown name gets the same answer") << "王医生" << "own" << kWrong;
    QTest::newRow("a disabled user gets the same answer") << "离职" << "gone" << kWrong;
    // A name made only of a space is treated as no name and asked for, without counting as a wrong
    // password.
    QTest::newRow("no name") << " " << "own" << "请输入用户名!";
}

void TestTfmLogin::answers()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    start.addUsers({QStringLiteral("张医生:own"), QStringLiteral("离职:gone")});
    QVERIFY(start.dm.accounts.setDisabled(start.dm.accounts.findByName(QStringLiteral("离职")).valueOr({}).value(), true).ok());

    TfmLogin login(start.context);
    type(login, name, password);
    // At most one information message, and never an error, whatever was typed.
    QCOMPARE(start.dialogs.texts(QStringLiteral("information")), message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(start.dialogs.texts(QStringLiteral("error")).isEmpty());
    QCOMPARE(start.context.LoginOK, message.isEmpty());
    QCOMPARE(login.result() == QDialog::Accepted, message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(login.edPass->text(), password); // stays as typed
        // After a failure no user is recorded as the author of database writes.
        QCOMPARE(start.dm.ADOCqm.writer().user, QString());
        return;
    }
    // Who logged in, for the windows and for the history.
    const Session &session = start.context.session;
    QCOMPARE(session.user, QStringLiteral("张医生"));
    QCOMPARE(session.role, Role::Doctor);
    QVERIFY(session.personalLogins);
    // The account id from the database, which is positive for any stored user.
    QVERIFY(session.account > 0);
    QCOMPARE(start.dm.ADOCqm.writer().user, QStringLiteral("张医生"));
}

void TestTfmLogin::lockedForFiveMinutes_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a user") << "张医生";
    // An unknown name is locked exactly like a real one, so the lock reveals nothing about which
    // names exist.
    QTest::newRow("an unknown name") << "王医生";
}

void TestTfmLogin::lockedForFiveMinutes()
{
    QFETCH(QString, name);
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    start.addUsers({QStringLiteral("张医生:own")});
    TfmLogin login(start.context);
    // Six wrong tries 5 seconds apart, all within half a minute: tries one to four get the
    // wrong-password message, the fifth locks the name and says so, and the sixth is told it is
    // locked.
    for (int i = 0; i < 6; ++i) {
        start.clock.setNow(start.clock.now().addSecs(5));
        type(login, name, QStringLiteral("wrong"));
    }
    QCOMPARE(start.dialogs.texts(QStringLiteral("information")),
             (QStringList{kWrong, kWrong, kWrong, kWrong, kLocked, kLocked}));
    start.dialogs.shown.clear();
    // The right password does not open a locked name.
    type(login, name, QStringLiteral("own"));
    QCOMPARE(start.dialogs.texts(QStringLiteral("information")), QStringList{kLocked});
    QVERIFY(!start.context.LoginOK);

    start.dialogs.shown.clear();
    // Five minutes on from the last try, by which time the lock has run out.
    start.clock.setNow(start.clock.now().addSecs(5 * 60));
    type(login, name, QStringLiteral("own"));
    const bool user = name == u"张医生";
    // The real user is now let in without a message; the unknown name is back to the ordinary
    // wrong-password answer.
    QCOMPARE(start.dialogs.texts(QStringLiteral("information")), user ? QStringList() : QStringList{kWrong});
    QCOMPARE(start.context.LoginOK, user);
}

void TestTfmLogin::givenPasswordReplaced_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("given");
    // The built-in administrator's initial password and a password an administrator set for
    // someone else both have to be replaced before the program opens.
    QTest::newRow("管理员's initial 888888") << "管理员" << "888888";
    QTest::newRow("a password reset by an administrator") << "张医生" << "given";
}

void TestTfmLogin::givenPasswordReplaced()
{
    QFETCH(QString, name);
    QFETCH(QString, given);
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    // The third part keeps the must-change flag, so "given" counts as set by someone else.
    start.addUsers({QStringLiteral("张医生:given:given")});

    // Each try at a new password, and what it is told.
    struct Try {
        // The two password fields, and the information message expected for that pair, empty when
        // it is accepted.
        QString first, second, message;
    };
    // Tried in this order: empty, the initial 888888, the given password again, two different
    // entries, and finally a matching new one. For the administrator row the third try is 888888
    // again, and it gets the initial-password message.
    const QList<Try> tries{{QString(), QString(), QStringLiteral("新密码不能为空,请重输!")},
                           {QStringLiteral("888888"), QStringLiteral("888888"), QStringLiteral("不能使用初始密码888888,请另设一个新密码!")},
                           {given, given, given == u"888888" ? QStringLiteral("不能使用初始密码888888,请另设一个新密码!")
                                                             : QStringLiteral("新密码不能与别人设置的密码相同,请另设一个新密码!")},
                           {QStringLiteral("mine-1"), QStringLiteral("mine-2"), QStringLiteral("您输入的两次密码不一致,请重输!")},
                           {QStringLiteral("mine-1"), QStringLiteral("mine-1"), QString()}};
    QStringList told;
    // Runs when the login opens a modal dialog; anything other than the new-password dialog is
    // rejected. All tries happen within one showing: rejected tries leave the dialog open, and the
    // last one accepts it, so its result lets the login go on.
    start.dialogs.modalActions.enqueue([&](QDialog &dialog) {
        auto *change = qobject_cast<TfmNewPassword *>(&dialog);
        if (!change)
            return int(QDialog::Rejected);
        for (const Try &t : tries) {
            // Cleared before each try so value(0) below is that try's message alone.
            start.dialogs.shown.clear();
            change->edNew->setText(t.first);
            change->edAgain->setText(t.second);
            change->OKClick();
            // value(0) yields an empty string when nothing was shown, which matches the empty
            // message of the accepted try.
            told << start.dialogs.texts(QStringLiteral("information")).value(0);
        }
        return change->result();
    });
    TfmLogin login(start.context);
    type(login, name, given);
    QStringList expected;
    for (const Try &t : tries)
        expected << t.message;
    QCOMPARE(told, expected);
    QVERIFY(start.context.LoginOK);
    QCOMPARE(start.context.session.user, name);
    // From now on the new password and nothing else.
    ClinicAccounts &accounts = start.dm.accounts;
    // valueOr(false) here and valueOr(true) on the next line make a failed lookup fail each check
    // instead of passing it.
    QVERIFY(accounts.passwordMatches(name, QStringLiteral("mine-1")).valueOr(false));
    QVERIFY(!accounts.passwordMatches(name, given).valueOr(true));
    QVERIFY(!accounts.findByName(name).valueOr({}).value().mustChangePassword);
}

void TestTfmLogin::givenPasswordKeptWhenNotReplaced()
{
    test::TempProgram program;
    program.makeDatabase();
    Start start(program);
    start.addUsers({QStringLiteral("张医生:given:given")});
    // Cancels the new-password dialog the login opens.
    start.dialogs.modalActions.enqueue([](QDialog &dialog) {
        dialog.reject(); // 取消
        return dialog.result();
    });
    TfmLogin login(start.context);
    type(login, QStringLiteral("张医生"), QStringLiteral("given"));
    // The modal dialog is the only thing shown: cancelling brings no message.
    QCOMPARE(start.dialogs.shown.size(), 1);
    QCOMPARE(start.dialogs.shown.value(0).kind, QStringLiteral("modal"));
    QVERIFY(!start.context.LoginOK);
    QVERIFY(login.result() != QDialog::Accepted);
    QVERIFY(start.dm.accounts.findByName(QStringLiteral("张医生")).valueOr({}).value().mustChangePassword);
}

void TestTfmLogin::idleMinutesFromSettings_data()
{
    QTest::addColumn<QString>("setting"); // "-" for no key
    QTest::addColumn<bool>("personal");
    QTest::addColumn<int>("minutes");
    // With several users and no key the limit is 10 minutes; with one user and no key there is no
    // lock (0). A set value of 0 or more is used as it is, 0 meaning never; text or a negative
    // number falls back to the default of 10 in the rows shown.
    QTest::newRow("several users, no setting") << "-" << true << 10;
    QTest::newRow("one user, no setting") << "-" << false << 0;
    QTest::newRow("several users, set") << "3" << true << 3;
    QTest::newRow("one user, set") << "3" << false << 3;
    QTest::newRow("never") << "0" << true << 0;
    QTest::newRow("not a number") << "ten" << true << 10;
    QTest::newRow("below nothing") << "-5" << true << 10;
}

void TestTfmLogin::idleMinutesFromSettings()
{
    QFETCH(QString, setting);
    QFETCH(bool, personal);
    QFETCH(int, minutes);
    test::TempProgram program;
    // Only a settings file is needed; idleMinutes reads it without a database.
    const IniFile settings(program.settingsPath());
    if (setting != u"-")
        QVERIFY(settings.writeString(QStringLiteral("lock"), QStringLiteral("idleMinutes"), setting).ok());
    QCOMPARE(IdleLock::idleMinutes(settings, personal), minutes);
}

namespace {

// A main window after a login, with the lock set to a minute.
struct LockedWindow {
    // The one-minute limit is written before ClinicWindow is built, so the main window's lock
    // reads it at creation; ClinicWindow logs in by itself.
    LockedWindow()
    {
        program.makeDatabase();
        (void)IniFile(program.settingsPath()).writeString(QStringLiteral("lock"), QStringLiteral("idleMinutes"), QStringLiteral("1"));
        w = std::make_unique<test::ClinicWindow>(program.paths());
    }
    IdleLock &lock() { return *w->main().idleLock; }
    // Advances the clock and then calls check() directly, so locking depends only on the clock and
    // never on a timer firing.
    void idle(std::uint32_t ms)
    {
        w->clock.advance(ms);
        lock().check();
    }

    // Declared before w, so the window is destroyed while the program's files still exist.
    test::TempProgram program;
    std::unique_ptr<test::ClinicWindow> w;
};

} // namespace

void TestTfmLogin::idleLockKeepsWhatWasTyped()
{
    LockedWindow l;
    QVERIFY(l.w->loggedIn());
    QCOMPARE(l.lock().limitMinutes(), 1);
    test::ClinicWindow &w = *l.w;
    QVERIFY(w.enterNewPatient(QStringLiteral("张三")));
    QLineEdit *name = w.ui().DBEdit1;
    // The window is made active and the field focused so that the key clicks reach it.
    QApplication::setActiveWindow(&w.main());
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("abc"));
    const QString typed = name->text();

    // Input keeps it open.
    l.idle(50'000);
    QTest::keyClick(name, Qt::Key_End);
    l.idle(50'000);
    QVERIFY(!l.lock().isLocked());
    l.idle(10'000);
    QVERIFY(l.lock().isLocked());
    TfmUnlock *prompt = l.lock().prompt();
    QVERIFY(prompt->isVisible());
    // Application-modal, so no other window of the program takes input while it shows.
    QCOMPARE(prompt->windowModality(), Qt::ApplicationModal);
    // Names the user who has to unlock, here the built-in administrator the window logged in as.
    QVERIFY(prompt->lbPrompt->text().contains(QStringLiteral("管理员")));
    // The window is covered, and keys meant for it go nowhere.
    QWidget *cover = w.main().findChild<QWidget *>(QStringLiteral("lockCover"));
    QVERIFY(cover && cover->isVisible());
    QCOMPARE(cover->geometry(), w.main().rect());
    QTest::keyClicks(name, QStringLiteral("xyz"));
    QCOMPARE(name->text(), typed);
    // Escape does not put the prompt away.
    QTest::keyClick(prompt, Qt::Key_Escape);
    QVERIFY(prompt->isVisible());

    // The administrator's password unlocks.
    prompt->edPass->setText(QStringLiteral("888888"));
    prompt->OKClick();
    QVERIFY(!l.lock().isLocked());
    // The cover is gone from the window's children, not just hidden.
    QVERIFY(!w.main().findChild<QWidget *>(QStringLiteral("lockCover")));
    QCOMPARE(name->text(), typed);
    // Focus comes back to the field typed into last; QTRY_COMPARE waits because the focus may
    // arrive through the event loop.
    QTRY_COMPARE(QApplication::focusWidget(), name);
    // Nothing was saved, closed or reset underneath.
    QCOMPARE(w.patients().state(), db::RecordSet::State::Edit);
    QCOMPARE(w.visits().state(), db::RecordSet::State::Insert);
    QTest::keyClicks(name, QStringLiteral("d"));
    QCOMPARE(name->text(), typed + u'd');
    QVERIFY(w.dialogs.shown.isEmpty());
}

void TestTfmLogin::unlockWithAWrongPassword()
{
    LockedWindow l;
    QVERIFY(l.w->loggedIn());
    // 61 s is past the one-minute limit, so a single check locks.
    l.idle(61'000);
    QVERIFY(l.lock().isLocked());
    TfmUnlock *prompt = l.lock().prompt();
    prompt->edPass->setText(QStringLiteral("888889"));
    prompt->OKClick();
    // The wrong password gets its own message and the prompt stays up, locked.
    QCOMPARE(l.w->dialogs.texts(QStringLiteral("information")), QStringList{QStringLiteral("您输入的密码不正确,不能解锁!")});
    QVERIFY(l.lock().isLocked());
    QVERIFY(prompt->isVisible());
}

QTEST_MAIN(TestTfmLogin)
#include "tst_tfmlogin.moc"
