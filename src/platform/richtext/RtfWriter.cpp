/*
 * Turns a QTextDocument into RTF bytes in one pass. RtfWriterImpl walks the blocks and fragments
 * and writes paragraph controls, character-format changes, escaped text and pictures into a body
 * buffer, while the font and colour tables fill up as formats are met. The header holding those
 * tables is built only after the body is complete, then placed in front of it. Character formats
 * are reduced to a RunState, and only the fields that differ from the last written state become
 * control words. Pictures come from the document's image resources and go through the shared
 * PictureCache, so repeated writes can skip PNG encoding.
 */
#include "platform/richtext/RtfWriter.h"

#include "platform/richtext/PictureCache.h"
#include "platform/richtext/RtfCharsets.h"
#include "platform/text/TextCodec.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace tessaly::richtext {

namespace {

// Character formatting of the run last written. The defaults are what \plain sets (font 0, 12
// points as 24 half points, automatic colour, no styles), so the state right after the opening
// \pard\plain needs no control words. vertical is 1 for superscript, -1 for subscript and 0 for
// neither.
struct RunState {
    int font = 0;
    int halfPoints = 24;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    qint8 vertical = 0;
    bool operator==(const RunState &) const = default;
};

// Picture bytes ready for \pict. pixels feeds \picw/\pich, and natural supplies a display side
// that the image format leaves unset.
struct Picture {
    PictureCache::Encoded encoded;
    QSize pixels;
    QSizeF natural; // device-independent size
};

// Writes the decimal digits with no locale and no terminator; 24 characters hold any long long
// with its sign.
void appendNumber(QByteArray &out, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

// Appends two lowercase hex digits per byte and sizes the output once up front, counting a CRLF
// after every full line and after the last partial one. For 100 bytes, lines = 2, so it adds 200
// digits plus 4 line-end bytes, with CRLF after bytes 63 and 99. Empty data adds nothing.
void appendHex(QByteArray &out, QByteArrayView data)
{
    static constexpr char digits[] = "0123456789abcdef";
    // 64 bytes (128 digits) to a line, as rich-edit controls write them.
    const qsizetype lines = (data.size() + 63) / 64;
    const qsizetype start = out.size();
    out.resize(start + data.size() * 2 + lines * 2);
    char *p = out.data() + start;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
        if (i % 64 == 63 || i + 1 == data.size()) {
            *p++ = '\r';
            *p++ = '\n';
        }
    }
}

// Characters copied to RTF as themselves: printable ASCII except backslash and the two braces,
// which RTF reserves.
bool isPlainAscii(char16_t c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}'; }

// Holds the state of one write. The tables and the current run state are set only by the
// constructor, so each instance serves a single write() call.
class RtfWriterImpl {
public:
    explicit RtfWriterImpl(const QTextDocument &document)
        : m_document(document), m_defaultFont(document.defaultFont())
    {
    }

    QByteArray write();

private:
    void writeBlock(const QTextBlock &block);
    void writeText(QStringView text);
    void writeImage(const QTextImageFormat &format);
    void switchTo(const RunState &state);
    void controlWord(const char *name);
    void controlWord(const char *name, long long param);
    void delimit();
    RunState stateOf(int formatIndex, const QTextCharFormat &format);
    int fontIndex(const QString &family, int charset);
    int colorIndex(QRgb rgb);
    std::optional<Picture> picture(const QString &name) const;
    QByteArray header() const;

    const QTextDocument &m_document;
    const QFont m_defaultFont;
    QByteArray m_body;
    RunState m_current;
    // Alignment of the paragraphs written so far. Empty means left, which is the state after
    // \pard.
    Qt::Alignment m_align;
    bool m_delimit = false; // a control word was written last: plain text needs a space first

