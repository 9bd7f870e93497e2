#pragma once

#include "platform/base/Status.h"

#include <QImage>
#include <QString>

class QIODevice;
class QPrinter;

namespace tessaly::reporting {

class PreparedPage;
class PreparedReport;

// The prepared pages written out: PDF, PNG, a QImage, a printer. Files are written whole or not
// at all, so a failure leaves an existing file as it was; errors name the file.

// Every page, each at its own paper size; text stays text (selectable, searchable), with its
// fonts embedded.
Status writePdf(const PreparedReport &report, QIODevice &device);
Status writePdf(const PreparedReport &report, const QString &path);

// One page as an image of the paper at the given resolution.
QImage renderPage(const PreparedPage &page, double dpi);
// Every page as PNG at the given resolution: one page to path itself; several to path with
// "-1", "-2" ... before its suffix.
Status writePng(const PreparedReport &report, const QString &path, double dpi = 300.0);
// The file name page pageIndex (from 0) of pageCount goes to.
QString pngPagePath(const QString &path, int pageIndex, int pageCount);

// Pages fromPage to toPage (from 1, inclusive; 0 and 0 for all) on a printer that is set up and
// not yet painted on. Each page is printed on paper of its own size, coordinates from the
// paper's corner.
Status printPages(const PreparedReport &report, QPrinter &printer, int fromPage = 0, int toPage = 0);

} // namespace tessaly::reporting
