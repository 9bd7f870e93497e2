// The settings file: one key at a time, GBK on disk, nothing half-written.

#include "platform/profile/IniFile.h"
#include "platform/text/TextCodec.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace tessaly;

// Every test writes its own qimu.dll in a fresh temporary folder, so no case sees another's file.
class TestIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void chineseValueIsGbkOnDisk();
    void longValueIsCutAt2047Bytes();
    void unwritableFolder();
};

namespace {
// Lets the expected files be written with \n, while the files the code writes use CRLF line ends,
// as the "new file" row shows.
QByteArray crlf(const char *text) { return QByteArray(text).replace("\n", "\r\n"); }
} // namespace

void TestIniFile::reads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // hight carries blanks on both sides of the '=' and after the value; camfile is quoted.
    const QByteArray file = crlf("[password]\nps=123\n[camara]\nlow=700\nhight = 1800 \ncamfile=\"snap.exe\"\n");
    QTest::newRow("plain value") << file << "password" << "ps" << "123";
    QTest::newRow("blanks around the value are dropped") << file << "camara" << "hight" << "1800";
    QTest::newRow("enclosing quotes are dropped") << file << "camara" << "camfile" << "snap.exe";
    QTest::newRow("section and key ignore letter case") << file << "CAMARA" << "LOW" << "700";
    QTest::newRow("missing key reads empty") << file << "camara" << "driver" << "";
    QTest::newRow("missing section reads empty") << file << "company" << "address" << "";
    // The search for a key stops at the next section header.
    QTest::newRow("key of another section is not taken") << file << "password" << "low" << "";
    QTest::newRow("no file reads empty") << QByteArray("<none>") << "password" << "ps" << "";
    QTest::newRow("LF line ends") << QByteArray("[a]\nk=v\n") << "a" << "k" << "v";
    QTest::newRow("no final line end") << QByteArray("[a]\r\nk=v") << "a" << "k" << "v";
    QTest::newRow("GBK value") << (QByteArray("[company]\r\naddress=") + text::toGbk(u"长沙市芙蓉路1号") + "\r\n")
                               << "company" << "address" << "长沙市芙蓉路1号";
    // The garbage holds a NUL byte, so the length is given explicitly; sizeof - 1 drops only the
    // literal's terminator and keeps every byte after the NUL.
    static const char garbage[] = "\x01\xff\xfe[[[\x00=\n[a]\n\xff\xff==\nk=v\n";
    QTest::newRow("garbage bytes around a good line")
        << QByteArray(garbage, sizeof garbage - 1) << "a" << "k" << "v";
}

void TestIniFile::reads()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qimu.dll"));
    if (content != "<none>") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A new IniFile is made for each read, so nothing is kept between calls.
    QCOMPARE(IniFile(path).readString(section, key), expected);
}

void TestIniFile::writes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray("<none>") << "password" << "ps" << "888888"
                              << crlf("[password]\nps=888888\n");
    // Comment lines and other sections come back byte for byte; only the value of the one key
    // changes.
    QTest::newRow("replace keeps the other lines")
        << crlf("; note\n[password]\nps=1\n[camara]\nlow=700\n") << "password" << "ps" << "2"
        << crlf("; note\n[password]\nps=2\n[camara]\nlow=700\n");
    // The new key goes after the section's last key, ahead of the blank line that separates it
    // from the next section.
    QTest::newRow("new key goes to the end of its section")
        << crlf("[camara]\nlow=700\n\n[company]\nTel=1\n") << "camara" << "hight" << "1800"
        << crlf("[camara]\nlow=700\nhight=1800\n\n[company]\nTel=1\n");
    QTest::newRow("new key in a section without keys")
        << crlf("[camara]\n[company]\nTel=1\n") << "camara" << "low" << "5"
        << crlf("[camara]\nlow=5\n[company]\nTel=1\n");
    // A file without a final line end first gets a CRLF, and an empty value is still written as
    // "ps=".
    QTest::newRow("new section goes to the end")
        << crlf("[camara]\nlow=700") << "password" << "ps" << ""
        << crlf("[camara]\nlow=700\n[password]\nps=\n");
    // The section header keeps the file's case, while the replaced key line takes the caller's
    // spelling.
    QTest::newRow("key matched without regard to case")
        << crlf("[Company]\nTEL=1\n") << "company" << "Tel" << "2" << crlf("[Company]\nTel=2\n");
    // The line break in the value is written as a blank, so the value stays on one line.
    QTest::newRow("a line break in a value does not split the line")
        << QByteArray("<none>") << "company" << "address" << "一行\n两行"
        << (QByteArray("[company]\r\naddress=") + text::toGbk(u"一行 两行") + "\r\n");
}

