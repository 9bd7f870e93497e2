#pragma once

#include <QStringView>
#include <QTextFormat>

namespace tessaly::richtext {

// Character formats read from RTF carry the Windows character set of their font (\fcharset) in
// this property, so that a note read and written again keeps it; the writer guesses one from the
// face name where a format has none. Editors may set it when a font dialog chose a script.
inline constexpr int kFontCharsetProperty = QTextFormat::UserProperty + 0x7254;

// Windows character sets we name in RTF.
inline constexpr int kAnsiCharset = 0;
inline constexpr int kDefaultCharset = 1;
inline constexpr int kGb2312Charset = 134;
inline constexpr int kChineseBig5Charset = 136;

// The code page of a font character set (134 → 936, 136 → 950, 0 → 1252 ...), or 0 when the
// set says nothing about bytes (DEFAULT_CHARSET, unknown values): the document's code page holds.
int codePageForCharset(int charset);

// The character set a face name most likely has: Chinese faces (宋体, SimSun, 楷体_GB2312 ...)
// give 134, the traditional Chinese Ming faces 136, everything else 0.
int charsetForFamily(QStringView family);

} // namespace tessaly::richtext
