#pragma once

// The large clinic the maintenance benchmarks work on, and the bare export they are measured
// beside. Its size in MB comes from TESSALY_BENCH_DB_MB (default 200), its folder from
// TESSALY_BENCH_DIR (default the system's temporary folder).

#include "SuppliedDatabase.h"
#include "platform/database/Database.h"
#include "shell/ClinicSchema.h"
#include "shell/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace tessaly {

struct BenchDatabase {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    QString tempDir;
    qint64 bytes = 0;
};

inline int sizeInMegabytes()
{
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("TESSALY_BENCH_DB_MB", &ok);
    return ok && mb > 0 ? mb : 200;
}

// Patients, visits and, for the bulk, pictures of 256 KiB as a camera gives them (JPEG data does
// not compress, and encrypted pages never do: noise stands in well).
inline const BenchDatabase &benchDatabase()
{
    static BenchDatabase made = [] {
        BenchDatabase b;
        const QString base = qEnvironmentVariable("TESSALY_BENCH_DIR", QDir::tempPath());
        b.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tessaly-bench-XXXXXX"));
        b.path = b.dir->filePath(databaseFileName());
        b.tempDir = b.dir->filePath(QStringLiteral("temp"));
        QDir().mkpath(b.tempDir);
        if (!createSuppliedDatabase(b.path, defaultClinicName()).ok())
            qFatal("cannot make the bench database in %s", qPrintable(b.dir->path()));
        db::Database database;
        if (!database.open(b.path, databasePassword()).ok())
            qFatal("cannot open the bench database");
        constexpr int kPicture = 256 * 1024;
        const int pictures = sizeInMegabytes() * 4;
        QRandomGenerator random(7);
        QByteArray picture(kPicture, Qt::Uninitialized);
        (void)database.execute(QStringLiteral("begin"));
        for (int i = 0; i < pictures / 4; ++i) {
            (void)database.execute(QStringLiteral("insert into 患者信息 (患者姓名, 首拼, 手机电话) values (?, ?, ?)"),
                                   {QStringLiteral("患者%1").arg(i), QStringLiteral("HZ%1").arg(i),
                                    QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))});
            (void)database.execute(QStringLiteral("insert into 诊断表 (病历号, 患者ID, 患者主述) values (?, ?, ?)"),
                                   {QStringLiteral("BL%1").arg(i), i + 1, QStringLiteral("牙痛三天")});
        }
        for (int i = 0; i < pictures; ++i) {
            random.fillRange(reinterpret_cast<quint32 *>(picture.data()), kPicture / 4);
            (void)database.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"),
                                   {i / 4 + 1, picture, QStringLiteral("第%1张").arg(i)});
        }
        if (!database.execute(QStringLiteral("commit")).ok())
            qFatal("cannot fill the bench database");
        database.close();
        b.bytes = QFileInfo(b.path).size();
        return b;
    }();
    return made;
}

inline void setBytes(benchmark::State &state, qint64 bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["MB"] = double(bytes) / (1 << 20);
}

// The target of a bare export starts as an empty file: the connection may not create files.
inline void startBareExport(const QString &target)
{
    QFile::remove(target);
    QFile empty(target);
    empty.open(QIODevice::WriteOnly);
    empty.close();
}

// ATTACH ... KEY; SELECT sqlcipher_export(...); DETACH with the engine's defaults.
inline Status bareExport(db::Database &database, const QString &target)
{
    QString key = QString::fromLatin1(databasePassword());
    key.replace(u'\'', QStringLiteral("''"));
    QString file = target;
    file.replace(u'\'', QStringLiteral("''"));
    return database.execute(
        QStringLiteral("ATTACH DATABASE '%1' AS c KEY '%2'; SELECT sqlcipher_export('c'); DETACH DATABASE c;").arg(file, key));
}

// The bare export as a benchmark of its own, beside what each program measures.
inline void BM_BareExport(benchmark::State &state)
{
    const BenchDatabase &b = benchDatabase();
    const QString target = b.dir->filePath(QStringLiteral("export.db"));
    db::Database database;
    if (!database.open(b.path, databasePassword()).ok()) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        startBareExport(target);
        state.ResumeTiming();
        if (Status s = bareExport(database, target); !s)
            state.SkipWithError(qPrintable(s.error()));
    }
    QFile::remove(target);
    setBytes(state, b.bytes);
}

} // namespace tessaly
