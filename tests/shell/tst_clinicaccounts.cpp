// The clinic's accounts without a window, on the clinic file and on a server: who is let in and
// as whom, the count of failures and the lock, passwords given by others, the move of an older
// clinic's password into the 管理员 account, the users page's edits, and what the history keeps.

#include "platform/base/PasswordHash.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "shell/ClinicAccounts.h"
#include "shell/ClinicSchema.h"
#include "support/TempProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace tessaly;

namespace {

// Every login without its own time uses this moment, so lock ends are computed from a known start.
const QDateTime kNine(QDate(2026, 1, 5), QTime(9, 0));

// A temporary clinic program, its opened database, and ClinicAccounts working on that database.
// Members are built in declaration order, so database exists before accounts is constructed from
// it.
struct Clinic {
    // With beforeAccounts the database is made in the older layout, with oldPasswords as the rows
    // of 用户表 and no 账户 rows. opened keeps the result of opening it, and each test checks it first.
    explicit Clinic(bool beforeAccounts = false, const QStringList &oldPasswords = {QStringLiteral("888888")})
    {
        if (beforeAccounts)
            program.makeDatabaseBeforeAccounts(oldPasswords);
        else
            program.makeDatabase();
        opened = program.openDatabase(database);
    }
    // A failing statement fails the current test through QVERIFY2 and only returns from here; the
    // caller carries on.
    void run(const QString &sql, const std::vector<QVariant> &params = {})
    {
        const Result<qint64> done = database.execute(sql, params);
        QVERIFY2(done.ok(), qPrintable(done.error()));
    }
    // A user who has set their own password (or, with mustChange, one given by an administrator).
    qint64 user(const QString &name, const QString &password, Role role = Role::Doctor, bool mustChange = false,
                qint64 doctor = 0)
    {
        // On failure a warning is logged and the returned id is 0.
        const Result<qint64> id = accounts.addUser({name, role, doctor, password});
        if (!id)
            qWarning("%s", qPrintable(id.error()));
        // addUser leaves 须改密码 set, as newUserRules shows, so unless mustChange is asked for, the
        // flag is cleared directly in the table to make the user look as if they chose their own
        // password.
        if (!mustChange)
            run(QStringLiteral("update 账户 set 须改密码 = 0 where ID = ?"), {id.valueOr(0)});
        return id.valueOr(0);
    }
    // A failed query and an unknown name both give a default Account; the tests read its id of 0
    // as "no such account".
    Account account(const QString &name)
    {
        const Result<std::optional<Account>> found = accounts.findByName(name);
        return found && found->has_value() ? **found : Account();
    }
    // Each row becomes one string with its fields joined by '|', and byte arrays are read as
    // UTF-8. If the set cannot be opened, the single row "<cannot read>" makes any comparison fail
    // visibly.
    QStringList strings(const QString &sql)
    {
        db::RecordSet set(database);
        set.setSql(sql);
        QStringList values;
        if (!set.open())
            return {QStringLiteral("<cannot read>")};
        for (int row = 0; row < set.recordCount(); ++row) {
            QStringList cells;
            for (int field = 0; field < set.fieldCount(); ++field) {
                const QVariant v = set.valueAt(row, field);
                cells << (v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString());
            }
            values << cells.join(u'|');
        }
        return values;
    }
    // The history's events of the login, oldest first: "action user name".
    QStringList loginEvents()
    {
        QStringList events;
        for (const QString &row : strings(QStringLiteral("select 动作, 用户, 内容 from 修改记录 "
                                                          "where 动作 in ('登录', '登录失败', '锁定') order by ID"))) {
            const QStringList cells = row.split(u'|');
            const QJsonObject content = QJsonDocument::fromJson(cells.value(2).toUtf8()).object();
            events << QStringLiteral("%1 %2 %3").arg(cells.value(0), cells.value(1), content.value(QStringLiteral("用户名")).toString());
        }
        return events;
    }
    // An error from login is logged and counted as Refused, so the tests' comparisons still fail
    // clearly.
    ClinicAccounts::Outcome login(const QString &name, const QString &password, const QDateTime &at = kNine)
    {
        const Result<ClinicAccounts::Answer> answer = accounts.login(name, password, at);
        if (!answer) {
            qWarning("%s", qPrintable(answer.error()));
            return ClinicAccounts::Outcome::Refused;
        }
        return answer->outcome;
    }

