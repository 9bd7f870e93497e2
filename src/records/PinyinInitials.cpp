#include "records/PinyinInitials.h"

#include "platform/text/TextCodec.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tessaly {

namespace {

// First level of GB2312 (lead bytes B0 to D7): the hanzi are ordered by pronunciation, so each
// initial covers one run of codes. A run starts at the code given here and ends just before the
// next one; the last ends at D7FE. 参 (B2CE) sits alone among the C's with its reading cān.
struct Run {
    unsigned short firstCode;
    char letter;
};

constexpr std::array<Run, 25> kFirstLevelRuns{{
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB2CE, 'S'}, {0xB2CF, 'C'},
    {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'}, {0xB8C1, 'G'}, {0xB9FE, 'H'},
    {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'}, {0xC4C3, 'N'},
    {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
}};

// Lead bytes B0 to D7 whose whole row lies inside one run carry that letter for every trail
// byte, even one outside A1..FE; '.' marks a row shared by two or more initials.
constexpr std::string_view kWholeRowLetters =
    ".B.C.D.." // B0..B7
    "..H.JJJ." // B8..BF
    ".L.M...Q" // C0..C7
    ".SS.T..X" // C8..CF
    "X.YY.ZZZ"; // D0..D7

static_assert(std::is_sorted(kFirstLevelRuns.begin(), kFirstLevelRuns.end(),
                             [](const Run &a, const Run &b) { return a.firstCode < b.firstCode; }));

constexpr unsigned char kFirstLevelLead = 0xB0;
constexpr unsigned char kSecondLevelLead = 0xD8;
constexpr unsigned char kLastLead = 0xF7;
constexpr unsigned char kFirstTrail = 0xA1;
constexpr unsigned char kLastTrail = 0xFE;
constexpr int kRowLength = kLastTrail - kFirstTrail + 1;

constexpr char runLetter(unsigned short code)
{
    char letter = kFirstLevelRuns.front().letter;
    for (const Run &run : kFirstLevelRuns) {
        if (run.firstCode > code)
            break;
        letter = run.letter;
    }
    return letter;
}

// Second level of GB2312 (lead bytes D8 to F7): ordered by radical, so every character needs
// its own letter. One row per lead byte, position = trail byte − A1. The spaces are 饣 (E2BB)
// and the characters at ECEA and F2AE.
constexpr std::array<std::string_view, kLastLead - kSecondLevelLead + 1> kSecondLevelRows{{
    "CJWGNSPGCGNESYPBTYYZDXYKYGTDJNMJQMBSGZSCYJSYYZPGKBZGYCYWYKGKLJSWKPJQHYZWDDZLSGMRYPYWWCCKZNKYDG", // D8
    "TTNJJEYKKZYTCJNMCYLQLYPYQFQRPZSLWBTGKJFYXJWZLTBNCXJJJJZXDTTSQZYCDXXHGCKBPHFFSSYYBGMXLPBYLLLHLX", // D9
    "SPZMYJHSOJNGHDZQYKLGJHXGQZHXQGKEZZWYSCSCJXYEYXADZPMDSSMZJZQJYZCDJEWQJBDZBXGZNZCPWHKXHQKMWFBPBY", // DA
    "DTJZZKQHYLYGXFPTYJYYZPSZLFCHMQSHGMXXSXJJSDCSBBQBEFSJYHXWGZKPYLQBGLDLCCTNMAYDDKSSNGYCSGXLYZAYBN", // DB
    "PTSDKDYLHGYMYLCXPYCJNDQJWXQXFYYFJLEJBZRXCCQWQQSBZKYMGPLBMJRQCFLNYMYQMSQYRBCJTHZTQFRXQHXMJJCJLX", // DC
    "QGJMSHZKBSWYEMYLTXFSYDSGLYCJQXSJNQBSCTYHBFTDCYZDJWYGHQFRXWCKQKXEBPTLPXJZSRMEBWHJLBJSLYYSMDXLCL", // DD
    "QKXLHXJRZJMFQHXHWYWSBHTRXXGLHQHFNMCYKLDYXZPWLGGSMTCFPAJJZYLJTYANJGBJPLQGDZYQYAXBKYSECJSZNSLYZH", // DE
    "ZXLZCGHPXZHZNYTDSBCJKDLZAYFMYDLEBBGQYZKXGLDNDNYSKJSHDLYXBCGHXYPKDQMMZNGMMCLGWZSZXZJFZNMLZZTHCS", // DF
    "YDBDLLSCDDNLKJYKJSYCJLKOHQASDKNHCSGANHDAASHTCPLCPQYBSDMPJLPCJOQLCDHJJYSPRCHNKNNLHLYYQYHWZPTCZG", // E0
    "WWMZFFJQQQQYXACLBHKDJXDGMMYDJXZLLSYGXGKJRYWZWYCLZMSSJZLDBYDCPCXYHLXCHYZJQSQQAGMNYXPFRKSSBJLYXY", // E1
    "SYGLNSCMHCWWMNZJJLXXHCHSYD CTXRYCYXBYHCSMXJSZNPWGPXXTAYBGAJCXLYSDCCWZOCWKCCSBNHCPDYZNFCYYTYCKX", // E2
    "KYBSQKKYTQQXFCWCHCYKELZQBSQYJQCCLMTHSYWHMKTLKJLYCXWHEQQHTQHZPQSQSCFYMMDMGBWHWLGSLLYSDLMLXPTHMJ", // E3
    "HWLJZYHZJXHTXJLHXRSWLWZJCBXMHZQXSDZPMGFCSGLSXYMJSHXPJXWMYQKSMYPLRTHBXFTPMHYXLCHLHLZYLXGSSSSTCL", // E4
    "SLDCLRPBHZHXYYFHBBGDMYCNQQWLQHJJZYWJZYEJJDHPBLQXTQKWHLCHQXAGTLXLJXMSLXHTZKZJECXJCJNMFBYCSFYWYB", // E5
    "JZGNYSDZSQYRSLJPCLPWXSDWEJBJCBCNAYTWGMPABCLYQPCLZXSBNMSGGFNZJJBZSFZYNDXHPLQKZCZWALSBCCJXJYZHWK", // E6
    "YPSGXFZFCDKHJGXDLQFSGDSLQWZKXTMHSBGZMJZRGLYJBPMLMSXLZJQQHZSJCZYDJWBMJKLDDPMJEGXYHYLXHLQYQHKYCW", // E7
    "CJMYYXNATJHYCCXZPCQLBZWWYTWBQCMLPMYRJCCCXFPZNZZLJPLXXYZTZLGDLDCKLYRLZGQTGJHHGJLJAXFGFJZSLCFDQZ", // E8
    "LCLGJDJCSNCLLJPJQDCCLCJXMYZFTSXGCGSBRZXJQQCTZHGYQTJQQLZXJYLYLBCYAMCSTYLPDJBYREGKJZYZHLYSZQLZNW", // E9
    "CZCLLWJQJJJKDGJZOLBBZPPGLGHTGZXYGHZMYCNQSYCYHBHGXKAMTXYXNBSKYZZGJZLQJDFCJXDYGJQJJPMGWGJJJPKQSB", // EA
    "GBMMCJSSCLPQPDXCDYYKYWCJDDYYGYWRHJRTGZNYQLDKLJSZZGZQZJGDYKSHPZMTLCPWNJAFYZDJCNMWESCYGLBTZCGMSS", // EB
    "LLYXQSXSBSJSBBGGGHFJLYPMZJNLYYWDQSHZXTYYWHMCYHYWDBXBTLMSYYYFSXJCSDXXLHJHF SXZQHFZMZCZTQCXZXRTT", // EC
    "DJHNNYZQQMNQDMMGLYDXMJGDHCDYZBFFALLZTDLTFXMXQZDNGWQDBDCZJDXBZGSQQDDJCMBKZFFXMKDMDSYYSZCMLJDSYN", // ED
    "SPRSKMKMPCKLGDBQTFZSWTFGGLYPLLJZHGJJGYPZLTCSMCNBTJBQFKTHBYZGKPBBYMTDSSXTBNPDKLEYCJNYCDYKZDDHQH", // EE
    "SDZSCTARLLTKZLGECLLKJLQJAQNBDKKGHPJTZQKSECSHALQFMMGJNLYJBBTMLYZXDCJPLDLPCQDHZYCBZSCZBZMSLJFLKR", // EF
    "ZJSNFRGJHXPDHYJYBZGDLJCSEZGXLBLHYXTWMABCHECMWYJYZLLJJYHLGBDJLSLYGKDZPZXJYYZLWCXSZFGWYYDLYHCLJS", // F0
    "CMBJHBLYZLYCBLYDPDQYSXQZBYTDKYYJYYCNRJMPDJGKLCLJBCTBJDDBBLBLCZQRPPXJCGLZCSHLTOLJNMDDDLNGKAQHQH", // F1
    "JHYKHEZNMSHRP QQJCHGMFPRXHJGDYCHGHLYRZQLCYQJNZSQTKQJYMSZSWLCFQQQXYFGGYPTQWLMCRNFKKFSYYLQBMQAMM", // F2
    "MYXCTPSHCPTXXZZSMPHPSHMCLMLDQFYQXSZYJDJJZZHQPDSZGLSTJBCKBXYQZJSGPSXQZQZRQTBDKYXZKHHGFLBCSMDLDG", // F3
    "DZDBLZYYCXNNCSYBZBFGLZZXSWMSCCMQNJQSBDQSJTXXMBLTXZCLZSHZCXRQJGJYLXZFJPHYXZQQYDFQJJLZZNZJCDGZYG", // F4
    "CTXMZYSCTLKPHTXHTLBJXJLXSCDQXCBBTJFQZFSLTJBTKQBXXJJLJCHCZDBZJDCZJDCPRNPQCJPFCZLCLZXBDMXMPHJSGZ", // F5
    "GSZZQLYLWTJPFSYASMCJBTZYYCWMYTCSJJLQCQLWZMALBXYFBPNLSFHTGJWEJJXXGLLJSTGSHJQLZFKCGNNDSZFDEQFHBS", // F6
    "AQTGYLBXMMYGSZLDYDQMJJRGBJTKGDHGKBLQKBDMBYLXWCXYTTYBKMRTJZXQJBHLMHMJJZMQASLDCYXYQDLQCAFYWYXQHZ", // F7
}};

constexpr bool allRowsComplete()
{
    return std::all_of(kSecondLevelRows.begin(), kSecondLevelRows.end(),
                       [](std::string_view row) { return row.size() == kRowLength; });
}
static_assert(allRowsComplete(), "every second-level row holds one letter per trail byte A1..FE");

constexpr char wholeRowLetter(unsigned char lead)
{
    const char letter = kWholeRowLetters[lead - kFirstLevelLead];
    return letter == '.' ? '\0' : letter;
}

// The list of whole rows must agree with the runs: such a row starts and ends in its letter's
// run, and no run boundary falls inside it.
constexpr bool wholeRowsMatchRuns()
{
    if (kWholeRowLetters.size() != kSecondLevelLead - kFirstLevelLead)
        return false;
    for (int lead = kFirstLevelLead; lead < kSecondLevelLead; ++lead) {
        const char letter = wholeRowLetter(static_cast<unsigned char>(lead));
        bool single = true;
        for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
            if (runLetter(static_cast<unsigned short>(lead << 8 | trail))
                != runLetter(static_cast<unsigned short>(lead << 8 | kFirstTrail)))
                single = false;
        }
        const bool listed = letter != '\0';
        if (listed != single)
            return false;
        if (listed && runLetter(static_cast<unsigned short>(lead << 8 | kFirstTrail)) != letter)
            return false;
    }
    return true;
}
static_assert(wholeRowsMatchRuns(), "whole-row letters disagree with the first-level runs");

// The name in GBK. Our encoder writes a character that GBK lacks (a rare hanzi of the
// supplementary planes, a bullet) as a four-byte GB18030 unit, a lead byte followed by a digit;
// such a unit becomes '?', as the clinic's ANSI code page writes it, so that its bytes and
// digits do not pass for initials.
QByteArray gbkBytes(const QString &name)
{
    const QByteArray encoded = text::toGbk(name);
    QByteArray gbk;
    gbk.reserve(encoded.size());
    const qsizetype n = encoded.size();
    qsizetype i = 0;
    while (i < n) {
        const auto byte = static_cast<unsigned char>(encoded[i]);
        if (byte < 0x80) {
            gbk.append(encoded[i]);
            ++i;
        } else if (i + 1 < n && encoded[i + 1] >= '0' && encoded[i + 1] <= '9') {
            gbk.append('?');
            i += 4;
        } else {
            gbk.append(encoded.mid(i, 2));
            i += 2;
        }
    }
    return gbk;
}

} // namespace

std::optional<char> PinyinInitialOf(unsigned char lead, unsigned char trail)
{
    if (lead < kFirstLevelLead || lead > kLastLead)
        return std::nullopt;
    const bool trailInRow = trail >= kFirstTrail && trail <= kLastTrail;
    if (lead < kSecondLevelLead) {
        if (const char letter = wholeRowLetter(lead))
            return letter;
        if (!trailInRow)
            return std::nullopt;
        return runLetter(static_cast<unsigned short>(lead << 8 | trail));
    }
    if (!trailInRow)
        return std::nullopt;
    return kSecondLevelRows[lead - kSecondLevelLead][trail - kFirstTrail];
}

QByteArray PinyinInitials(QByteArrayView gbkName)
{
    const qsizetype n = gbkName.size();
    QByteArray initials;
    initials.reserve(n);
    qsizetype i = 0;
    while (i + 1 < n) {
        const auto byte = static_cast<unsigned char>(gbkName[i]);
        if (byte >= 0xA0) {
            if (const auto letter = PinyinInitialOf(byte, static_cast<unsigned char>(gbkName[i + 1])))
                initials.append(*letter);
            i += 2;
        } else {
            // Also the lead byte of a GBK-extension character (81..9F): its trail byte then
            // starts the next unit. Deliberately so: initials already stored were made this way.
            initials.append(static_cast<char>(byte));
            ++i;
        }
    }
    if (i == n - 1)
        initials.append(gbkName[i]); // a cut-off last character is kept as it is
    return initials;
}

QString PinyinInitials(const QString &name)
{
    return QString::fromLatin1(PinyinInitials(QByteArrayView(gbkBytes(name))));
}

} // namespace tessaly
