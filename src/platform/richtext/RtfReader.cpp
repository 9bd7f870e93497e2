/*
 * Reads RTF into a QTextDocument through a QTextCursor, and falls back to plain text when the data
 * has no RTF header. RtfParser pulls tokens from RtfLexer and keeps one GroupState per brace level
 * on a stack; control words change that state, and its destination decides whether bytes become
 * text, a font name, colors or picture data. Text bytes collect in m_bytes until something
 * changes, are decoded in the code page of the current font, and gather in m_run while the
 * character state stays the same. flushRun then inserts each run with a cached QTextCharFormat.
 * Paragraph breaks wait until content follows, and pictures are decoded through PictureCache under
 * a pixel budget for the whole document.
 */
#include "platform/richtext/RtfReader.h"

#include "platform/richtext/DibDecoder.h"
#include "platform/richtext/PictureCache.h"
#include "platform/richtext/RtfCharsets.h"
#include "platform/richtext/RtfLexer.h"
#include "platform/text/TextCodec.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace tessaly::richtext {

namespace {

// Deeper groups than this are read as if their content were absent: real documents nest a few
// dozen levels at most, and the limit keeps the state stack small whatever the input.
constexpr std::size_t kMaxDepth = 1000;

// All pictures of one document together may not hold more pixels than this (each alone is
// limited by kMaxPicturePixels), so a small file cannot expand into gigabytes of images.
constexpr qint64 kMaxDocumentPixels = 2 * kMaxPicturePixels;

// Says where the text of the current group goes: running text, the font or color table, picture
// data, or nowhere. It lives in GroupState, so closing a group restores the parent's destination.
enum class Dest : quint8 { Normal, FontTable, ColorTable, Picture, Skip };

// The control words this reader acts on. Several spellings share one value: every underline style
// maps to Ul, and \sect, \page and \row map to Par.
enum class Word : quint8 {
    Par, Line, Tab, Plain, Pard, Ql, Qc, Qr, Qj,
    B, I, Ul, UlNone, Strike, Fs, F, Cf, V, Super, Sub, NoSuperSub,
    U, Uc, Ansi, Mac, Pc, Pca, AnsiCpg, Deff,
    FontTbl, ColorTbl, Fcharset, Cpg, Red, Green, Blue,
    Pict, PngBlip, JpegBlip, DiBitmap, WMetafile, EmfBlip, OtherBlip,
    PicW, PicH, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
    ShpPict, SkipDest,
    EmDash, EnDash, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, EmSpace, EnSpace, QmSpace,
    Zwj, Zwnj, LtrMark, RtlMark,
};

using WordTable = std::unordered_map<std::string_view, Word>;

// Built on the first call and only read afterwards. The keys are views of string literals, so they
// stay valid for the whole process.
const WordTable &words()
{
    static const WordTable table = [] {
        WordTable t;
        const std::pair<const char *, Word> entries[] = {
            {"par", Word::Par}, {"sect", Word::Par}, {"page", Word::Par}, {"row", Word::Par},
            {"line", Word::Line}, {"tab", Word::Tab}, {"cell", Word::Tab}, {"nestcell", Word::Tab},
            {"plain", Word::Plain}, {"pard", Word::Pard},
            {"ql", Word::Ql}, {"qc", Word::Qc}, {"qr", Word::Qr}, {"qj", Word::Qj}, {"qd", Word::Qj},
            {"b", Word::B}, {"i", Word::I}, {"ul", Word::Ul}, {"uld", Word::Ul}, {"uldb", Word::Ul},
            {"uldash", Word::Ul}, {"uldashd", Word::Ul}, {"uldashdd", Word::Ul},
            {"ulhair", Word::Ul}, {"ulhwave", Word::Ul}, {"ulldash", Word::Ul},
            {"ulth", Word::Ul}, {"ulthd", Word::Ul}, {"ulthdash", Word::Ul},
            {"ulthdashd", Word::Ul}, {"ulthdashdd", Word::Ul}, {"ulthldash", Word::Ul},
            {"ululdbwave", Word::Ul}, {"ulw", Word::Ul}, {"ulwave", Word::Ul},
            {"ulnone", Word::UlNone}, {"strike", Word::Strike}, {"striked", Word::Strike},
            {"fs", Word::Fs}, {"f", Word::F}, {"cf", Word::Cf}, {"v", Word::V},
            {"super", Word::Super}, {"sub", Word::Sub}, {"nosupersub", Word::NoSuperSub},
            {"u", Word::U}, {"uc", Word::Uc},
            {"ansi", Word::Ansi}, {"mac", Word::Mac}, {"pc", Word::Pc}, {"pca", Word::Pca},
            {"ansicpg", Word::AnsiCpg}, {"deff", Word::Deff},
            {"fonttbl", Word::FontTbl}, {"colortbl", Word::ColorTbl},
            {"fcharset", Word::Fcharset}, {"cpg", Word::Cpg},
            {"red", Word::Red}, {"green", Word::Green}, {"blue", Word::Blue},
            {"pict", Word::Pict}, {"pngblip", Word::PngBlip}, {"jpegblip", Word::JpegBlip},
            {"dibitmap", Word::DiBitmap}, {"wmetafile", Word::WMetafile},
            {"emfblip", Word::EmfBlip}, {"wbitmap", Word::OtherBlip},
            {"macpict", Word::OtherBlip}, {"pmmetafile", Word::OtherBlip},
            {"picw", Word::PicW}, {"pich", Word::PicH},
            {"picwgoal", Word::PicWGoal}, {"pichgoal", Word::PicHGoal},
            {"picscalex", Word::PicScaleX}, {"picscaley", Word::PicScaleY},
            {"shppict", Word::ShpPict},
            {"emdash", Word::EmDash}, {"endash", Word::EnDash}, {"bullet", Word::Bullet},
            {"lquote", Word::LQuote}, {"rquote", Word::RQuote},
            {"ldblquote", Word::LDblQuote}, {"rdblquote", Word::RDblQuote},
            {"emspace", Word::EmSpace}, {"enspace", Word::EnSpace}, {"qmspace", Word::QmSpace},
            {"zwj", Word::Zwj}, {"zwnj", Word::Zwnj}, {"ltrmark", Word::LtrMark},
            {"rtlmark", Word::RtlMark},
        };
        for (const auto &[name, word] : entries)
            t.emplace(name, word);
        // Destinations whose text is not part of the document, also when a writer leaves out
        // the \* before them.
        const char *skipped[] = {
            "stylesheet", "info", "filetbl", "revtbl", "rsidtbl", "listtable",
            "listoverridetable", "header", "headerl", "headerr", "headerf", "footer", "footerl",
            "footerr", "footerf", "footnote", "annotation", "pn", "pntxta", "pntxtb",
            "pgdsctbl", "xe", "tc", "txe", "objdata", "objclass", "nonshppict", "themedata",
            "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "generator",
            "fldinst", "bkmkstart", "bkmkend", "atnid", "atnauthor", "template", "author",
            "operator", "title", "subject", "keywords", "comment", "doccomm", "company",
            "manager", "category", "hlinkbase", "userprops", "docvar", "private", "ftnsep",
            "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "fchars", "lchars",
        };
        for (const char *name : skipped)
            t.emplace(name, Word::SkipDest);
        return t;
    }();
    return table;
}

// The character properties that open and close with groups. operator== lets runs and the format
// cache compare whole states, and 24 half-points is 12 pt.
struct CharState {
    int font = -1; // -1: the default font (\deff)
    int halfPoints = 24;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    qint8 vertical = 0; // 1 superscript, -1 subscript
    bool operator==(const CharState &) const = default;
};

struct GroupState {
    CharState chr;
    Qt::Alignment align;
    int uc = 1;
    Dest dest = Dest::Normal;
};

// One \fonttbl entry. A charset of -1 means none was given; a codePage of 0 means it is taken from
// the charset or, failing that, from the document.
struct FontEntry {
    QString name;
    int charset = -1;
    int codePage = 0;
};

// Collects one \pict group. highNibble holds the first of two hex digits until the second arrives
// and is -1 between bytes; the scales are in percent.
struct PictureState {
    enum class Kind : quint8 { None, Png, Jpeg, Dib, Wmf, Emf, Unsupported };
    Kind kind = Kind::None;
    int picw = 0;
    int pich = 0;
    int goalw = 0;
    int goalh = 0;
    int scalex = 100;
    int scaley = 100;
    QByteArray data;
    int highNibble = -1;
};

// Returns -1 for bytes that are not hex digits; picture data skips such bytes, line ends included.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// U+FFFC marks where a picture sits in a QTextDocument. As text it would be an invisible object
// without a picture, which the next save drops: it is never content.
bool isObjectMark(char32_t c) { return c == QChar::ObjectReplacementCharacter; }

// Decodes PNG or JPEG data after checking the size it announces. Tells whether the data really
// was PNG or JPEG, so that the bytes can stand for the image when it is written again.
QImage decodeBlip(const QByteArray &data, bool *pngOrJpeg, bool *jpeg)
{
    // The reader decides the format from the bytes themselves, not from \pngblip or \jpegblip, so
    // mislabelled data still decodes. BMP and GIF are accepted too but do not count as PNG or
    // JPEG.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "bmp" && format != "gif")
        return {};
    // size() reads only the header, so an oversized picture is refused before its pixels are
    // allocated.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels)
        return {};
    QImage image = reader.read();
    *pngOrJpeg = format == "png" || format == "jpeg";
    *jpeg = format == "jpeg";
    return image;
}

// Holds all the state of one parse of one RTF text into the cursor's document.
class RtfParser {
public:
    // ownsFirstBlock says whether the cursor's current block may take the alignment and mark
    // format of the first paragraph. Left alignment is stored as none, the same as \ql and \pard,
    // so finishBlock changes the block only when the RTF asks for something different.
    RtfParser(QTextCursor &cursor, bool ownsFirstBlock)
        : m_cursor(cursor), m_document(cursor.document()), m_ownsBlock(ownsFirstBlock)
    {
        m_blockAlign = m_cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (m_blockAlign == Qt::AlignLeft)
            m_blockAlign = {};
    }

