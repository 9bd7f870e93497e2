// A workstation of a clinic on a database server whose server goes away under it: restarted
// (an unattended upgrade), or gone for a while (a cable pulled). The window goes on once the
// server is back, redoes nothing that may have been stored, keeps what was typed, and says what
// happened in Chinese. The tests run their own server, which they stop and start.

#include "app/TfmLogin.h"
#include "controls/PasswordEdit.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/text/Fonts.h"
#include "shell/MainForm.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"
#include "support/Typing.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace tessaly;
using State = db::RecordSet::State;

namespace {

// The throwaway server of the test command's own kind, in a folder of this test's.
class PrivateServer {
public:
    bool start()
    {
        m_dir.setAutoRemove(false);
        m_connection = run(QStringLiteral("start")).trimmed();
        return !m_connection.isEmpty();
    }
    ~PrivateServer()
    {
        if (!m_connection.isEmpty())
            run(QStringLiteral("stop"));
    }
    const QString &connection() const { return m_connection; }
    bool restart() { return run(QStringLiteral("restart")) != QStringLiteral("!"); }
    bool halt() { return run(QStringLiteral("halt")) != QStringLiteral("!"); }
    bool resume() { return run(QStringLiteral("resume")) != QStringLiteral("!"); }

private:
    QString run(const QString &action)
    {
        QProcess script;
        script.start(QStringLiteral(TESSALY_PG_SERVER_SCRIPT), {action, m_dir.path()});
        if (!script.waitForFinished(60000) || script.exitCode() != 0) {
            qWarning("pg-test-server.sh %s: %s", qPrintable(action), script.readAllStandardError().constData());
            return QStringLiteral("!");
        }
        return QString::fromUtf8(script.readAllStandardOutput());
    }

    QTemporaryDir m_dir;
    QString m_connection;
};

qint64 addPatientWithVisit(const test::TempProgram &program)
{
    db::Database database;
    if (!program.openDatabase(database))
        return -1;
    (void)database.execute("insert into 患者信息 (患者姓名) values ('张三')", {});
    const qint64 patient = database.lastInsertId().valueOr(-1);
    (void)database.execute("insert into 诊断表 (患者ID, 就诊次数, 病历号, 就诊时间, 患者主述) "
                           "values (?, 1, '20260104001', '2026-01-04 00:00:00', '牙疼')",
                           {patient});
    return patient;
}

void show(test::ClinicWindow &window, qint64 patient)
{
    window.patients().setSql("select * from 患者信息 where ID=?", {patient});
    QVERIFY(window.patients().open().ok());
}

// 修改 and a new phone number typed over the stored one.
void retypePhone(test::ClinicWindow &window, const QString &phone)
{
    if (!window.patients().isEditing())
        window.ui().sbEdit->click();
    window.ui().DBEdit3->selectAll();
    test::typeText(window.ui().DBEdit3, phone);
}

void noEnglish(const QStringList &said)
{
    for (const QString &text : said)
        QVERIFY2(!text.contains("no connection to the server") && !text.contains("server closed the connection"),
                 qPrintable(text));
}

// A clinic on the test's server with a patient and a visit, and a window showing the patient.
struct Workstation {
    Workstation()
    {
        program.makeDatabase();
        patient = addPatientWithVisit(program);
        window = std::make_unique<test::ClinicWindow>(program.paths());
        if (window->loggedIn())
            show(*window, patient);
    }

    // 保存 is refused with one error box that says phrase, in Chinese only.
    void saveIsRefused(const char *phrase)
    {
        window->dialogs.shown.clear();
        window->ui().sbSave->click();
        const QStringList errors = window->dialogs.texts("error");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().contains(phrase), qPrintable(errors.constFirst()));
        noEnglish(errors);
    }

    test::TempProgram program;
    qint64 patient = -1;
    std::unique_ptr<test::ClinicWindow> window;
};

} // namespace

class TestServerRestart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void workGoesOnAfterARestart();
    void serverGoneForAWhile();
    void loginTriesTheServerAgain();

private:
    PrivateServer m_server;
};

