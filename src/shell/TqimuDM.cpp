#include "shell/TqimuDM.h"

#include "platform/base/Paths.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/ClinicServer.h"

namespace tessaly {

TqimuDM::TqimuDM(QObject *parent)
    : QObject(parent), clinic(ADOCqm), accounts(ADOCqm)
{
}

Status TqimuDM::DataModuleCreate(const Paths &paths, UserDialogs &dialogs)
{
    const Status opened = openClinicDatabase(ADOCqm, paths);
    if (!opened)
        dialogs.error(opened.error());
    return opened;
}

} // namespace tessaly
