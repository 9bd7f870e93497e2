#include "support/TempProgram.h"

#include "SuppliedDatabase.h"
#include "shell/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace tessaly::test {

TempProgram::TempProgram()
{
    // A space and Chinese characters in the path, as a clinic's folder may have.
    m_paths = layoutUnder(m_dir.path() + QStringLiteral("/牙科 程序"));
    for (const QString &dir : {m_paths.programDir, m_paths.settingsDir, m_paths.tempDir, m_paths.homeDir})
        QDir().mkpath(dir);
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

void TempProgram::makeDatabase(const QString &clinicName)
{
    const Status made = createSuppliedDatabase(databasePath(), clinicName);
    QVERIFY2(made.ok(), qPrintable(made.error()));
}

QString TempProgram::databasePath() const { return m_paths.inProgramDir(databaseFileName()); }

void TempProgram::writeTemplate(const QByteArray &content)
{
    QFile file(m_paths.inResourceDir(QStringLiteral("qimu.dll")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString TempProgram::settingsPath() const { return m_paths.inSettingsDir(QStringLiteral("qimu.dll")); }

} // namespace tessaly::test
