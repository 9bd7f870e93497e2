#include "maintenance/ClinicName.h"

#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"

namespace tessaly {

void Label12Click(AppContext &context)
{
    const std::optional<QString> name =
        context.dialogs->inputBox(QStringLiteral("输入企业名称"), QStringLiteral("请输入企业名称  "), QString());
    if (!name || name->isEmpty())
        return;
    db::RecordSet &query = context.dm->ADOQueryTemp;
    // The name is bound: a quote in it is stored as typed.
    query.setSql(QStringLiteral("update 单位信息 set 单位信息=?"), {*name});
    if (Result<qint64> changed = query.execSql(); !changed) {
        context.dialogs->error(changed.error());
        return;
    }
    context.dialogs->information(QStringLiteral("    企业名称信息设置成功! 重新打开本软件即可生效!    "));
}

} // namespace tessaly
