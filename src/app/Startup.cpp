#include "app/Startup.h"

#include "app/TfmMain.h"
#include "platform/base/Clock.h"
#include "platform/dbcontrols/FieldLink.h"
#include "platform/dialogs/StandardDialogs.h"
#include "platform/profile/ClinicFolder.h"
#include "platform/text/Fonts.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"

#include <QApplication>

namespace tessaly {

int runProgram(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaly"));
    installFontsAndTranslations();

    SystemClock clock;
    // The application's title captions the standard boxes. It is not set as Qt's display name:
    // the window system would show it after every window's own caption.
    StandardDialogs dialogs(QStringLiteral("Varnel-Tessaly软件"));
    db::FieldLink::setErrorReporter([&dialogs](const QString &text) { dialogs.error(text); });
    TqimuDM dm;
    AppContext context{Paths::forRunningProgram(clinicFolderSetting), &clock, &dialogs, &dm};
    (void)dm.DataModuleCreate(context.paths, dialogs);

    TfmMain fmMain(context);
    if (!fmMain.FormCreate())
        return 0;
    fmMain.FormShow();
    // Closing the main window ends the program.
    return app.exec();
}

} // namespace tessaly
