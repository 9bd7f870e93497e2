#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>

class QWidget;

namespace tessaly {

struct AppContext;
class IniFile;
class TfmUnlock;

// Locks the program after a while without input from its user: every window of the program is
// covered, input to them stops, and a prompt asks for the password of the user logged in. Nothing
// underneath is closed, saved or reset: what was typed waits, with the focus where it was, until
// the password opens the program again.
//
// Input is any key, mouse or touch event the application sees; the time is the context clock's
// tick count, looked at by a timer every few seconds (tests call check() after moving the clock).
class IdleLock : public QObject {
    Q_OBJECT
public:
    // The settings file's [lock] idleMinutes: the minutes without input before the lock; 0 never
    // locks. Without the key a clinic with personal logins locks after kDefaultMinutes and a
    // clinic of one user, whose password the computer may remember anyway, never does.
    static constexpr int kDefaultMinutes = 10;
    static int idleMinutes(const IniFile &settings, bool personalLogins);

    explicit IdleLock(AppContext &context, QObject *parent = nullptr);
    ~IdleLock() override;

    // Starts watching with a limit in minutes; 0 watches nothing.
    void start(int minutes);
    int limitMinutes() const { return m_limitMs / 60000; }

    // Locks when the limit has passed since the last input.
    void check();
    void lock();
    bool isLocked() const { return m_prompt != nullptr; }
    // The prompt while locked; nullptr otherwise.
    TfmUnlock *prompt() const { return m_prompt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void unlock();
    void coverWindows();
    std::uint32_t ticks() const;

    AppContext &m_context;
    QTimer m_timer;
    std::uint32_t m_limitMs = 0;
    std::uint32_t m_lastInput = 0;
    TfmUnlock *m_prompt = nullptr;
    // The windows covered and their covers.
    struct Cover {
        QPointer<QWidget> window;
        QPointer<QWidget> cover;
    };
    QList<Cover> m_covers;
    QPointer<QWidget> m_activeWindow;
    QPointer<QWidget> m_focus;
};

} // namespace tessaly
