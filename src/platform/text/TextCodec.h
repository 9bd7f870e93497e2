#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tessaly::text {

// The clinic's files hold text in the Chinese ANSI code page. We write GB18030, which is GBK for
// every character GBK has and gives every other character a four-byte form, so nothing typed is
// lost; reading accepts GBK and GB18030 alike.
QByteArray toGbk(QStringView text);
QString fromGbk(QByteArrayView bytes);

// Decodes bytes in a named character set (an iconv name such as "CP1252" or "GBK"). Bytes that
// are not valid in it come out as U+FFFD; an unknown character set decodes as Latin-1.
QString decode(QByteArrayView bytes, const char *charset);

// The iconv name of a Windows code page number (936 → "GBK", 1252 → "CP1252" ...), or nullptr
// when we have none.
const char *charsetForCodePage(int codePage);

} // namespace tessaly::text
