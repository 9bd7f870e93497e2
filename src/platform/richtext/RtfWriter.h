#pragma once

#include <QByteArray>

class QTextDocument;

namespace tessaly::richtext {

// Writes the document as RTF that Windows rich-edit controls and our reader take back unchanged:
// an ANSI header on code page 936, a font table (Chinese faces as GBK bytes with \fcharset134),
// a colour table, then every paragraph ended by \par with the formats of its runs (face, size in
// half points, bold, italic, underline, strike-out, colour, alignment), line breaks as \line and
// every non-ASCII character as \uN? (N a signed 16-bit number, '?' for readers without Unicode).
// Pictures are written as PNG (\pngblip; JPEG data that came in as JPEG stays JPEG) with their
// pixel size in \picw/\pich and their display size in twips in \picwgoal/\pichgoal.
//
// Formats are written as they show: what a run does not set comes from the document's default
// font, and a size in pixels is written in points at 96 dpi, rounded to half points.
// The same document always gives the same bytes.
QByteArray writeRtf(const QTextDocument &document);

} // namespace tessaly::richtext
