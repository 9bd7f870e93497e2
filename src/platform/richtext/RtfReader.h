#pragma once

#include "platform/base/Status.h"

#include <QByteArrayView>

class QTextCursor;
class QTextDocument;

namespace tessaly::richtext {

// Reads RTF as our editors and the common Windows rich-edit controls write it: paragraphs and line
// breaks, fonts (Chinese face names included), sizes, bold, italic, underline, strike-out, text
// colour, alignment and embedded pictures (PNG, JPEG, device-independent bitmaps and the bitmaps
// inside Windows metafiles). Text in \'hh bytes is decoded in the code page of its font's
// character set, else the document's. Pictures are stored as QImage resources of the document
// under names made from their content, shown at the size the RTF gives them.
//
// Damaged data never stops the reading: the document receives whatever text and pictures could
// be recovered, and the status says whether the data was complete RTF. Data that is not RTF at
// all is loaded as plain text (UTF-8 when valid, else GBK) and reported as a failure. Empty data
// gives an empty document and success.

// Replaces the whole content of the document (its undo history too) and marks it unmodified.
Status readRtf(QByteArrayView rtf, QTextDocument *document);

// Inserts at the cursor, replacing its selection, as one undoable edit (a paste).
Status insertRtf(QByteArrayView rtf, QTextCursor &cursor);

} // namespace tessaly::richtext