    bool parse(QByteArrayView rtf);

private:
    void word(QByteArrayView name, bool hasParam, int param, bool starred);
    void normalWord(Word w, bool hasParam, int param);
    void pictureWord(Word w, int param);
    void symbol(char s);
    void text(QByteArrayView bytes);
    void binary(QByteArrayView bytes);
    void openGroup();
    bool closeGroup();

    void flushBytes();
    bool startRun(); // false when text here is not shown
    void appendText(QStringView s);
    void appendCodePoint(char32_t c);
    void unicode(int value);
    void flushRun();
    void materializeBlock();
    void paragraphBreak();
    void finishBlock();
    void finishPicture();
    void finishFontEntry();
    void finishColor();

    const FontEntry *font(int index) const;
    int currentCodePage() const;
    QTextCharFormat charFormat(const CharState &state);

    QTextCursor &m_cursor;
    QTextDocument *m_document;

    GroupState m_state;
    std::vector<GroupState> m_stack;
    std::size_t m_overflow = 0; // groups opened beyond kMaxDepth and not yet closed
    bool m_rootOpen = false;
    bool m_done = false;
    // Set by \* and consumed by the very next token.
    bool m_starred = false;
    int m_skip = 0; // fallback characters still to drop after \uN

    // The document's code page, used where the font gives none.
    int m_ansiCodePage = 1252;
    int m_defaultFont = 0;
    QHash<int, FontEntry> m_fonts;
    // m_fontActive, m_fontIndex and m_font describe the table entry being read, between its \fN
    // and its semicolon.
    bool m_fontActive = false;
    int m_fontIndex = 0;
    FontEntry m_font;
    QList<QColor> m_colors;
    // The channels of the color entry being read. m_rgbSet tells a given color apart from an entry
    // with no channels.
    int m_rgb[3] = {0, 0, 0};
    bool m_rgbSet = false;

