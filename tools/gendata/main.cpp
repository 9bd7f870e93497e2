// tessaly-gendata PATH [PATIENTS [VISITS [PICTURES]]]: a made-up clinic for trying and measuring.

#include "ClinicGenerator.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Notes and pictures are drawn with Qt's painter into images, never onto a screen: the
    // tool runs the same on a machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: tessaly-gendata PATH [PATIENTS [VISITS [PICTURES]]]\n");
        return 2;
    }
    tessaly::ClinicSize size;
    if (args.size() > 2)
        size.patients = args[2].toInt();
    if (args.size() > 3)
        size.visits = args[3].toInt();
    if (args.size() > 4)
        size.pictures = args[4].toInt();
    const tessaly::Status made = tessaly::generateClinic(args[1], size);
    if (!made) {
        std::fprintf(stderr, "tessaly-gendata: %s\n", made.error().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
