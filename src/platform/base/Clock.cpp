/*
 * Real clock from the system; a manual clock advances only when told.
 */
#include "platform/base/Clock.h"

#include <ctime>

namespace tessaly {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

std::uint32_t SystemClock::tickCount() const
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u
                    + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Truncation to 32 bits wraps after about 49.7 days.
    return static_cast<std::uint32_t>(ms);
}

ManualClock::ManualClock(QDateTime now) : m_now(std::move(now)) {}

void ManualClock::advance(std::uint32_t ms)
{
    // Unsigned addition wraps at 2^32 as well.
    m_ticks += ms;
    m_now = m_now.addMSecs(ms);
}

} // namespace tessaly
