#pragma once

#include <QString>

#include <functional>

namespace tessaly {

// The places the program reads and writes. Built once at start-up; tests point every one of
// them at temporary folders. Each folder path is absolute and has no trailing separator.
struct Paths {
    QString programDir;  // the clinic's files: the database, snapshot and report scratch files
    QString resourceDir; // read-only files that come with the program: settings template, help
    QString settingsDir; // stands for the Windows system directory: the settings file lives here
    QString tempDir;     // scratch files such as the compaction copy
    QString homeDir;     // the recording file lives here

    // The folder the settings file names for the clinic's files, or empty. It is given the paths
    // found so far: the settings and resource folders are set, the program folder is not.
    using ClinicFolderSetting = std::function<QString(const Paths &)>;

    // What decides the places.
    struct Environment {
        QString executableDir;
        bool executableDirWritable = false;
        QString homeDir;
        QString xdgConfigHome; // as the variables hold them: empty or relative means unset
        QString xdgDataHome;
        QString tempDir;
    };

    // A program whose folder this user may write (a build tree, a portable copy) keeps everything
    // in that folder. An installed program, one with its read-only files in
    // <executable folder>/../share/tessaly as the Debian package lays it out, and a program in a
    // folder this user may not write, keep the clinic's files in the folder the settings file
    // names (absolute paths only), or else in $XDG_DATA_HOME/tessaly (~/.local/share/tessaly).
    // The settings file is $XDG_CONFIG_HOME/tessaly (~/.config/tessaly) in every case.
    static Paths forEnvironment(const Environment &environment, const ClinicFolderSetting &clinicFolder);
    static Paths forRunningProgram(const ClinicFolderSetting &clinicFolder);
    static Environment runningEnvironment();

    // The per-user data folder an installed program falls back to.
    static QString userDataDir(const Environment &environment);

    QString inProgramDir(const QString &fileName) const;
    QString inResourceDir(const QString &fileName) const;
    QString inSettingsDir(const QString &fileName) const;
    QString inTempDir(const QString &fileName) const;
    QString inHomeDir(const QString &fileName) const;
};

} // namespace tessaly