void TestServerRestart::initTestCase()
{
    if (qEnvironmentVariable("TESSALY_TEST_PG").isEmpty())
        QSKIP("no database server: run the tests with scripts/test.sh");
    installFontsAndTranslations();
    QVERIFY(m_server.start());
    qputenv("TESSALY_TEST_PG", m_server.connection().toUtf8());
    qputenv("TESSALY_TEST_ENGINE", "server");
}

// The server restarts while the window shows a visit. A save that is one transaction runs on the
// new connection as if nothing happened; a save that may have reached the server before the cut
// is not made again on its own: the user is told, the typed text stays, and 保存 stores it.
void TestServerRestart::workGoesOnAfterARestart()
{
    Workstation w;
    test::ClinicWindow &window = *w.window;
    QVERIFY(window.loggedIn());

    QVERIFY(m_server.restart());
    window.ui().sbEdit->click();
    window.ui().DBMemo1->selectAll();
    test::typeText(window.ui().DBMemo1, "牙疼三天");
    window.ui().sbSave->click();
    QVERIFY2(window.dialogs.shown.isEmpty(), qPrintable(window.dialogs.texts("error").join('\n')));
    QCOMPARE(window.count("select count(*) from 诊断表 where 患者主述='牙疼三天'"), 1);

    QVERIFY(m_server.restart());
    retypePhone(window, "13800000000");
    w.saveIsRefused("重新连接");
    QCOMPARE(window.patients().state(), State::Edit);
    QCOMPARE(window.ui().DBEdit3->text(), QString("13800000000"));
    window.dialogs.shown.clear();
    window.ui().sbSave->click();
    QVERIFY2(window.dialogs.shown.isEmpty(), qPrintable(window.dialogs.texts("error").join('\n')));
    QCOMPARE(window.count("select count(*) from 患者信息 where 手机电话='13800000000'"), 1);

    // The window hears of other workstations' changes again.
    db::Database other;
    QVERIFY(w.program.openDatabase(other).ok());
    QVERIFY(other.execute("insert into 诊断表 (患者ID, 就诊次数, 病历号, 就诊时间) values (?, 2, '20260105001', '2026-01-05 00:00:00')",
                          {w.patient}).ok());
    QTRY_COMPARE(window.visits().recordCount(), 2);
}

// The server is gone for a while: a save waits a few seconds, then says the server cannot be
// reached; nothing typed is lost, and once the server is back the same 保存 stores it.
void TestServerRestart::serverGoneForAWhile()
{
    Workstation w;
    test::ClinicWindow &window = *w.window;
    QVERIFY(window.loggedIn());

    QVERIFY(m_server.halt());
    retypePhone(window, "13900000000");
    w.saveIsRefused("连接不上");
    QCOMPARE(window.ui().DBEdit3->text(), QString("13900000000"));
    // Still gone: said again at once, not after another wait.
    window.dialogs.shown.clear();
    window.ui().sbSave->click();
    QCOMPARE(window.dialogs.texts("error").size(), 1);

    QVERIFY(m_server.resume());
    window.dialogs.shown.clear();
    window.ui().sbSave->click();
    QVERIFY2(window.dialogs.shown.isEmpty(), qPrintable(window.dialogs.texts("error").join('\n')));
    QCOMPARE(window.count("select count(*) from 患者信息 where 手机电话='13900000000'"), 1);
}

// The server was not there when the program started: each 确定 of the login tries it again
// rather than repeating the start-up's error.
void TestServerRestart::loginTriesTheServerAgain()
{
    test::TempProgram program;
    program.makeDatabase();
    QVERIFY(m_server.halt());
    test::ScriptedDialogs dialogs;
    TqimuDM dm;
    AppContext context;
    context.paths = program.paths();
    context.dialogs = &dialogs;
    context.dm = &dm;
    QVERIFY(!dm.DataModuleCreate(context.paths, dialogs).ok());
    QCOMPARE(dialogs.texts("error").size(), 1);

    TfmLogin login(context);
    login.edPass->setText("888888");
    dialogs.shown.clear();
    login.OKClick();
    QCOMPARE(dialogs.texts("error").size(), 1); // still gone
    QVERIFY(!context.LoginOK);

    QVERIFY(m_server.resume());
    dialogs.shown.clear();
    login.OKClick();
    QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts("error").join('\n')));
    QVERIFY(context.LoginOK);
}

QTEST_MAIN(TestServerRestart)
#include "tst_serverrestart.moc"
