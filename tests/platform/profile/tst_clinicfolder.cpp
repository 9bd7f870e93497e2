// The clinic folder named in the settings file, as the program and the database tool both read it
// before the program has copied the template.

#include "platform/base/Paths.h"
#include "platform/profile/ClinicFolder.h"
#include "platform/text/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaly;

class TestClinicFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reads_data();
    void reads();
};

void TestClinicFolder::reads_data()
{
    QTest::addColumn<QByteArray>("settings"); // "<none>": no settings file yet
    QTest::addColumn<QByteArray>("templateFile");
    QTest::addColumn<QString>("expected");

    const QByteArray none("<none>");
    // The folder name is stored GBK-encoded and holds a blank, so the reader has to decode GBK and
    // keep the blank.
    const QByteArray named = QByteArray("[password]\r\nps=\r\n[data]\r\nfolder=") + text::toGbk(u"/srv/诊所 资料")
                             + "\r\n";
    const QByteArray plain("[password]\r\nps=\r\n");
    QTest::newRow("settings file names a folder in GBK") << named << plain << QStringLiteral("/srv/诊所 资料");
    QTest::newRow("before the first copy the template's folder counts")
        << none << named << QStringLiteral("/srv/诊所 资料");
    QTest::newRow("a settings file without the key wins over the template") << plain << named << QString();
    QTest::newRow("neither names a folder") << none << plain << QString();
    QTest::newRow("no files at all") << none << none << QString();
}

void TestClinicFolder::reads()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, templateFile);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    // Both folders are pointed into the temporary folder, so real settings are never read.
    Paths paths;
    paths.settingsDir = dir.filePath(QStringLiteral("settings"));
    paths.resourceDir = dir.filePath(QStringLiteral("share"));
    const auto put = [](const QString &folder, const QByteArray &content) {
        if (content == "<none>")
            return;
        // A failed QVERIFY here leaves only the lambda, but the test is still recorded as failed.
        QVERIFY(QDir().mkpath(folder));
        // The program and the template use the same file name, qimu.dll.
        QFile file(folder + QStringLiteral("/qimu.dll"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    put(paths.settingsDir, settings);
    put(paths.resourceDir, templateFile);

    QCOMPARE(clinicFolderSetting(paths), expected);
}

QTEST_GUILESS_MAIN(TestClinicFolder)
#include "tst_clinicfolder.moc"