    // Font table in order of first use, keyed by face and charset; a font's position in m_fonts is
    // its \f number.
    QList<std::pair<QString, int>> m_fonts;
    QHash<std::pair<QString, int>, int> m_fontIndex;
    // Colour table entries: RTF colour n is m_colors[n-1].
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
    // RunState per document format index, so each distinct format is resolved only once.
    QHash<int, RunState> m_states;
};

QByteArray RtfWriterImpl::write()
{
    // Registering the default face first gives it index 0, which the header names as the default
    // font.
    const QString defaultFamily = m_defaultFont.family();
    fontIndex(defaultFamily, charsetForFamily(defaultFamily)); // \deff0

    m_body.reserve(m_document.characterCount() * 3 + 256);
    m_body.append("\\pard\\plain");
    // \plain is a control word, so text that starts the first paragraph needs a separating space.
    m_delimit = true;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
        writeBlock(block);
    m_body.append('}');
    // The header comes last because its font and colour tables are only complete once the body has
    // been written.
    return header() + m_body;
}

void RtfWriterImpl::writeBlock(const QTextBlock &block)
{
    // Alignment is normalised: all left-like values map to the empty default and Trailing maps to
    // right. A \pard with its \q word is written only when the alignment differs from the previous
    // paragraph's. \pard resets paragraph properties only, so m_current stays valid.
    Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (align & (Qt::AlignLeft | Qt::AlignLeading | Qt::AlignAbsolute))
        align = {};
    else if (align & Qt::AlignTrailing)
        align = Qt::AlignRight;
    if (align != m_align) {
        controlWord("pard");
        if (align & Qt::AlignHCenter)
            controlWord("qc");
        else if (align & Qt::AlignRight)
            controlWord("qr");
        else if (align & Qt::AlignJustify)
            controlWord("qj");
        m_align = align;
    }

    bool empty = true;
    // An image fragment may hold several object replacement characters, and each becomes its own
    // picture. Other fragments first switch the run state, then write their text.
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const QString text = fragment.text();
        empty = false;
        if (format.isImageFormat()) {
            const QTextImageFormat image = format.toImageFormat();
            for (QChar c : text) {
                if (c == QChar::ObjectReplacementCharacter)
                    writeImage(image);
            }
            continue;
        }
        switchTo(stateOf(fragment.charFormatIndex(), format));
        writeText(text);
    }
    if (empty) // an empty paragraph keeps the format of its mark
        switchTo(stateOf(block.charFormatIndex(), block.charFormat()));
    // The CRLF itself ends \par's control word, so the next text needs no space.
    m_body.append("\\par\r\n");
    m_delimit = false;
}

void RtfWriterImpl::writeText(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        if (isPlainAscii(c)) {
            qsizetype end = i + 1;
            while (end < n && isPlainAscii(text[end].unicode()))
                ++end;
            delimit();
            const qsizetype start = m_body.size();
            m_body.resize(start + (end - i));
            char *out = m_body.data() + start;
            for (qsizetype k = i; k < end; ++k)
                *out++ = char(text[k].unicode());
            i = end;
            continue;
        }
        ++i;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            m_body.append('\\').append(char(c));
            // The escape is a control symbol, which needs no delimiter before the text that
            // follows.
            m_delimit = false;
            break;
        case '\t':
            controlWord("tab");
            break;
        case 0x2028: // QChar::LineSeparator, a line break inside the paragraph
            controlWord("line");
            break;
        default:
            if (c < 0x20 || c == 0x7F || c == QChar::ObjectReplacementCharacter
                || c == QChar::ParagraphSeparator)
                break; // no text of its own
            m_body.append("\\u");
            appendNumber(m_body, static_cast<qint16>(c));
            m_body.append('?');
            m_delimit = false;
            break;
        }
    }
}

// Turns the named image resource into bytes ready to write. QImage and QPixmap resources are
// looked up in the PictureCache by cache key and encoded as PNG only on a miss. Byte arrays pass
// through unchanged when they are PNG or JPEG; otherwise they are decoded and re-encoded as PNG,
// uncached, since their key stays 0. Returns nothing when no image can be obtained, encoding
// fails, or either size is empty.
std::optional<Picture> RtfWriterImpl::picture(const QString &name) const
{
    const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(name));
    PictureCache &cache = PictureCache::instance();
    Picture picture;
    QImage image;
    qint64 key = 0;
    std::optional<PictureCache::Encoded> encoded;

    switch (resource.typeId()) {
    case QMetaType::QImage:
        image = resource.value<QImage>();
        key = image.cacheKey();
        encoded = cache.encoded(key);
        picture.natural = image.deviceIndependentSize();
        break;
    case QMetaType::QPixmap: {
        const QPixmap pixmap = resource.value<QPixmap>();
        key = pixmap.cacheKey() ^ (qint64(1) << 62); // pixmap and image keys come from different counters
        encoded = cache.encoded(key);
        if (!encoded)
            image = pixmap.toImage();
        picture.pixels = pixmap.size();
        picture.natural = pixmap.deviceIndependentSize();
        break;
    }
    case QMetaType::QByteArray: {
        // Encoded data stands as it is when it is PNG or JPEG.
        const QByteArray data = resource.toByteArray();
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QByteArray format = reader.format();
        if (format == "png" || format == "jpeg") {
            encoded = PictureCache::Encoded{data, format == "jpeg"};
            picture.pixels = reader.size();
            picture.natural = reader.size();
        } else {
            image = reader.read();
            picture.natural = image.size();
        }
        break;
    }
    default:
        break;
    }
    if (!image.isNull())
        picture.pixels = image.size();
    if (!encoded) {
        if (image.isNull())
            return std::nullopt;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
        encoded = PictureCache::Encoded{png, false};
        if (key != 0)
            cache.insertEncoded(key, *encoded);
    }
    // Because both sizes must be non-empty here, writeImage never divides by a zero natural side.
    if (picture.pixels.isEmpty() || picture.natural.isEmpty())
        return std::nullopt;
    picture.encoded = std::move(*encoded);
    return picture;
}

