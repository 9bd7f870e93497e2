#pragma once

#include "platform/base/Status.h"

#include <QString>

class QWidget;

namespace tessaly {
class UserDialogs;
}

namespace tessaly::reporting {

class PreparedReport;

// Prints prepared pages through the print dialog, with the system's default printer preset and
// the paper set to the report's page size. Without any installed printer it says so in a message
// box and returns an aborted status; a cancelled dialog also returns aborted. A printer that
// fails returns its error for the caller to show.
Status printWithDialog(const PreparedReport &report, UserDialogs &dialogs, QWidget *parent);

// The message shown when there is nothing to print on.
QString noPrinterMessage();

} // namespace tessaly::reporting
