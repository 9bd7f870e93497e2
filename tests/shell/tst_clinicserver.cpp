// Where a workstation's clinic is: the server server.ini names, written by hand, with the password
// in a file of its own; never the clinic file instead of a server the workstation was given.

#include "platform/profile/ClinicFolder.h"
#include "shell/ClinicServer.h"
#include "shell/DatabaseFile.h"
#include "shell/TqimuDM.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Root reads every file whatever its mode: while one of these lives, a test run as root acts as
// the user nobody (the effective ids only, so that it can come back).
class ActingAsNobody {
public:
    ActingAsNobody()
    {
        if (::geteuid() != 0)
            return;
        m_wasRoot = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~ActingAsNobody()
    {
        if (m_wasRoot) {
            (void)!::seteuid(0);
            (void)!::setegid(0);
        }
    }
    ActingAsNobody(const ActingAsNobody &) = delete;
    ActingAsNobody &operator=(const ActingAsNobody &) = delete;

private:
    bool m_wasRoot = false;
};

} // namespace

class TestClinicServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serverIni_data();
    void serverIni();
    void serverIniBesideTheTemplate();
    void noFallbackToTheClinicFile();
    void passwordFile_data();
    void passwordFile();
    void unreadable_data();
    void unreadable();
};

void TestClinicServer::serverIni_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("refusal"); // a part of the message; empty when the server is taken

    QTest::newRow("as the comment in the header shows")
        << QByteArray("[server]\nhost=db.clinic\nport=5433\n") << "db.clinic" << "5433" << "";
    QTest::newRow("Host= in capitals is not ignored")
        << QByteArray("[server]\nHost=db.clinic\nPort=5433\n") << "db.clinic" << "5433" << "";
    QTest::newRow("[Server] in capitals is not ignored")
        << QByteArray("[Server]\nHOST=db.clinic\n") << "db.clinic" << "" << "";
    QTest::newRow("several hosts with commas are kept as written")
        << QByteArray("[server]\nhost=db1,db2\nport=5432,5433\n") << "db1,db2" << "5432,5433" << "";
    QTest::newRow("Windows line ends and blanks around the equals sign")
        << QByteArray("[server]\r\nhost = db.clinic \r\nport\t=\t5433\r\n") << "db.clinic" << "5433" << "";
    QTest::newRow("a byte order mark before the section (Notepad writes one)")
        << QByteArray("\xEF\xBB\xBF[server]\nhost=db.clinic\n") << "db.clinic" << "" << "";
    QTest::newRow("comment lines are skipped")
        << QByteArray("; the clinic's server\n[server]\n# host=old.clinic\nhost=db.clinic\n") << "db.clinic" << "" << "";
    QTest::newRow("a value in quotes loses the quotes")
        << QByteArray("[server]\nhost=\"db.clinic\"\n") << "db.clinic" << "" << "";
    QTest::newRow("keys of other sections are not the server's")
        << QByteArray("[other]\nport=1\n[server]\nhost=db.clinic\n") << "db.clinic" << "" << "";

    QTest::newRow("no host is refused, not taken for no server")
        << QByteArray("[server]\nport=5432\n") << "" << "" << "host=";
    QTest::newRow("an empty host is refused") << QByteArray("[server]\nhost=\n") << "" << "" << "host=";
    QTest::newRow("an empty file is refused") << QByteArray() << "" << "" << "host=";
    QTest::newRow("a host outside [server] is refused")
        << QByteArray("host=db.clinic\n[server]\nport=5432\n") << "" << "" << "host=";
    QTest::newRow("a mistyped key is refused") << QByteArray("[server]\nhots=db.clinic\n") << "" << "" << "host=";
}

void TestClinicServer::serverIni()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, refusal);
    TempProgram program;
    const QString file = program.paths().inSettingsDir(serverSettingsFileName());
    writeFile(file, ini);
    const Result<std::optional<db::ServerAddress>> server = clinicServer(program.paths());
    if (refusal.isEmpty()) {
        QVERIFY2(server.ok(), qPrintable(server.error()));
        QVERIFY(server->has_value());
        QCOMPARE((*server)->host, host);
        QCOMPARE((*server)->port, port);
    } else {
        QVERIFY2(!server.ok(), server.ok() && server->has_value() ? qPrintable((*server)->host) : "the clinic file");
        QVERIFY2(server.error().contains(refusal), qPrintable(server.error()));
        QVERIFY2(server.error().contains(file), qPrintable(server.error()));
    }
}

