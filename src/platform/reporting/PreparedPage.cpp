#include "platform/reporting/PreparedPage.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tessaly::reporting {

namespace {

// More characters than a page of any size shows in one object, even in the smallest type.
constexpr int kMaxLaidOutCharacters = 50000;

// Everything that changes how an object's text breaks into lines.
bool sameLayout(const ReportObject &a, const ReportObject &b)
{
    return a.kind == b.kind && a.text == b.text && a.rtf == b.rtf && a.font == b.font
        && a.alignment == b.alignment && a.wordWrap == b.wordWrap && a.padding == b.padding
        && qFuzzyCompare(1.0 + a.rect.width(), 1.0 + b.rect.width());
}

} // namespace

PreparedPage::PreparedPage(ReportPage page, const RichTextReader &reader) : m_page(std::move(page))
{
    m_documents.reserve(m_page.objects.size());
    for (const ReportObject &object : std::as_const(m_page.objects))
        m_documents.append(layOut(object, reader));
}

QTextDocument *PreparedPage::document(int index) const
{
    if (index < 0 || index >= m_documents.size())
        return nullptr;
    return m_documents[index].get();
}

void PreparedPage::updateObject(int index, const ReportObject &object, const RichTextReader &reader)
{
    if (index < 0 || index >= m_page.objects.size())
        return;
    const bool relayout = !sameLayout(m_page.objects[index], object);
    m_page.objects[index] = object;
    if (relayout)
        m_documents[index] = layOut(object, reader);
}

QPaintDevice &PreparedPage::layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = int(std::lround(kLayoutDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

std::shared_ptr<QTextDocument> PreparedPage::layOut(const ReportObject &object, const RichTextReader &reader)
{
    if (!object.isTextual())
        return {};
    auto document = std::make_shared<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(object.font.toQFont());

    QTextOption option;
    if (object.kind == ReportObject::Kind::Text) {
        option.setAlignment(object.alignment & Qt::AlignHorizontal_Mask);
        option.setWrapMode(object.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                           : QTextOption::NoWrap);
        document->setDefaultTextOption(option);
        document->setPlainText(object.text);
    } else {
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document->setDefaultTextOption(option);
        if (reader && !object.rtf.isEmpty())
            reader(object.rtf, *document);
    }
    // The text is read before the document has a layout (one that exists would be brought up to
    // date at every step of the reading), and whatever lies beyond what any page can show is
    // dropped: laying out a note of many megabytes would hold the window for minutes.
    if (document->characterCount() > kMaxLaidOutCharacters) {
        QTextCursor rest(document.get());
        rest.setPosition(kMaxLaidOutCharacters);
        rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        rest.removeSelectedText();
    }
    document->documentLayout()->setPaintDevice(&layoutDevice());
    const double width = object.rect.width() - object.padding.left() - object.padding.right();
    document->setTextWidth(std::max(0.0, width) / kMmPerUnit);
    return document;
}

} // namespace tessaly::reporting