void TestIniFile::writes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qimu.dll"));
    if (before != "<none>") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    QVERIFY(IniFile(path).writeString(section, key, value).ok());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole file is compared byte for byte, line ends included.
    QCOMPARE(f.readAll(), after);
}

void TestIniFile::chineseValueIsGbkOnDisk()
{
    QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("qimu.dll")));
    // The value mixes Chinese, ASCII and an emoji, and the read must return that exact QString.
    const QString value = QStringLiteral("张三口腔 Tel:0731-1234567 😀");
    QVERIFY(ini.writeString(QStringLiteral("company"), QStringLiteral("address"), value).ok());
    QCOMPARE(ini.readString(QStringLiteral("company"), QStringLiteral("address")), value);
    QFile f(ini.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains(QByteArray("\xd5\xc5\xc8\xfd"))); // 张三 in GBK
}

// The limit is in bytes on disk, not characters.
void TestIniFile::longValueIsCutAt2047Bytes()
{
    QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("qimu.dll")));
    // Written by another program: a longer value reads cut short.
    const auto writeRaw = [&](const QByteArray &value) {
        QFile f(ini.path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[a]\r\nk=" + value + "\r\n");
    };
    writeRaw(QByteArray(3000, 'x'));
    // 3000 bytes are cut to 2047, so 2047 'x' characters are read.
    QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("k")).size(), 2047);
    // A two-byte character is never cut in half.
    writeRaw('x' + QByteArray("\xd5\xc5").repeated(1500));
    const QString read = ini.readString(QStringLiteral("a"), QStringLiteral("k"));
    // 1 + 1023 × 2 = 2047 bytes, so 1023 of the 1500 two-byte characters fit.
    QCOMPARE(read, u'x' + QString(1023, u'张'));
    // We never write what would read back cut short: the write is refused and says why.
    const Status refused = ini.writeString(QStringLiteral("a"), QStringLiteral("k"), QString(2048, u'x'));
    QCOMPARE(refused.error(), QStringLiteral("Unable to write to %1: the value of k is longer than 2047 bytes").arg(ini.path()));
    // A refused write leaves the file untouched, so the earlier value still reads back.
    QCOMPARE(ini.readString(QStringLiteral("a"), QStringLiteral("k")), read);
}

void TestIniFile::unwritableFolder()
{
    // A folder that cannot be made (its parent is a file) fails for every user, root included;
    // a read-only folder is tried too when we are not root.
    QTemporaryDir dir;
    // A plain file named blocker stops mkpath from making blocker/tessaly under it.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList paths{dir.filePath(QStringLiteral("blocker/tessaly/qimu.dll"))};
    // Root passes permission bits, so the read-only folder is added only for other users.
    if (geteuid() != 0) {
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // Read and search for the owner, but no write, so the file cannot be made inside it.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        paths << locked + QStringLiteral("/qimu.dll");
    }
    for (const QString &path : paths) {
        const Status s = IniFile(path).writeString(QStringLiteral("password"), QStringLiteral("ps"), QStringLiteral("1"));
        QVERIFY(!s.ok());
        // This error names only the path, unlike the refused long value, which also gives the
        // reason.
        QCOMPARE(s.error(), QStringLiteral("Unable to write to ") + path);
    }
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
