// Where the program keeps its files: beside a program in a folder its user may write, and for an
// installed program (or an unwritable folder) in the per-user data folder or the folder the
// settings file names.

#include "platform/base/Paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaly;

class TestPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void places_data();
    void places();
    void settingsFolderFollowsXdgConfigHome_data();
    void settingsFolderFollowsXdgConfigHome();
};

namespace {

// "{root}" in a row stands for a temporary folder made for the row.
QString under(const QString &root, QString path) { return path.replace(QStringLiteral("{root}"), root); }

} // namespace

void TestPaths::places_data()
{
    QTest::addColumn<bool>("installed"); // a share/tessaly folder beside the executable's folder
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("xdgDataHome");
    QTest::addColumn<QString>("setting"); // what the settings file names
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("resourceDir");

    // exe is the program's own folder; shared is where an installed program's resources lie; data
    // is XDG_DATA_HOME plus tessaly; homeData is the fallback under the home folder.
    const QString exe = QStringLiteral("{root}/usr/bin");
    const QString shared = QStringLiteral("{root}/usr/share/tessaly");
    const QString data = QStringLiteral("{root}/data/tessaly");
    const QString homeData = QStringLiteral("{root}/home/.local/share/tessaly");
    const QString dataHome = QStringLiteral("{root}/data");

    QTest::newRow("writable folder keeps everything beside the program")
        << false << true << dataHome << QString() << exe << exe;
    // The rows show that programDir stays beside the program only while that folder is writable
    // and the program not installed. Otherwise it is the named settings folder if absolute and not
    // blank, else the data folder. resourceDir is shared when installed and exe when not.
    QTest::newRow("writable folder ignores the folder in the settings")
        << false << true << dataHome << QStringLiteral("{root}/clinic") << exe << exe;
    QTest::newRow("unwritable folder keeps the clinic in the data folder, templates beside the program")
        << false << false << dataHome << QString() << data << exe;
    QTest::newRow("installed program uses the data folder")
        << true << false << dataHome << QString() << data << shared;
    QTest::newRow("installed program writable by root still uses the data folder")
        << true << true << dataHome << QString() << data << shared;
    QTest::newRow("unset XDG_DATA_HOME means ~/.local/share")
        << true << false << QString() << QString() << homeData << shared;
    QTest::newRow("relative XDG_DATA_HOME is ignored")
        << true << false << QStringLiteral("data") << QString() << homeData << shared;
    QTest::newRow("folder named in the settings, trailing separator dropped")
        << true << false << dataHome << QStringLiteral("{root}/诊所 共享/") << QStringLiteral("{root}/诊所 共享")
        << shared;
    QTest::newRow("folder named in the settings, unwritable portable folder")
        << false << false << dataHome << QStringLiteral("{root}/clinic") << QStringLiteral("{root}/clinic") << exe;
    QTest::newRow("relative folder in the settings is ignored")
        << true << false << dataHome << QStringLiteral("clinic") << data << shared;
    QTest::newRow("blank folder in the settings is ignored")
        << true << false << dataHome << QStringLiteral("  ") << data << shared;
}

void TestPaths::places()
{
    QFETCH(bool, installed);
    QFETCH(bool, writable);
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, setting);
    QFETCH(QString, programDir);
    QFETCH(QString, resourceDir);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(QDir().mkpath(root + QStringLiteral("/usr/bin")));
    // The share/tessaly folder is made only for installed rows; its presence beside bin is what
    // the row calls installed.
    if (installed)
        QVERIFY(QDir().mkpath(root + QStringLiteral("/usr/share/tessaly")));

    Paths::Environment environment;
    environment.executableDir = root + QStringLiteral("/usr/bin");
    environment.executableDirWritable = writable;
    environment.homeDir = root + QStringLiteral("/home");
    environment.xdgDataHome = under(root, xdgDataHome);
    environment.tempDir = root + QStringLiteral("/tmp");

    QStringList askedIn; // the settings and resource folders the setting was read with
    // The callback stands for reading the settings file. It receives the paths known so far and
    // returns the folder the settings name, or an empty string for none.
    const Paths paths = Paths::forEnvironment(environment, [&](const Paths &known) {
        askedIn = {known.settingsDir, known.resourceDir};
        return under(root, setting);
    });

    QCOMPARE(paths.programDir, under(root, programDir));
    QCOMPARE(paths.resourceDir, under(root, resourceDir));
    // The settings folder does not depend on the row: with no XDG_CONFIG_HOME given it is
    // home/.config/tessaly.
    QCOMPARE(paths.settingsDir, root + QStringLiteral("/home/.config/tessaly"));
    QCOMPARE(paths.tempDir, root + QStringLiteral("/tmp"));
    QCOMPARE(paths.homeDir, root + QStringLiteral("/home"));
    // askedIn stays empty if the callback is never called. When it is called, it must already have
    // been given the final settings and resource folders, so both are settled before the setting
    // is read.
    if (!askedIn.isEmpty())
        QCOMPARE(askedIn, (QStringList{paths.settingsDir, paths.resourceDir}));
}

void TestPaths::settingsFolderFollowsXdgConfigHome_data()
{
    QTest::addColumn<QString>("xdgConfigHome");
    QTest::addColumn<QString>("settingsDir");

    QTest::newRow("set") << QStringLiteral("/etc/xdg-user") << QStringLiteral("/etc/xdg-user/tessaly");
    QTest::newRow("unset means ~/.config") << QString() << QStringLiteral("/home/u/.config/tessaly");
    QTest::newRow("relative is ignored") << QStringLiteral("cfg") << QStringLiteral("/home/u/.config/tessaly");
}

void TestPaths::settingsFolderFollowsXdgConfigHome()
{
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, settingsDir);

    Paths::Environment environment;
    // The executable folder need not exist, and an empty callback means no setting is read; the
    // settings folder is found all the same.
    environment.executableDir = QStringLiteral("/nonexistent/bin");
    environment.homeDir = QStringLiteral("/home/u");
    environment.xdgConfigHome = xdgConfigHome;
    QCOMPARE(Paths::forEnvironment(environment, {}).settingsDir, settingsDir);
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
