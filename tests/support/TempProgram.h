#pragma once

#include "platform/base/Paths.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tessaly::test {

// A throw-away installation: program, settings, temporary and home folders under one temporary
// directory, optionally with a fresh supplied database and a settings template.
class TempProgram {
public:
    TempProgram();

    const Paths &paths() const { return m_paths; }
    // The folders of an installation under base: how a child program handed the folder above
    // paths().programDir finds the rest.
    static Paths layoutUnder(const QString &base);
    QString root() const { return m_dir.path(); }

    // Makes qmDB.dll in the program folder, as the install step does.
    void makeDatabase(const QString &clinicName = QStringLiteral("测试口腔诊所"));
    QString databasePath() const;
    // Writes the settings template qimu.dll beside the program (raw bytes, GBK).
    void writeTemplate(const QByteArray &content);
    QString settingsPath() const;

private:
    QTemporaryDir m_dir;
    Paths m_paths;
};

} // namespace tessaly::test
