#pragma once

#include "platform/reporting/ReportFont.h"
#include "platform/reporting/ReportTemplate.h"

#include <QString>

namespace tessaly {

// The built-in template of the one-page visit record: 130 x 184 mm, 10 mm margins, the clinic
// name as title, the patient and visit fields, the diagnosis and treatment plan as rich text,
// the two doctors, and six picture slots (picture, orientation mark, caption). Every value is
// put in by name before printing; the template itself holds only the fixed labels.
class VisitReportTemplate {
public:
    static constexpr int kSlots = 6;

    static reporting::ReportTemplate build();

    // The objects of picture slot k (1 to kSlots): "Picture1", "pfw1", "ms1" ...
    static QString pictureName(int slot);
    static QString markName(int slot);
    static QString captionName(int slot);

    // The font of the fixed labels: "MS Sans Serif" 10 pt.
    static reporting::ReportFont labelFont();
};

} // namespace tessaly
