#pragma once

#include "platform/base/Paths.h"
#include "platform/base/Status.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace tessaly::db {
class Database;
}

namespace tessaly::test {

// A throw-away installation: program, settings, temporary and home folders under one temporary
// directory, optionally with a fresh supplied database and a settings template. Passwords made
// while it exists are hashed at the lowest cost (PasswordHash::setCostForTests).
class TempProgram {
public:
    TempProgram();
    ~TempProgram();
    TempProgram(const TempProgram &) = delete;
    TempProgram &operator=(const TempProgram &) = delete;

    // True when the suite runs against the throwaway database server (TESSALY_TEST_ENGINE=server
    // and TESSALY_TEST_PG naming the server): makeDatabase then makes a fresh database there and
    // points the installation at it with server.ini.
    static bool onServer();

    const Paths &paths() const { return m_paths; }
    // The folders of an installation under base: how a child program handed the folder above
    // paths().programDir finds the rest.
    static Paths layoutUnder(const QString &base);
    QString root() const { return m_dir.path(); }

    // Makes qmDB.dll in the program folder, as the install step does (or, on the server, a new
    // clinic database there).
    void makeDatabase(const QString &clinicName = QStringLiteral("测试口腔诊所"));
    // Makes a clinic as it was made before the accounts and the history: the six tables only,
    // the login's password in 用户表 as typed (one row for each of passwords).
    void makeDatabaseBeforeAccounts(const QStringList &passwords = {QStringLiteral("888888")},
                                    const QString &clinicName = QStringLiteral("测试口腔诊所"));
    // A server's connection string ("host=... port=... user=... dbname=...") with another database.
    static QString withDatabase(const QString &connection, const QString &database);
    // Points the installation whose settings live in settingsDir at the server database of a
    // connection string: server.ini as a clinic writes it.
    static void pointAtServer(const QString &settingsDir, const QString &connection);
    // On the server: a new database with no clinic in it, this installation pointed at it.
    void makeEmptyServerDatabase();
    // The server database makeDatabase made, as a libpq connection string; empty for a file.
    const QString &serverConnection() const { return m_server; }
    QString databasePath() const;
    // Opens a connection of its own to the clinic makeDatabase made, file or server.
    Status openDatabase(db::Database &database) const;
    // Writes the settings template qimu.dll beside the program (raw bytes, GBK).
    void writeTemplate(const QByteArray &content);
    QString settingsPath() const;

private:
    QTemporaryDir m_dir;
    Paths m_paths;
    QString m_serverDatabase;
    QString m_server;
};

} // namespace tessaly::test
