#include "support/TempProgram.h"

#include "SuppliedDatabase.h"
#include "app/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace tessaly::test {

TempProgram::TempProgram()
{
    // A space and Chinese characters in the path, as a clinic's folder may have.
    const QString base = m_dir.path() + QStringLiteral("/牙科 程序");
    m_paths.programDir = base + QStringLiteral("/program");
    m_paths.settingsDir = base + QStringLiteral("/settings");
    m_paths.tempDir = base + QStringLiteral("/temp");
    m_paths.homeDir = base + QStringLiteral("/home");
    for (const QString &dir : {m_paths.programDir, m_paths.settingsDir, m_paths.tempDir, m_paths.homeDir})
        QDir().mkpath(dir);
}

void TempProgram::makeDatabase(const QString &clinicName)
{
    const Status made = createSuppliedDatabase(databasePath(), clinicName);
    QVERIFY2(made.ok(), qPrintable(made.error()));
}

QString TempProgram::databasePath() const { return m_paths.inProgramDir(databaseFileName()); }

void TempProgram::writeTemplate(const QByteArray &content)
{
    QFile file(m_paths.inProgramDir(QStringLiteral("qimu.dll")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString TempProgram::settingsPath() const { return m_paths.inSettingsDir(QStringLiteral("qimu.dll")); }

} // namespace tessaly::test
