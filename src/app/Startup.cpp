#include "app/Startup.h"

#include "app/AppContext.h"
#include "app/TqimuDM.h"
#include "app/publicfunction.h"
#include "platform/base/Clock.h"
#include "platform/dbcontrols/FieldLink.h"
#include "platform/dialogs/StandardDialogs.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QTranslator>

namespace tessaly {

void installFontsAndTranslations()
{
    const QStringList song{QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList kai{QStringLiteral("AR PL UKai CN"), QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList sans{QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"), kai);
    QFont::insertSubstitutions(QStringLiteral("楷体"), kai);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("黑体"), sans);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("WenQuanYi Zen Hei")});

    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}

int runProgram(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessaly"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varnel-Tessaly软件"));
    installFontsAndTranslations();

    SystemClock clock;
    StandardDialogs dialogs;
    db::FieldLink::setErrorReporter([&dialogs](const QString &text) { dialogs.error(text); });
    TqimuDM dm;
    AppContext context{Paths::forRunningProgram(), &clock, &dialogs, &dm};
    (void)dm.DataModuleCreate(context.paths, dialogs);

    QMainWindow window;
    const Result<QString> clinic = ReadClinicName(dm);
    window.setWindowTitle(clinic.valueOr(QString()) + QStringLiteral("  - Tessaly软件"));
    window.resize(1020, 723);
    window.show();
    return app.exec();
}

} // namespace tessaly
