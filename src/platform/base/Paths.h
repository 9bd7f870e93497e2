#pragma once

#include <QString>

namespace tessaly {

// The places the program reads and writes. Built once at start-up; tests point every one of
// them at temporary folders. Each folder path is absolute and has no trailing separator.
struct Paths {
    QString programDir;  // the running executable's folder: database, templates, snapshot files
    QString settingsDir; // stands for the Windows system directory: the settings file lives here
    QString tempDir;     // scratch files such as the compaction copy
    QString homeDir;     // the recording file lives here

    // The real places: the executable's folder, $XDG_CONFIG_HOME/tessaly (or ~/.config/tessaly),
    // the system temporary folder and the user's home.
    static Paths forRunningProgram();

    QString inProgramDir(const QString &fileName) const;
    QString inSettingsDir(const QString &fileName) const;
    QString inTempDir(const QString &fileName) const;
    QString inHomeDir(const QString &fileName) const;
};

} // namespace tessaly
