// Passwords kept as Argon2id hashes: what matches, what does not, what a stored hash says of its
// cost, and that the program itself hashes at the full cost.

#include "platform/base/PasswordHash.h"

#include <QRegularExpression>
#include <QtTest>

using namespace tessaly;

class TestPasswordHash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every case but the full-cost one hashes at the lowest cost.
    void init() { PasswordHash::setCostForTests(PasswordHash::lowestCost()); }
    // Passing nullopt returns to the program's own cost, so one case's setting never reaches the
    // next.
    void cleanup() { PasswordHash::setCostForTests(std::nullopt); }

    void theProgramHashesAtTheFullCost();
    void matches_data();
    void matches();
    void sameTwiceGivesTwoHashes();
    void notAHash_data();
    void notAHash();
    void rehashWhenTheCostChanged();
};

namespace {

struct Parsed {
    QString algorithm;
    // Both numbers stay 0 and the algorithm stays empty for any text that does not match the form,
    // which then fails the comparisons made with them.
    qint64 memoryKiB = 0;
    qint64 passes = 0;
};

// "$argon2id$v=19$m=262144,t=3,p=1$salt$hash"
Parsed parse(const QString &hash)
{
    // The pattern is anchored at both ends and fixes v=19 and p=1, so a hash with another version
    // or parallelism does not parse. The salt and hash parts may be any text without '$'.
    static const QRegularExpression form(QStringLiteral(R"(^\$(argon2id)\$v=19\$m=(\d+),t=(\d+),p=1\$[^$]+\$[^$]+$)"));
    const QRegularExpressionMatch m = form.match(hash);
    if (!m.hasMatch())
        return {};
    // Capture 1 is the algorithm, 2 the memory in KiB from m=, and 3 the passes from t=.
    return {m.captured(1), m.captured(2).toLongLong(), m.captured(3).toLongLong()};
}

} // namespace

void TestPasswordHash::theProgramHashesAtTheFullCost()
{
    // For this case only, this undoes the lowest cost that init set, and cleanup sets it back
    // afterwards.
    PasswordHash::setCostForTests(std::nullopt);
    const Result<QString> hash = PasswordHash::make(QStringLiteral("888888"));
    QVERIFY2(hash.ok(), qPrintable(hash.error()));
    const Parsed parsed = parse(*hash);
    QCOMPARE(parsed.algorithm, QStringLiteral("argon2id"));
    QVERIFY2(parsed.memoryKiB >= 64 * 1024, qPrintable(*hash));
    QVERIFY2(parsed.passes >= 3, qPrintable(*hash));
    // The m= field counts KiB while memoryBytes counts bytes, hence the factor of 1024: m=65536 is
    // 64 MiB, the floor checked above.
    QCOMPARE(quint64(parsed.memoryKiB) * 1024u, quint64(PasswordHash::fullCost().memoryBytes));
    QCOMPARE(quint64(parsed.passes), quint64(PasswordHash::fullCost().passes));
    QVERIFY(PasswordHash::matches(*hash, QStringLiteral("888888")));
    QVERIFY(!PasswordHash::needsRehash(*hash));
}

void TestPasswordHash::matches_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the same password") << "n3w-Pass" << "n3w-Pass" << true;
    QTest::newRow("one character other") << "n3w-Pass" << "n3w-Pasz" << false;
    QTest::newRow("letter case counts") << "n3w-Pass" << "N3W-PASS" << false;
    QTest::newRow("a trailing blank counts") << "n3w-Pass" << "n3w-Pass " << false;
    QTest::newRow("Chinese characters") << "牙科诊所2026" << "牙科诊所2026" << true;
    QTest::newRow("a Chinese character other") << "牙科诊所2026" << "牙医诊所2026" << false;
    // An empty password still hashes, and it matches only an empty entry.
    QTest::newRow("an empty password") << "" << "" << true;
    QTest::newRow("nothing typed for a password") << "888888" << "" << false;
    QTest::newRow("a quote is a character") << "a'b" << "a'b" << true;
    QTest::newRow("a long password") << QString(500, u'密') << QString(500, u'密') << true;
    QTest::newRow("a long password one shorter") << QString(500, u'密') << QString(499, u'密') << false;
}

void TestPasswordHash::matches()
{
    QFETCH(QString, password);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    const Result<QString> hash = PasswordHash::make(password);
    QVERIFY2(hash.ok(), qPrintable(hash.error()));
    QCOMPARE(PasswordHash::matches(*hash, typed), matches);
}

void TestPasswordHash::sameTwiceGivesTwoHashes()
{
    const Result<QString> first = PasswordHash::make(QStringLiteral("888888"));
    const Result<QString> second = PasswordHash::make(QStringLiteral("888888"));
    QVERIFY(first.ok() && second.ok());
    // matches must read the salt back out of each text, since the same password gave two different
    // strings.
    QVERIFY(*first != *second); // each with a salt of its own
    QVERIFY(PasswordHash::matches(*first, QStringLiteral("888888")));
    QVERIFY(PasswordHash::matches(*second, QStringLiteral("888888")));
}

void TestPasswordHash::notAHash_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << "";
    QTest::newRow("a password as typed") << "888888";
    QTest::newRow("the marker of a moved password") << "已加密";
    QTest::newRow("cut short") << "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ";
    QTest::newRow("longer than any hash") << QString(300, u'$');
}

void TestPasswordHash::notAHash()
{
    QFETCH(QString, stored);
    // Even the stored text typed back as the password fails, so a value kept as typed never
    // matches, and needsRehash marks every such value to be made again.
    QVERIFY(!PasswordHash::matches(stored, stored));
    QVERIFY(!PasswordHash::matches(stored, QStringLiteral("888888")));
    QVERIFY(PasswordHash::needsRehash(stored));
}

void TestPasswordHash::rehashWhenTheCostChanged()
{
    const Result<QString> cheap = PasswordHash::make(QStringLiteral("888888"));
    QVERIFY(cheap.ok());
    // Made and checked at the same lowest cost, the hash needs no rehash.
    QVERIFY(!PasswordHash::needsRehash(*cheap));
    PasswordHash::Cost more = PasswordHash::lowestCost();
    more.passes += 1;
    PasswordHash::setCostForTests(more);
    // One pass more than the cost in the hash's t= is enough to mark it for rehashing.
    QVERIFY(PasswordHash::needsRehash(*cheap));
    // It still verifies: the cost it was made with is in the text.
    QVERIFY(PasswordHash::matches(*cheap, QStringLiteral("888888")));
    const Result<QString> again = PasswordHash::make(QStringLiteral("888888"));
    QVERIFY(again.ok());
    // A new hash takes the raised cost, and so it needs no rehash under it.
    QCOMPARE(parse(*again).passes, qint64(more.passes));
    QVERIFY(!PasswordHash::needsRehash(*again));
}

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_passwordhash.moc"