    test::TempProgram program;
    db::Database database;
    Status opened;
    ClinicAccounts accounts{database};
};

using Outcome = ClinicAccounts::Outcome;

} // namespace

// Each test builds its own Clinic, so no account, failure count or lock carries over from one test
// to the next.
class TestClinicAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and puts the cheapest hashing cost back, including after the two tests
    // that change it.
    void cleanup() { PasswordHash::setCostForTests(PasswordHash::lowestCost()); }
    void aNewClinicHasTheAdministratorOnly();
    void aNewClinicHashesAtTheFullCost();
    void oneUserLogsInByPasswordAlone_data();
    void oneUserLogsInByPasswordAlone();
    void personalLogin_data();
    void personalLogin();
    void lockAfterFiveFailures_data();
    void lockAfterFiveFailures();
    void aLoginStartsTheCountAfresh();
    void passwordsGivenByOthers_data();
    void passwordsGivenByOthers();
    void olderClinicMovesItsPassword_data();
    void olderClinicMovesItsPassword();
    void historyKeepsNoPassword();
    void newUserRules_data();
    void newUserRules();
    void twoAdministratorsAtOnce();
    void olderCostIsMadeAgain();
    void unlockCountsButIsNoLogin();
};

// A new clinic holds 管理员 alone, enabled and due to change its hashed initial password. The old 用户表
// column keeps only the marker 已加密, and personal logins stay off.
void TestClinicAccounts::aNewClinicHasTheAdministratorOnly()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const Account administrator = c.account(QStringLiteral("管理员"));
    QVERIFY(administrator.id > 0);
    QCOMPARE(administrator.role, Role::Administrator);
    QVERIFY(administrator.mustChangePassword);
    QVERIFY(!administrator.disabled);
    QVERIFY(PasswordHash::matches(administrator.passwordHash, QStringLiteral("888888")));
    QCOMPARE(c.strings(QStringLiteral("select PassWord from 用户表")), QStringList{QStringLiteral("已加密")});
    // valueOr(true) makes a failed query read as true and fail the comparison.
    QCOMPARE(c.accounts.personalLogins().valueOr(true), false);
    QCOMPARE(c.accounts.enabledUserNames().valueOr({}), QStringList{QStringLiteral("管理员")});
}

// The full cost is active only while the database is made, then the lowest cost comes back. The
// stored hash must be argon2id version 19 with parallelism 1.
void TestClinicAccounts::aNewClinicHashesAtTheFullCost()
{
    test::TempProgram program;
    PasswordHash::setCostForTests(std::nullopt);
    program.makeDatabase();
    PasswordHash::setCostForTests(PasswordHash::lowestCost());
    db::Database database;
    QVERIFY(program.openDatabase(database).ok());
    // Any failure along the chain leaves an empty hash, which then fails the pattern match.
    const QString hash = ClinicAccounts(database)
                             .findByName(QStringLiteral("管理员"))
                             .valueOr({})
                             .value_or(Account())
                             .passwordHash;
    static const QRegularExpression form(QStringLiteral(R"(^\$argon2id\$v=19\$m=(\d+),t=(\d+),p=1\$)"));
    const QRegularExpressionMatch m = form.match(hash);
    QVERIFY2(m.hasMatch(), qPrintable(hash));
    // Memory is given in KiB: 64 · 1024 = 65536 KiB, i.e. 64 MiB.
    QVERIFY2(m.captured(1).toLongLong() >= 64 * 1024, qPrintable(hash)); // KiB
    QVERIFY2(m.captured(2).toLongLong() >= 3, qPrintable(hash));
}

