#include "shell/TqimuDM.h"

#include "platform/base/Paths.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/ClinicSchema.h"
#include "shell/ClinicServer.h"

namespace tessaly {

TqimuDM::TqimuDM(QObject *parent)
    : QObject(parent), clinic(ADOCqm), accounts(ADOCqm)
{
}

Status TqimuDM::DataModuleCreate(const Paths &paths, UserDialogs &dialogs)
{
    const Status opened = openClinicDatabase(ADOCqm, paths);
    if (!opened) {
        dialogs.error(opened.error());
        return opened;
    }
    // A clinic made before the history gets it now, once, whichever workstation comes first.
    if (Status prepared = prepareHistory(ADOCqm); !prepared) {
        dialogs.error(QStringLiteral("不能为诊所建立修改记录,诊所的修改将不被记录。\n"
                                     "在数据库服务器上,请管理员用表的所有者运行 tessaly-makedb --server <连接> --grant <工作站的用户>。\n(%1)")
                          .arg(prepared.error()));
        return prepared;
    }
    // So is the list of the clinic's copies. A server's owner makes it for the workstations
    // (--grant); until then the copies say why they cannot be listed.
    (void)prepareBackupRecords(ADOCqm);
    return opened;
}

} // namespace tessaly
