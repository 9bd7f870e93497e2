/*
 * Looks up other running processes by program name and ends them. Both public functions share one
 * scan of the process list that skips this process: ProcessExists stops at its first match, and
 * KillProcess passes every match to processes::terminate.
 */
#include "platform/processes/ProcessFunctions.h"

#include "platform/processes/ProcessList.h"
#include "platform/processes/ProcessName.h"

#include <QCoreApplication>

namespace tessaly {

namespace {

QList<qint64> matchingOthers(const QString &programName, bool firstOnly)
{
    QList<qint64> pids;
    // An empty name matches nothing, so neither function reads /proc for it.
    if (programName.isEmpty())
        return pids;
    const qint64 self = QCoreApplication::applicationPid();
    for (const processes::ProcessEntry &process : processes::list()) {
        if (process.pid == self || !processes::matches(process, programName))
            continue;
        pids.append(process.pid);
        if (firstOnly)
            break;
    }
    return pids;
}

} // namespace

bool ProcessExists(const QString &programName)
{
    return !matchingOthers(programName, true).isEmpty();
}

int KillProcess(const QString &programName)
{
    const QList<qint64> pids = matchingOthers(programName, false);
    return pids.isEmpty() ? 0 : processes::terminate(pids);
}

} // namespace tessaly
