/*
 * Shows any failure not already explained (aborted) in the error box, and returns success.
 */
#include "shell/AppContext.h"

#include "platform/dialogs/UserDialogs.h"

namespace tessaly {

bool AppContext::report(const Status &status) const
{
    if (!status.ok() && !status.isAborted())
        dialogs->error(status.error());
    return status.ok();
}

} // namespace tessaly