// With 管理员 as the only user, just the password decides; the typed name is ignored.
void TestClinicAccounts::oneUserLogsInByPasswordAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("the initial password") << "管理员" << "888888" << true;
    QTest::newRow("the name box takes no part") << "someone" << "888888" << true;
    QTest::newRow("a wrong password") << "管理员" << "888889" << false;
    QTest::newRow("nothing typed") << "管理员" << "" << false;
    QTest::newRow("a quote is a character") << "管理员" << "' or '1'='1" << false;
}

// Twice kFailuresBeforeLock wrong passwords come first, so a lock, if it were counted here, would
// refuse the right password too.
void TestClinicAccounts::oneUserLogsInByPasswordAlone()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, admitted);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    // Failures are not counted in a clinic of one user: many of them lock nothing.
    for (int i = 0; i < 2 * ClinicAccounts::kFailuresBeforeLock; ++i)
        QCOMPARE(c.login(QStringLiteral("管理员"), QStringLiteral("wrong")), Outcome::Refused);
    const Result<ClinicAccounts::Answer> answer = c.accounts.login(name, password, kNine);
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    QCOMPARE(answer->outcome, admitted ? Outcome::Admitted : Outcome::Refused);
    if (!admitted)
        return;
    // The initial password is not asked to be changed where nobody else logs in.
    QVERIFY(!answer->mustChangePassword);
    const Session session = answer->session();
    QCOMPARE(session.user, QStringLiteral("管理员"));
    QCOMPARE(session.role, Role::Administrator);
    QCOMPARE(session.account, c.account(QStringLiteral("管理员")).id);
    QVERIFY(!session.personalLogins);
    // On admission the connection's writer takes the user's name.
    QCOMPARE(c.database.writer().user, QStringLiteral("管理员"));
}

// Names are trimmed and compared without letter case; passwords keep their letter case.
void TestClinicAccounts::personalLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("user"); // who is let in; "" for no one
    QTest::newRow("a doctor") << "张医生" << "zhang-1" << "张医生";
    QTest::newRow("blanks around the name") << " 张医生 " << "zhang-1" << "张医生";
    QTest::newRow("a name in other letter case") << "LILY" << "lily-2" << "Lily";
    QTest::newRow("the password's letter case counts") << "Lily" << "LILY-2" << "";
    QTest::newRow("a wrong password") << "张医生" << "zhang-2" << "";
    QTest::newRow("another user's password") << "张医生" << "lily-2" << "";
    QTest::newRow("an unknown name") << "王医生" << "zhang-1" << "";
    QTest::newRow("a disabled user with the right password") << "离职" << "gone-3" << "";
    QTest::newRow("管理员 too logs in by name") << "管理员" << "888888" << "管理员";
    QTest::newRow("管理员 with no name") << "" << "888888" << "";
}

// Adding users besides 管理员 turns personal logins on. 张医生 is linked to a 医生表 row, so the session
// names that doctor, while Lily's stays empty. 离职 is disabled.
void TestClinicAccounts::personalLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, user);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.run(QStringLiteral("insert into 医生表 (医生姓名) values ('张三丰')"));
    // max(ID) is the row just inserted.
    const qint64 doctorId = c.database.scalar(QStringLiteral("select max(ID) from 医生表")).valueOr(0).toLongLong();
    c.user(QStringLiteral("张医生"), QStringLiteral("zhang-1"), Role::Doctor, false, doctorId);
    c.user(QStringLiteral("Lily"), QStringLiteral("lily-2"), Role::FrontDesk);
    c.user(QStringLiteral("离职"), QStringLiteral("gone-3"), Role::Trainee);
    QVERIFY(c.accounts.setDisabled(c.account(QStringLiteral("离职")), true).ok());

    const Result<ClinicAccounts::Answer> answer = c.accounts.login(name, password, kNine);
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    QVERIFY(answer->personalLogins);
    // A refused login leaves the connection's writer without a user.
    if (user.isEmpty()) {
        QCOMPARE(answer->outcome, Outcome::Refused);
        QVERIFY(c.database.writer().user.isEmpty());
        return;
    }
    QCOMPARE(answer->outcome, Outcome::Admitted);
    const Session session = answer->session();
    QCOMPARE(session.user, user);
    QCOMPARE(session.account, c.account(user).id);
    QVERIFY(session.personalLogins);
    QCOMPARE(c.database.writer().user, user);
    if (user == u"张医生") {
        QCOMPARE(session.role, Role::Doctor);
        QCOMPARE(session.doctor, QStringLiteral("张三丰"));
    } else if (user == QLatin1String("Lily")) {
        QCOMPARE(session.role, Role::FrontDesk);
        QCOMPARE(session.doctor, QString());
    }
}

