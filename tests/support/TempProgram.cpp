/*
 * Builds a throw-away installation under a QTemporaryDir, and in it a clinic database that is
 * either a file or, when the environment names a server, a new database there.
 * makeEmptyServerDatabase sets the two server names: openDatabase reads m_server to choose between
 * file and server, and the destructor reads m_serverDatabase to drop what was made. So
 * openDatabase and serverConnection only see a server once a make step has run. The folders
 * themselves are removed with the temporary directory.
 */
#include "support/TempProgram.h"

#include "SuppliedDatabase.h"
#include "platform/base/PasswordHash.h"
#include "platform/database/Database.h"
#include "platform/database/Dialect.h"
#include "shell/ClinicSchema.h"
#include "shell/ClinicServer.h"
#include "shell/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace tessaly::test {

TempProgram::TempProgram()
{
    // Passwords of test clinics are hashed at the lowest cost, so a login takes no time; a test
    // of the cost itself asks for the full one.
    PasswordHash::setCostForTests(PasswordHash::lowestCost());
    // A space and Chinese characters in the path, as a clinic's folder may have.
    m_paths = layoutUnder(m_dir.path() + QStringLiteral("/牙科 程序"));
    // resourceDir is the program folder, so these four paths cover every folder of the layout, and
    // mkpath also creates the base with its space and Chinese name.
    for (const QString &dir : {m_paths.programDir, m_paths.settingsDir, m_paths.tempDir, m_paths.homeDir})
        QDir().mkpath(dir);
}

TempProgram::~TempProgram()
{
    // Only a server database needs dropping here, and "with (force)" ends any connections a test
    // left open. A failure to connect or drop is ignored.
    if (m_serverDatabase.isEmpty())
        return;
    db::Database admin;
    if (admin.openServer(qEnvironmentVariable("TESSALY_TEST_PG")))
        (void)admin.execute(QStringLiteral("drop database if exists \"%1\" with (force)").arg(m_serverDatabase));
}

bool TempProgram::onServer()
{
    // Both variables are needed, so asking for the server without naming one falls back to false
    // here; makeDatabase turns that case into a failure.
    return qEnvironmentVariable("TESSALY_TEST_ENGINE") == QLatin1String("server")
           && !qEnvironmentVariable("TESSALY_TEST_PG").isEmpty();
}

Paths TempProgram::layoutUnder(const QString &base)
{
    Paths paths;
    // A portable program folder: its read-only files sit beside the clinic's.
    paths.programDir = base + QStringLiteral("/program");
    paths.resourceDir = paths.programDir;
    paths.settingsDir = base + QStringLiteral("/settings");
    paths.tempDir = base + QStringLiteral("/temp");
    paths.homeDir = base + QStringLiteral("/home");
    return paths;
}

namespace {

// Splits on spaces, then each word at its first '='. For "host=/run/pg port=5432" this gives host
// → "/run/pg" and port → "5432". A word without '=' becomes a key with an empty value, and a
// repeated key keeps its last value.
QMap<QString, QString> connectionKeys(const QString &connection)
{
    QMap<QString, QString> keys;
    for (const QString &pair : connection.split(u' ', Qt::SkipEmptyParts))
        keys.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return keys;
}

} // namespace

// Keeps only host, port and user and sets dbname. For example, "host=/tmp port=5433 user=u
// dbname=postgres" with "clinic_1" gives "host=/tmp port=5433 user=u dbname=clinic_1". A key
// missing from the input is written with an empty value.
QString TempProgram::withDatabase(const QString &connection, const QString &database)
{
    const QMap<QString, QString> keys = connectionKeys(connection);
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
        .arg(keys.value(QStringLiteral("host")), keys.value(QStringLiteral("port")), keys.value(QStringLiteral("user")),
             database);
}

