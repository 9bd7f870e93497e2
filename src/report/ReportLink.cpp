/*
 * Opens the report dialog for the main window's current patient and visit. It stops with a message
 * when the session lacks the report right or either row has no ID. Otherwise it passes both IDs as
 * one text, "patient-visit", and runs the dialog modal.
 */
#include "report/ReportLink.h"

#include "platform/database/RecordSet.h"
#include "platform/dialogs/UserDialogs.h"
#include "report/TfmFReport.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/SessionRights.h"

namespace tessaly {

void Label26Click(MainShared &shared)
{
    UserDialogs &dialogs = *shared.context.dialogs;
    if (const QString refusal = SessionRights(shared.context.session).report(); !refusal.isEmpty()) {
        dialogs.information(refusal);
        return;
    }
    const QString patient = shared.ADOQueryUserInfo.fieldByName(u"ID").asString();
    if (patient.isEmpty()) {
        dialogs.information(TfmFReport::noContentMessage());
        return;
    }
    const QString visit = shared.ADOQueryMaster.fieldByName(u"ID").asString();
    if (visit.isEmpty()) {
        dialogs.information(TfmFReport::noContentMessage());
        return;
    }
    // The dialog splits this text on '-' to get the two keys back.
    TfmFReport report(shared.context, patient + u'-' + visit, shared.window);
    dialogs.runModal(report);
}

} // namespace tessaly
