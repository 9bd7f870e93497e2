/*
 * Locks the program after a spell without user input. An application-wide event filter records the
 * tick count of each key, mouse, wheel, touch or tablet event, and a timer firing every five
 * seconds compares the time since then with the limit. On locking, every visible top-level window
 * other than popups and tooltips gets a covering child widget, and an application-modal unlock
 * dialog is shown without an event loop of its own. While locked, the same filter keeps each cover
 * sized to its window and swallows input and shortcuts aimed at covered windows. Accepting the
 * dialog removes the covers, restores the earlier active window and focus, and restarts the idle
 * count; nothing happens until start is called with a positive number of minutes.
 */
#include "app/IdleLock.h"

#include "app/TfmUnlock.h"
#include "controls/PasswordEdit.h"
#include "platform/base/Clock.h"
#include "platform/profile/IniFile.h"
#include "shell/AppContext.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tessaly {

namespace {

constexpr int kCheckEveryMs = 5000;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

// A missing, non-numeric or negative value falls back to kDefaultMinutes with personal logins and
// to 0 (no lock) without them; an explicit 0 is kept. For example " 15 " gives 15, and "abc" gives
// the default or 0.
int IdleLock::idleMinutes(const IniFile &settings, bool personalLogins)
{
    const QString value = settings.readString(QStringLiteral("lock"), QStringLiteral("idleMinutes")).trimmed();
    bool ok = false;
    const int minutes = value.toInt(&ok);
    if (value.isEmpty() || !ok || minutes < 0)
        return personalLogins ? kDefaultMinutes : 0;
    return minutes;
}

IdleLock::IdleLock(AppContext &context, QObject *parent) : QObject(parent), m_context(context)
{
    m_timer.setInterval(kCheckEveryMs);
    connect(&m_timer, &QTimer::timeout, this, &IdleLock::check);
}

IdleLock::~IdleLock()
{
    qApp->removeEventFilter(this);
    for (const Cover &c : std::as_const(m_covers))
        delete c.cover;
    delete m_prompt;
}

// Without a clock every reading is 0, so the elapsed time never grows and check never locks.
std::uint32_t IdleLock::ticks() const { return m_context.clock ? m_context.clock->tickCount() : 0; }

void IdleLock::start(int minutes)
{
    // Minutes to milliseconds, e.g. 10 gives 600000; zero or negative minutes give 0, which
    // disarms the lock.
    m_limitMs = minutes > 0 ? std::uint32_t(minutes) * 60000u : 0;
    m_lastInput = ticks();
    // Removing the filter and stopping the timer first means a repeated start never installs the
    // filter twice, and start(0) turns everything off.
    qApp->removeEventFilter(this);
    m_timer.stop();
    if (m_limitMs == 0)
        return;
    // Installed last, it sees input before the windows' own filters do.
    qApp->installEventFilter(this);
    m_timer.start();
}

void IdleLock::check()
{
    if (m_limitMs == 0 || isLocked())
        return;
    // The tick count wraps around; the difference does not mind.
    if (std::uint32_t(ticks() - m_lastInput) >= m_limitMs)
        lock();
}

void IdleLock::lock()
{
    if (isLocked())
        return;
    // Taken before the covers and the dialog change activation, so unlock can put the user back.
    m_activeWindow = QApplication::activeWindow();
    m_focus = QApplication::focusWidget();
    coverWindows();
    m_prompt = new TfmUnlock(m_context);
    // Closing the dialog must not destroy it; unlock hides it and schedules its deletion itself.
    m_prompt->setAttribute(Qt::WA_DeleteOnClose, false);
    // Above every window of the program, modal to all of them; not run in a loop of its own, so
    // whatever was running (a modal dialog's loop too) simply waits.
    m_prompt->setWindowModality(Qt::ApplicationModal);
    connect(m_prompt, &QDialog::accepted, this, &IdleLock::unlock);
    m_prompt->show();
    m_prompt->raise();
    m_prompt->activateWindow();
    m_prompt->edPass->setFocus();
}

void IdleLock::coverWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // Popups and tooltips are short-lived windows and get no cover.
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        auto *cover = new QWidget(window);
        cover->setObjectName(QStringLiteral("lockCover"));
        cover->setAccessibleName(QStringLiteral("已锁定"));
        QPalette palette = cover->palette();
        palette.setColor(QPalette::Window, QColor(231, 244, 248));
        cover->setPalette(palette);
        cover->setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(cover);
        auto *text = new QLabel(QStringLiteral("已锁定"), cover);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        cover->setGeometry(window->rect());
        cover->show();
        cover->raise();
        // Without this filter on the window, a resized window would show past its cover.
        window->installEventFilter(this); // to follow its size
        m_covers.append(Cover{window, cover});
    }
}

void IdleLock::unlock()
{
    for (const Cover &c : std::as_const(m_covers)) {
        if (c.window)
            c.window->removeEventFilter(this);
        delete c.cover;
    }
    m_covers.clear();
    m_prompt->hide();
    m_prompt->deleteLater();
    m_prompt = nullptr;
    // Back where the user was.
    if (m_activeWindow)
        m_activeWindow->activateWindow();
    if (m_focus)
        m_focus->setFocus();
    // Restarting the count keeps the next check from locking again straight away.
    m_lastInput = ticks();
}

bool IdleLock::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // While unlocked the filter only records input time and never swallows anything.
    if (!isLocked()) {
        if (isUserInput(type))
            m_lastInput = ticks();
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::Resize) {
        for (const Cover &c : std::as_const(m_covers)) {
            if (c.window == watched && c.cover)
                c.cover->setGeometry(c.window->rect());
        }
        return QObject::eventFilter(watched, event);
    }
    // Nothing reaches a covered window while it is locked, whoever sends it.
    if (isUserInput(type) || type == QEvent::Shortcut) {
        // The unlock dialog is a top-level window made after the covers, so it is not in the list
        // and its own input still gets through.
        if (auto *widget = qobject_cast<QWidget *>(watched)) {
            for (const Cover &c : std::as_const(m_covers)) {
                if (c.window && c.window == widget->window())
                    return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessaly
