#include "platform/richtext/RtfCharsets.h"

#include <array>

namespace tessaly::richtext {

int codePageForCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;   // ANSI
    case 2: return 1252;   // Symbol: bytes are glyph numbers, Latin-1-like is the least harm
    case 77: return 10000; // Mac Roman
    case 128: return 932;  // Shift-JIS
    case 129: return 949;  // Hangul
    case 134: return 936;  // GB2312 (read as GBK/GB18030)
    case 136: return 950;  // Big5
    case 161: return 1253; // Greek
    case 162: return 1254; // Turkish
    case 163: return 1258; // Vietnamese
    case 177: return 1255; // Hebrew
    case 178: return 1256; // Arabic
    case 186: return 1257; // Baltic
    case 204: return 1251; // Cyrillic
    case 222: return 874;  // Thai
    case 238: return 1250; // Eastern European
    case 254: return 437;  // PC 437
    case 255: return 850;  // OEM
    default: return 0;
    }
}

int charsetForFamily(QStringView family)
{
    for (QChar c : family) {
        if (c.unicode() >= 0x80)
            return kGb2312Charset; // 宋体, 黑体, 楷体_GB2312, 仿宋_GB2312, 微软雅黑 ...
    }
    static constexpr std::array<QStringView, 15> chinese = {
        u"SimSun", u"NSimSun", u"SimHei", u"KaiTi", u"KaiTi_GB2312", u"FangSong",
        u"FangSong_GB2312", u"Microsoft YaHei", u"DengXian", u"STSong", u"STKaiti",
        u"STHeiti", u"AR PL UMing CN", u"AR PL UKai CN", u"WenQuanYi Zen Hei"};
    for (QStringView name : chinese) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return kGb2312Charset;
    }
    if (family.endsWith(u" SC", Qt::CaseInsensitive) || family.endsWith(u" CN", Qt::CaseInsensitive))
        return kGb2312Charset; // Noto Sans CJK SC, Source Han Serif SC ...
    static constexpr std::array<QStringView, 3> traditional = {u"MingLiU", u"PMingLiU", u"DFKai-SB"};
    for (QStringView name : traditional) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return kChineseBig5Charset;
    }
    return kAnsiCharset;
}

} // namespace tessaly::richtext
