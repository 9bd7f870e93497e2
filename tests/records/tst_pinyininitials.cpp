/*
 * Tests the conversion of a name to upper-case pinyin initials. The byte-level PinyinInitials
 * reads a GBK name two bytes at a time: it maps each character of the two levels to its letter,
 * copies ASCII bytes as they are, and drops or copies any other byte as the rows below expect.
 * PinyinInitialOf answers for a single lead and trail pair, and the QString overload takes a typed
 * name. Each `_data` slot fills a table that QTest feeds, row by row, to the slot of the same name
 * without the suffix.
 */
#include "records/PinyinInitials.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestPinyinInitials : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initials_data();
    void initials();
    void firstLevelRunEnds_data();
    void firstLevelRunEnds();
    void initialsOfTypedName_data();
    void initialsOfTypedName();
};

void TestPinyinInitials::initials_data()
{
    // The input is raw bytes and the result is compared byte for byte, so the expected column is a
    // QByteArray too.
    QTest::addColumn<QByteArray>("gbkName");
    QTest::addColumn<QByteArray>("expected");

    // Names, as GBK bytes.
    QTest::newRow("张三 gives ZS") << "\xD5\xC5\xC8\xFD"_ba << "ZS"_ba;
    // A two-character surname still gives one letter per character: eight bytes become four
    // initials.
    QTest::newRow("欧阳晓明 gives OYXM") << "\xC5\xB7\xD1\xF4\xCF\xFE\xC3\xF7"_ba << "OYXM"_ba;
    QTest::newRow("赵钱孙李周吴郑王冯陈 gives ZQSLZWZWFC")
        << "\xD5\xD4\xC7\xAE\xCB\xEF\xC0\xEE\xD6\xDC\xCE\xE2\xD6\xA3\xCD\xF5\xB7\xEB\xB3\xC2"_ba
        << "ZQSLZWZWFC"_ba;
    // This code is a one-code S run between two C runs, so it checks that the lookup honours run
    // borders exactly.
    QTest::newRow("参 is S amid the C run") << "\xB2\xCE"_ba << "S"_ba;
    // The second level runs from lead D8 to lead F7, with trails A1 to FE; rows 32 to 35 pin its
    // first and last codes.
    QTest::newRow("亍 first of the second level gives C") << "\xD8\xA1"_ba << "C"_ba;
    QTest::newRow("last of row D8 gives G") << "\xD8\xFE"_ba << "G"_ba;
    QTest::newRow("first of row F7 gives A") << "\xF7\xA1"_ba << "A"_ba;
    QTest::newRow("last second-level code F7FE gives Z") << "\xF7\xFE"_ba << "Z"_ba;

    // ASCII passes through.
    QTest::newRow("Tom 2 stays Tom 2") << "Tom 2"_ba << "Tom 2"_ba;
    QTest::newRow("A张 gives AZ") << "A\xD5\xC5"_ba << "AZ"_ba;
    // Latin letters are not upper-cased; only characters mapped from GBK come out as capitals.
    QTest::newRow("lower-case Latin keeps its case") << "li\xD5\xC5"_ba << "liZ"_ba;
    QTest::newRow("empty name gives empty initials") << QByteArray() << QByteArray();

    // Symbols and the three characters without an initial.
    QTest::newRow("middle dot in 张·三 gives nothing") << "\xD5\xC5\xA1\xA4\xC8\xFD"_ba << "ZS"_ba;
    QTest::newRow("full-width A (A3C1) gives nothing") << "\xA3\xC1\xD5\xC5"_ba << "Z"_ba;
    // The two adjacent literals join into one two-byte array. The lead A0 takes the following 'A'
    // as its trail, so that ASCII letter is consumed and nothing is output.
    QTest::newRow("lead byte A0 swallows its trail byte") << "\xA0" "A"_ba << ""_ba;
    // The three characters without an initial give a space rather than nothing, so the names on
    // either side stay apart: "Z S".
    QTest::newRow("饣 E2BB gives a space") << "\xD5\xC5\xE2\xBB\xC8\xFD"_ba << "Z S"_ba;
    QTest::newRow("ECEA gives a space") << "\xEC\xEA"_ba << " "_ba;
    QTest::newRow("F2AE gives a space") << "\xF2\xAE"_ba << " "_ba;

    // Lead bytes and trail bytes outside the two levels.
    QTest::newRow("lead bytes F8 to FE give nothing")
        << "\xF8\xA1\xFA\xB0\xFE\xFE\xD5\xC5"_ba << "Z"_ba;
    // A second-level lead needs a trail from A1 to FE; with trail 40 or FF the pair is dropped
    // whole.
    QTest::newRow("second-level lead with trail 40 gives nothing") << "\xD8\x40"_ba << ""_ba;
    QTest::newRow("second-level lead with trail FF gives nothing") << "\xF7\xFF"_ba << ""_ba;
    // Leads whose whole row lies inside one letter's run give that letter for any trail, even 40,
    // FF or A0.
    QTest::newRow("whole-row lead B1 with trail 40 gives B") << "\xB1\x40"_ba << "B"_ba;
    QTest::newRow("whole-row lead D7 with trail FF gives Z") << "\xD7\xFF"_ba << "Z"_ba;
    QTest::newRow("whole-row lead BC with trail A0 gives J") << "\xBC\xA0"_ba << "J"_ba;
    // Leads whose row crosses a run border (B0, C4, D4) need a trail inside the table, or the pair
    // gives nothing.
    QTest::newRow("range lead B0 with trail 40 gives nothing") << "\xB0\x40"_ba << ""_ba;
    QTest::newRow("range lead C4 with trail FF gives nothing") << "\xC4\xFF"_ba << ""_ba;
    QTest::newRow("range lead D4 with trail A0 gives nothing") << "\xD4\xA0"_ba << ""_ba;

    // Byte alignment: GBK extension, cut-off characters.
    QTest::newRow("extension 丂 (8140): lead copied, trail starts next unit")
        << "\x81\x40\xD5\xC5"_ba << "\x81\x40Z"_ba;
    QTest::newRow("extension trail above A0 pairs with the next lead")
        << "\x81\xA1\xD5\xC5\xC8\xFD"_ba << "\x81P\xFD"_ba;
    // A lead byte at the very end has no trail, so it is copied as it is.
    QTest::newRow("cut-off last byte is copied") << "\xD5\xC5\xC8"_ba << "Z\xC8"_ba;
    QTest::newRow("single high byte is copied") << "\xFF"_ba << "\xFF"_ba;
}

