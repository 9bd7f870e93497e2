#pragma once

#include "maintenance/AutoBackup.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QThread;
class QTimer;
class QWidget;

namespace tessaly {

struct AppContext;

// Runs the automatic copies beside the user's work: each run on a thread and a connection of
// its own, so the window never waits for it. Tells the status line what it does and what the
// newest copy is; says a failure once.
class BackupRunner : public QObject {
    Q_OBJECT
public:
    BackupRunner(AppContext &context, QObject *parent = nullptr);
    // Stops a run still going and waits for it.
    ~BackupRunner() override;

    // Starts a run when copies are on and none is running; the run itself decides whether a
    // copy is due (force: make one all the same).
    void start(bool force = false);
    bool running() const { return m_thread != nullptr; }
    // Stops the run and waits for its thread: the copy under way is thrown away, the earlier
    // copies and the clinic stay whole, and the copy is made again later.
    void stop();
    // At the end of the program: a copy when one is due, shown in a window with a bar that
    // lets the user stop it. Returns once nothing runs any more.
    void finishBeforeExit(QWidget *parent);

    // Keeps label showing status(): at once, along a run, after it and every few minutes (the
    // copies of other workstations, the days going by).
    void showIn(QLabel *label);

    // The status line's text and whether it warns, from the clinic's records (read over the
    // window's connection) or the run under way.
    BackupStatus status();
    // The outcome of the last run that ended.
    const BackupOutcome &lastOutcome() const { return m_last; }

    // Tests only: the moment runs take as now (the clinic's clock by default).
    std::function<QDateTime()> now;
    // Tests only: passed to each run.
    std::function<void(const QString &)> afterWrite;

Q_SIGNALS:
    // The status line should be read again.
    void statusChanged();
    void finished(const tessaly::BackupOutcome &outcome);

private:
    void ended(const BackupOutcome &outcome);
    void refreshLabel();

    AppContext &m_context;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_progress = -1;
    BackupOutcome m_last;
    QPointer<QLabel> m_label;
    bool m_quiet = false;
    QTimer *m_refresh = nullptr;
};

} // namespace tessaly
