#include "platform/text/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

namespace tessaly::text {

namespace {

// One converter per direction and character set, kept for the thread's life: opening an iconv
// converter costs more than converting a short run.
struct ConverterCache {
    std::map<std::string, iconv_t> converters;
    ~ConverterCache()
    {
        for (auto &entry : converters) {
            if (entry.second != reinterpret_cast<iconv_t>(-1))
                iconv_close(entry.second);
        }
    }
};

iconv_t converter(const char *to, const char *from)
{
    thread_local ConverterCache cache;
    std::string key = std::string(to) + '\0' + from;
    auto it = cache.converters.find(key);
    if (it == cache.converters.end())
        it = cache.converters.emplace(std::move(key), iconv_open(to, from)).first;
    iconv_t cd = it->second;
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset shift state
    return cd;
}

const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

} // namespace

QByteArray toGbk(QStringView text)
{
    if (text.isEmpty())
        return {};
    iconv_t cd = converter("GB18030", "UTF-16LE");
    if (cd == kInvalid)
        return text.toLatin1();

    QByteArray out(text.size() * 4 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    char *outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            break; // cannot happen: four bytes per UTF-16 unit is GB18030's worst case
        // A lone surrogate: write '?' and go on with the next unit.
        if (outLeft == 0)
            break;
        *outPtr++ = '?';
        --outLeft;
        in += 2;
        inLeft = inLeft >= 2 ? inLeft - 2 : 0;
    }
    out.truncate(static_cast<qsizetype>(outPtr - out.data()));
    return out;
}

QString fromGbk(QByteArrayView bytes) { return decode(bytes, "GB18030"); }

QString decode(QByteArrayView bytes, const char *charset)
{
    if (bytes.isEmpty())
        return {};
    iconv_t cd = converter("UTF-16LE", charset);
    if (cd == kInvalid)
        return QString::fromLatin1(bytes.data(), bytes.size());

    QString out(bytes.size() + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char *outPtr = reinterpret_cast<char *>(out.data());
    size_t outLeft = static_cast<size_t>(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG || outLeft < 2)
            break; // cannot happen: no byte sequence gives more UTF-16 units than it has bytes
        // EILSEQ or EINVAL (truncated tail): one replacement character for the bad byte.
        const char16_t replacement = 0xFFFD;
        std::memcpy(outPtr, &replacement, 2);
        outPtr += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate(static_cast<qsizetype>((outPtr - reinterpret_cast<char *>(out.data())) / 2));
    return out;
}

const char *charsetForCodePage(int codePage)
{
    switch (codePage) {
    case 936: return "GB18030";
    case 950: return "BIG5";
    case 932: return "SHIFT_JIS";
    case 949: return "CP949";
    case 874: return "CP874";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 437: return "CP437";
    case 850: return "CP850";
    case 10000: return "MACINTOSH";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

} // namespace tessaly::text
