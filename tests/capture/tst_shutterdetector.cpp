// When the camera's own button counts as pressed: the pause between two timer ticks against the
// chosen bounds, the test list's threshold, and the program's own work, on a clock the test moves.

#include "capture/ShutterDetector.h"
#include "platform/base/Clock.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace tessaly;

namespace {

// How the pause before the tick came about.
enum class Before {
    Tick, // an ordinary tick renewed the last one
    Nothing, // no tick yet since the detector was made
    OwnWork, // work of our own took the whole pause
};

} // namespace

// Lets the Before enum sit in a data-table column and be read back with QFETCH, which
// QTest::addColumn and QFETCH need for any type that is not built in.
Q_DECLARE_METATYPE(Before)

class TestShutterDetector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs press once for each row that press_data adds, and testList once for each row of
    // testList_data.
    void press_data();
    void press();
    void testList_data();
    void testList();
    void ticksDuringOwnWorkAreSkipped();
};

// The bounds are inclusive: with bounds 700 and 1800, pauses of 700, 1000 and 1800 count as a
// press, while 699 and 1801 do not.
void TestShutterDetector::press_data()
{
    QTest::addColumn<quint32>("from"); // the clock when the pause began
    QTest::addColumn<Before>("before");
    QTest::addColumn<quint32>("pause");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<bool>("press");

    // The bounds travel as text, and pauseIsPress reads them itself. Surrounding blanks are
    // accepted, while an empty bound, letters or a fraction make every pause count as no press.
    const QString low = u"700"_s;
    const QString high = u"1800"_s;
    QTest::newRow("a pause within the bounds is a press") << 100000u << Before::Tick << 1000u << low << high << true;
    QTest::newRow("a pause of exactly the lower bound is a press")
        << 100000u << Before::Tick << 700u << low << high << true;
    QTest::newRow("a pause of exactly the upper bound is a press")
        << 100000u << Before::Tick << 1800u << low << high << true;
    QTest::newRow("a pause shorter than the lower bound is no press")
        << 100000u << Before::Tick << 699u << low << high << false;
    QTest::newRow("a pause longer than the upper bound is no press")
        << 100000u << Before::Tick << 1801u << low << high << false;
    QTest::newRow("an ordinary tick is no press") << 100000u << Before::Tick << 10u << low << high << false;
    QTest::newRow("the program's own camera work is no press")
        << 100000u << Before::OwnWork << 1000u << low << high << false;
    // The detector is made at 5000000, and renew is never called before it is asked, so the row
    // expects no press without any pause.
    QTest::newRow("the first tick early after boot is no press")
        << 5000000u << Before::Nothing << 0u << low << high << false;
    // 4294967000 plus 1000 wraps past 2^32 (4294967296), so the clock ends at 704. With a lower
    // bound of 0 any length would fit, so the false result comes from the wrap alone.
    QTest::newRow("a pause across the tick count's wrap is no press")
        << 4294967000u << Before::Tick << 1000u << u"0"_s << high << false;
    // 3000000000 is above the largest signed 32-bit value, 2147483647. The row checks that a 1000
    // ms pause is still measured and counts as a press.
    QTest::newRow("ticks above 2^31 count like any other")
        << 3000000000u << Before::Tick << 1000u << low << high << true;
    QTest::newRow("blanks around the bounds are allowed")
        << 100000u << Before::Tick << 1000u << u" 700 "_s << u" 1800"_s << true;
    QTest::newRow("an empty lower bound tests nothing") << 100000u << Before::Tick << 1000u << QString() << high << false;
    QTest::newRow("text in the upper bound tests nothing")
        << 100000u << Before::Tick << 1000u << low << u"abc"_s << false;
    QTest::newRow("a fraction is no whole number") << 100000u << Before::Tick << 1000u << u"700.5"_s << high << false;
}

