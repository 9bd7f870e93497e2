// What changed between two versions of a note's text: the parts kept, added and removed.

#include "platform/text/TextDiff.h"

#include <QtTest>

using namespace tessaly::text;
using Kind = DiffPart::Kind;

// Registers the part list as a metatype so it can serve as a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(std::vector<DiffPart>)

namespace {

// Shorthands for building the expected parts of each row, one per kind.
DiffPart same(const QString &text) { return {Kind::Same, text}; }
DiffPart added(const QString &text) { return {Kind::Added, text}; }
DiffPart removed(const QString &text) { return {Kind::Removed, text}; }

// Flattens parts into one string such as "=牙龈|+轻微|=红肿", marking each part with "=", "+" or "-", so
// a single QCOMPARE checks both kinds and texts and prints a readable difference when they
// disagree.
QString written(const std::vector<DiffPart> &parts)
{
    QStringList out;
    for (const DiffPart &p : parts)
        out << (p.kind == Kind::Same ? QStringLiteral("=") : p.kind == Kind::Added ? QStringLiteral("+") : QStringLiteral("-"))
                   + p.text;
    return out.join(u'|');
}

// What the parts say each version was.
QString version(const std::vector<DiffPart> &parts, Kind left)
{
    // Rebuilds one version by dropping every part of the kind that version lacks.
    QString text;
    for (const DiffPart &p : parts) {
        // Skipping Added gives the earlier text and skipping Removed gives the later one. For
        // example, =牙龈|+轻微|=红肿 yields 牙龈红肿 and 牙龈轻微红肿.
        if (p.kind != left)
            text += p.text;
    }
    return text;
}

// Builds count consecutive code units from first, so no character repeats. Starting at 0x4e00 the
// last is 0x59b7, which lies below 0x6000, so the two texts in the last test share no character.
QString distinctCharacters(char16_t first, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(static_cast<char16_t>(first + i));
    return text;
}

} // namespace

class TestTextDiff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parts_data();
    void parts();
    void veryDifferentTextsAreReplacedWhole();
};

void TestTextDiff::parts_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<std::vector<DiffPart>>("expected");
    // Each row gives both texts and the exact parts expected, in order.
    QTest::newRow("the same text is one part kept") << "左上6龋齿" << "左上6龋齿" << std::vector<DiffPart>{same("左上6龋齿")};
    QTest::newRow("two empty texts have no parts") << "" << "" << std::vector<DiffPart>{};
    QTest::newRow("a first version is all added") << "" << "牙龈红肿" << std::vector<DiffPart>{added("牙龈红肿")};
    QTest::newRow("a note emptied is all removed") << "牙龈红肿" << "" << std::vector<DiffPart>{removed("牙龈红肿")};
    QTest::newRow("characters inserted in the middle")
        << "牙龈红肿" << "牙龈轻微红肿" << std::vector<DiffPart>{same("牙龈"), added("轻微"), same("红肿")};
    QTest::newRow("characters removed at the end")
        << "左上6龋齿,已充填" << "左上6龋齿" << std::vector<DiffPart>{same("左上6龋齿"), removed(",已充填")};
    // The expected parts keep "16" and "17" whole rather than keeping their shared "1".
    QTest::newRow("a number changes as a whole")
        << "tooth 16 filled" << "tooth 17 filled" << std::vector<DiffPart>{same("tooth "), removed("16"), added("17"), same(" filled")};
    QTest::newRow("a word changed is removed whole and added whole")
        << "use abc" << "use abd" << std::vector<DiffPart>{same("use "), removed("abc"), added("abd")};
    // Where a character is replaced, the removed part comes before the added one.
    QTest::newRow("a replaced character reads removed, then added")
        << "左上6" << "右上6" << std::vector<DiffPart>{removed("左"), added("右"), same("上6")};
    QTest::newRow("changes in two places")
        << "一二三四五" << "一X三四Y五" << std::vector<DiffPart>{same("一"), removed("二"), added("X"), same("三四"), added("Y"), same("五")};
    QTest::newRow("lines kept around a changed line")
        << "主诉\n牙痛三天\n建议复诊" << "主诉\n牙痛五天\n建议复诊"
        << std::vector<DiffPart>{same("主诉\n牙痛"), removed("三"), added("五"), same("天\n建议复诊")};
    // U+20000 takes two UTF-16 code units, and the expected parts never split that pair, even
    // though both characters share their first unit.
    QTest::newRow("a character outside the basic plane is one piece")
        << QString::fromUtf8("牙\U00020000齿") << QString::fromUtf8("牙\U00020001齿")
        << std::vector<DiffPart>{same("牙"), removed(QString::fromUtf8("\U00020000")), added(QString::fromUtf8("\U00020001")),
                                 same("齿")};
}

// Checks the exact parts, then checks that the parts rebuild both texts. The second check means no
// text was lost or doubled.
void TestTextDiff::parts()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(std::vector<DiffPart>, expected);
    const std::vector<DiffPart> parts = diffText(before, after);
    QCOMPARE(written(parts), written(expected));
    QCOMPARE(version(parts, Kind::Added), before);
    QCOMPARE(version(parts, Kind::Removed), after);
}

// Only the shared head and tail are kept. The whole middle is one removal followed by one
// addition.
void TestTextDiff::veryDifferentTextsAreReplacedWhole()
{
    // Nothing in common over thousands of characters: no search through millions of edits.
    const QString before = QStringLiteral("开头") + distinctCharacters(0x4e00, 3000) + QStringLiteral("结尾");
    const QString after = QStringLiteral("开头") + distinctCharacters(0x6000, 3000) + QStringLiteral("结尾");
    const std::vector<DiffPart> parts = diffText(before, after);
    QCOMPARE(written(parts), written({same("开头"), removed(distinctCharacters(0x4e00, 3000)),
                                      added(distinctCharacters(0x6000, 3000)), same("结尾")}));
}

// Needs only a QCoreApplication, since nothing here draws.
QTEST_GUILESS_MAIN(TestTextDiff)
#include "tst_textdiff.moc"
