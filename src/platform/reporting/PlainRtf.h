#pragma once

#include "platform/reporting/ReportFont.h"

#include <QByteArray>
#include <QString>

namespace tessaly::reporting {

// RTF for plain text in one font, as a Windows rich-edit control writes it for Chinese text:
// code page 936, the face in the font table (non-ASCII names as GBK bytes, character set 134),
// the size in half points, one \par per line and every non-ASCII character as \uN?. Used for
// the fixed labels of templates and for text typed into a rich-text object in the designer.
QByteArray plainTextToRtf(const QString &text, const ReportFont &font);

} // namespace tessaly::reporting
