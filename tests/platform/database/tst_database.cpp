// Opening the clinic's file: the right password, and every way it can go wrong; with
// TESSALY_TEST_ENGINE=server, a new clinic on the test server in its place.

#include "SuppliedDatabase.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "shell/ClinicSchema.h"
#include "shell/DatabaseFile.h"
#include "support/TempProgram.h"

#include <QtTest>

using namespace tessaly;
using namespace tessaly::db;

class TestDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void suppliedFileOpensWithPassword();
    void suppliedFileIsEncrypted();
    void openFailures_data();
    void openFailures();
    void makerRefusesToOverwrite();
};

void TestDatabase::suppliedFileOpensWithPassword()
{
    test::TempProgram program;
    // The clinic's name is given here and read back from the clinic information table below.
    // openDatabase opens either the file or the test server, as TESSALY_TEST_ENGINE chooses.
    program.makeDatabase(QStringLiteral("南湖口腔"));
    Database db;
    QVERIFY(program.openDatabase(db).ok());

    RecordSet tables(db);
    // On the server only the public schema's ordinary tables are listed. On SQLite,
    // sqlite_sequence is excluded because SQLite makes it itself for AUTOINCREMENT tables.
    if (db.isServer())
        tables.setSql(QStringLiteral("select relname from pg_class where relkind='r' "
                                     "and relnamespace='public'::regnamespace order by relname"));
    else
        tables.setSql(QStringLiteral("select name from sqlite_master where type='table' and name<>'sqlite_sequence' order by name"));
    QVERIFY(tables.open().ok());
    QStringList names;
    for (int i = 0; i < tables.recordCount(); ++i)
        names << tables.valueAt(i, 0).toString();
    // Both lists are sorted, so the engines' catalogue order does not matter.
    names.sort();
    // The six the clinic's windows know, and beside them the accounts, the confirmations, the
    // history and the record of the clinic's copies.
    QStringList expected{QStringLiteral("单位信息"), QStringLiteral("医生表"), QStringLiteral("患者信息"),
                         QStringLiteral("用户表"), QStringLiteral("诊断图"), QStringLiteral("诊断表"),
                         QStringLiteral("账户"), QStringLiteral("就诊确认"), QStringLiteral("修改记录"),
                         QStringLiteral("历史内容"), QStringLiteral("备份记录")};
    expected.sort();
    QCOMPARE(names, expected);

    RecordSet clinic(db);
    clinic.setSql(QStringLiteral("select * from 单位信息 limit 1"));
    QVERIFY(clinic.open().ok());
    // The second column of the clinic information table holds the name given to makeDatabase.
    QCOMPARE(clinic.fields(1).asString(), QStringLiteral("南湖口腔"));

    // Column order and widths of the patient table, and case-blind text comparison.
    RecordSet patients(db);
    patients.setSql(QStringLiteral("select * from 患者信息"));
    QVERIFY(patients.open().ok());
    const QStringList columns{QStringLiteral("ID"), QStringLiteral("患者姓名"), QStringLiteral("年龄"),
                              QStringLiteral("性别"), QStringLiteral("手机电话"), QStringLiteral("保险号码"),
                              QStringLiteral("邮件"), QStringLiteral("联系地址"), QStringLiteral("邮编"),
                              QStringLiteral("首拼"), QStringLiteral("家庭电话")};
    // Widths are checked per column in this order; the first and third columns are expected with a
    // width of 0.
    const QList<int> widths{0, 20, 0, 2, 50, 50, 50, 50, 6, 10, 30};
    QCOMPARE(patients.fieldCount(), columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        // The server keeps the unquoted names in lower case; names are compared without case.
        QCOMPARE(patients.fieldInfo(i).name.toLower(), columns[i].toLower());
        QCOMPARE(patients.fieldInfo(i).width, widths[i]);
    }
    // A row is stored with ZS and then looked up with zs through a bound parameter. The one match
    // shows that text comparison ignores case on both engines.
    QVERIFY(patients.append().ok());
    QVERIFY(patients.fieldByName(u"首拼").setValue(QStringLiteral("ZS")).ok());
    QVERIFY(patients.post().ok());
    RecordSet found(db);
    found.setSql(QStringLiteral("select * from 患者信息 where 首拼=?"), {QStringLiteral("zs")});
    QVERIFY(found.open().ok());
    QCOMPARE(found.recordCount(), 1);
}