// exists is false for an unknown name and for a disabled account: both lock like a real one, and
// both are still refused once the lock is over.
void TestClinicAccounts::lockAfterFiveFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists"); // a right password lets in once the lock is over
    QTest::newRow("an account") << "张医生" << true;
    QTest::newRow("an account named in other letter case") << "lily" << true;
    QTest::newRow("an unknown name locks the same way") << "王医生" << false;
    QTest::newRow("a disabled account locks the same way") << "离职" << false;
}

// kFailuresBeforeLock − 1 wrong passwords arrive 10 s apart, then one more locks. The lock lasts
// kLockSeconds from that last failure and covers the right password too.
void TestClinicAccounts::lockAfterFiveFailures()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.user(QStringLiteral("张医生"), QStringLiteral("right"));
    c.user(QStringLiteral("Lily"), QStringLiteral("right"));
    c.user(QStringLiteral("离职"), QStringLiteral("right"));
    QVERIFY(c.accounts.setDisabled(c.account(QStringLiteral("离职")), true).ok());

    QDateTime at = kNine;
    // Runs one time fewer than kFailuresBeforeLock, so the attempt just below is the one that
    // reaches the limit.
    for (int i = 1; i < ClinicAccounts::kFailuresBeforeLock; ++i) {
        at = at.addSecs(10);
        QCOMPARE(c.login(name, QStringLiteral("wrong"), at), Outcome::Refused);
    }
    // The fifth in a row locks, and says so.
    const Result<ClinicAccounts::Answer> fifth = c.accounts.login(name, QStringLiteral("wrong"), at.addSecs(10));
    QVERIFY(fifth.ok());
    QCOMPARE(fifth->outcome, Outcome::Locked);
    // The lock ends kLockSeconds after the locking attempt, which came 10 s after the loop's last
    // failure.
    QCOMPARE(fifth->lockedUntil, at.addSecs(10 + ClinicAccounts::kLockSeconds));
    const QDateTime lockedAt = at.addSecs(10);
    // Locked, the right password is refused too, to the last second.
    QCOMPARE(c.login(name, QStringLiteral("right"), lockedAt.addSecs(1)), Outcome::Locked);
    // One second before the end the account is still locked.
    QCOMPARE(c.login(name, QStringLiteral("right"), lockedAt.addSecs(ClinicAccounts::kLockSeconds - 1)), Outcome::Locked);
    // Another name is not locked by it.
    QCOMPARE(c.login(QStringLiteral("张医生") == name ? QStringLiteral("Lily") : QStringLiteral("张医生"),
                     QStringLiteral("right"), lockedAt.addSecs(2)),
             Outcome::Admitted);
    // Five minutes later the lock is over.
    const QDateTime over = lockedAt.addSecs(ClinicAccounts::kLockSeconds + 1);
    // An existing account is admitted; an unknown or disabled one is only refused, no longer
    // locked.
    QCOMPARE(c.login(name, QStringLiteral("right"), over), exists ? Outcome::Admitted : Outcome::Refused);
    if (exists) {
        // ... and the count starts again from nothing.
        const Account account = c.account(name);
        QCOMPARE(account.failures, 0);
        QVERIFY(!account.lockedUntil.isValid());
        // The count was reset by the admission, so a single wrong password is Refused, not Locked.
        QCOMPARE(c.login(name, QStringLiteral("wrong"), over.addSecs(1)), Outcome::Refused);
    }
    const QStringList events = c.loginEvents();
    // Exactly one 锁定 event is written, although several later attempts were answered Locked.
    QCOMPARE(events.filter(QRegularExpression(QStringLiteral("^锁定 "))).size(), 1);
}