    PictureState m_picture;
    // The stack size when \pict was read, so that only the closing of that group finishes the
    // picture.
    std::size_t m_pictureDepth = 0;
    qint64 m_pixelBudget = kMaxDocumentPixels;

    QByteArray m_bytes; // text bytes waiting to be decoded together
    QString m_run;      // decoded text of one format waiting to be inserted
    CharState m_runState;
    // At most 64 formats cached by state. It is cleared when fonts or colors change, because the
    // formats depend on them.
    std::vector<std::pair<CharState, QTextCharFormat>> m_formats;

    bool m_ownsBlock;         // the current block is ours to format
    bool m_blockEmpty = true; // nothing inserted into the current block yet
    // A \par was read, but its new block has not been inserted yet.
    bool m_pendingBreak = false;
    Qt::Alignment m_blockAlign;
};

// Reads tokens until the document's own group closes (m_done) or the data ends. It returns true
// only in the first case.
bool RtfParser::parse(QByteArrayView rtf)
{
    using Kind = RtfLexer::Kind;
    RtfLexer lexer(rtf);
    while (!m_done) {
        RtfLexer::Token t = lexer.next();
        if (t.kind == Kind::End)
            break;
        // Everything before the first { is ignored, and that brace opens the root group without
        // pushing a state.
        if (!m_rootOpen) {
            m_rootOpen = t.kind == Kind::GroupOpen;
            continue;
        }
        // Inside groups beyond kMaxDepth only braces are counted, until the group that overflowed
        // closes.
        if (m_overflow > 0) {
            if (t.kind == Kind::GroupOpen)
                ++m_overflow;
            else if (t.kind == Kind::GroupClose)
                --m_overflow;
            continue;
        }
        if (m_skip > 0) {
            // What follows \uN stands in for readers without Unicode: drop it.
            if (t.kind == Kind::GroupOpen || t.kind == Kind::GroupClose) {
                m_skip = 0;
            } else if (t.kind == Kind::Text) {
                const qsizetype n = std::min<qsizetype>(m_skip, t.text.size());
                t.text = t.text.sliced(n);
                m_skip -= int(n);
                if (t.text.isEmpty())
                    continue;
            } else {
                --m_skip;
                continue;
            }
        }
        // \* applies only to the token right after it; every token clears the flag.
        const bool starred = std::exchange(m_starred, false);
        switch (t.kind) {
        case Kind::GroupOpen: openGroup(); break;
        case Kind::GroupClose: m_done = !closeGroup(); break;
        case Kind::ControlWord:
            word(t.text, t.hasParam, t.param, starred);
            // skipIf looks at the raw byte after the word and its delimiting space, so a ? there
            // never becomes a Text token.
            if (m_skip > 0 && lexer.skipIf('?'))
                --m_skip; // the usual fallback of \uN, dropped without a token of its own
            break;
        case Kind::ControlSymbol: symbol(t.symbol); break;
        case Kind::HexByte:
            // Hex bytes collect with plain text, so a double-byte character split over two \'hh
            // escapes is decoded whole.
            if (m_state.dest == Dest::Normal || m_state.dest == Dest::FontTable)
                m_bytes.append(char(t.byte));
            break;
        case Kind::Text: text(t.text); break;
        case Kind::Binary: binary(t.text); break;
        case Kind::End: break;
        }
    }
    if (!m_done) {
        // The data ended inside the document: keep what was read. A picture cut off here has
        // lost its end and is left out.
        flushBytes();
        flushRun();
        if (!m_pendingBreak)
            finishBlock();
    }
    return m_done;
}

// Waiting bytes are decoded before the state changes, since the new group may switch the font and
// with it the code page.
void RtfParser::openGroup()
{
    flushBytes();
    // At kMaxDepth the group is not pushed. parse then skips its content, and the current state
    // stays as it is.
    if (m_stack.size() >= kMaxDepth) {
        m_overflow = 1;
        return;
    }
    m_stack.push_back(m_state);
}

// Returns false when the root group closes, which ends parse.
bool RtfParser::closeGroup()
{
    flushBytes();
    // The stack size equals m_pictureDepth only when the group that held \pict closes; groups
    // nested inside the picture close at greater depths.
    if (m_state.dest == Dest::Picture && m_stack.size() == m_pictureDepth)
        finishPicture();
    if (m_state.dest == Dest::FontTable && m_fontActive)
        finishFontEntry(); // an entry without its closing semicolon
    if (m_stack.empty()) {
        // The document's own group ends; anything after it is not part of the document.
        flushRun();
        if (!m_pendingBreak)
            finishBlock();
        return false;
    }
    // Restoring the parent's state also restores its destination, so a table or skipped group ends
    // with its brace.
    m_state = m_stack.back();
    m_stack.pop_back();
    return true;
}

// Looks the name up first, then lets \* and Dest::Skip decide whether the word acts at all.
// Unknown words are ignored, except after \*, where they start a group to skip.
void RtfParser::word(QByteArrayView name, bool hasParam, int param, bool starred)
{
    Word w;
    if (name.size() == 1 && name[0] == 'u') {
        w = Word::U; // most words of a Chinese note: no need to hash them
    } else {
        const WordTable &table = words();
        const auto it = table.find(std::string_view(name.data(), std::size_t(name.size())));
        if (it == table.end()) {
            if (starred) {
                flushBytes();
                m_state.dest = Dest::Skip; // an optional destination we do not know
            }
            return;
        }
        w = it->second;
    }
    if (m_state.dest == Dest::Skip)
        return;
    flushBytes();
    // A known word after \* is skipped as well, except \shppict, whose picture is the one shown;
    // its sibling \nonshppict is in the skip list.
    if (starred && w != Word::ShpPict) {
        m_state.dest = Dest::Skip;
        return;
    }
    if (w == Word::U) {
        unicode(param);
        return;
    }
    if (w == Word::Uc) {
        m_state.uc = std::clamp(param, 0, 16);
        return;
    }
    switch (m_state.dest) {
    case Dest::Normal:
        normalWord(w, hasParam, param);
        break;
    case Dest::FontTable:
        // Each \fN starts a new entry; an entry left open without its semicolon is finished first.
        if (w == Word::F) {
            if (m_fontActive)
                finishFontEntry();
            m_fontActive = true;
            m_fontIndex = param;
            m_font = FontEntry();
        } else if (w == Word::Fcharset) {
            // Values outside 0 to 255 count as no charset.
            m_font.charset = param >= 0 && param <= 255 ? param : -1;
        } else if (w == Word::Cpg) {
            // A \cpg that the text codec does not know is ignored, so the charset decides instead.
            m_font.codePage = text::charsetForCodePage(param) ? param : 0;
        }
        break;
    case Dest::ColorTable:
        if (w == Word::Red || w == Word::Green || w == Word::Blue) {
            const int channel = w == Word::Red ? 0 : (w == Word::Green ? 1 : 2);
            m_rgb[channel] = std::clamp(param, 0, 255);
            m_rgbSet = true;
        }
        break;
    case Dest::Picture:
        pictureWord(w, param);
        break;
    case Dest::Skip:
        break;
    }
}

// A toggle without a parameter, or with a nonzero one, switches on: \b and \b1 set bold, and \b0
// clears it.
void RtfParser::normalWord(Word w, bool hasParam, int param)
{
    const bool on = !hasParam || param != 0;
    CharState &c = m_state.chr;
    switch (w) {
    case Word::Par: paragraphBreak(); break;
    case Word::Line: appendCodePoint(0x2028); break;
    case Word::Tab: appendCodePoint('\t'); break;
    // \plain resets only the character state; the alignment stays.
    case Word::Plain: c = CharState(); break;
    case Word::Pard: m_state.align = {}; break;
    case Word::Ql: m_state.align = {}; break;
    case Word::Qc: m_state.align = Qt::AlignHCenter; break;
    case Word::Qr: m_state.align = Qt::AlignRight; break;
    case Word::Qj: m_state.align = Qt::AlignJustify; break;
    case Word::B: c.bold = on; break;
    case Word::I: c.italic = on; break;
    case Word::Ul: c.underline = on; break;
    case Word::UlNone: c.underline = false; break;
    case Word::Strike: c.strike = on; break;
    case Word::Fs:
        if (hasParam && param > 0)
            c.halfPoints = std::min(param, 3276);
        break;
    // \f without a number selects font 0, not the default font.
    case Word::F: c.font = hasParam ? param : 0; break;
    // Negative indexes become 0; charFormat ignores indexes beyond the table and invalid entries.
    case Word::Cf: c.color = std::max(param, 0); break;
    case Word::V: c.hidden = on; break;
    case Word::Super: c.vertical = 1; break;
    case Word::Sub: c.vertical = -1; break;
    case Word::NoSuperSub: c.vertical = 0; break;
    case Word::Ansi: m_ansiCodePage = 1252; break;
    case Word::Mac: m_ansiCodePage = 10000; break;
    case Word::Pc: m_ansiCodePage = 437; break;
    case Word::Pca: m_ansiCodePage = 850; break;
    case Word::AnsiCpg:
        // Only code pages the text codec can decode are taken; any other keeps the previous one.
        if (text::charsetForCodePage(param))
            m_ansiCodePage = param;
        break;
    case Word::Deff: m_defaultFont = param; break;
    case Word::FontTbl:
        m_state.dest = Dest::FontTable;
        m_fontActive = false;
        break;
    // A new color table makes the cached formats stale, so they are dropped along with the colors.
    case Word::ColorTbl:
        m_state.dest = Dest::ColorTable;
        m_colors.clear();
        m_formats.clear();
        m_rgbSet = false;
        break;
    // The picture belongs to the group in which \pict appears, and m_pictureDepth records that
    // group's depth for closeGroup.
    case Word::Pict:
        m_state.dest = Dest::Picture;
        m_picture = PictureState();
        m_pictureDepth = m_stack.size();
        break;
    case Word::SkipDest: m_state.dest = Dest::Skip; break;
    case Word::EmDash: appendCodePoint(0x2014); break;
    case Word::EnDash: appendCodePoint(0x2013); break;
    case Word::Bullet: appendCodePoint(0x2022); break;
    case Word::LQuote: appendCodePoint(0x2018); break;
    case Word::RQuote: appendCodePoint(0x2019); break;
    case Word::LDblQuote: appendCodePoint(0x201C); break;
    case Word::RDblQuote: appendCodePoint(0x201D); break;
    case Word::EmSpace: appendCodePoint(0x2003); break;
    case Word::EnSpace: appendCodePoint(0x2002); break;
    case Word::QmSpace: appendCodePoint(0x2005); break;
    case Word::Zwj: appendCodePoint(0x200D); break;
    case Word::Zwnj: appendCodePoint(0x200C); break;
    case Word::LtrMark: appendCodePoint(0x200E); break;
    case Word::RtlMark: appendCodePoint(0x200F); break;
    default: break; // words of the tables and pictures mean nothing in running text
    }
}

// Size and scale words keep their raw parameters; finishPicture checks their ranges.
void RtfParser::pictureWord(Word w, int param)
{
    using Kind = PictureState::Kind;
    PictureState &p = m_picture;
    switch (w) {
    case Word::PngBlip: p.kind = Kind::Png; break;
    case Word::JpegBlip: p.kind = Kind::Jpeg; break;
    case Word::DiBitmap: p.kind = Kind::Dib; break;
    case Word::WMetafile: p.kind = Kind::Wmf; break;
    case Word::EmfBlip: p.kind = Kind::Emf; break;
    case Word::OtherBlip: p.kind = Kind::Unsupported; break;
    case Word::PicW: p.picw = param; break;
    case Word::PicH: p.pich = param; break;
    case Word::PicWGoal: p.goalw = param; break;
    case Word::PicHGoal: p.goalh = param; break;
    case Word::PicScaleX: p.scalex = param; break;
    case Word::PicScaleY: p.scaley = param; break;
    default: break;
    }
}

// \* only marks the next word, and escaped braces and backslashes are text bytes. The other
// symbols become special characters in running text only.
void RtfParser::symbol(char s)
{
    switch (s) {
    case '*':
        m_starred = true;
        return;
    case '\\':
    case '{':
    case '}':
        // Raw bytes: in a double-byte code page they may be the second half of a character.
        if (m_state.dest == Dest::Normal || m_state.dest == Dest::FontTable)
            m_bytes.append(s);
        return;
    default:
        break;
    }
    if (m_state.dest != Dest::Normal)
        return;
    flushBytes();
    switch (s) {
    case '~': appendCodePoint(0x00A0); break;
    case '-': appendCodePoint(0x00AD); break;
    case '_': appendCodePoint(0x2011); break;
    default: break; // \: \| and the rest have no text
    }
}

// Routes a text run by destination. Font-table text splits at semicolons into entries, a semicolon
// in the color table closes one color, and picture text is hex data.
void RtfParser::text(QByteArrayView bytes)
{
    switch (m_state.dest) {
    case Dest::Normal:
        m_bytes.append(bytes);
        break;
    case Dest::FontTable:
        for (char c : bytes) {
            if (c == ';')
                finishFontEntry();
            else if (m_fontActive)
                m_bytes.append(c);
        }
        break;
    case Dest::ColorTable:
        for (char c : bytes) {
            if (c == ';')
                finishColor();
        }
        break;
    case Dest::Picture: {
        PictureState &p = m_picture;
        // Hex data that arrives before the format word, or that belongs to an unsupported format,
        // is discarded.
        if (p.kind == PictureState::Kind::None || p.kind == PictureState::Kind::Unsupported)
            break;
        for (char c : bytes) {
            const int v = hexDigit(c);
            if (v < 0)
                continue;
            // Bytes that are not hex digits do not break the pairing, and an odd last digit never
            // becomes a byte.
            if (p.highNibble < 0) {
                p.highNibble = v;
            } else {
                p.data.append(char(p.highNibble * 16 + v));
                p.highNibble = -1;
            }
        }
        break;
    }
    case Dest::Skip:
        break;
    }
}

// Binary data is kept even before the format word is known; finishPicture drops pictures whose
// kind is still None.
void RtfParser::binary(QByteArrayView bytes)
{
    if (m_state.dest == Dest::Picture && m_picture.kind != PictureState::Kind::Unsupported)
        m_picture.data.append(bytes);
}

// Decodes all waiting bytes together in the current code page, then sends the result to the font
// name or to the run.
void RtfParser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    bool ascii = true;
    bool printable = true;
    for (char c : std::as_const(m_bytes)) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        printable = printable && u >= 0x20 && u != 0x7F;
    }
    if (ascii && printable && m_state.dest == Dest::Normal) {
        // The common case, plain ASCII text: straight into the run.
        if (startRun())
            m_run.append(QLatin1StringView(m_bytes));
        m_bytes.clear();
        return;
    }
    QString decoded;
    // ASCII that contains control bytes goes through Latin-1 and then through the filter below.
    if (ascii) {
        decoded = QString::fromLatin1(m_bytes);
    } else {
        const char *charset = text::charsetForCodePage(currentCodePage());
        // When the code page has no codec name, Windows-1252 is used.
        decoded = text::decode(m_bytes, charset ? charset : "CP1252");
    }
    m_bytes.clear();
    // Control characters in running text are line ends of the writer or damage, never content.
    decoded.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F || isObjectMark(c.unicode()); });
    if (m_state.dest == Dest::FontTable)
        m_font.name += decoded;
    else
        appendText(decoded);
}