void RtfWriterImpl::writeImage(const QTextImageFormat &format)
{
    const std::optional<Picture> picture = this->picture(format.name());
    if (!picture)
        return; // a picture whose data is gone cannot be written; the text around it can

    // Display size as the text layout finds it: a missing side follows the picture's proportions.
    const QSizeF natural = picture->natural;
    // Format sizes are in pixels, and 0 or less means unset. For example, with width unset, height
    // 50 and natural 200x100, w = 200*50/100 = 100.
    double w = format.width();
    double h = format.height();
    if (w <= 0 && h <= 0) {
        w = natural.width();
        h = natural.height();
    } else if (w <= 0) {
        w = natural.width() * h / natural.height();
    } else if (h <= 0) {
        h = natural.height() * w / natural.width();
    }

    m_body.append(picture->encoded.jpeg ? "{\\pict\\jpegblip\\picw" : "{\\pict\\pngblip\\picw");
    appendNumber(m_body, picture->pixels.width());
    m_body.append("\\pich");
    appendNumber(m_body, picture->pixels.height());
    m_body.append("\\picwgoal");
    // Goal sizes are in twips: pixels times 15 (1440 twips per inch at 96 dpi), with the pixel
    // side capped at 32767 and the result kept at least 1. The 100-pixel width above gives
    // \picwgoal1500.
    appendNumber(m_body, std::max<long long>(1, std::llround(std::min(w, 32767.0) * 15)));
    m_body.append("\\pichgoal");
    appendNumber(m_body, std::max<long long>(1, std::llround(std::min(h, 32767.0) * 15)));
    m_body.append("\r\n");
    appendHex(m_body, picture->encoded.data);
    m_body.append('}');
    m_delimit = false;
}

void RtfWriterImpl::switchTo(const RunState &s)
{
    RunState &c = m_current;
    if (s == c)
        return;
    if (s.font != c.font)
        controlWord("f", s.font);
    if (s.halfPoints != c.halfPoints)
        controlWord("fs", s.halfPoints);
    if (s.color != c.color)
        controlWord("cf", s.color);
    if (s.bold != c.bold)
        s.bold ? controlWord("b") : controlWord("b", 0);
    if (s.italic != c.italic)
        s.italic ? controlWord("i") : controlWord("i", 0);
    if (s.underline != c.underline)
        controlWord(s.underline ? "ul" : "ulnone");
    if (s.strike != c.strike)
        s.strike ? controlWord("strike") : controlWord("strike", 0);
    if (s.vertical != c.vertical)
        controlWord(s.vertical > 0 ? "super" : (s.vertical < 0 ? "sub" : "nosupersub"));
    c = s;
}

void RtfWriterImpl::controlWord(const char *name)
{
    m_body.append('\\').append(name);
    m_delimit = true;
}

void RtfWriterImpl::controlWord(const char *name, long long param)
{
    m_body.append('\\').append(name);
    appendNumber(m_body, param);
    m_delimit = true;
}

// Called before literal text: the space ends a preceding control word, and RTF readers discard it.
void RtfWriterImpl::delimit()
{
    if (m_delimit) {
        m_body.append(' ');
        m_delimit = false;
    }
}

