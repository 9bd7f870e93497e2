#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::test {

// A child that runs until it is ended, showing itself with argv[0] set to argv0 (a Windows path,
// as a program under Wine does). It runs cat through bash's exec -a, after script's own setup
// (e.g. "trap '' TERM;"). cat echoes a line once it runs, which tells us the exec has happened.
// Null when it did not start.
inline std::unique_ptr<QProcess> startNamedChild(const QString &argv0, const QString &setup = QString())
{
    auto child = std::make_unique<QProcess>();
    child->start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), setup + QStringLiteral("exec -a \"$0\" cat"), argv0});
    if (!child->waitForStarted(5000))
        return nullptr;
    child->write("ready\n");
    while (!child->canReadLine()) {
        if (!child->waitForReadyRead(5000))
            return nullptr;
    }
    if (child->readLine() != "ready\n")
        return nullptr;
    return child;
}

} // namespace tessaly::test
