/*
 * Checks that the help document exists in the resource folder before asking the desktop to open
 * it, so a missing file gets its own message.
 */
#include "maintenance/Help.h"

#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tessaly {

void openHelp(const AppContext &context)
{
    const QString path = context.paths.inResourceDir(helpFileName());
    if (!QFileInfo(path).isFile()) {
        context.dialogs->error(QStringLiteral("找不到帮助文件: ") + path);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        context.dialogs->error(QStringLiteral("无法打开帮助文件: ") + path);
}

} // namespace tessaly