// Ends the current run when the character state differs, so each run maps to a single format. It
// returns false inside hidden text or outside running text, and the caller then drops the text.
bool RtfParser::startRun()
{
    if (m_state.dest != Dest::Normal || m_state.chr.hidden)
        return false;
    if (m_run.isEmpty()) {
        m_runState = m_state.chr;
    } else if (!(m_runState == m_state.chr)) {
        flushRun();
        m_runState = m_state.chr;
    }
    return true;
}

void RtfParser::appendText(QStringView s)
{
    if (!s.isEmpty() && startRun())
        m_run += s;
}

void RtfParser::appendCodePoint(char32_t c)
{
    // Code points above U+FFFF become a surrogate pair; for example, U+1F600 becomes D83D DE00.
    char16_t units[2] = {char16_t(c), 0};
    qsizetype n = 1;
    if (c > 0xFFFF) {
        units[0] = QChar::highSurrogate(c);
        units[1] = QChar::lowSurrogate(c);
        n = 2;
    }
    const QStringView s(units, n);
    if (m_state.dest == Dest::FontTable)
        m_font.name += s;
    else
        appendText(s);
}

void RtfParser::unicode(int value)
{
    m_skip = m_state.uc;
    long long v = value;
    if (v < 0)
        v += 65536; // \uN is a signed 16-bit number
    // Values beyond Unicode, control characters other than tab, DEL and U+FFFC are not inserted.
    if (v < 0 || v > 0x10FFFF || (v < 0x20 && v != '\t') || v == 0x7F || isObjectMark(char32_t(v)))
        return;
    if (m_state.dest == Dest::Normal || m_state.dest == Dest::FontTable)
        appendCodePoint(char32_t(v));
}

