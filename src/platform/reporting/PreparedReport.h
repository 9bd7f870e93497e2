#pragma once

#include "platform/reporting/PreparedPage.h"
#include "platform/reporting/ReportCallbacks.h"

#include <QList>

namespace tessaly::reporting {

class ReportTemplate;

// The pages of a template as they were when it was prepared. Later changes to the template do
// not reach them: the preview and the printer show what was prepared.
class PreparedReport {
public:
    PreparedReport() = default;
    static PreparedReport prepare(const ReportTemplate &report, const RichTextReader &reader);

    bool isEmpty() const { return m_pages.isEmpty(); }
    int pageCount() const { return int(m_pages.size()); }
    const PreparedPage &page(int index) const { return m_pages.at(index); }

private:
    QList<PreparedPage> m_pages;
};

} // namespace tessaly::reporting
