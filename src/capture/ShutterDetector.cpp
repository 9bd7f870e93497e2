/*
 * Measures the pause since the last renewal of the tick, which TimerPhotoTimer checks against the
 * bounds to decide on a press. OwnWork counts nested work of our own and renews the tick both when
 * that work starts and when it ends.
 */
#include "capture/ShutterDetector.h"

#include "platform/base/Clock.h"

namespace tessaly {

namespace {

// Surrounding spaces are ignored. Empty or non-numeric text gives no value, so the check that uses
// it fails.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

ShutterDetector::OwnWork::OwnWork(ShutterDetector &detector) : m_detector(detector)
{
    ++m_detector.m_ownWork;
    m_detector.renew();
}

ShutterDetector::OwnWork::~OwnWork()
{
    --m_detector.m_ownWork;
    m_detector.renew();
}

void ShutterDetector::renew() { m_lastTick = m_clock.tickCount(); }

qint64 ShutterDetector::pauseLength() const { return qint64(m_clock.tickCount()) - m_lastTick; }

bool ShutterDetector::pauseIsPress(const QString &low, const QString &high) const
{
    const std::optional<qint64> from = wholeNumber(low);
    const std::optional<qint64> to = wholeNumber(high);
    if (!from || !to)
        return false;
    const qint64 pause = pauseLength();
    // Both bounds are inclusive: with low 200 and high 600, any pause from 200 to 600 ticks
    // counts.
    return pause >= *from && pause <= *to;
}

std::optional<ShutterDetector::Pause> ShutterDetector::longPause(const QString &threshold) const
{
    const std::optional<qint64> longerThan = wholeNumber(threshold);
    if (!longerThan)
        return std::nullopt;
    const Pause pause{m_clock.tickCount(), m_lastTick, pauseLength()};
    // Only a strictly longer pause counts: with a threshold of 500, a pause of exactly 500 gives
    // nothing.
    if (pause.length <= *longerThan)
        return std::nullopt;
    return pause;
}

} // namespace tessaly