// A pending break becomes a block only now, so every block made after a \par receives content at
// once.
void RtfParser::flushRun()
{
    if (m_run.isEmpty())
        return;
    if (m_pendingBreak)
        materializeBlock();
    m_cursor.insertText(m_run, charFormat(m_runState));
    m_run.clear();
    m_blockEmpty = false;
}

// Inserts the deferred block with the current alignment and character format. The block is new, so
// the parser owns its format.
void RtfParser::materializeBlock()
{
    m_pendingBreak = false;
    QTextBlockFormat format;
    if (m_state.align)
        format.setAlignment(m_state.align);
    m_cursor.insertBlock(format, charFormat(m_state.chr));
    m_blockAlign = m_state.align;
    m_blockEmpty = true;
    m_ownsBlock = true;
}

// With \par\par, the first ends the paragraph and leaves a break pending. The second inserts that
// pending block, which stays empty, finishes it and leaves another break pending.
void RtfParser::paragraphBreak()
{
    flushRun();
    if (m_pendingBreak)
        materializeBlock(); // the paragraph that ends here is empty
    finishBlock();
    // The block after a break is made when something goes into it: the last \par of a
    // document ends its last paragraph and opens none.
    m_pendingBreak = true;
}

// Alignment and mark format are applied when a paragraph ends, because RTF may give them anywhere
// inside the paragraph. A block the parser does not own keeps its own, such as the cursor's block
// in insertRtf.
void RtfParser::finishBlock()
{
    if (!m_ownsBlock)
        return;
    if (m_blockAlign != m_state.align) {
        QTextBlockFormat format = m_cursor.blockFormat();
        if (m_state.align)
            format.setAlignment(m_state.align);
        else
            format.clearProperty(QTextFormat::BlockAlignment);
        m_cursor.setBlockFormat(format);
        m_blockAlign = m_state.align;
    }
    if (m_blockEmpty) {
        // An empty paragraph shows (and types) in the format of its paragraph mark.
        m_cursor.setBlockCharFormat(charFormat(m_state.chr));
    }
}