// Each round stops one failure short of the lock and then logs in. Two rounds lock nothing because
// the admission resets the count; without the reset the second round would pass the limit.
void TestClinicAccounts::aLoginStartsTheCountAfresh()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.user(QStringLiteral("张医生"), QStringLiteral("right"));
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i < ClinicAccounts::kFailuresBeforeLock; ++i)
            QCOMPARE(c.login(QStringLiteral("张医生"), QStringLiteral("wrong")), Outcome::Refused);
        QCOMPARE(c.login(QStringLiteral("张医生"), QStringLiteral("right")), Outcome::Admitted);
    }
    QCOMPARE(c.account(QStringLiteral("张医生")).failures, 0);
}

void TestClinicAccounts::passwordsGivenByOthers_data()
{
    QTest::addColumn<QString>("given"); // how the password came: "initial", "new user", "reset"
    QTest::newRow("管理员's initial 888888") << "initial";
    QTest::newRow("a new user's initial password") << "new user";
    QTest::newRow("a password reset by an administrator") << "reset";
}

// Three ways a password comes from someone else: 管理员's initial one, a new user's, and an
// administrator's reset. Each admits the user but asks for a change on every login until
// changeOwnPassword; after that the given password is refused.
void TestClinicAccounts::passwordsGivenByOthers()
{
    QFETCH(QString, given);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    QString name = QStringLiteral("管理员");
    QString password = QStringLiteral("888888");
    if (given == QLatin1String("new user")) {
        name = QStringLiteral("张医生");
        password = QStringLiteral("first");
        // mustChange keeps 须改密码 set, as an administrator's addUser leaves it.
        c.user(name, password, Role::Doctor, true);
    } else {
        // A second user turns personal logins on, so 管理员's initial password now asks for a change,
        // unlike oneUserLogsInByPasswordAlone.
        c.user(QStringLiteral("张医生"), QStringLiteral("own"));
        if (given == QLatin1String("reset")) {
            name = QStringLiteral("张医生");
            password = QStringLiteral("given");
            // After the reset, the password the user had chosen no longer matches.
            QVERIFY(c.accounts.resetPassword(c.account(name), password).ok());
            QVERIFY(!c.accounts.passwordMatches(name, QStringLiteral("own")).valueOr(true));
        }
    }
    Result<ClinicAccounts::Answer> first = c.accounts.login(name, password, kNine);
    QVERIFY(first.ok());
    QCOMPARE(first->outcome, Outcome::Admitted);
    QVERIFY(first->mustChangePassword);
    // Until a new password is set, every login asks for one.
    first = c.accounts.login(name, password, kNine);
    QVERIFY(first->mustChangePassword);
    QVERIFY(c.accounts.changeOwnPassword(first->account, QStringLiteral("mine")).ok());
    QCOMPARE(c.login(name, password), Outcome::Refused);
    const Result<ClinicAccounts::Answer> after = c.accounts.login(name, QStringLiteral("mine"), kNine);
    QVERIFY(after.ok());
    QCOMPARE(after->outcome, Outcome::Admitted);
    QVERIFY(!after->mustChangePassword);
}

// The rows of 用户表 in the older layout: any row's password admits, letter case is ignored as
// before, and 888888 still counts as the initial password.
void TestClinicAccounts::olderClinicMovesItsPassword_data()
{
    QTest::addColumn<QStringList>("stored"); // 用户表's rows
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("mustChange"); // of the account made
    QTest::newRow("a password of its own") << QStringList{"旧的密码"} << "旧的密码" << false;
    QTest::newRow("any row's password, as before") << QStringList{"旧的密码", "第二行"} << "第二行" << false;
    QTest::newRow("still the initial password") << QStringList{"888888"} << "888888" << true;
    QTest::newRow("letter case aside, as the database compared") << QStringList{"Secret"} << "SECRET" << false;
}

