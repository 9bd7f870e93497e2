/*
 * Converts between the template's font and QFont: a pixel size at 96 per inch becomes points (16
 * px is 12 pt), toQFont sizes only in points, falling back to 10, and fromQFont keeps a point size
 * when present, otherwise pixels.
 */
#include "platform/reporting/ReportFont.h"

namespace tessaly::reporting {

double ReportFont::points() const
{
    return pixelSize > 0 ? pixelSize * 72.0 / 96.0 : pointSize;
}

QFont ReportFont::toQFont() const
{
    QFont font(face);
    font.setPointSizeF(points() > 0 ? points() : 10.0);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    return font;
}

ReportFont ReportFont::fromQFont(const QFont &font)
{
    ReportFont out;
    out.face = font.family();
    if (font.pointSizeF() > 0) {
        out.pointSize = font.pointSizeF();
    } else {
        out.pixelSize = font.pixelSize();
    }
    out.bold = font.bold();
    out.italic = font.italic();
    out.underline = font.underline();
    out.strikeOut = font.strikeOut();
    return out;
}

} // namespace tessaly::reporting