void RtfParser::finishPicture()
{
    using Kind = PictureState::Kind;
    // The picture state is reset first, so an early return below leaves no data behind for the
    // next picture.
    PictureState p = std::exchange(m_picture, PictureState());
    if (p.kind == Kind::None || p.kind == Kind::Unsupported || p.data.isEmpty())
        return;

    // The digest covers the kind byte as well as the data, so the same bytes read as PNG and as
    // DIB get separate cache entries.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const char kind = char(p.kind);
    hash.addData(QByteArrayView(&kind, 1));
    hash.addData(p.data);
    const QByteArray digest = hash.result();

    PictureCache &cache = PictureCache::instance();
    QImage image = cache.decoded(digest);
    if (image.isNull()) {
        bool encoded = false;
        bool jpeg = false;
        switch (p.kind) {
        case Kind::Png:
        case Kind::Jpeg: image = decodeBlip(p.data, &encoded, &jpeg); break;
        case Kind::Dib: image = decodeDib(p.data); break;
        case Kind::Wmf: image = bitmapFromWmf(p.data); break;
        case Kind::Emf: image = bitmapFromEmf(p.data); break;
        default: break;
        }
        if (image.isNull())
            return; // a picture we cannot show is left out; the text around it stays
        cache.insertDecoded(digest, image);
        // Only data that really was PNG or JPEG is remembered as the image's encoding, keyed by
        // the new image's cacheKey.
        if (encoded)
            cache.insertEncoded(image.cacheKey(), {p.data, jpeg});
    }
    // The budget counts cache hits too, so repeating one picture still uses it up.
    const qint64 pixels = qint64(image.width()) * image.height();
    if (pixels > m_pixelBudget)
        return; // many huge pictures in one note: the ones beyond the budget are left out
    m_pixelBudget -= pixels;

    // The resource name depends only on the digest, so the same picture inserted twice shares one
    // resource.
    const QString name = "rtfimage-"_L1 + QString::fromLatin1(digest.toHex().left(24));
    m_document->addResource(QTextDocument::ImageResource, QUrl(name), image);

    // Display size: the goal size in twips (15 to a pixel at 96 dpi) and the scale, else the
    // metafile extent in hundredths of a millimetre, else the bitmap's own size.
    const QSizeF natural = image.size();
    double w = natural.width();
    double h = natural.height();
    // For example, \picwgoal1440 gives 96 px, and a WMF with \picw2540 and no goal also gives 96
    // px; \picscalex50 then halves either.
    if (p.goalw > 0)
        w = p.goalw / 15.0;
    else if ((p.kind == Kind::Wmf || p.kind == Kind::Emf) && p.picw > 0)
        w = p.picw * 96.0 / 2540.0;
    if (p.goalh > 0)
        h = p.goalh / 15.0;
    else if ((p.kind == Kind::Wmf || p.kind == Kind::Emf) && p.pich > 0)
        h = p.pich * 96.0 / 2540.0;
    if (p.scalex > 0 && p.scalex != 100)
        w = w * std::min(p.scalex, 10000) / 100.0;
    if (p.scaley > 0 && p.scaley != 100)
        h = h * std::min(p.scaley, 10000) / 100.0;
    // A width or height under half a pixel or over 32767 makes the picture fall back to its own
    // size.
    if (w < 0.5 || h < 0.5 || w > 32767 || h > 32767) {
        w = natural.width();
        h = natural.height();
    }

    QTextImageFormat format;
    format.setName(name);
    // The size is set only when it differs from the natural size, so an unscaled picture carries
    // no size.
    if (std::abs(w - natural.width()) > 0.01 || std::abs(h - natural.height()) > 0.01) {
        format.setWidth(w);
        format.setHeight(h);
    }
    // Text before the picture is inserted first, in its own format.
    flushRun();
    if (m_pendingBreak)
        materializeBlock();
    m_cursor.insertImage(format);
    m_blockEmpty = false;
}

