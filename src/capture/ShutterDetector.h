#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tessaly {

class Clock;

// When the camera's own button counts as pressed, for the cameras that give no event of it.
//
// A driverless camera's button holds up the user-interface thread while it is down, so the
// timers stop ticking: a pause between two ticks that lies within the chosen bounds is a press.
// The test on the settings panel lists every pause longer than a threshold, so the bounds can be
// found for a camera.
//
// Work of our own that holds up the thread (connecting a camera waits for its first frame, a
// snapshot, ending a recording) must not be taken for a press: while it lasts the ticks are
// skipped, and the last tick is renewed when it begins and when it ends.
//
// Bounds come as typed: a bound that holds no whole number (blanks around it allowed) tests
// nothing, and the tick still counts.
class ShutterDetector {
public:
    // Before the first tick the last one is this value, so an early first tick finds a negative
    // pause and is no press.
    static constexpr qint64 kStartTick = 9999999;

    explicit ShutterDetector(const Clock &clock) : m_clock(clock) {}

    // Own work in progress, nested; see above.
    class OwnWork {
    public:
        explicit OwnWork(ShutterDetector &detector);
        ~OwnWork();
        OwnWork(const OwnWork &) = delete;
        OwnWork &operator=(const OwnWork &) = delete;

    private:
        ShutterDetector &m_detector;
    };

    // True while own work lasts: a tick then does nothing, not even renew the last tick.
    bool busy() const { return m_ownWork > 0; }

    // Whether the pause from the last tick to now is a press: at least low and at most high.
    bool pauseIsPress(const QString &low, const QString &high) const;

    // A pause longer than the test's threshold, as the test list shows it.
    struct Pause {
        std::uint32_t tick = 0;
        qint64 last = 0;
        qint64 length = 0;
    };
    std::optional<Pause> longPause(const QString &threshold) const;

    // Pauses count from now on.
    void renew();
    qint64 lastTick() const { return m_lastTick; }
    // Pauses count from this tick on (tests start from a chosen one).
    void setLastTick(qint64 tick) { m_lastTick = tick; }

private:
    // Signed: the start value, or a wrap of the counter, makes it negative.
    qint64 pauseLength() const;

    const Clock &m_clock;
    qint64 m_lastTick = kStartTick;
    int m_ownWork = 0;
};

} // namespace tessaly
