// The libFuzzer entry points around one target's fuzzOne, chosen by TESSALY_FUZZ_TARGET.

#include "FuzzTarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#ifndef TESSALY_FUZZ_TARGET
#error "TESSALY_FUZZ_TARGET names the target (rtf, ini ...)"
#endif

namespace {

// Qt's warnings about damaged pictures come for nearly every input and only slow the run down.
void dropChatter(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropChatter);
    // Kept for the whole run (Qt holds on to argc and argv): documents and images need it.
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    static QGuiApplication *app = new QGuiApplication(appArgc, appArgv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string failed = tessaly::fuzz::TESSALY_FUZZ_TARGET::fuzzOne(data, size);
    if (!failed.empty()) {
        std::fprintf(stderr, "==fuzz== property failed: %s\n", failed.c_str());
        std::abort();
    }
    // Objects left for deletion by the event loop, which never runs here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