// Called at the semicolon, at the next \fN or at the table's closing brace, and flushBytes runs
// first because the name bytes may still be waiting. A later entry with the same index replaces
// the earlier one, and m_formats is cleared because formats name fonts.
void RtfParser::finishFontEntry()
{
    flushBytes();
    if (!m_fontActive)
        return;
    m_fontActive = false;
    FontEntry entry = std::move(m_font);
    m_font = FontEntry();
    entry.name = entry.name.trimmed();
    if (entry.codePage == 0)
        entry.codePage = codePageForCharset(entry.charset);
    m_fonts.insert(m_fontIndex, std::move(entry));
    m_formats.clear();
}

void RtfParser::finishColor()
{
    // Each semicolon adds one color, so indexes follow the order in the table. An entry with no
    // channels, such as the usual leading ";", becomes an invalid QColor, which charFormat leaves
    // unset.
    m_colors.append(m_rgbSet ? QColor(m_rgb[0], m_rgb[1], m_rgb[2]) : QColor());
    m_rgb[0] = m_rgb[1] = m_rgb[2] = 0;
    m_rgbSet = false;
}

// An index of -1 stands for the default font from \deffN. Returns null when the table has no such
// entry.
const FontEntry *RtfParser::font(int index) const
{
    const auto it = m_fonts.constFind(index < 0 ? m_defaultFont : index);
    return it == m_fonts.cend() ? nullptr : &*it;
}

