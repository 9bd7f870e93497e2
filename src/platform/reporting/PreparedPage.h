#pragma once

#include "platform/reporting/ReportCallbacks.h"
#include "platform/reporting/ReportPage.h"

#include <QList>

#include <memory>

class QPaintDevice;
class QTextDocument;

namespace tessaly::reporting {

// A page ready to draw: a copy of the template's page with the text of every text and rich-text
// object laid out once. Text is laid out on a reference device of kLayoutDpi, independent of
// where the page is drawn later, so line breaks and positions are the same in the preview, on
// the printer and in a PDF file.
//
// Copies share the laid-out documents, which are never changed once made; updateObject puts a
// new document in place instead.
class PreparedPage {
public:
    static constexpr double kLayoutDpi = 1200.0;
    static constexpr double kMmPerUnit = 25.4 / kLayoutDpi;

    PreparedPage() = default;
    PreparedPage(ReportPage page, const RichTextReader &reader);

    const ReportPage &page() const { return m_page; }
    // The laid-out text of object index, in layout units (kMmPerUnit mm each); null for objects
    // that hold no text.
    QTextDocument *document(int index) const;

    // Replaces object index, laying its text out again only when something that shapes the text
    // changed (a move does not).
    void updateObject(int index, const ReportObject &object, const RichTextReader &reader);

    // The device text is laid out on.
    static QPaintDevice &layoutDevice();

private:
    static std::shared_ptr<QTextDocument> layOut(const ReportObject &object, const RichTextReader &reader);

    ReportPage m_page;
    QList<std::shared_ptr<QTextDocument>> m_documents;
};

} // namespace tessaly::reporting