// The older clinic has no account until the first right password. That login makes 管理员 with a hash
// of the text as typed and replaces every 用户表 row with 已加密; after it, the hash alone decides.
void TestClinicAccounts::olderClinicMovesItsPassword()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, typed);
    QFETCH(bool, mustChange);
    Clinic c(true, stored);
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));

    // A wrong password moves nothing.
    QCOMPARE(c.login(QStringLiteral("管理员"), QStringLiteral("wrong")), Outcome::Refused);
    // A refused login leaves both tables as they were.
    QCOMPARE(c.account(QStringLiteral("管理员")).id, 0);
    QCOMPARE(c.strings(QStringLiteral("select PassWord from 用户表 order by ID")), stored);

    QCOMPARE(c.login(QStringLiteral("管理员"), typed), Outcome::Admitted);
    const Account administrator = c.account(QStringLiteral("管理员"));
    QVERIFY(administrator.id > 0);
    QCOMPARE(administrator.role, Role::Administrator);
    QCOMPARE(administrator.mustChangePassword, mustChange);
    QVERIFY(PasswordHash::matches(administrator.passwordHash, typed));
    // One 已加密 marker per row that was stored.
    QCOMPARE(c.strings(QStringLiteral("select PassWord from 用户表 order by ID")),
             QStringList(stored.size(), QStringLiteral("已加密")));

    // From now on the hash decides: the password typed at the move, in its letter case.
    QCOMPARE(c.login(QStringLiteral("管理员"), typed), Outcome::Admitted);
    // The marker now stored in 用户表 is not accepted as a password.
    QCOMPARE(c.login(QStringLiteral("管理员"), QStringLiteral("已加密")), Outcome::Refused);
    for (const QString &other : stored) {
        if (other != typed)
            QCOMPARE(c.login(QStringLiteral("管理员"), other), Outcome::Refused);
    }
    // No password of before is anywhere in the clinic as it was typed.
    for (const QString &table : {QStringLiteral("用户表"), QStringLiteral("账户"), QStringLiteral("修改记录")}) {
        // The search ignores letter case, so "Secret" is not found under any casing either.
        const QString everything = c.strings(QStringLiteral("select * from %1").arg(table)).join(u'\n');
        for (const QString &password : stored)
            QVERIFY2(!everything.contains(password, Qt::CaseInsensitive), qPrintable(table + u' ' + password));
    }
}

// A failed login adds exactly one history row, and neither the failure count nor the lock state
// shows in it. Passwords and their hashes never appear in 修改记录 or 历史内容.
void TestClinicAccounts::historyKeepsNoPassword()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.user(QStringLiteral("张医生"), QStringLiteral("zhang-pass"));
    const QString before = c.strings(QStringLiteral("select count(*) from 修改记录")).value(0);
    QCOMPARE(c.login(QStringLiteral("张医生"), QStringLiteral("wrong-pass")), Outcome::Refused);
    // The count of failures is not history: only the failed login is.
    QCOMPARE(c.strings(QStringLiteral("select count(*) from 修改记录")).value(0).toInt(), before.toInt() + 1);
    QCOMPARE(c.login(QStringLiteral("张医生"), QStringLiteral("zhang-pass")), Outcome::Admitted);
    QVERIFY(c.accounts.changeOwnPassword(c.account(QStringLiteral("张医生")), QStringLiteral("changed-pass")).ok());
    QVERIFY(c.accounts.resetPassword(c.account(QStringLiteral("张医生")), QStringLiteral("reset-pass")).ok());

    // The failure carries no 用户 and names the account only in its content; the admission carries
    // both.
    QCOMPARE(c.loginEvents(), (QStringList{QStringLiteral("登录失败  张医生"), QStringLiteral("登录 张医生 张医生")}));
    // A password change shows as a change, never as its text or its hash.
    int passwordChanges = 0;
    // Every 账户 修改 row with a 密码散列 entry is counted. Its second element must be the marker "(已更改)",
    // and changeOwnPassword plus resetPassword make two.
    for (const QString &change : c.strings(QStringLiteral("select 内容 from 修改记录 where 表名 = '账户' and 动作 = '修改'"))) {
        const QJsonObject content = QJsonDocument::fromJson(change.toUtf8()).object();
        if (!content.contains(QStringLiteral("密码散列")))
            continue;
        ++passwordChanges;
        QCOMPARE(content.value(QStringLiteral("密码散列")).toArray().at(1).toString(), QStringLiteral("(已更改)"));
    }
    QCOMPARE(passwordChanges, 2);
    const QString everything = c.strings(QStringLiteral("select * from 修改记录")).join(u'\n')
                               + c.strings(QStringLiteral("select * from 历史内容")).join(u'\n');
    // "$argon2id" begins every stored hash, so it would find one copied in.
    for (const char *password : {"zhang-pass", "wrong-pass", "changed-pass", "reset-pass", "$argon2id"})
        QVERIFY2(!everything.contains(QLatin1String(password)), password);
}

