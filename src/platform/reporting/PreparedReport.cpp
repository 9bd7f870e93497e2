/*
 * Copies each template page into a PreparedPage, which lays out its text once with the given
 * reader.
 */
#include "platform/reporting/PreparedReport.h"

#include "platform/reporting/ReportTemplate.h"

namespace tessaly::reporting {

PreparedReport PreparedReport::prepare(const ReportTemplate &report, const RichTextReader &reader)
{
    PreparedReport out;
    out.m_pages.reserve(report.pageCount());
    for (const ReportPage &page : report.pages())
        out.m_pages.append(PreparedPage(page, reader));
    return out;
}

} // namespace tessaly::reporting