void TestShutterDetector::press()
{
    QFETCH(quint32, from);
    QFETCH(Before, before);
    QFETCH(quint32, pause);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(bool, press);

    ManualClock clock;
    // The clock is set before the detector is made from it, so the detector starts from the row's
    // tick count.
    clock.setTickCount(from);
    ShutterDetector detector(clock);
    switch (before) {
    case Before::Tick:
        detector.renew();
        clock.advance(pause);
        break;
    case Before::Nothing:
        clock.advance(pause);
        break;
    // The braces end the OwnWork guard's life before the break. The work has therefore finished,
    // and renewed the last tick, before busy and pauseIsPress are checked.
    case Before::OwnWork: {
        const ShutterDetector::OwnWork work(detector);
        clock.advance(pause);
        break;
    }
    }
    // Every row asks only once no own work is in progress, so a false result in the OwnWork row
    // comes from the renewal at its end, which leaves a pause of 0, and not from busy.
    QVERIFY(!detector.busy());
    QCOMPARE(detector.pauseIsPress(low, high), press);
}

void TestShutterDetector::testList_data()
{
    // The last tick is a qint64 so a row can hand over ShutterDetector::kStartTick unchanged.
    QTest::addColumn<qint64>("last");
    QTest::addColumn<quint32>("tick");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("line"); // empty: nothing listed

    QTest::newRow("a pause longer than the threshold is listed")
        << qint64(200) << 910u << u"300"_s << u"910-200=710"_s;
    // 100300 minus 100000 is exactly 300, and it is not listed, so a pause must be strictly longer
    // than the threshold.
    QTest::newRow("a pause of exactly the threshold is not listed")
        << qint64(100000) << 100300u << u"300"_s << QString();
    QTest::newRow("a pause one longer than the threshold is listed")
        << qint64(100000) << 100301u << u"300"_s << u"100301-100000=301"_s;
    QTest::newRow("the first tick early after boot is not listed")
        << ShutterDetector::kStartTick << 5000u << u"300"_s << QString();
    // The tick count has wrapped between the last tick 4294967000 and the tick 700, so no pause is
    // reported at any threshold.
    QTest::newRow("a pause across the tick count's wrap is not listed")
        << qint64(4294967000) << 700u << u"300"_s << QString();
    // 3000000400 minus 3000000000 gives 400, which is above 300. The row also checks that both
    // ticks print as unsigned numbers and not as negatives.
    QTest::newRow("ticks above 2^31 are listed unsigned")
        << qint64(3000000000) << 3000000400u << u"300"_s << u"3000000400-3000000000=400"_s;
    QTest::newRow("a threshold that is no whole number lists nothing")
        << qint64(100000) << 100400u << u"x"_s << QString();
}

void TestShutterDetector::testList()
{
    QFETCH(qint64, last);
    QFETCH(quint32, tick);
    QFETCH(QString, threshold);
    QFETCH(QString, line);

    ManualClock clock;
    ShutterDetector detector(clock);
    // setLastTick places the last tick directly, without renew, so a row can start from any value.
    detector.setLastTick(last);
    clock.setTickCount(tick);
    const std::optional<ShutterDetector::Pause> pause = detector.longPause(threshold);
    // An empty optional turns into an empty QString, which matches the rows that expect nothing
    // listed.
    const QString shown =
        pause ? u"%1-%2=%3"_s.arg(pause->tick).arg(pause->last).arg(pause->length) : QString();
    QCOMPARE(shown, line);
}

// Nested own work keeps the detector busy until the outermost guard ends. The clock goes 100000,
// 100500, 101000, 101500, and only the outer guard's end renews the last tick to 101500.
void TestShutterDetector::ticksDuringOwnWorkAreSkipped()
{
    ManualClock clock;
    clock.setTickCount(100000);
    ShutterDetector detector(clock);
    QVERIFY(!detector.busy());
    {
        const ShutterDetector::OwnWork outer(detector);
        QCOMPARE(detector.lastTick(), qint64(100000)); // renewed when it begins
        clock.advance(500);
        {
            const ShutterDetector::OwnWork inner(detector);
            clock.advance(500);
        }
        QVERIFY(detector.busy()); // the outer work still lasts
        clock.advance(500);
    }
    QVERIFY(!detector.busy());
    QCOMPARE(detector.lastTick(), qint64(101500)); // renewed when it ends
}

// Runs the tests under a QCoreApplication, since no widget is made here.
QTEST_GUILESS_MAIN(TestShutterDetector)
#include "tst_shutterdetector.moc"