// Names are limited to 20 characters, counted alike for Chinese and Latin letters. A name of
// blanks trims to nothing. A taken name is matched without letter case, and the message repeats
// the name as typed.
void TestClinicAccounts::newUserRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("problem"); // "" when the user is added
    QTest::newRow("a new user") << "张医生" << "first" << "";
    QTest::newRow("twenty characters") << QString(20, u'张') << "first" << "";
    QTest::newRow("twenty-one characters")
        << QString(21, u'张') << "first" << "用户名不能超过20个字,请重输!";
    QTest::newRow("twenty-one Latin letters")
        << QString(21, u'a') << "first" << "用户名不能超过20个字,请重输!";
    QTest::newRow("no name") << "  " << "first" << "请输入用户名!";
    QTest::newRow("a name taken") << "Lily" << "first" << "已经有名为“Lily”的用户,请换一个用户名!";
    QTest::newRow("a name taken in other letter case") << "lily" << "first" << "已经有名为“lily”的用户,请换一个用户名!";
    QTest::newRow("管理员 is taken") << "管理员" << "first" << "已经有名为“管理员”的用户,请换一个用户名!";
    QTest::newRow("no password") << "张医生" << "" << "请输入初始密码!";
    QTest::newRow("a quote is a character of a name") << "O'Neil" << "first" << "";
}

// newUserProblem gives the same text that addUser fails with. A refused user leaves 账户's names
// unchanged. An added one is stored trimmed, must change its password, and turns personal logins
// on.
void TestClinicAccounts::newUserRules()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, problem);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.user(QStringLiteral("Lily"), QStringLiteral("lily"));
    const QStringList before = c.strings(QStringLiteral("select 用户名 from 账户 order by ID"));
    const ClinicAccounts::NewUser user{name, Role::Doctor, 0, password};
    // valueOr("<failed>") keeps a failed call from matching the empty expected problem.
    QCOMPARE(c.accounts.newUserProblem(user).valueOr(QStringLiteral("<failed>")), problem);
    const Result<qint64> added = c.accounts.addUser(user);
    if (!problem.isEmpty()) {
        QVERIFY(!added.ok());
        QCOMPARE(added.error(), problem);
        QCOMPARE(c.strings(QStringLiteral("select 用户名 from 账户 order by ID")), before);
        return;
    }
    QVERIFY2(added.ok(), qPrintable(added.error()));
    const Account account = c.account(name);
    QCOMPARE(account.id, *added);
    QCOMPARE(account.name, name.trimmed());
    QVERIFY(account.mustChangePassword);
    QVERIFY(PasswordHash::matches(account.passwordHash, password));
    QVERIFY(c.accounts.personalLogins().valueOr(false));
}

