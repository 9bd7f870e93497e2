#include "platform/reporting/PlainRtf.h"

#include "platform/text/TextCodec.h"

#include <QStringList>

#include <cmath>

namespace tessaly::reporting {

namespace {

void appendEscaped(QByteArray &out, QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out.append('\\').append(char(u));
        } else if (u == u'\t') {
            // Characters below 0x20 other than tab are not written.
            out.append("\\tab ");
        } else if (u >= 0x20 && u < 0x80) {
            out.append(char(u));
        } else if (u >= 0x80) {
            // Signed 16-bit, as RTF wants it; surrogate halves go one by one.
            out.append("\\u").append(QByteArray::number(int(qint16(u)))).append('?');
        }
    }
}

QByteArray faceBytes(const QString &face)
{
    QByteArray out;
    for (const char b : text::toGbk(face)) {
        const auto byte = static_cast<unsigned char>(b);
        // Bytes of two-byte characters and the RTF special characters go out as \'hh hex escapes;
        // ';' is escaped because it ends the font table entry.
        if (byte >= 0x80 || byte == '\\' || byte == '{' || byte == '}' || byte == ';') {
            out.append("\\'").append(QByteArray::number(byte, 16).rightJustified(2, '0'));
        } else {
            out.append(char(byte));
        }
    }
    return out;
}

} // namespace

QByteArray plainTextToRtf(const QString &text, const ReportFont &font)
{
    QByteArray out("{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset134 ");
    out.append(faceBytes(font.face)).append(";}}\n\\pard\\f0\\fs");
    // \fs counts half-points, so a 10.5-point font gives \fs21.
    out.append(QByteArray::number(std::lround(font.points() * 2)));
    if (font.bold)
        out.append("\\b");
    if (font.italic)
        out.append("\\i");
    if (font.underline)
        out.append("\\ul");
    if (font.strikeOut)
        out.append("\\strike");
    out.append(' ');
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        appendEscaped(out, line);
        out.append("\\par\n");
    }
    out.append('}');
    return out;
}

} // namespace tessaly::reporting
