/*
 * Runs replaceFile and writeScratchFile through the one helper writeWith, so each case is a row
 * for both writers. The cases are a whole write over a longer old file, a write stopped partway by
 * the size limit FileSizeLimit sets for its scope, and a write into a folder that cannot be made.
 * After a failure, a replaced file must still hold its old content and a scratch file must be
 * gone. Both writers must report the system's own error text.
 */
#include "platform/base/FileWrite.h"
#include "support/FileSizeLimit.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

using namespace tessaly;
using tessaly::test::FileSizeLimit;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that is missing or can't be read gives an empty array, which never equals a nonempty
    // expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A failed check here records the failure but returns only from put, so the calling test goes
    // on to its own checks.
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Letters cycle from a to z, so any shifted or cut write differs from the expected bytes
    // within 26 bytes of the damage.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

enum class Writer { Replace, Scratch };

Status writeWith(Writer writer, const QString &path, const QByteArray &bytes)
{
    return writer == Writer::Replace ? replaceFile(path, bytes) : writeScratchFile(path, bytes);
}

// A row for each writer and each size.
void addWriterRows(std::initializer_list<qsizetype> sizes)
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<qsizetype>("size");
    for (const auto &[name, writer] : {std::pair("replace", Writer::Replace), std::pair("scratch", Writer::Scratch)}) {
        for (qsizetype size : sizes)
            QTest::addRow("%s %lld", name, qlonglong(size)) << writer << size;
    }
}

} // namespace

class TestFileWrite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesWhole_data();
    void writesWhole();
    void fullDisk_data();
    void fullDisk();
    void unwritableFolder_data();
    void unwritableFolder();
};

void TestFileWrite::writesWhole_data()
{
    addWriterRows({0, 500, 3'000'000}); // empty, less than a write buffer, more than one
}

void TestFileWrite::writesWhole()
{
    QFETCH(Writer, writer);
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("文件.bin"));
    put(path, QByteArray(size + 100, 'o')); // a longer old file leaves nothing behind
    const QByteArray bytes = pattern(size);
    const Status s = writeWith(writer, path, bytes);
    QVERIFY2(s.ok(), qPrintable(s.error()));
    QCOMPARE(contentOf(path), bytes);
}

void TestFileWrite::fullDisk_data()
{
    addWriterRows({5000, 200'000}); // the smaller was once committed cut short as a success
}

// The write fails with the system's reason. A replaced file is still the old one; a scratch file
// is gone rather than left cut short.
void TestFileWrite::fullDisk()
{
    QFETCH(Writer, writer);
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.bin"));
    const QByteArray old = pattern(100);
    put(path, old);

    Status s;
    {
        // The limit lasts only for the guard's scope, so the reads and the folder listing below
        // run without it. Both sizes, 5000 and 200'000, are larger than its 1000.
        FileSizeLimit limit(1000);
        s = writeWith(writer, path, pattern(size));
    }
    QVERIFY(!s.ok());
    QCOMPARE(s.error(), QString::fromLocal8Bit(std::strerror(EFBIG))); // "File too large"
    if (writer == Writer::Replace)
        QCOMPARE(contentOf(path), old);
    else
        QVERIFY(!QFileInfo::exists(path));
    // Hidden is included so that any leftover temporary file is counted, dot files too. A replace
    // must leave only old.bin, and a scratch write must leave nothing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), writer == Writer::Replace ? 1 : 0);
}

void TestFileWrite::unwritableFolder_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::newRow("replace") << Writer::Replace;
    QTest::newRow("scratch") << Writer::Scratch;
}

void TestFileWrite::unwritableFolder()
{
    QFETCH(Writer, writer);
    // New folders can't be made under /proc, so this fails for any user. The error must be a real
    // system reason, neither empty nor "Unknown error".
    const Status s = writeWith(writer, QStringLiteral("/proc/no-such-folder/file.bin"), pattern(10));
    QVERIFY(!s.ok());
    QVERIFY2(!s.error().isEmpty() && s.error() != QStringLiteral("Unknown error"), qPrintable(s.error()));
}

QTEST_GUILESS_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