// A clinic may put server.ini beside the settings template, for every user of the computer.
void TestClinicServer::serverIniBesideTheTemplate()
{
    TempProgram program;
    writeFile(program.paths().inResourceDir(serverSettingsFileName()), "[Server]\nHost=db1,db2\n");
    const Result<std::optional<db::ServerAddress>> server = clinicServer(program.paths());
    QVERIFY2(server.ok(), qPrintable(server.error()));
    QVERIFY(server->has_value());
    QCOMPARE((*server)->host, QStringLiteral("db1,db2"));
}

// A reception desk whose server.ini names no usable server must not register patients in a
// clinic file of its own that no other chair sees.
void TestClinicServer::noFallbackToTheClinicFile()
{
    TempProgram program;
    program.makeDatabase();
    const QString file = program.paths().inSettingsDir(serverSettingsFileName());
    writeFile(file, "[server]\nHost=\n");
    ScriptedDialogs dialogs;
    TqimuDM dm;
    QVERIFY(!dm.DataModuleCreate(program.paths(), dialogs).ok());
    QVERIFY(!dm.ADOCqm.isOpen());
    const QStringList errors = dialogs.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(file), qPrintable(errors.constFirst()));
}

void TestClinicServer::passwordFile_data()
{
    QTest::addColumn<int>("mode"); // of the password file; 0 for none written
    QTest::addColumn<bool>("othersFile");
    QTest::addColumn<QString>("expected"); // the password, or a part of the refusal

    QTest::newRow("the owner's own file gives its first line") << 0600 << false << "s3cret";
    QTest::newRow("the owner may only read it") << 0400 << false << "s3cret";
    QTest::newRow("a file the group may read is refused") << 0640 << false << "chmod 600";
    QTest::newRow("a file others may read is refused") << 0644 << false << "chmod 600";
    QTest::newRow("a file of another user is said as such, not as readable by others")
        << 0600 << true << "属于另一个用户";
    QTest::newRow("a missing file is said") << 0 << false << "找不到数据库服务器的密码文件";
}

void TestClinicServer::passwordFile()
{
    QFETCH(int, mode);
    QFETCH(bool, othersFile);
    QFETCH(QString, expected);
    if (othersFile && ::geteuid() != 0)
        QSKIP("only root may give a file to another user");
    TempProgram program;
    const QString passwordFile = program.paths().inHomeDir(QStringLiteral("server-password"));
    if (mode != 0) {
        writeFile(passwordFile, "s3cret\nsecond line\n");
        QVERIFY(::chmod(QFile::encodeName(passwordFile).constData(), static_cast<mode_t>(mode)) == 0);
        if (othersFile)
            QVERIFY(::chown(QFile::encodeName(passwordFile).constData(), 65534, 65534) == 0);
    }
    writeFile(program.paths().inSettingsDir(serverSettingsFileName()),
              "[server]\nhost=db.clinic\nport=5433\ndatabase=诊所\nuser=chair1\npasswordfile=" + passwordFile.toUtf8() + "\n");
    const Result<std::optional<db::ServerAddress>> server = clinicServer(program.paths());
    if (expected == QLatin1String("s3cret")) {
        QVERIFY2(server.ok(), qPrintable(server.error()));
        QVERIFY(server->has_value());
        QCOMPARE((*server)->host, QStringLiteral("db.clinic"));
        QCOMPARE((*server)->port, QStringLiteral("5433"));
        QCOMPARE((*server)->database, QStringLiteral("诊所"));
        QCOMPARE((*server)->user, QStringLiteral("chair1"));
        QCOMPARE((*server)->password, QByteArray("s3cret"));
        QCOMPARE((*server)->tlsMode, QStringLiteral("prefer"));
        return;
    }
    QVERIFY(!server.ok());
    QVERIFY2(server.error().contains(expected), qPrintable(server.error()));
    QVERIFY2(server.error().contains(passwordFile), qPrintable(server.error()));
    // Whose it is, and no advice to chmod a file this user may not change.
    if (othersFile) {
        QVERIFY2(server.error().contains(QStringLiteral("nobody")), qPrintable(server.error()));
        QVERIFY2(!server.error().contains(QStringLiteral("chmod")), qPrintable(server.error()));
    }
}

