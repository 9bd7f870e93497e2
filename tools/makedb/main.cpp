// tessaly-makedb PATH [CLINIC-NAME]: makes the database file supplied with the program.

#include "SuppliedDatabase.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3 || args[1].startsWith(u'-')) {
        std::fprintf(stderr, "usage: tessaly-makedb PATH [CLINIC-NAME]\n"
                             "Creates the clinic database at PATH; never overwrites a file.\n");
        return 2;
    }
    const QString clinic = args.size() == 3 ? args[2] : tessaly::defaultClinicName();
    const tessaly::Status made = tessaly::createSuppliedDatabase(args[1], clinic);
    if (!made) {
        std::fprintf(stderr, "tessaly-makedb: %s\n", made.error().toLocal8Bit().constData());
        return 1;
    }
    std::printf("created %s\n", args[1].toLocal8Bit().constData());
    return 0;
}
