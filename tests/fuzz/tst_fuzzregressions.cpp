// Every input that ever crashed, hung or broke a property of a fuzz target is kept in
// fuzz/crashers/<target>/ and replayed here, together with the seed corpora in
// fuzz/corpus/<target>/, through the very functions the fuzzers run.

#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tessaly::fuzz;

namespace {

// Pairs a folder name with the function the fuzzer calls, so one name selects both
// fuzz/crashers/<name> and fuzz/corpus/<name>.
struct NamedTarget {
    const char *name;
    Target run;
};

// The index into this table is the "target" column of each test row, and replays() uses it to pick
// the function. A new entry here is enough for its folders to be replayed.
constexpr NamedTarget kTargets[] = {
    {"rtf", rtf::fuzzOne},   {"dib", dib::fuzzOne},   {"ini", ini::fuzzOne},
    {"bmp", bmp::fuzzOne},   {"jpeg", jpeg::fuzzOne}, {"pinyin", pinyin::fuzzOne},
};

} // namespace

class TestFuzzRegressions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void replays_data();
    void replays();
};

void TestFuzzRegressions::initTestCase()
{
    // Without this check, a wrong TESSALY_FUZZ_DIR would give zero rows, and the run would pass
    // with nothing replayed.
    QVERIFY2(QDir(QStringLiteral(TESSALY_FUZZ_DIR "/corpus")).exists(), TESSALY_FUZZ_DIR "/corpus is missing");
}

void TestFuzzRegressions::replays_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");
    const QDir fuzzDir(QStringLiteral(TESSALY_FUZZ_DIR));
    for (int t = 0; t < int(std::size(kTargets)); ++t) {
        const QString name = QString::fromLatin1(kTargets[t].name);
        for (const char *kind : {"crashers", "corpus"}) {
            const QDir dir(fuzzDir.filePath(QLatin1String(kind) + u'/' + name));
            // A missing folder gives an empty list and so no rows. QDir::Name keeps the row order
            // stable between runs.
            for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
                const QString row = QStringLiteral("%1 %2/%3").arg(QLatin1String(kind), name, file);
                QTest::newRow(qPrintable(row)) << t << dir.filePath(file);
            }
        }
    }
}

void TestFuzzRegressions::replays()
{
    QFETCH(int, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray input = file.readAll();
    // The target reports its outcome as text: an empty string is a pass, and anything else is the
    // failure message shown by QVERIFY2.
    const std::string failed = kTargets[target].run(reinterpret_cast<const std::uint8_t *>(input.constData()),
                                                    std::size_t(input.size()));
    QVERIFY2(failed.empty(), failed.c_str());
}

QTEST_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