void TestPinyinInitials::initials()
{
    QFETCH(QByteArray, gbkName);
    QFETCH(QByteArray, expected);
    // The QByteArrayView overload is the byte-level path; initialsOfTypedName below covers the
    // QString overload.
    QCOMPARE(tessaly::PinyinInitials(QByteArrayView(gbkName)), expected);
}

// Both ends of every run of the first level, written down from the table of initials.
void TestPinyinInitials::firstLevelRunEnds_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<char>("letter");

    // first and last are inclusive codes written as lead * 256 + trail.
    struct Run {
        char letter;
        int first;
        int last;
    };
    // Each run starts one code past the previous run's last, from B0A1 to D7FE. The single-code S
    // run splits C in two, and I, U and V have no run.
    const Run runs[] = {
        {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB2CD},
        {'S', 0xB2CE, 0xB2CE}, {'C', 0xB2CF, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
        {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD},
        {'H', 0xB9FE, 0xBBF6}, {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB},
        {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2}, {'N', 0xC4C3, 0xC5B5},
        {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
        {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9},
        {'W', 0xCDDA, 0xCEF3}, {'X', 0xCEF4, 0xD1B8}, {'Y', 0xD1B9, 0xD4D0},
        {'Z', 0xD4D1, 0xD7FE},
    };
    for (const Run &run : runs) {
        // There are two rows per run, so the 25 runs give 50 rows. Names such as "S starts at
        // B2CE" and "S ends at B2CE" still differ.
        QTest::addRow("%c starts at %04X", run.letter, run.first) << run.first << run.letter;
        QTest::addRow("%c ends at %04X", run.letter, run.last) << run.last << run.letter;
    }
}

void TestPinyinInitials::firstLevelRunEnds()
{
    QFETCH(int, code);
    QFETCH(char, letter);
    // For example, 0xB0A1 splits into lead 0xB0 and trail 0xA1.
    const auto lead = static_cast<unsigned char>(code >> 8);
    const auto trail = static_cast<unsigned char>(code & 0xFF);
    // An empty optional means the pair has no initial, so has_value is checked before the letter
    // is compared.
    const std::optional<char> initial = tessaly::PinyinInitialOf(lead, trail);
    QVERIFY2(initial.has_value(), "no initial");
    QCOMPARE(*initial, letter);

    // The array holds exactly the two bytes and no terminator. The whole-name path must then give
    // the same single letter as PinyinInitialOf.
    const char asName[] = {static_cast<char>(lead), static_cast<char>(trail)};
    QCOMPARE(tessaly::PinyinInitials(QByteArrayView(asName)), QByteArray(1, letter));
}

void TestPinyinInitials::initialsOfTypedName_data()
{
    // These rows go through the QString overload: the typed name is turned into GBK bytes and the
    // result comes back as a QString.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("张三 gives ZS") << u"张三"_s << u"ZS"_s;
    QTest::newRow("mixed Latin and hanzi") << u"Tom 欧阳"_s << u"Tom OY"_s;
    QTest::newRow("empty name") << QString() << QString();
    // Each copied byte comes back as one character of the same code, so the extension character
    // reads as U+0081 followed by '@'.
    QTest::newRow("GBK extension 丂 keeps its two bytes") << u"丂张"_s << u"\u0081@Z"_s;
    // A character outside GBK becomes '?', which then passes through as ASCII; the row at 131
    // shows the same for a symbol.
    QTest::newRow("hanzi outside GBK counts as ?") << u"\U00020000张"_s << u"?Z"_s;
    QTest::newRow("bullet outside GBK counts as ?") << u"张\u2022三"_s << u"Z?S"_s;
}

void TestPinyinInitials::initialsOfTypedName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(tessaly::PinyinInitials(name), expected);
}

// QTEST_APPLESS_MAIN builds no QApplication, which these pure conversion tests do not need.
QTEST_APPLESS_MAIN(TestPinyinInitials)
#include "tst_pinyininitials.moc"
