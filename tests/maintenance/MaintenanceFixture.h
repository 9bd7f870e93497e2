#pragma once

// Shared by the maintenance tests: an installation with its data module, clinic data to fill it
// with, and ways to read the data back and to make writes fail.

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "shell/AppContext.h"
#include "shell/DatabaseFile.h"
#include "shell/TqimuDM.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <unistd.h>

namespace tessaly::test {

// What 备份 and 恢复 say.
inline const QString kBackupDone = QStringLiteral("        备份成功!         ");
inline const QString kBackupFailed = QStringLiteral("      备份失败，请重试!    ");
inline const QString kRestoreDone = QStringLiteral("   成功恢复数据!请重新运本软件!   ");
inline const QString kRestoreFailed = QStringLiteral("   恢复失败,请重试!   ");

// A program folder with a fresh clinic database, opened by the data module as at start-up.
struct Installation {
    TempProgram program;
    ScriptedDialogs dialogs;
    TqimuDM dm;
    AppContext context;

    Installation()
    {
        program.makeDatabase();
        open();
    }
    // A clinic made before the accounts, 用户表 holding passwords.
    explicit Installation(const QStringList &passwords)
    {
        program.makeDatabaseBeforeAccounts(passwords);
        open();
    }

    void open()
    {
        context.paths = program.paths();
        context.dialogs = &dialogs;
        context.dm = &dm;
        const Status opened = dm.DataModuleCreate(program.paths(), dialogs);
        if (!opened)
            qWarning("%s", qPrintable(opened.error()));
    }

    db::Database &database() { return dm.ADOCqm; }
    QString databasePath() const { return program.databasePath(); }
};

inline bool runningAsRoot() { return ::geteuid() == 0; }

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Bytes that do not repeat, so a picture that reads back is the picture that was stored.
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

inline void execute(db::Database &database, const QString &sql, const std::vector<QVariant> &params = {})
{
    const Result<qint64> done = database.execute(sql, params);
    QVERIFY2(done.ok(), qPrintable(done.error()));
}

inline void addPatients(db::Database &database, const QStringList &names)
{
    for (const QString &name : names)
        execute(database, QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {name});
}

// Pictures of pictureBytes each, in one transaction.
inline void addPictures(db::Database &database, int count, int pictureBytes)
{
    QVERIFY(database.execute(QStringLiteral("begin")).ok());
    for (int i = 0; i < count; ++i) {
        execute(database, QStringLiteral("insert into 诊断图 (诊断ID, 图像, 方向, 说明) values (?, ?, ?, ?)"),
                {i + 1, noise(pictureBytes, quint32(i)), noise(64, quint32(i) + 7u),
                 QStringLiteral("第%1张").arg(i + 1)});
    }
    QVERIFY(database.execute(QStringLiteral("commit")).ok());
}

// The file with some bytes of a page in its middle overwritten, as a failing disk leaves it; with
// many pictures stored, that page belongs to a picture, which only a read of the whole file meets.
inline QByteArray damagedCopy(QByteArray file)
{
    const qsizetype at = (file.size() / 2 / 1024) * 1024 + 100;
    file.replace(at, 64, QByteArray(64, '\x5a'));
    return file;
}

// Everything stored in the picture, patient and doctor tables, as one digest.
inline QByteArray contentDigest(db::Database &database)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &sql : {QStringLiteral("select * from 诊断图 order by ID"),
                               QStringLiteral("select * from 患者信息 order by ID"),
                               QStringLiteral("select * from 医生表 order by ID"),
                               QStringLiteral("select * from 用户表 order by ID"),
                               QStringLiteral("select * from 单位信息 order by ID")}) {
        db::RecordSet set(database);
        set.setSql(sql);
        if (!set.open().ok())
            return {};
        hash.addData(QByteArray::number(set.recordCount()));
        for (int row = 0; row < set.recordCount(); ++row) {
            for (int field = 0; field < set.fieldCount(); ++field) {
                const QVariant value = set.valueAt(row, field);
                hash.addData(value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                                      : value.toString().toUtf8());
                hash.addData("|");
            }
        }
    }
    return hash.result();
}

inline QStringList column(db::Database &database, const QString &sql)
{
    db::RecordSet set(database);
    set.setSql(sql);
    QStringList values;
    if (!set.open().ok())
        return {QStringLiteral("<cannot read>")};
    for (int row = 0; row < set.recordCount(); ++row)
        values.append(set.valueAt(row, 0).toString());
    return values;
}

inline QStringList filesIn(const QString &dir, const QString &pattern = QStringLiteral("*"))
{
    return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace tessaly::test