// Resolves the fragment's font against the document default, so unset properties take the values
// shown on screen. The charset comes from the format's explicit charset property when it has one,
// else from the family name.
RunState RtfWriterImpl::stateOf(int formatIndex, const QTextCharFormat &format)
{
    const auto known = m_states.constFind(formatIndex);
    if (known != m_states.cend())
        return *known;

    const QFont font = format.font().resolve(m_defaultFont);
    RunState s;
    const QString family = font.family();
    const int charset = format.hasProperty(kFontCharsetProperty)
                            ? format.intProperty(kFontCharsetProperty)
                            : charsetForFamily(family);
    s.font = fontIndex(family, charset);
    double points = font.pointSizeF();
    if (points <= 0 && font.pixelSize() > 0)
        points = font.pixelSize() * 0.75; // pixels at 96 dpi
    if (points <= 0)
        points = 12;
    // For example, a 16-pixel font with no point size gives 12 points and so \fs24; the result is
    // kept between 1 and 3276 half points.
    s.halfPoints = int(std::clamp<long long>(std::llround(points * 2), 1, 3276));
    s.bold = font.bold();
    s.italic = font.italic();
    s.underline = font.underline();
    s.strike = font.strikeOut();
    const auto vertical = format.verticalAlignment();
    s.vertical = vertical == QTextCharFormat::AlignSuperScript ? 1
                 : vertical == QTextCharFormat::AlignSubScript ? -1
                                                               : 0;
    // Colour stays 0 (automatic) unless the format sets a foreground brush with a drawing style.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        s.color = colorIndex(format.foreground().color().rgb());
    m_states.insert(formatIndex, s);
    return s;
}

int RtfWriterImpl::fontIndex(const QString &family, int charset)
{
    // The charset is clamped to 0–255, the range \fcharset takes. The same face with two charsets
    // gets two entries.
    const std::pair<QString, int> key(family, std::clamp(charset, 0, 255));
    const auto it = m_fontIndex.constFind(key);
    if (it != m_fontIndex.cend())
        return *it;
    const int index = int(m_fonts.size());
    m_fonts.append(key);
    m_fontIndex.insert(key, index);
    return index;
}

int RtfWriterImpl::colorIndex(QRgb rgb)
{
    rgb |= 0xFF000000u; // RTF colours have no transparency
    const auto it = m_colorIndex.constFind(rgb);
    if (it != m_colorIndex.cend())
        return *it;
    m_colors.append(rgb);
    // The index counts from 1, so the first colour met becomes \cf1.
    const int index = int(m_colors.size()); // entry 0 is the automatic colour
    m_colorIndex.insert(rgb, index);
    return index;
}

QByteArray RtfWriterImpl::header() const
{
    QByteArray h("{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl");
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        const auto &[family, charset] = m_fonts[i];
        h.append("{\\f");
        appendNumber(h, i);
        h.append("\\fnil\\fcharset");
        appendNumber(h, charset);
        h.append(' ');

        // Chinese face names go in GBK bytes, as Windows writes them; a name GBK cannot hold, and
        // non-ASCII names of other fonts, as \uN?.
        QString name = family;
        // Semicolons are removed because ';' ends a font table entry.
        name.remove(u';');
        qsizetype nonAscii = 0;
        bool surrogates = false;
        for (QChar c : name) {
            nonAscii += c.unicode() >= 0x80;
            surrogates = surrogates || c.isSurrogate();
        }
        // Two bytes for each non-ASCII character: all of them are in GBK itself, none needed
        // GB18030's four-byte forms.
        const QByteArray gbk = charset == kGb2312Charset && nonAscii > 0 && !surrogates
                                   ? text::toGbk(name)
                                   : QByteArray();
        if (!gbk.isEmpty() && gbk.size() == name.size() + nonAscii) {
            for (char b : gbk) {
                const auto u = static_cast<unsigned char>(b);
                if (u >= 0x80) {
                    static constexpr char digits[] = "0123456789abcdef";
                    h.append("\\'").append(digits[u >> 4]).append(digits[u & 15]);
                } else if (b == '\\' || b == '{' || b == '}') {
                    h.append('\\').append(b);
                } else {
                    h.append(b);
                }
            }
        } else {
            // Characters below 0x80 that are neither plain nor reserved, such as control
            // characters, are dropped here.
            for (QChar c : name) {
                const char16_t u = c.unicode();
                if (isPlainAscii(u)) {
                    h.append(char(u));
                } else if (u == '\\' || u == '{' || u == '}') {
                    h.append('\\').append(char(u));
                } else if (u >= 0x80) {
                    h.append("\\u");
                    appendNumber(h, static_cast<qint16>(u));
                    h.append('?');
                }
            }
        }
        h.append(";}");
    }
    // The leading ';' is the empty entry 0, the automatic colour.
    h.append("}\r\n{\\colortbl ;");
    for (QRgb rgb : m_colors) {
        h.append("\\red");
        appendNumber(h, qRed(rgb));
        h.append("\\green");
        appendNumber(h, qGreen(rgb));
        h.append("\\blue");
        appendNumber(h, qBlue(rgb));
        h.append(';');
    }
    h.append("}\r\n");
    return h;
}

} // namespace

// Uses a fresh writer for each call, so no tables carry over between documents.
QByteArray writeRtf(const QTextDocument &document)
{
    return RtfWriterImpl(document).write();
}

} // namespace tessaly::richtext
