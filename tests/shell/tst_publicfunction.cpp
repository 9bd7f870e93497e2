// The clinic's identity: settings bootstrap, contact details, header text and clinic name.

#include "platform/text/TextCodec.h"
#include "shell/TqimuDM.h"
#include "shell/publicfunction.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QtTest>

using namespace tessaly;

class TestPublicFunction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitString_data();
    void splitString();
    void headerText_data();
    void headerText();
    void bootstrap_data();
    void bootstrap();
    void clinicName_data();
    void clinicName();
};

void TestPublicFunction::splitString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty text gives no items") << "" << QStringList{};
    QTest::newRow("no separator gives one item") << "abc" << QStringList{"abc"};
    QTest::newRow("four values") << "A-B-C-D" << QStringList{"A", "B", "C", "D"};
    // SplitString keeps empty pieces: two separators in a row yield an empty item between them
    // rather than being merged.
    QTest::newRow("doubled separator gives an empty item") << "a--b" << QStringList{"a", "", "b"};
    // Every separator adds one item, so three separators alone give four items, all empty.
    QTest::newRow("three separators alone give four empty items") << "---" << QStringList{"", "", "", ""};
    QTest::newRow("trailing separator") << "a-" << QStringList{"a", ""};
}

void TestPublicFunction::splitString()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(SplitString(text, u'-'), items);
}

void TestPublicFunction::headerText_data()
{
    // The four contact values, in the argument order of WriteClinicContact.
    QTest::addColumn<QStringList>("contact"); // address, phone, Tel, webAddress
    QTest::addColumn<QString>("header");
    QTest::newRow("all four values")
        << QStringList{"芙蓉路1号", "84451234", "13800138000", "www.example.cn"}
        << "诊所地址:芙蓉路1号\n电话:84451234  手机:13800138000\n网址:www.example.cn";
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << "诊所地址:\n电话:  手机:\n网址:";
    // The contact is stored as one hyphen-joined string and the header splits it on hyphens, so
    // "0731-1234567" becomes two pieces: the phone reads 0731, the mobile reads 1234567 and the
    // web address reads the mobile number.
    QTest::newRow("a hyphen in the phone moves every later piece on")
        << QStringList{"芙蓉路1号", "0731-1234567", "13800138000", "www.example.cn"}
        << "诊所地址:芙蓉路1号\n电话:0731  手机:1234567\n网址:13800138000";
}

void TestPublicFunction::headerText()
{
    QFETCH(QStringList, contact);
    QFETCH(QString, header);
    // Each row gets a fresh program directory, so no row sees another row's settings.
    test::TempProgram program;
    QVERIFY(WriteClinicContact(program.paths(), contact[0], contact[1], contact[2], contact[3]).ok());
    // What is read back is the four values joined by '-', the same string the header text is split
    // from.
    QCOMPARE(ReadClinicContact(program.paths()), contact.join(u'-'));
    QCOMPARE(ClinicHeaderText(program.paths()), header);
}

void TestPublicFunction::bootstrap_data()
{
    QTest::addColumn<bool>("settingsExist");
    QTest::addColumn<bool>("templateExists");
    QTest::addColumn<QString>("expectedPs");
    // With no settings file, the template is copied to become it, so its ps value is read.
    QTest::newRow("no settings, template: copied") << false << true << "from-template";
    QTest::newRow("no settings, no template: empty values") << false << false << "";
    QTest::newRow("settings present, template missing: settings used") << true << false << "own";
    QTest::newRow("settings present win over the template") << true << true << "own";
}

void TestPublicFunction::bootstrap()
{
    QFETCH(bool, settingsExist);
    QFETCH(bool, templateExists);
    QFETCH(QString, expectedPs);
    test::TempProgram program;
    if (templateExists)
        program.writeTemplate("[password]\r\nps=from-template\r\n");
    if (settingsExist) {
        QFile f(program.settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[password]\r\nps=own\r\n");
    }
    const IniFile settings = OpenSettingsFile(program.paths());
    QCOMPARE(settings.path(), program.settingsPath());
    QCOMPARE(settings.readString(QStringLiteral("password"), QStringLiteral("ps")), expectedPs);
    // The settings file exists afterwards only if it was already there or the template was copied;
    // opening alone does not create it.
    QCOMPARE(QFile::exists(program.settingsPath()), settingsExist || templateExists);
    // The first write creates the file when there was none to copy.
    QVERIFY(settings.writeString(QStringLiteral("camara"), QStringLiteral("low"), QStringLiteral("700")).ok());
    // A second open reads the file from disk, so this shows the write was saved and not only held
    // in memory.
    QCOMPARE(OpenSettingsFile(program.paths()).readString(QStringLiteral("camara"), QStringLiteral("low")),
             QStringLiteral("700"));
}

void TestPublicFunction::clinicName_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");
    // An empty statement runs no SQL, leaving only the row that makeDatabase put in the table.
    QTest::newRow("the supplied row") << "" << "长沙 南湖口腔";
    QTest::newRow("empty table reads empty") << "delete from 单位信息" << "";
    // The insert adds a second row after the supplied one; ReadClinicName still returns the first.
    QTest::newRow("first of several rows") << "insert into 单位信息 (单位信息) values ('另一家')" << "长沙 南湖口腔";
}

void TestPublicFunction::clinicName()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    test::TempProgram program;
    program.makeDatabase(QStringLiteral("长沙 南湖口腔"));
    test::ScriptedDialogs dialogs;
    TqimuDM dm;
    // The data module opens the database made above, and any boxes it raises go to the scripted
    // dialogs.
    QVERIFY(dm.DataModuleCreate(program.paths(), dialogs).ok());
    if (!statement.isEmpty())
        QVERIFY(dm.ADOCqm.execute(statement).ok());
    const Result<QString> name = ReadClinicName(dm);
    QVERIFY(name.ok());
    QCOMPARE(*name, expected);
    // Neither opening the data module nor reading the name may show any box.
    QVERIFY(dialogs.shown.isEmpty());
}

QTEST_MAIN(TestPublicFunction)
#include "tst_publicfunction.moc"
