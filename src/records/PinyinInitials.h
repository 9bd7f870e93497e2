#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tessaly {

// The initial letter of one GB2312 character, given as its lead and trail byte: an upper-case
// letter, a space for the three characters that have no initial (饣, and the two at ECEA and
// F2AE), or nothing for codes outside the two levels of GB2312 hanzi (symbols, full-width forms,
// the GBK extension, trail bytes that do not belong to the row).
std::optional<char> PinyinInitialOf(unsigned char lead, unsigned char trail);

// The initials of a name held as GBK bytes, as stored in 首拼 and typed in the search: every
// hanzi gives its initial, every byte below 0xA0 (ASCII text, digits, blanks) is copied as it
// is, a pair whose lead byte is 0xA0 or above but has no initial gives nothing, and a lone
// last byte is copied whatever its value. 张三 → "ZS", "Tom 2" → "Tom 2", A张 → "AZ".
QByteArray PinyinInitials(QByteArrayView gbkName);

// The same for a name as the user typed it: encoded to GBK (a character GBK lacks counts as
// '?'), and the resulting bytes handed back one character per byte (Latin-1), so the text is
// ASCII for every ordinary name and maps back to the very bytes with toLatin1().
QString PinyinInitials(const QString &name);

} // namespace tessaly