void TestDatabase::suppliedFileIsEncrypted()
{
    if (test::TempProgram::onServer())
        QSKIP("a server database is no file of the clinic's: its encryption is the server's");
    test::TempProgram program;
    program.makeDatabase();
    QFile file(program.databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(16);
    // A plain SQLite file starts with "SQLite format 3". The clinic's file must not, and the text
    // 888888 must not appear anywhere in it.
    QVERIFY(!head.startsWith("SQLite format 3"));
    QVERIFY(!file.readAll().contains(QStringLiteral("888888").toUtf8()));
}

void TestDatabase::openFailures_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing file") << "missing" << "unable to open database file";
    QTest::newRow("wrong password") << "password" << "file is encrypted or is not a database";
    QTest::newRow("garbage bytes") << "garbage" << "file is encrypted or is not a database";
    QTest::newRow("empty file") << "empty" << "";
    QTest::newRow("cut to its first page") << "truncated" << "";
}

void TestDatabase::openFailures()
{
    QFETCH(QString, damage);
    QFETCH(QString, expected);
    if (test::TempProgram::onServer())
        QSKIP("a file's key and damage to a file: a server has neither");
    test::TempProgram program;
    program.makeDatabase();
    const QString path = program.databasePath();
    // Each row damages either the file at this path or the key it is opened with.
    QByteArray password = databasePassword();
    if (damage == u"missing") {
        QFile::remove(path);
    } else if (damage == u"password") {
        password = "rxbwq71&%*?+";
    } else {
        QFile file(path);
        QByteArray content;
        if (damage == u"garbage") {
            for (int i = 0; i < 8192; ++i)
                content.append(static_cast<char>((i * 7919) % 251));
        } else if (damage == u"truncated") {
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The truncated row keeps only the first 1024 bytes of the file.
            content = file.read(1024);
            file.close();
        }
        // Truncate removes the old content, so the empty row leaves a file of length zero.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    Database db;
    const Status opened = db.open(path, password);
    RecordSet set(db);
    set.setSql(QStringLiteral("select * from 用户表"));
    const Status read = set.open();
    if (!expected.isEmpty()) {
        QVERIFY(!opened.ok());
        // The error must start with the engine's message and end with the file's path.
        QVERIFY2(opened.error().startsWith(expected), qPrintable(opened.error()));
        QVERIFY(opened.error().endsWith(path));
        // Every later statement fails with the same text, and nothing crashes.
        QVERIFY(!read.ok());
        // Every later statement reports the open error unchanged.
        QCOMPARE(read.error(), opened.error());
        QVERIFY(!db.execute(QStringLiteral("update 用户表 set PassWord='x'")).ok());
    } else {
        // Some damage is only found at the first real read; either way it is reported.
        QVERIFY(!opened.ok() || !read.ok());
    }
    if (damage == u"missing")
        QVERIFY(!QFile::exists(path)); // never created by opening
}

void TestDatabase::makerRefusesToOverwrite()
{
    test::TempProgram program;
    program.makeDatabase(QStringLiteral("第一家"));
    Database db;
    if (test::TempProgram::onServer()) {
        // A server database that holds a clinic is never made again.
        QVERIFY(program.openDatabase(db).ok());
        // Making the clinic tables again must fail on a server that already holds them.
        QVERIFY(!makeClinicTables(db).ok());
    } else {
        // Making a file where one already exists is refused, and the first file must still open
        // with the usual key.
        const Status again = createSuppliedDatabase(program.databasePath(), QStringLiteral("第二家"));
        QVERIFY(!again.ok());
        QVERIFY(db.open(program.databasePath(), databasePassword()).ok());
    }
    RecordSet clinic(db);
    clinic.setSql(QStringLiteral("select 单位信息 from 单位信息"));
    QVERIFY(clinic.open().ok());
    // The first clinic's name is still there, so the refused attempt changed nothing.
    QCOMPARE(clinic.fields(0).asString(), QStringLiteral("第一家"));
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
