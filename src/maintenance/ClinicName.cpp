/*
 * Asks for a clinic name and stores it through the clinic data, then reports the error or the
 * success.
 */
#include "maintenance/ClinicName.h"

#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"

namespace tessaly {

void Label12Click(AppContext &context)
{
    const std::optional<QString> name =
        context.dialogs->inputBox(QStringLiteral("输入企业名称"), QStringLiteral("请输入企业名称  "), QString());
    // A cancelled or empty entry leaves the name unchanged.
    if (!name || name->isEmpty())
        return;
    if (Status changed = context.dm->clinic.setClinicName(*name); !changed) {
        context.dialogs->error(changed.error());
        return;
    }
    context.dialogs->information(QStringLiteral("    企业名称信息设置成功! 重新打开本软件即可生效!    "));
}

} // namespace tessaly
