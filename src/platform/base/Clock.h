#pragma once

#include <QDate>
#include <QDateTime>

#include <cstdint>

namespace tessaly {

// Today's date and the millisecond tick count. The program asks this object, never the system,
// so tests can set both.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds since some fixed moment, wrapping at 2^32 like the Windows tick count.
    virtual std::uint32_t tickCount() const = 0;

    QDate today() const { return now().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::uint32_t tickCount() const override;
};

// A clock that stands still until told to move.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime now = QDateTime(QDate(2026, 1, 5), QTime(9, 30)));
    QDateTime now() const override { return m_now; }
    std::uint32_t tickCount() const override { return m_ticks; }

    void setNow(const QDateTime &now) { m_now = now; }
    void setTickCount(std::uint32_t ticks) { m_ticks = ticks; }
    void advance(std::uint32_t ms);

private:
    QDateTime m_now;
    std::uint32_t m_ticks = 1000;
};

} // namespace tessaly