// In the font table, the entry's own code page decodes its name. Elsewhere the current font's code
// page is used, and failing that the document's.
int RtfParser::currentCodePage() const
{
    int codePage = 0;
    if (m_state.dest == Dest::FontTable) {
        codePage = m_font.codePage ? m_font.codePage : codePageForCharset(m_font.charset);
    } else if (const FontEntry *f = font(m_state.chr.font)) {
        codePage = f->codePage;
    }
    return codePage ? codePage : m_ansiCodePage;
}

// A linear search through at most 64 cached states. On a miss the format is built and cached while
// there is room.
QTextCharFormat RtfParser::charFormat(const CharState &state)
{
    for (const auto &[known, format] : m_formats) {
        if (known == state)
            return format;
    }
    QTextCharFormat f;
    // The table's charset goes into kFontCharsetProperty, so that writing the note again can keep
    // it.
    if (const FontEntry *entry = font(state.font); entry && !entry->name.isEmpty()) {
        f.setFontFamilies({entry->name});
        if (entry->charset >= 0)
            f.setProperty(kFontCharsetProperty, entry->charset);
    }
    // For example, \fs21 gives 10.5 pt.
    f.setFontPointSize(state.halfPoints / 2.0);
    if (state.bold)
        f.setFontWeight(QFont::Bold);
    if (state.italic)
        f.setFontItalic(true);
    if (state.underline)
        f.setFontUnderline(true);
    if (state.strike)
        f.setFontStrikeOut(true);
    if (state.vertical != 0)
        f.setVerticalAlignment(state.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                  : QTextCharFormat::AlignSubScript);
    if (state.color >= 0 && state.color < m_colors.size() && m_colors[state.color].isValid())
        f.setForeground(m_colors[state.color]);
    if (m_formats.size() < 64)
        m_formats.emplace_back(state, f);
    return f;
}

// Data without an RTF header: the text as it stands, one paragraph per line.
void readPlainText(QByteArrayView data, QTextCursor &cursor)
{
    // Data that is not valid UTF-8 is decoded as GBK instead. Control characters other than
    // newline and tab are removed afterwards.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = text::fromGbk(data);
    text.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != u'\n' && c != u'\t') || c.unicode() == 0x7F || isObjectMark(c.unicode());
    });
    cursor.insertText(text);
}

// Whitespace is allowed before {\rtf.
bool looksLikeRtf(QByteArrayView data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

// Empty data inserts nothing and succeeds.
Status readInto(QByteArrayView rtf, QTextCursor &cursor, bool ownsFirstBlock)
{
    if (rtf.isEmpty())
        return {};
    if (!looksLikeRtf(rtf)) {
        readPlainText(rtf, cursor);
        return Status::failure(u"The text is not in RTF format; it was read as plain text."_s);
    }
    RtfParser parser(cursor, ownsFirstBlock);
    if (!parser.parse(rtf))
        return Status::failure(u"The RTF text is incomplete; the part that could be read was kept."_s);
    return {};
}

} // namespace

// Replaces the whole document. Undo is off during the read, so the load itself cannot be undone;
// afterwards the previous setting is restored and the document is marked unmodified.
Status readRtf(QByteArrayView rtf, QTextDocument *document)
{
    if (!document)
        return Status::failure(u"No document to read the RTF text into."_s);
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    Status status = readInto(rtf, cursor, true);
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    return status;
}

// Replaces the selection inside one edit block, so the insertion undoes in a single step. The
// cursor's block is not owned by the parser, so its format stays until a \par makes new blocks.
Status insertRtf(QByteArrayView rtf, QTextCursor &cursor)
{
    if (cursor.isNull())
        return Status::failure(u"No document to read the RTF text into."_s);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    Status status = readInto(rtf, cursor, false);
    cursor.endEditBlock();
    return status;
}

} // namespace tessaly::richtext
