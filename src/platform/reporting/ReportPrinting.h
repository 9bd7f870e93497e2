#pragma once

#include "platform/base/Status.h"

#include <QString>

#include <functional>

class QWidget;

namespace tessaly {
class UserDialogs;
}

namespace tessaly::reporting {

class PreparedReport;

// Prints prepared pages through the print dialog, with the system's default printer preset and
// the paper set to the report's page size. Without any installed printer it says so in a message
// box and returns an aborted status; a cancelled dialog also returns aborted. A printer that
// fails returns its error for the caller to show. printerName, where given, gets the name of the
// printer the pages went to.
Status printWithDialog(const PreparedReport &report, UserDialogs &dialogs, QWidget *parent,
                       QString *printerName = nullptr);

// A way of printing prepared pages, for a window that prints: on success printer holds the name
// of the printer they went to.
using PrintFunction = std::function<Status(const PreparedReport &, UserDialogs &, QWidget *, QString &printer)>;
// printWithDialog as a PrintFunction.
PrintFunction dialogPrinting();

// Where prepared pages went, once they got there: to a printer (target is its name) or into a
// file (target is the path chosen; further PNG pages go beside it, see pngPagePath).
struct OutputDone {
    enum class Kind { Printed, Pdf, Png };
    Kind kind = Kind::Printed;
    QString target;
};

// The message shown when there is nothing to print on.
QString noPrinterMessage();

} // namespace tessaly::reporting