void TempProgram::pointAtServer(const QString &settingsDir, const QString &connection)
{
    const QMap<QString, QString> keys = connectionKeys(connection);
    QFile ini(settingsDir + u'/' + serverSettingsFileName());
    // WriteOnly truncates any earlier server settings file, so the last call wins.
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[server]\nhost=%1\nport=%2\ndatabase=%3\nuser=%4\n")
                  .arg(keys.value(QStringLiteral("host")), keys.value(QStringLiteral("port")),
                       keys.value(QStringLiteral("dbname")), keys.value(QStringLiteral("user")))
                  .toUtf8());
}

void TempProgram::makeEmptyServerDatabase()
{
    // The admin connection string of the test server: "host=DIR port=N user=U dbname=postgres".
    const QString admin = qEnvironmentVariable("TESSALY_TEST_PG");
    // Process ID plus a random 32-bit number as eight zero-padded hex digits, e.g. pid 4242 and
    // 0x1a2b give clinic_4242_00001a2b. It is set before the create so the destructor drops it
    // whenever this ran, and "if exists" covers a create that failed.
    m_serverDatabase = QStringLiteral("clinic_%1_%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    {
        db::Database server;
        Status s = server.openServer(admin);
        if (s)
            s = server.execute(QStringLiteral("create database \"%1\"").arg(m_serverDatabase));
        QVERIFY2(s.ok(), qPrintable(s.error()));
    }
    m_server = withDatabase(admin, m_serverDatabase);
    pointAtServer(m_paths.settingsDir, m_server);
}

void TempProgram::makeDatabase(const QString &clinicName)
{
    // A run that asked for the server but names none fails here instead of quietly testing a
    // clinic file.
    if (qEnvironmentVariable("TESSALY_TEST_ENGINE") == QLatin1String("server") && !onServer())
        QFAIL("TESSALY_TEST_PG names no database server: run the tests with scripts/test.sh");
    if (onServer()) {
        makeEmptyServerDatabase();
        db::Database clinic;
        Status s = clinic.openServer(m_server);
        // Each step runs only while the previous ones succeeded, so the error reported is the
        // first one.
        if (s)
            s = makeClinicTables(clinic);
        if (s)
            s = fillNewClinic(clinic, clinicName);
        QVERIFY2(s.ok(), qPrintable(s.error()));
        return;
    }
    const Status made = createSuppliedDatabase(databasePath(), clinicName);
    QVERIFY2(made.ok(), qPrintable(made.error()));
}

void TempProgram::makeDatabaseBeforeAccounts(const QStringList &passwords, const QString &clinicName)
{
    db::Database clinic;
    Status s;
    if (onServer()) {
        makeEmptyServerDatabase();
        s = clinic.openServer(m_server);
    } else {
        s = clinic.create(databasePath(), databasePassword());
    }
    // The schema is made from the clinic's table definitions only, with no clinic filling:
    // passwords are stored as passed, one 用户表 row for each.
    if (s)
        s = clinic.execute(clinic.dialect().schema(clinicTableDefs()));
    for (const QString &password : passwords) {
        if (s)
            s = clinic.execute(QStringLiteral("insert into 用户表 (PassWord) values (?)"), {password}).status();
    }
    if (s)
        s = clinic.execute(QStringLiteral("insert into 单位信息 (单位信息) values (?)"), {clinicName}).status();
    QVERIFY2(s.ok(), qPrintable(s.error()));
}

Status TempProgram::openDatabase(db::Database &database) const
{
    // m_server is set only by makeEmptyServerDatabase; otherwise the file at databasePath is
    // opened with the clinic's key.
    if (!m_server.isEmpty())
        return database.openServer(m_server);
    return database.open(databasePath(), databasePassword());
}

QString TempProgram::databasePath() const { return m_paths.inProgramDir(databaseFileName()); }

void TempProgram::writeTemplate(const QByteArray &content)
{
    // The template goes into the resource folder, which layoutUnder makes the program folder.
    // settingsPath names the file of the same name in the settings folder instead.
    QFile file(m_paths.inResourceDir(QStringLiteral("qimu.dll")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString TempProgram::settingsPath() const { return m_paths.inSettingsDir(QStringLiteral("qimu.dll")); }

} // namespace tessaly::test
