/*
 * Runs makeAutomaticBackup on a worker thread and brings its outcome back to this object's thread.
 * start opens a clinic connection inside the thread and hands the run the shared stop flag and a
 * callback that writes m_progress. It then queues ended, which joins and deletes the thread, keeps
 * the outcome and tells the window. status and refreshLabel read m_thread and m_progress to show
 * either the run under way or the records. stop and the destructor set the flag, wait, then take
 * the queued ended at once.
 */
#include "maintenance/BackupRunner.h"

#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/ClinicServer.h"
#include "shell/TqimuDM.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

namespace tessaly {

BackupRunner::BackupRunner(AppContext &context, QObject *parent) : QObject(parent), m_context(context)
{
    // Lets BackupOutcome be carried by queued connections of the finished signal.
    qRegisterMetaType<tessaly::BackupOutcome>();
}

BackupRunner::~BackupRunner()
{
    // The window around may be half gone: the run ends without a word.
    m_label = nullptr;
    // Quiet makes ended keep the outcome but emit nothing and open no dialog while the window is
    // being torn down.
    m_quiet = true;
    stop();
}

void BackupRunner::start(bool force)
{
    // One run at a time: a second start while one runs does nothing, forced or not.
    if (m_thread)
        return;
    BackupRun run;
    run.settings = readBackupSettings(m_context.paths);
    if (!run.settings.automatic && !force)
        return;
    run.now = now ? now() : m_context.clock->now();
    run.force = force;
    run.stop = &m_stop;
    run.afterWrite = afterWrite;
    m_stop = false;
    m_progress = 0;
    const Paths paths = m_context.paths;
    const QString user = m_context.session.user;
    // run is captured by value and the lambda is mutable so the thread can fill in its own
    // database and progress; the connection lives in the inner block and is closed before ended is
    // queued.
    m_thread = QThread::create([this, run, paths, user]() mutable {
        BackupOutcome outcome;
        {
            db::Database database;
            Status opened = openClinicDatabase(database, paths);
            if (opened)
                opened = database.setWriter(user);
            if (!opened) {
                outcome.what = BackupOutcome::What::Failed;
                outcome.message = opened.error();
            } else {
                run.database = &database;
                // Written on the worker thread and read by status on the window's thread, hence
                // the atomic.
                run.progress = [this](int perMille) { m_progress = perMille; };
                outcome = makeAutomaticBackup(run);
            }
        }
        // Queued to this object's thread, so ended, its signals and any dialog run there, never on
        // the worker.
        QMetaObject::invokeMethod(this, [this, outcome] { ended(outcome); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("自动备份"));
    m_thread->start(QThread::LowPriority);
    Q_EMIT statusChanged();
}

void BackupRunner::ended(const BackupOutcome &outcome)
{
    if (m_thread) {
        // Queuing ended is the worker's last step, so this wait is short.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // -1 marks that no run is under way.
    m_progress = -1;
    m_last = outcome;
    if (m_quiet)
        return;
    Q_EMIT statusChanged();
    Q_EMIT finished(outcome);
    // Said once; the status line keeps warning until a good copy is made.
    if (outcome.what == BackupOutcome::What::Failed)
        m_context.dialogs->information(QStringLiteral("自动备份失败:\n") + outcome.message);
    else if (!outcome.failures.isEmpty())
        m_context.dialogs->information(QStringLiteral("自动备份:\n") + outcome.failures.join(u'\n'));
}

void BackupRunner::showIn(QLabel *label)
{
    m_label = label;
    if (!m_refresh) {
        m_refresh = new QTimer(this);
        connect(m_refresh, &QTimer::timeout, this, &BackupRunner::refreshLabel);
        connect(this, &BackupRunner::statusChanged, this, &BackupRunner::refreshLabel);
    }
    refreshLabel();
}

void BackupRunner::refreshLabel()
{
    if (!m_label)
        return;
    const BackupStatus shown = status();
    m_label->setText(shown.text);
    m_label->setStyleSheet(shown.warning ? QStringLiteral("QLabel { color: #b00000; font-weight: bold; }") : QString());
    m_label->setAccessibleDescription(shown.warning ? QStringLiteral("警告") : QString());
    // Along a run the bar moves; otherwise the words change with the hours.
    m_refresh->start(m_thread ? 500 : 10 * 60 * 1000);
}

void BackupRunner::stop()
{
    if (!m_thread)
        return;
    m_stop = true;
    // Returns once makeAutomaticBackup has seen the flag between slices and ended.
    m_thread->wait();
    // The run's word that it ended is still queued: it is taken here, not later.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // When the queued ended was taken above it has already cleared m_thread, and this block is
    // skipped.
    if (m_thread) {
        delete m_thread;
        m_thread = nullptr;
        m_progress = -1;
        if (!m_quiet)
            Q_EMIT statusChanged();
    }
}

void BackupRunner::finishBeforeExit(QWidget *parent)
{
    // A start that is not forced: with automatic copies off nothing starts and the next check
    // returns at once.
    if (!m_thread)
        start();
    if (!m_thread)
        return;
    QProgressDialog window(QStringLiteral("正在自动备份诊所的数据，请稍候..."), QStringLiteral("以后再备份"), 0, 1000, parent);
    window.setObjectName(QStringLiteral("fmBackupAtExit"));
    window.setWindowTitle(QStringLiteral("自动备份"));
    window.setWindowModality(Qt::ApplicationModal);
    window.setMinimumDuration(500);
    window.setValue(0);
    QEventLoop loop;
    QTimer tick;
    // The bar's 0 to 1000 range matches the run's per mille; the -1 of no run shows as 0.
    connect(&tick, &QTimer::timeout, &window, [&] { window.setValue(std::max(0, m_progress.load())); });
    // Cancelling only asks the run to stop; the loop still waits for finished, so the window
    // closes once nothing runs.
    connect(&window, &QProgressDialog::canceled, &loop, [&] {
        m_stop = true;
    });
    connect(this, &BackupRunner::finished, &loop, &QEventLoop::quit);
    tick.start(100);
    // setValue on a modal progress dialog processes events, so the run's queued ended may already
    // have been taken; exec would then wait for a finished that never comes.
    if (m_thread)
        loop.exec();
}

BackupStatus BackupRunner::status()
{
    if (m_thread) {
        // Per mille to percent by integer division: 537 shows as 53%.
        const int done = std::max(0, m_progress.load());
        return {QStringLiteral("正在备份... %1%").arg(done / 10), false};
    }
    const BackupSettings settings = readBackupSettings(m_context.paths);
    Result<std::vector<BackupRecord>> records = backupRecords(m_context.dm->ADOCqm);
    if (!records)
        return {QStringLiteral("备份警告: 备份记录读不出(%1)").arg(records.error()), true};
    BackupStatus shown = backupStatus(*records, settings, now ? now() : m_context.clock->now());
    // When the records alone do not warn, the last run's warnings, such as a missing second folder
    // or a failed drill, are shown until a later run replaces m_last.
    if (!shown.warning && !m_last.warnings.isEmpty())
        shown = {QStringLiteral("备份警告: ") + m_last.warnings.join(QStringLiteral("；")), true};
    return shown;
}

} // namespace tessaly
