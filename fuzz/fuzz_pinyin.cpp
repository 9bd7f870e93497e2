// Pinyin initials of any bytes taken as a GBK name, and of the same bytes decoded as typed text
// (UTF-8) and as GBK. The initials are never longer than the name, bytes below 0xA0 outside a
// two-byte character come through as they are, and a hanzi gives a capital or a space.

#include "FuzzTarget.h"

#include "platform/text/TextCodec.h"
#include "records/PinyinInitials.h"

#include <algorithm>
#include <optional>

namespace tessaly::fuzz::pinyin {

namespace {

bool isInitial(char c) { return c == ' ' || (c >= 'A' && c <= 'Z'); }

bool isAscii(const QString &s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

std::string fuzzOne(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView name(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray initials = PinyinInitials(name);
    TESSALY_FUZZ_EXPECT(initials.size() <= name.size());

    // Walk the name as the header describes it and match every output byte.
    qsizetype in = 0, out = 0;
    while (in + 1 < name.size()) {
        const auto lead = static_cast<unsigned char>(name[in]);
        if (lead >= 0xA0) {
            if (const std::optional<char> letter = PinyinInitialOf(lead, static_cast<unsigned char>(name[in + 1]))) {
                TESSALY_FUZZ_EXPECT(isInitial(*letter));
                TESSALY_FUZZ_EXPECT(out < initials.size() && initials[out] == *letter);
                ++out;
            }
            in += 2;
        } else {
            TESSALY_FUZZ_EXPECT(out < initials.size() && initials[out] == name[in]);
            ++out;
            ++in;
        }
    }
    if (in == name.size() - 1) {
        TESSALY_FUZZ_EXPECT(out < initials.size() && initials[out] == name[in]);
        ++out;
    }
    TESSALY_FUZZ_EXPECT(out == initials.size());

    // As typed: one Latin-1 character per byte of the GBK initials, an ASCII name unchanged.
    const QString typed = QString::fromUtf8(name);
    const QString typedInitials = PinyinInitials(typed);
    TESSALY_FUZZ_EXPECT(typedInitials.size() <= 2 * typed.size());
    TESSALY_FUZZ_EXPECT(QString::fromLatin1(typedInitials.toLatin1()) == typedInitials);
    if (isAscii(typed))
        TESSALY_FUZZ_EXPECT(typedInitials == typed);

    // Bytes that are GBK through and through give the same initials as text and as bytes. A
    // four-byte GB18030 unit (a byte of 0x80 or above, then a digit) is the one exception: the
    // text version makes it '?'.
    const QString gbk = text::fromGbk(name);
    bool fourByteUnit = false;
    for (qsizetype i = 0; i + 1 < name.size(); ++i)
        fourByteUnit = fourByteUnit || (uchar(name[i]) >= 0x80 && name[i + 1] >= '0' && name[i + 1] <= '9');
    if (text::toGbk(gbk) == name && !fourByteUnit)
        TESSALY_FUZZ_EXPECT(PinyinInitials(gbk) == QString::fromLatin1(initials));
    return {};
}

} // namespace tessaly::fuzz::pinyin