// A file that is there but may not be read is said as such at start-up, not taken for a missing
// one: a settings file read as empty loses the clinic's folder, and a server.ini read as none
// sends the workstation to a clinic file of its own.
void TestClinicServer::unreadable_data()
{
    // Files under the installation: an installed program's layout, its templates in share/.
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("shut"); // the file or folder this user may not read
    QTest::addColumn<QString>("said"); // the file the message names
    QTest::addColumn<QString>("what");

    QTest::newRow("a settings file that may not be read")
        << QStringList{"settings/qimu.dll"} << "settings/qimu.dll" << "settings/qimu.dll" << "程序的设置文件";
    QTest::newRow("a settings template that may not be read")
        << QStringList{"share/qimu.dll"} << "share/qimu.dll" << "share/qimu.dll" << "程序的设置文件";
    QTest::newRow("a settings folder that may not be entered")
        << QStringList{"settings/qimu.dll"} << "settings" << "settings/qimu.dll" << "程序的设置文件";
    QTest::newRow("a server.ini that may not be read")
        << QStringList{"settings/server.ini"} << "settings/server.ini" << "settings/server.ini" << "数据库服务器的设置文件";
    QTest::newRow("a server.ini beside the template that may not be read")
        << QStringList{"share/server.ini"} << "share/server.ini" << "share/server.ini" << "数据库服务器的设置文件";
    QTest::newRow("a password file in a folder that may not be entered")
        << QStringList{"settings/server.ini", "home/server-password"} << "home" << "home/server-password"
        << "数据库服务器的密码文件";
    QTest::newRow("a clinic file that may not be read")
        << QStringList{} << "program/qmDB.dll" << "program/qmDB.dll" << "诊所的数据库文件";
    QTest::newRow("a clinic folder that may not be entered")
        << QStringList{} << "program" << "program/qmDB.dll" << "诊所的数据库文件";
}

void TestClinicServer::unreadable()
{
    QFETCH(QStringList, written);
    QFETCH(QString, shut);
    QFETCH(QString, said);
    QFETCH(QString, what);
    TempProgram program;
    program.makeDatabase();
    const QString base = QFileInfo(program.paths().programDir).absolutePath() + u'/';
    Paths paths = program.paths();
    paths.resourceDir = base + QStringLiteral("share");
    QVERIFY(QDir().mkpath(paths.resourceDir));
    for (const QString &file : written) {
        QByteArray content = "[data]\r\n";
        if (file.endsWith(serverSettingsFileName()))
            content = "[server]\nhost=db.clinic\npasswordfile=" + QFile::encodeName(base) + "home/server-password\n";
        else if (file.endsWith(QStringLiteral("password")))
            content = "s3cret\n";
        writeFile(base + file, content);
    }
    // Nobody, acting for root, passes through the temporary folder into the installation.
    QVERIFY(::chmod(QFile::encodeName(program.root()).constData(), 0711) == 0);
    const QByteArray shutPath = QFile::encodeName(base + shut);
    const bool folder = QFileInfo(base + shut).isDir();
    QVERIFY(::chmod(shutPath.constData(), 0) == 0);
    ScriptedDialogs dialogs;
    TqimuDM dm;
    Status opened;
    {
        ActingAsNobody nobody;
        opened = dm.DataModuleCreate(paths, dialogs);
    }
    QVERIFY(::chmod(shutPath.constData(), folder ? 0755 : 0644) == 0);
    QVERIFY2(!opened.ok(), "the clinic opened");
    const QStringList errors = dialogs.texts(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.constFirst(),
             QStringLiteral("没有权限读取%1: %2 (%3)").arg(what, base + said, QString::fromLocal8Bit(std::strerror(EACCES))));
}

QTEST_MAIN(TestClinicServer)
#include "tst_clinicserver.moc"