// Two connections read the same account, and each edit is checked against the columns it changes.
// here's reset makes readThere's password stale, so there's reset conflicts, while there's
// setDisabled goes through. That leaves readHere stale in both the disabled and the password
// column, so here's later edits conflict too.
void TestClinicAccounts::twoAdministratorsAtOnce()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.user(QStringLiteral("张医生"), QStringLiteral("own"));
    // A second workstation with its own connection.
    db::Database elsewhere;
    QVERIFY(c.program.openDatabase(elsewhere).ok());
    ClinicAccounts other(elsewhere);

    const Account readHere = c.account(QStringLiteral("张医生"));
    const Account readThere = other.findByName(QStringLiteral("张医生")).valueOr({}).value_or(Account());
    QVERIFY(readThere.id == readHere.id);

    QVERIFY(c.accounts.resetPassword(readHere, QStringLiteral("from-here")).ok());
    const Status second = other.resetPassword(readThere, QStringLiteral("from-there"));
    // The conflict comes with ClinicAccounts' own text and the Conflict kind, and here's password
    // stays.
    QCOMPARE(second.error(), ClinicAccounts::conflictText());
    QCOMPARE(second.kind(), Status::Kind::Conflict);
    QVERIFY(c.accounts.passwordMatches(QStringLiteral("张医生"), QStringLiteral("from-here")).valueOr(false));

    // Another column than the one changed meanwhile: both edits stand.
    QVERIFY(other.setDisabled(readThere, true).ok());
    QVERIFY(c.account(QStringLiteral("张医生")).disabled);
    QVERIFY(c.accounts.passwordMatches(QStringLiteral("张医生"), QStringLiteral("from-here")).valueOr(false));
    // The same column: the second is refused and nothing is overwritten.
    QCOMPARE(c.accounts.setDisabled(readHere, false).kind(), Status::Kind::Conflict);
    QVERIFY(c.account(QStringLiteral("张医生")).disabled);
    // The user's own change after an administrator's reset is refused the same way.
    QCOMPARE(c.accounts.changeOwnPassword(readHere, QStringLiteral("mine")).kind(), Status::Kind::Conflict);
}

// A stored hash made at a lower cost is made again at the current cost on the next right password
// only. The new hash records the extra pass as ",t=<passes>," and still matches.
void TestClinicAccounts::olderCostIsMadeAgain()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.user(QStringLiteral("张医生"), QStringLiteral("own"));
    const QString cheap = c.account(QStringLiteral("张医生")).passwordHash;
    PasswordHash::Cost more = PasswordHash::lowestCost();
    more.passes += 1;
    // One pass more than the hash was made with, so its cost is now below the current one.
    PasswordHash::setCostForTests(more);
    QCOMPARE(c.login(QStringLiteral("张医生"), QStringLiteral("wrong")), Outcome::Refused);
    QCOMPARE(c.account(QStringLiteral("张医生")).passwordHash, cheap); // only a right password is hashed again
    QCOMPARE(c.login(QStringLiteral("张医生"), QStringLiteral("own")), Outcome::Admitted);
    const QString again = c.account(QStringLiteral("张医生")).passwordHash;
    PasswordHash::setCostForTests(PasswordHash::lowestCost());
    QVERIFY(again != cheap);
    QVERIFY2(again.contains(QStringLiteral(",t=%1,").arg(more.passes)), qPrintable(again));
    QVERIFY(PasswordHash::matches(again, QStringLiteral("own")));
}

// unlock counts failures and locks just as login does, and after the lock a right password is
// Admitted. Yet only the earlier real login leaves a 登录 event, so unlock writes none.
void TestClinicAccounts::unlockCountsButIsNoLogin()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.user(QStringLiteral("张医生"), QStringLiteral("own"));
    QCOMPARE(c.login(QStringLiteral("张医生"), QStringLiteral("own")), Outcome::Admitted);
    for (int i = 1; i < ClinicAccounts::kFailuresBeforeLock; ++i)
        QCOMPARE(c.accounts.unlock(QStringLiteral("张医生"), QStringLiteral("wrong"), kNine).valueOr({}).outcome, Outcome::Refused);
    QCOMPARE(c.accounts.unlock(QStringLiteral("张医生"), QStringLiteral("wrong"), kNine).valueOr({}).outcome, Outcome::Locked);
    const QDateTime later = kNine.addSecs(ClinicAccounts::kLockSeconds + 1);
    QCOMPARE(c.accounts.unlock(QStringLiteral("张医生"), QStringLiteral("own"), later).valueOr({}).outcome, Outcome::Admitted);
    QCOMPARE(c.loginEvents().filter(QRegularExpression(QStringLiteral("^登录 "))).size(), 1);
}

// Runs without a GUI application, as no window is involved.
QTEST_GUILESS_MAIN(TestClinicAccounts)
#include "tst_clinicaccounts.moc"
