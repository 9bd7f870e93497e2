/*
 * Tests the RTF reader and writer against QTextDocument contents. Documents built in code are
 * written, read back and compared through dump(), a readable string of text, formats and picture
 * sizes, and through images(), which collects the pixels of each picture. Helpers lay out packed
 * DIBs, Windows and enhanced metafiles and PNG data byte by byte, then wrap them in \pict groups
 * that the reader must decode. Data-driven slots pair an X_data function that fills rows with a
 * slot X that runs once per row. Other slots cut and randomly damage notes, paste at a cursor as
 * one undo step, replace content and history on reading, and feed the writer's output to an
 * external converter.
 */
#include "platform/richtext/DibDecoder.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QBuffer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace tessaly::richtext;

using Builder = void (*)(QTextCursor &);
// Lets QTest carry the function-pointer type as a data column; each row's captureless lambda
// converts to Builder and fills a fresh document through its cursor.
Q_DECLARE_METATYPE(Builder)

namespace {

// Bit flags combined with | and passed to style() as an int; Plain is zero and sets nothing.
enum Style { Plain = 0, Bold = 1, Italic = 2, Underline = 4, Strike = 8 };

// The notes editors' base font.
QFont baseFont()
{
    // Documents read back with this default expect runs without their own face or size to show as
    // [宋体 9].
    QFont f(u"宋体"_s);
    f.setPointSizeF(9);
    return f;
}

// Sets only what is given: an empty family, a size of zero or less, or an invalid colour leaves
// that property unset, so the run takes it from the document default. style({}, 0) is therefore an
// empty format, used to return to the default after a styled run.
QTextCharFormat style(const QString &family, double points, int styles = Plain, QColor color = {})
{
    QTextCharFormat f;
    if (!family.isEmpty())
        f.setFontFamilies({family});
    if (points > 0)
        f.setFontPointSize(points);
    if (styles & Bold)
        f.setFontWeight(QFont::Bold);
    if (styles & Italic)
        f.setFontItalic(true);
    if (styles & Underline)
        f.setFontUnderline(true);
    if (styles & Strike)
        f.setFontStrikeOut(true);
    if (color.isValid())
        f.setForeground(color);
    return f;
}

// A tooth-position symbol as the generator draws it: white, a black cross, some black marks.
QImage toothSymbol(int width, int height, int seed)
{
    // RGB32 keeps every pixel opaque, so comparisons after conversion to ARGB32 match exactly.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A 57-wide symbol gets its cross at row 13 and column 28, any other width at row 16 and
    // column 52; callers use only 57x27 and 107x34, where both fall inside the image.
    const int row = width == 57 ? 13 : 16;
    const int column = width == 57 ? 28 : 52;
    for (int x = 0; x < width; ++x)
        image.setPixel(x, row, qRgb(0, 0, 0));
    for (int y = 0; y < height; ++y)
        image.setPixel(column, y, qRgb(0, 0, 0));
    // Twelve marks placed from the seed and wrapped by modulo into the image, so equal seeds give
    // identical pixels and different seeds different ones; seed 3 on 57x27 puts the first mark at
    // (21, 9).
    for (int i = 0; i < 12; ++i)
        image.setPixel((seed * 7 + i * 5) % width, (seed * 3 + i * 2) % height, qRgb(0, 0, 0));
    return image;
}

// Registers the picture as a document resource under the name and inserts one image character that
// refers to it; a width or height of zero or less stays unset, so the display falls back to the
// pixel size or the aspect ratio.
void addImage(QTextCursor &c, const QVariant &image, const QString &name, double w = 0, double h = 0)
{
    c.document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    if (w > 0)
        f.setWidth(w);
    if (h > 0)
        f.setHeight(h);
    c.insertImage(f);
}

// Resources may be stored as QPixmap, as in the pixmap row, or as QImage; both come back as
// QImage, and a name with no resource gives a null image.
QImage imageOf(const QTextDocument &doc, const QString &name)
{
    const QVariant v = doc.resource(QTextDocument::ImageResource, QUrl(name));
    if (v.typeId() == QMetaType::QPixmap)
        return v.value<QPixmap>().toImage();
    return v.value<QImage>();
}

// What a run looks like: face, size in points, styles, colour where one is set.
QString describe(const QTextCharFormat &format, const QFont &base)
{
    // Properties the run leaves unset are filled from the base font, so text inserted with no
    // format still shows the document's face and size.
    const QFont font = format.font().resolve(base);
    double points = font.pointSizeF();
    // A font set in pixels has no point size; at 0.75 points per pixel a 12-pixel font shows as 9.
    if (points <= 0)
        points = font.pixelSize() * 0.75;
    QString s = u"["_s + font.family() + u' ' + QString::number(points);
    if (font.bold())
        s += u" b"_s;
    if (font.italic())
        s += u" i"_s;
    if (font.underline())
        s += u" u"_s;
    if (font.strikeOut())
        s += u" s"_s;
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        s += u" sup"_s;
    if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        s += u" sub"_s;
    // Colour is shown only where the run sets a foreground, so automatic text shows no colour
    // while explicitly black text shows #000000; the red, auto and black row depends on telling
    // the two apart.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        s += u' ' + format.foreground().color().name();
    return s + u']';
}

QString describeImage(const QTextDocument &doc, const QTextImageFormat &format)
{
    // A resource that is missing or cannot become an image shows as [missing image] in place of
    // sizes.
    const QImage image = imageOf(doc, format.name());
    if (image.isNull())
        return u"[missing image]"_s;
    double w = format.width() > 0 ? format.width() : image.width();
    double h = format.height() > 0 ? format.height() : image.height();
    // With only one side set, the other follows the pixel aspect ratio: a 57x27 picture with width
    // 114 gets height 27 * 114 / 57 = 54, giving [img 57x27 @114x54].
    if (format.width() > 0 && format.height() <= 0)
        h = image.height() * w / image.width();
    if (format.height() > 0 && format.width() <= 0)
        w = image.width() * h / image.height();
    return u"[img %1x%2 @%3x%4]"_s.arg(image.width()).arg(image.height()).arg(w).arg(h);
}

// The document as a readable string: one line a paragraph, a format in brackets where it changes,
// pictures with pixel and display size, empty paragraphs with the format of their mark.
QString dump(const QTextDocument &doc)
{
    QStringList lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString line;
        // Centre is tested before right and justify, and a left-aligned paragraph gets no marker.
        const Qt::Alignment align = block.blockFormat().alignment();
        if (align & Qt::AlignHCenter)
            line += u"<c>"_s;
        else if (align & Qt::AlignRight)
            line += u"<r>"_s;
        else if (align & Qt::AlignJustify)
            line += u"<j>"_s;
        // last holds the previous run's description, so a bracket is written only where the format
        // changes; empty records whether the paragraph had any fragment.
        QString last;
        bool empty = true;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            empty = false;
            if (fragment.charFormat().isImageFormat()) {
                // Adjacent image characters with the same format merge into one fragment, so each
                // character in it is described on its own; two identical symbols side by side give
                // two entries.
                for (qsizetype i = 0; i < fragment.text().size(); ++i)
                    line += describeImage(doc, fragment.charFormat().toImageFormat());
                // Clearing last makes the text after a picture repeat its format, as in [Arial
                // 10]a[img ...][Arial 10]b.
                last.clear();
                continue;
            }
            const QString d = describe(fragment.charFormat(), doc.defaultFont());
            if (d != last)
                line += d;
            last = d;
            QString text = fragment.text();
            // Line separators and tabs are made visible so they differ from paragraph breaks and
            // spaces in the compared strings.
            text.replace(QChar::LineSeparator, u"<br>"_s).replace(u'\t', u"<tab>"_s);
            line += text;
        }
        // An empty paragraph has no fragment, so the format of its paragraph mark is shown
        // instead; otherwise a format carried only by an empty paragraph would go unchecked.
        if (empty)
            line += describe(block.charFormat(), doc.defaultFont());
        lines += line;
    }
    // Paragraphs are joined by newlines, so a dump has one line per block.
    return lines.join(u'\n');
}

// Collects pictures in document order with one entry per image character, as dump() does,
// converted to ARGB32 so that pictures held as pixmaps, RGB32 or ARGB32 compare by pixels alone.
QList<QImage> images(const QTextDocument &doc)
{
    QList<QImage> result;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            for (qsizetype i = 0; i < fragment.text().size(); ++i)
                result += imageOf(doc, fragment.charFormat().toImageFormat().name()).convertToFormat(QImage::Format_ARGB32);
        }
    }
    return result;
}

// --- Windows bitmap and metafile data, built the way GDI lays them out ---

void put16(QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
// put32 writes the low half first, so both helpers give little-endian fields.
void put32(QByteArray &b, quint32 v) { put16(b, quint16(v & 0xFFFF)); put16(b, quint16(v >> 16)); }

// A packed DIB (BITMAPINFOHEADER, colour table, rows padded to four bytes) of an image.
QByteArray dib(const QImage &image, int bits, bool topDown = false)
{
    // At 8 bits or fewer the colour table is built from the distinct pixels in first-seen order,
    // rows scanned top down; the assert stops an image with more colours than the depth can index.
    // Above 8 bits the table stays empty.
    QList<QRgb> palette;
    if (bits <= 8) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!palette.contains(image.pixel(x, y)))
                    palette += image.pixel(x, y);
        Q_ASSERT(palette.size() <= (1 << bits));
    }
    QByteArray b;
    // Info header size, 40 bytes; emfWithBitmap splits a 24-bit DIB after exactly these 40 bytes
    // because it has no colour table.
    put32(b, 40);
    put32(b, quint32(image.width()));
    // A negative height marks rows stored top row first; the cast keeps its two's-complement bits.
    put32(b, quint32(topDown ? -image.height() : image.height()));
    put16(b, 1);
    put16(b, quint16(bits));
    put32(b, 0); // BI_RGB
    // Image size zero, which uncompressed BI_RGB data permits.
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    // Colour-table entries used: the palette size, zero above 8 bits.
    put32(b, quint32(palette.size()));
    put32(b, 0);
    // Each table entry is blue, green, red and a zero byte.
    for (QRgb c : palette)
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    // Rows are padded to whole 32-bit words: 57 pixels at 1 bit take (57 + 31) / 32 = 2 words, 8
    // bytes; 7 pixels at 24 bits take (168 + 31) / 32 = 6 words, 24 bytes, 3 of them padding.
    const int stride = ((image.width() * bits + 31) / 32) * 4;
    for (int r = 0; r < image.height(); ++r) {
        // Bottom-up storage writes the last image row first unless topDown is set.
        const int y = topDown ? r : image.height() - 1 - r;
        QByteArray row(stride, '\0');
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            switch (bits) {
            // At 1 bit the leftmost pixel is the high bit of its byte; bits are ORed into the
            // zeroed row.
            case 1: row[x / 8] = char(row[x / 8] | (palette.indexOf(c) << (7 - x % 8))); break;
            // At 4 bits an even x fills the high nibble and an odd x the low one.
            case 4: row[x / 2] = char(row[x / 2] | (palette.indexOf(c) << (x % 2 ? 0 : 4))); break;
            case 8: row[x] = char(palette.indexOf(c)); break;
            case 16: {
                // 5-5-5 keeps the top five bits of each channel with the word's top bit zero; the
                // 16-bit row uses a board whose channels are only 0 or 255.
                const quint16 v = quint16(((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3));
                row[2 * x] = char(v & 0xFF);
                row[2 * x + 1] = char(v >> 8);
                break;
            }
            case 24:
            case 32:
                // 24 and 32 bits both store blue, green, red; at 32 bits the fourth byte stays
                // zero.
                row[x * bits / 8] = char(qBlue(c));
                row[x * bits / 8 + 1] = char(qGreen(c));
                row[x * bits / 8 + 2] = char(qRed(c));
                break;
            }
        }
        b += row;
    }
    return b;
}

// A Windows metafile that sets its extent and draws the DIB with the given record.
QByteArray wmfWithBitmap(const QByteArray &packedDib, quint16 function, bool placeable = false)
{
    QByteArray records;
    // First record, five 16-bit words long: the window-extent function and two parameters, 27 then
    // 57, matching the 57x27 symbols.
    put32(records, 5); // META_SETWINDOWEXT
    put16(records, 0x020C);
    put16(records, 27);
    put16(records, 57);
    QByteArray params;
    // Raster operation SRCCOPY, the first parameter of both drawing records.
    put32(params, 0x00CC0020); // SRCCOPY
    // Only function 0x0F43 carries a colour-usage word; for 0x0B41 the rectangles follow the
    // raster operation directly.
    if (function == 0x0F43)
        put16(params, 0); // DIB_RGB_COLORS
    for (int i = 0; i < 8; ++i)
        put16(params, 0); // source and destination rectangles, not looked at
    params += packedDib;
    // Record size in 16-bit words counts the 6-byte record header (size and function) plus the
    // parameters; a packed DIB from dib() always has even length, so the division is exact.
    put32(records, quint32((6 + params.size()) / 2));
    put16(records, function);
    records += params;
    // End-of-file record: three words, function zero.
    put32(records, 3); // META_EOF
    put16(records, 0);

    QByteArray wmf;
    // A placeable file starts with its key and 18 zero bytes ahead of the standard header.
    if (placeable) {
        put32(wmf, 0x9AC6CDD7);
        wmf += QByteArray(18, '\0');
    }
    // Standard header: type 1, header size 9 words, version 0x0300, file size in words counting
    // the 18-byte header and all records, then object count, largest record and parameter count
    // left zero.
    put16(wmf, 1);
    put16(wmf, 9);
    put16(wmf, 0x0300);
    put32(wmf, quint32((18 + records.size()) / 2));
    put16(wmf, 0);
    put32(wmf, 0);
    put16(wmf, 0);
    return wmf + records;
}

// An enhanced metafile whose EMR_STRETCHDIBITS draws the DIB, header and rows apart.
QByteArray emfWithBitmap(const QByteArray &packedDib, int infoBytes)
{
    QByteArray emf;
    // Header record declared as 88 bytes: type and size, then 80 zero bytes.
    put32(emf, 1); // EMR_HEADER
    put32(emf, 88);
    emf += QByteArray(80, '\0');
    // infoBytes splits the packed DIB into the info part (header and colour table) and the rows,
    // which the record stores apart.
    const QByteArray info = packedDib.left(infoBytes);
    const QByteArray bits = packedDib.mid(infoBytes);
    QByteArray r;
    put32(r, 81); // EMR_STRETCHDIBITS
    // Record size: an 80-byte fixed part, then the info, then the rows.
    put32(r, quint32(80 + info.size() + bits.size()));
    // 8 bytes of type and size plus 16 of bounds and 24 of destination and source values; with the
    // four offset and size fields, usage, raster operation and two zero destination extents below,
    // the fixed part totals 80 bytes.
    r += QByteArray(16 + 6 * 4, '\0'); // bounds, destination and source
    // Offsets count from the start of the record: info right after the fixed part, rows right
    // after the info.
    put32(r, 80);
    put32(r, quint32(info.size()));
    put32(r, quint32(80 + info.size()));
    put32(r, quint32(bits.size()));
    put32(r, 0);
    put32(r, 0x00CC0020);
    put32(r, 0);
    put32(r, 0);
    emf += r + info + bits;
    // End record of 20 bytes: type, size and 12 zero bytes.
    put32(emf, 14); // EMR_EOF
    put32(emf, 20);
    emf += QByteArray(12, '\0');
    return emf;
}

// Encodes the image as PNG into memory through a QBuffer.
QByteArray png(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

QByteArray rtfWithPicture(const QByteArray &kind, const QByteArray &data, const QByteArray &extra = {})
{
    // One Arial paragraph at 10 points (\fs20 counts half points) holding a, the picture, then b;
    // extra control words follow the picture type and the data goes as hex after a line break, so
    // kind pngblip with extra \picwgoal855 gives {\pict\pngblip\picwgoal855, a CRLF, then the hex.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 a{\\pict\\" + kind + extra
           + "\r\n" + data.toHex() + "}b\\par}";
}

QImage checkerboard(int w, int h, QList<QRgb> colours)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colours[(x + 2 * y) % colours.size()]);
    return image;
}

// A note with every feature our editors produce, as the writer writes it.
QByteArray fullNote()
{
    QTextDocument doc;
    doc.setDefaultFont(baseFont());
    QTextCursor c(&doc);
    c.insertText(u"医生诊断："_s, style(u"宋体"_s, 9, Bold));
    c.insertText(u"左上"_s, style(u"楷体_GB2312"_s, 10.5, Italic | Underline, Qt::red));
    addImage(c, toothSymbol(57, 27, 3), u"s1"_s);
    // Braces, a backslash, a tab and a line separator in one run exercise the writer's escapes.
    c.insertText(u"牙龈{红肿}\\\t"_s + QChar(QChar::LineSeparator) + u"Caries 1-2"_s);
    // Two block breaks leave an empty paragraph before the struck-out Arial line.
    c.insertBlock();
    c.insertBlock();
    c.insertText(u"治疗方案"_s, style(u"Arial"_s, 12, Strike));
    return writeRtf(doc);
}

// A note as a Windows editor might write it, its pictures in the formats we decode ourselves.
QByteArray foreignNote()
{
    const QImage symbol = toothSymbol(57, 27, 12);
    return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
           "{\\f1\\fswiss\\fcharset0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}\\uc1\\pard\\f0\\fs18"
           "\\b\\'d5\\'c5\\'c8\\'fd\\b0  {\\pict\\dibitmap0 "_ba
           + dib(symbol, 1).toHex() + "}\\cf1\\f1 x\\u24352?\\par\\qc{\\pict\\wmetafile8\\picwgoal855\\pichgoal405 "
           + wmfWithBitmap(dib(symbol, 4), 0x0B41).toHex() + "}{\\pict\\emfblip "
           + emfWithBitmap(dib(symbol, 24), 40).toHex() + "}{\\*\\x y}\\tab\\line z\\par}";
}

} // namespace

// QTest runs each private slot as a test; a slot named X_data fills the rows that slot X is run
// once for.
class TestRichText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void writerOutput_data();
    void writerOutput();
    void foreignText_data();
    void foreignText();
    void foreignPictures_data();
    void foreignPictures();
    void damagedInput_data();
    void damagedInput();
    void everyTruncationIsReportedAndSurvived();
    void mutatedNotesReadWithoutCrash();
    void insertAtCursorIsOneUndoStep();
    void readReplacesContentAndHistory();
    void unrtfReadsWhatWeWrite();
};

// Each row is a builder for an empty document; roundTrip writes it, reads it back and compares.
void TestRichText::roundTrip_data()
{
    QTest::addColumn<Builder>("build");

    QTest::newRow("empty document") << Builder([](QTextCursor &) {});
    QTest::newRow("plain Latin text") << Builder([](QTextCursor &c) { c.insertText(u"Hello, world."_s); });
    QTest::newRow("bold") << Builder([](QTextCursor &c) {
        c.insertText(u"a"_s);
        c.insertText(u"bold"_s, style({}, 0, Bold));
        c.insertText(u"c"_s);
    });
    QTest::newRow("italic") << Builder([](QTextCursor &c) { c.insertText(u"italic"_s, style({}, 0, Italic)); });
    QTest::newRow("underline") << Builder([](QTextCursor &c) { c.insertText(u"under"_s, style({}, 0, Underline)); });
    QTest::newRow("strike-out") << Builder([](QTextCursor &c) { c.insertText(u"gone"_s, style({}, 0, Strike)); });
    QTest::newRow("all four styles, then none") << Builder([](QTextCursor &c) {
        c.insertText(u"all"_s, style({}, 0, Bold | Italic | Underline | Strike));
        c.insertText(u"none"_s, style({}, 0));
    });
    // Explicit black must stay distinct from automatic text, and an arbitrary colour must keep its
    // exact value.
    QTest::newRow("red, automatic and explicit black text") << Builder([](QTextCursor &c) {
        c.insertText(u"red"_s, style({}, 0, Plain, Qt::red));
        c.insertText(u"auto"_s);
        c.insertText(u"black"_s, style({}, 0, Plain, Qt::black));
        c.insertText(u"green"_s, style({}, 0, Plain, QColor(0, 128, 64)));
    });
    QTest::newRow("faces 宋体, 楷体_GB2312, Arial and a non-GBK face name") << Builder([](QTextCursor &c) {
        c.insertText(u"宋"_s, style(u"宋体"_s, 9));
        c.insertText(u"楷"_s, style(u"楷体_GB2312"_s, 9));
        c.insertText(u"A"_s, style(u"Arial"_s, 9));
        c.insertText(u"Å"_s, style(u"Ångström Sans"_s, 9));
    });
    QTest::newRow("sizes 9, 10.5 and 22 points") << Builder([](QTextCursor &c) {
        c.insertText(u"nine"_s, style({}, 9));
        c.insertText(u"ten and a half"_s, style({}, 10.5));
        c.insertText(u"big"_s, style({}, 22));
    });
    QTest::newRow("Chinese text") << Builder([](QTextCursor &c) { c.insertText(u"医生诊断：牙龈红肿，建议洁治。张三"_s); });
    // A character outside the Basic Multilingual Plane is a surrogate pair in QString and must
    // survive as one character.
    QTest::newRow("character outside the BMP") << Builder([](QTextCursor &c) { c.insertText(u"a\U00020000b"_s); });
    QTest::newRow("line breaks inside a paragraph") << Builder([](QTextCursor &c) {
        const QChar br = QChar::LineSeparator;
        c.insertText(u"一"_s + br + u"二"_s + br + br + u"三"_s);
    });
    QTest::newRow("paragraphs with an empty one between") << Builder([](QTextCursor &c) {
        c.insertText(u"first"_s);
        // The char format passed to insertBlock becomes the new paragraph mark's format; this
        // paragraph stays empty, so dump shows its bold 14-point mark.
        c.insertBlock(QTextBlockFormat(), style(u"楷体_GB2312"_s, 14, Bold));
        c.insertBlock(QTextBlockFormat(), style({}, 0));
        c.insertText(u"third"_s);
    });
    QTest::newRow("document ending with an empty paragraph") << Builder([](QTextCursor &c) {
        c.insertText(u"text"_s);
        // The last paragraph is empty, so only its mark's italic 12-point format shows whether it
        // was kept.
        c.insertBlock(QTextBlockFormat(), style({}, 12, Italic));
    });
    QTest::newRow("tab, braces, backslash, semicolon and question mark") << Builder([](QTextCursor &c) {
        // Characters RTF uses as syntax, and text that looks like a control word, must come back
        // as text.
        c.insertText(u"a\tb {c} \\d; ?e \\par"_s);
    });
    // A format change right before digits or a space checks that the control word is delimited, so
    // digits are not read as its parameter and the space is not swallowed.
    QTest::newRow("format change before digits and spaces") << Builder([](QTextCursor &c) {
        c.insertText(u"12"_s, style({}, 0, Bold));
        c.insertText(u" 3"_s, style({}, 0));
        c.insertText(u"-4"_s, style({}, 0, Italic));
    });
    QTest::newRow("centred, right-aligned and justified paragraphs") << Builder([](QTextCursor &c) {
        QTextBlockFormat centre;
        centre.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(centre);
        c.insertText(u"centre"_s);
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        c.insertBlock(right);
        c.insertText(u"right"_s);
        QTextBlockFormat justify;
        justify.setAlignment(Qt::AlignJustify);
        c.insertBlock(justify);
        c.insertText(u"justify"_s);
        c.insertBlock(QTextBlockFormat());
        c.insertText(u"left"_s);
    });
    QTest::newRow("superscript and subscript") << Builder([](QTextCursor &c) {
        QTextCharFormat up;
        up.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        QTextCharFormat down;
        down.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        c.insertText(u"x"_s);
        c.insertText(u"2"_s, up);
        c.insertText(u"H"_s, style({}, 0));
        c.insertText(u"2"_s, down);
    });
    QTest::newRow("57x27 symbol between Chinese words") << Builder([](QTextCursor &c) {
        c.insertText(u"左侧"_s);
        addImage(c, toothSymbol(57, 27, 1), u"symbol1"_s);
        c.insertText(u"龋齿"_s);
    });
    QTest::newRow("107x34 symbol shown at another size") << Builder([](QTextCursor &c) {
        // 80 and 25.4 pixels are whole twips at 15 per pixel: 1200 and 381.
        addImage(c, toothSymbol(107, 34, 2), u"big"_s, 80, 25.4); // whole twips
    });
    QTest::newRow("symbol with only its width set") << Builder([](QTextCursor &c) {
        addImage(c, toothSymbol(57, 27, 4), u"w"_s, 114);
    });
    QTest::newRow("two identical symbols side by side") << Builder([](QTextCursor &c) {
        addImage(c, toothSymbol(57, 27, 5), u"same"_s);
        // Same name and format twice, so both image characters share one fragment that dump and
        // images() count as two.
        addImage(c, toothSymbol(57, 27, 5), u"same"_s);
    });
    QTest::newRow("symbols alone at start and end of the document") << Builder([](QTextCursor &c) {
        addImage(c, toothSymbol(57, 27, 6), u"first"_s);
        c.insertBlock();
        c.insertText(u"middle"_s);
        c.insertBlock();
        addImage(c, toothSymbol(107, 34, 7), u"last"_s);
    });
    QTest::newRow("picture held as a pixmap") << Builder([](QTextCursor &c) {
        // The resource is a QPixmap; imageOf converts it so its pixels compare with what is read
        // back.
        addImage(c, QPixmap::fromImage(toothSymbol(57, 27, 8)), u"pixmap"_s);
    });
    QTest::newRow("picture with transparency") << Builder([](QTextCursor &c) {
        // Half-transparent red with one fully transparent pixel, so the pixel comparison requires
        // alpha to survive.
        QImage image(5, 3, QImage::Format_ARGB32);
        image.fill(qRgba(255, 0, 0, 128));
        image.setPixel(1, 1, qRgba(0, 0, 255, 0));
        addImage(c, image, u"alpha"_s);
    });
}

void TestRichText::roundTrip()
{
    QFETCH(Builder, build);

    QTextDocument original;
    original.setDefaultFont(baseFont());
    QTextCursor cursor(&original);
    build(cursor);
    const QByteArray rtf = writeRtf(original);

    QTextDocument copy;
    copy.setDefaultFont(baseFont());
    const tessaly::Status status = readRtf(rtf, &copy);
    QVERIFY2(status.ok(), qPrintable(status.error()));
    // Text, formats, alignment and picture sizes must match.
    QCOMPARE(dump(copy), dump(original));
    // Pixels of each picture must match, in order.
    QCOMPARE(images(copy), images(original));
    // Rewriting what was read must give the same bytes, so writing is stable across a round trip.
    QCOMPARE(writeRtf(copy), rtf);

    // What was read carries its own faces and sizes: another base font changes nothing.
    QTextDocument elsewhere;
    // A 20-point Liberation Serif default would show in dump wherever a run lacked its own face or
    // size.
    elsewhere.setDefaultFont(QFont(u"Liberation Serif"_s, 20));
    QVERIFY(readRtf(rtf, &elsewhere).ok());
    QCOMPARE(dump(elsewhere), dump(original));
}

// Each row names one fragment the writer's output must contain; the rest of the output is not
// checked.
void TestRichText::writerOutput_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("header declares code page 936 and font 0") << Builder([](QTextCursor &) {})
        << "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset134 "_ba;
    QTest::newRow("Chinese face name in GBK bytes with fcharset134") << Builder([](QTextCursor &c) {
        c.insertText(u"x"_s, style(u"楷体_GB2312"_s, 9));
    }) << "{\\f1\\fnil\\fcharset134 \\'bf\\'ac\\'cc\\'e5_GB2312;}"_ba;
    QTest::newRow("Latin face with fcharset0") << Builder([](QTextCursor &c) {
        c.insertText(u"x"_s, style(u"Arial"_s, 9));
    }) << "{\\f1\\fnil\\fcharset0 Arial;}"_ba;
    QTest::newRow("Chinese as signed 16-bit \\uN? escapes") << Builder([](QTextCursor &c) {
        c.insertText(u"张！"_s);
    }) << "\\u24352?\\u-255?"_ba;
    QTest::newRow("line separator as \\line") << Builder([](QTextCursor &c) {
        c.insertText(u"a"_s + QChar(QChar::LineSeparator) + u"b"_s);
    }) << "a\\line b"_ba;
    QTest::newRow("format change before a digit is delimited") << Builder([](QTextCursor &c) {
        c.insertText(u"12"_s, style({}, 0, Bold));
    }) << "\\b 12"_ba;
    // A base font set in pixels: 12 pixels are 9 points, written as \fs18 in half points.
    QTest::newRow("12-pixel base font written as 9 points") << Builder([](QTextCursor &c) {
        QFont f(u"宋体"_s);
        f.setPixelSize(12);
        c.document()->setDefaultFont(f);
        c.insertText(u"x"_s);
    }) << "\\pard\\plain\\fs18 x\\par"_ba;
    // 57x27 pixels at 15 twips each give goals of 855 and 405.
    QTest::newRow("picture as PNG with pixel size and twips goal") << Builder([](QTextCursor &c) {
        addImage(c, toothSymbol(57, 27, 9), u"p"_s);
    }) << "{\\pict\\pngblip\\picw57\\pich27\\picwgoal855\\pichgoal405\r\n89504e47"_ba;
    // Entry 0 of the colour table is left empty for the automatic colour, so red is entry 1.
    QTest::newRow("red in the colour table after the automatic entry") << Builder([](QTextCursor &c) {
        c.insertText(u"r"_s, style({}, 0, Plain, Qt::red));
    }) << "{\\colortbl ;\\red255\\green0\\blue0;}"_ba;
}

void TestRichText::writerOutput()
{
    QFETCH(Builder, build);
    QFETCH(QByteArray, expected);

    QTextDocument doc;
    doc.setDefaultFont(baseFont());
    QTextCursor cursor(&doc);
    build(cursor);
    const QByteArray rtf = writeRtf(doc);
    QVERIFY2(rtf.contains(expected), rtf.constData());
    // Each output must close its last paragraph with \par, then a line break and the closing
    // brace.
    QVERIFY(rtf.endsWith("\\par\r\n}"));
}

// Each row is RTF from elsewhere and the exact dump expected after reading it into a document
// whose default is baseFont().
void TestRichText::foreignText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // The zero byte after the closing brace and line end must be ignored.
    QTest::newRow("GBK bytes in a fcharset134 font, as WordPad writes")
        << "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
           "\\'cb\\'ce\\'cc\\'e5;}}\r\n{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
           "\\pard\\sa200\\sl276\\slmult1\\lang2052\\f0\\fs18\\'d5\\'c5\\'c8\\'fd\\par\r\n}\r\n\0"_ba
        << u"[宋体 9]张三"_s;
    QTest::newRow("\\uN with \\uc1 and a question mark")
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\uc1\\pard\\f0\\fs20 "
           "\\u24352?\\u19977? ok\\par}"_ba
        << u"[Arial 10]张三 ok"_s;
    QTest::newRow("\\uc2 with GBK bytes as the fallback")
        << "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\uc2\\pard\\f0"
           "\\u24352\\'d5\\'c5\\u19977\\'c8\\'fd\\par}"_ba
        << u"[SimSun 12]张三"_s;
    QTest::newRow("\\uc0 without fallback")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\uc0\\u24352 a\\par}"_ba << u"[Arial 12]张a"_s;
    QTest::newRow("Big5 font with an ASCII second byte")
        << "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset136 PMingLiU;}}\\pard\\f0\\'b1i\\par}"_ba
        << u"[PMingLiU 12]張"_s;
    // Escaped backslash and brace bytes must join the lead byte before them rather than act as
    // syntax.
    QTest::newRow("GBK second bytes written as \\\\ and \\{")
        << "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0\\'81\\\\\\'81\\{\\par}"_ba
        << u"[SimSun 12]乗亄"_s;
    QTest::newRow("cp1252 font inside a Chinese document")
        << "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
           "{\\f1\\fswiss\\fcharset0 Arial;}}\\pard\\f1 caf\\'e9 \\f0\\'d5\\'c5\\par}"_ba
        << u"[Arial 12]café [宋体 12]张"_s;
    QTest::newRow("font without a charset uses the document code page")
        << "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 Foo;}}\\pard\\f0\\'d5\\'c5\\par}"_ba
        << u"[Foo 12]张"_s;
    QTest::newRow("font name as \\uN in the font table")
        << "{\\rtf1{\\fonttbl{\\f0\\fcharset134 \\u23435?\\u20307?;}}\\pard\\f0 x\\par}"_ba
        << u"[宋体 12]x"_s;
    // The first colour entry is empty, so \cf1 is red, \cf2 blue and \cf0 the automatic colour,
    // which shows no colour in dump.
    QTest::newRow("font table without inner groups, colours with an automatic entry")
        << "{\\rtf1\\ansi{\\fonttbl\\f0\\froman Times New Roman;\\f1\\fswiss Arial;}"
           "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
           "\\pard\\f1\\fs24 a\\cf1 b\\cf2 c\\cf0 d\\par}"_ba
        << u"[Arial 12]a[Arial 12 #ff0000]b[Arial 12 #0000ff]c[Arial 12]d"_s;
    QTest::newRow("\\plain and \\pard reset character and paragraph formats")
        << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\pard\\qc\\f1\\fs30\\b\\i\\ul\\strike x\\par"
           "\\pard\\plain y\\par}"_ba
        << u"<c>[Courier New 15 b i u s]x\n[Arial 12]y"_s;
    QTest::newRow("groups restore the outer format")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}a{\\b b{\\i c}d}e\\par}"_ba
        << u"[Arial 12]a[Arial 12 b]b[Arial 12 b i]c[Arial 12 b]d[Arial 12]e"_s;
    QTest::newRow("\\b0 \\i0 \\ul0 \\ulnone \\strike0 switch styles off")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\b\\i\\uldb\\strike a\\b0\\i0\\ul0\\strike0 b\\ul c\\ulnone d}"_ba
        << u"[Arial 12 b i u s]a[Arial 12]b[Arial 12 u]c[Arial 12]d"_s;
    QTest::newRow("optional and known destinations are skipped")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;{\\*\\panose 020b0604020202020204}}}{\\*\\generator Msftedit 5.41;}"
           "{\\*\\unknownthing hidden}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}"
           "{\\*\\pn\\pnlvlblt{\\pntxtb B}}a\\par}"_ba
        << u"[Arial 12]a"_s;
    QTest::newRow("field shows its result, not its instruction")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{link}}}\\par}"_ba
        << u"[Arial 12]link"_s;
    QTest::newRow("tab, line, dashes, quotes and special spaces")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}a\\tab b\\line c\\emdash d\\endash\\ldblquote e\\rdblquote\\lquote\\~f\\bullet\\par}"_ba
        << u"[Arial 12]a<tab>b<br>c—d–“e”‘\u00A0f•"_s;
    QTest::newRow("backslash before a line end is \\par")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}a\\\nb}"_ba << u"[Arial 12]a\n[Arial 12]b"_s;
    QTest::newRow("line ends in the data are not text")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}a\r\nb\nc\\par\r\n}"_ba << u"[Arial 12]abc"_s;
    // Each \par ends a paragraph, so two give a second, empty one that keeps the running format.
    QTest::newRow("the last \\par ends the last paragraph")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}a\\par\\par}"_ba << u"[Arial 12]a\n[Arial 12]"_s;
    QTest::newRow("text after the closing brace is not part of the document")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}a}garbage{\\b more}"_ba << u"[Arial 12]a"_s;
    QTest::newRow("hidden text is left out")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}a{\\v secret}b\\v0 c}"_ba << u"[Arial 12]abc"_s;
    QTest::newRow("table cells become tabs and rows paragraphs")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx1000\\cellx2000 \\intbl a\\cell b\\cell\\row c\\par}"_ba
        << u"[Arial 12]a<tab>b<tab>\n[Arial 12]c"_s;
    // With no font table the face falls back to 宋体 from baseFont, while the size is RTF's 12
    // points, not the base's 9.
    QTest::newRow("no font table at all")
        << "{\\rtf1\\ansi x\\par}"_ba << u"[宋体 12]x"_s;
}

void TestRichText::foreignText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);

    QTextDocument doc;
    doc.setDefaultFont(baseFont());
    const tessaly::Status status = readRtf(rtf, &doc);
    QVERIFY2(status.ok(), qPrintable(status.error()));
    QCOMPARE(dump(doc), expected);
}

void TestRichText::foreignPictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<QString>("expectedDump");

    // Hand-laid 2 x 2 bitmaps: bottom row first, rows padded to four bytes.
    const QImage twoByTwo = [] {
        QImage image(2, 2, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 0, 0));
        image.setPixel(1, 0, qRgb(0, 255, 0));
        image.setPixel(0, 1, qRgb(0, 0, 255));
        image.setPixel(1, 1, qRgb(255, 255, 255));
        return image;
    }();
    // Header fields as hex in file order; the rows follow, each 6 pixel bytes plus 2 of padding to
    // reach 8.
    const QByteArray header24 = "28000000020000000200000001001800000000001000000000000000000000000000000000000000"_ba;
    QTest::newRow("dibitmap0, 24 bits, written by hand")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\pict\\dibitmap0\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes8\\picw2\\pich2 "
           + header24 + "ff0000ffffff0000" "0000ff00ff000000}\\par}"_ba
        << twoByTwo << u"[img 2x2 @2x2]"_s;

    QImage mono(3, 2, QImage::Format_RGB32);
    mono.fill(Qt::white);
    mono.setPixel(0, 0, qRgb(0, 0, 0));
    mono.setPixel(2, 1, qRgb(0, 0, 0));
    QTest::newRow("dibitmap0, 1 bit with palette, written by hand")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\pict\\dibitmap0 "
           "28000000030000000200000001000100000000000000000000000000000000000200000000000000"
           "00000000ffffff00" "c0000000" "60000000}\\par}"_ba
        << mono << u"[img 3x2 @3x2]"_s;

    const QImage symbol = toothSymbol(57, 27, 11);
    const QImage colours = checkerboard(7, 5, {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(10, 20, 30),
                                                qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const QImage pure = checkerboard(6, 3, {qRgb(255, 0, 0), qRgb(0, 255, 255), qRgb(0, 0, 0)});
    // Generated rows go through rtfWithPicture, so text a and b in Arial 10 surround the picture.
    QTest::newRow("dibitmap, 1 bit symbol") << rtfWithPicture("dibitmap0", dib(symbol, 1)) << symbol
                                            << u"[Arial 10]a[img 57x27 @57x27][Arial 10]b"_s;
    QTest::newRow("dibitmap, 4 bits") << rtfWithPicture("dibitmap0", dib(colours, 4)) << colours
                                      << u"[Arial 10]a[img 7x5 @7x5][Arial 10]b"_s;
    QTest::newRow("dibitmap, 8 bits") << rtfWithPicture("dibitmap0", dib(colours, 8)) << colours
                                      << u"[Arial 10]a[img 7x5 @7x5][Arial 10]b"_s;
    QTest::newRow("dibitmap, 16 bits 5-5-5") << rtfWithPicture("dibitmap0", dib(pure, 16)) << pure
                                             << u"[Arial 10]a[img 6x3 @6x3][Arial 10]b"_s;
    QTest::newRow("dibitmap, 24 bits top-down") << rtfWithPicture("dibitmap0", dib(colours, 24, true)) << colours
                                                << u"[Arial 10]a[img 7x5 @7x5][Arial 10]b"_s;
    QTest::newRow("dibitmap, 32 bits") << rtfWithPicture("dibitmap0", dib(colours, 32)) << colours
                                       << u"[Arial 10]a[img 7x5 @7x5][Arial 10]b"_s;
    QTest::newRow("wmetafile8 drawing a DIB with META_STRETCHDIB, shown at its goal size")
        << rtfWithPicture("wmetafile8", wmfWithBitmap(dib(symbol, 24), 0x0F43),
                          "\\picw1508\\pich714\\picwgoal855\\pichgoal405")
        << symbol << u"[Arial 10]a[img 57x27 @57x27][Arial 10]b"_s;
    // With no goal size the expected display size, 96x48, follows \picw2540\pich1270 and not the
    // 57x27 pixels.
    QTest::newRow("wmetafile8 drawing a DIB with META_DIBSTRETCHBLT, sized by its extent")
        << rtfWithPicture("wmetafile8", wmfWithBitmap(dib(symbol, 1), 0x0B41), "\\picw2540\\pich1270")
        << symbol << u"[Arial 10]a[img 57x27 @96x48][Arial 10]b"_s;
    QTest::newRow("wmetafile with a placeable header")
        << rtfWithPicture("wmetafile8", wmfWithBitmap(dib(colours, 8), 0x0F43, true)) << colours
        << u"[Arial 10]a[img 7x5 @7x5][Arial 10]b"_s;
    QTest::newRow("emfblip drawing a DIB with EMR_STRETCHDIBITS")
        << rtfWithPicture("emfblip", emfWithBitmap(dib(colours, 24), 40)) << colours
        << u"[Arial 10]a[img 7x5 @7x5][Arial 10]b"_s;
    // Scales are percentages applied to the goal: 855 and 405 twips are 57 and 27 pixels at 15
    // each, scaled to 114 and 13.5.
    QTest::newRow("pngblip scaled by picscalex and picscaley")
        << rtfWithPicture("pngblip", png(symbol), "\\picwgoal855\\pichgoal405\\picscalex200\\picscaley50")
        << symbol << u"[Arial 10]a[img 57x27 @114x13.5][Arial 10]b"_s;

    const QByteArray pngData = png(colours);
    // \bin gives a byte count, a space and raw PNG bytes, not hex; the count must be honoured
    // because those bytes may include braces and backslashes.
    QTest::newRow("pngblip as \\bin binary data")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\pict\\pngblip\\bin"_ba + QByteArray::number(pngData.size()) + ' '
               + pngData + "}\\par}"_ba
        << colours << u"[img 7x5 @7x5]"_s;

    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        colours.save(&buffer, "JPEG", 90);
    }
    // JPEG is lossy, so the expected pixels are what the same data decodes to, not the source
    // image.
    QTest::newRow("jpegblip") << rtfWithPicture("jpegblip", jpeg) << QImage::fromData(jpeg)
                              << u"[Arial 10]a[img 7x5 @7x5][Arial 10]b"_s;
    // The same picture in two forms: the \shppict one must be read and the \nonshppict fallback
    // skipped, so exactly one image is found.
    QTest::newRow("shppict taken, nonshppict left out")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\shppict{\\pict\\pngblip " + pngData.toHex()
               + "}}{\\nonshppict{\\pict\\wmetafile8 " + wmfWithBitmap(dib(symbol, 1), 0x0F43).toHex() + "}}\\par}"_ba
        << colours << u"[img 7x5 @7x5]"_s;
    // The object's embedded data is skipped while the picture in its \result is shown.
    QTest::newRow("picture inside an object result")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\object\\objemb{\\*\\objclass Paint.Picture}\\objw57\\objh27"
           "{\\*\\objdata 0105000002000000}{\\result{\\pict\\dibitmap0 "
               + dib(colours, 24).toHex() + "}}}\\par}"_ba
        << colours << u"[img 7x5 @7x5]"_s;
}

void TestRichText::foreignPictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QImage, expected);
    QFETCH(QString, expectedDump);

    QTextDocument doc;
    // Runs in these rows name their face in RTF, so no default font is set.
    const tessaly::Status status = readRtf(rtf, &doc);
    QVERIFY2(status.ok(), qPrintable(status.error()));
    QCOMPARE(dump(doc), expectedDump);
    const QList<QImage> found = images(doc);
    // Each row holds exactly one picture.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first(), expected.convertToFormat(QImage::Format_ARGB32));
}

void TestRichText::damagedInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("recovered");
    QTest::addColumn<int>("complete"); // 1 complete, 0 incomplete, -1 either

    QTest::newRow("empty data gives an empty document") << QByteArray() << QString() << 1;
    QTest::newRow("truncated inside a paragraph") << "{\\rtf1 abc\\par de"_ba << u"abc\nde"_s << 0;
    QTest::newRow("truncated inside \\u") << "{\\rtf1 abc\\u243"_ba << u"abc"_s << 0;
    QTest::newRow("truncated inside \\'") << "{\\rtf1 abc\\'d"_ba << u"abc"_s << 0;
    QTest::newRow("truncated after a lone backslash") << "{\\rtf1 abc\\"_ba << u"abc"_s << 0;
    QTest::newRow("extra closing braces") << "{\\rtf1 a}}}}b"_ba << u"a"_s << 1;
    QTest::newRow("groups left open") << "{\\rtf1 a{{{{{b"_ba << u"ab"_s << 0;
    // Data not starting with a header is read as plain text, braces included, and reported
    // incomplete.
    QTest::newRow("closing braces before the header read as plain text") << "}}}{\\rtf1 a}"_ba
                                                                         << u"}}}{\\rtf1 a}"_s << 0;
    // Bytes with no header at all are read as text too, the line end becoming a paragraph break.
    QTest::newRow("not RTF at all, GBK") << "\xd5\xc5\xc8\xfd\r\nx"_ba << u"张三\nx"_s << 0;
    QTest::newRow("font size beyond any number") << "{\\rtf1\\fs99999999999 a\\fs-5 b}"_ba << u"ab"_s << 1;
    QTest::newRow("number of 100000 digits")
        << "{\\rtf1 a\\fs"_ba + QByteArray(100000, '9') + " b}"_ba << u"ab"_s << 1;
    QTest::newRow("control word of 100000 letters")
        << "{\\rtf1 a\\"_ba + QByteArray(100000, 'x') + " b}"_ba << u"ab"_s << 1;
    QTest::newRow("negative picture sizes") << "{\\rtf1 a{\\pict\\pngblip\\picw-5\\pich-5\\picwgoal-5\\picscalex-9 00}b}"_ba
                                            << u"ab"_s << 1;
    QTest::newRow("\\bin longer than the data") << "{\\rtf1 a{\\pict\\pngblip\\bin999999999 xyz"_ba << u"a"_s << 0;
    QTest::newRow("\\bin with a negative length") << "{\\rtf1 a\\bin-5 b}"_ba << u"ab"_s << 1;
    QTest::newRow("\\bin outside a picture is not text") << "{\\rtf1 a\\bin3 xyzb}"_ba << u"ab"_s << 1;
    QTest::newRow("100000 nested groups")
        << "{\\rtf1 a"_ba + QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "b}" << u"ab"_s << 1;
    QTest::newRow("100000 groups never closed") << "{\\rtf1 a"_ba + QByteArray(100000, '{') << u"a"_s << 0;
    // The expected text requires the letters a to p to be dropped after the character and q onward
    // kept.
    QTest::newRow("\\uc beyond reason") << "{\\rtf1\\uc99999999 \\u24352 abcdefghijklmnopqrstuvwxyz}"_ba << u"张qrstuvwxyz"_s << 1;
    QTest::newRow("\\u outside Unicode") << "{\\rtf1 \\u99999999?a\\u-99999?b\\u0?c}"_ba << u"abc"_s << 1;
    QTest::newRow("font and colour numbers nothing defines") << "{\\rtf1{\\colortbl;}\\f99\\cf99\\f-3\\cf-3 a}"_ba
                                                             << u"a"_s << 1;
    // Claims a huge size but carries three bytes of pixels; the picture is dropped and the text
    // around it kept.
    QTest::newRow("DIB announcing 100000 x 100000 pixels")
        << "{\\rtf1 a{\\pict\\dibitmap0 28000000a0860100a086010001001800000000000000000000000000000000000000000000000000"
           "ffffff}b}"_ba
        << u"ab"_s << 1;
    QTest::newRow("PNG announcing 100000 x 100000 pixels")
        << "{\\rtf1 a{\\pict\\pngblip 89504e470d0a1a0a0000000d49484452000186a0000186a00806000000a8520bc8"
           "0000000049444154}b}"_ba
        << u"ab"_s << 1;
    // The first 400 hex digits are 200 bytes: the 40-byte header and 160 row bytes, less than one
    // 172-byte row.
    QTest::newRow("DIB shorter than its rows") << "{\\rtf1 a{\\pict\\dibitmap0 "_ba + dib(toothSymbol(57, 27, 1), 24).toHex().left(400) + "}b}"
                                               << u"ab"_s << 1;
    QTest::newRow("odd number of hex digits") << "{\\rtf1 a{\\pict\\pngblip 89504e470}b}"_ba << u"ab"_s << 1;
    QTest::newRow("metafile without a bitmap is left out")
        << "{\\rtf1 a{\\pict\\wmetafile8 010009000003050000000000030000000000}b}"_ba << u"ab"_s << 1;
    QTest::newRow("metafile record claiming more than the data")
        << "{\\rtf1 a{\\pict\\wmetafile8 01000900000305000000000003000000" "0000" "ffffff7f" "430f" "00000000}b}"_ba << u"ab"_s << 1;
    // An EMF whose header is 16 bytes and whose drawing record ends with its info and bits offsets
    // and sizes all at the largest positive 32-bit value, far past the 64 bytes it has.
    QByteArray badEmf;
    put32(badEmf, 1); // EMR_HEADER
    put32(badEmf, 16);
    badEmf += QByteArray(8, '\0');
    put32(badEmf, 81); // EMR_STRETCHDIBITS with offsets and sizes far outside it
    put32(badEmf, 64);
    badEmf += QByteArray(40, '\0');
    for (int i = 0; i < 4; ++i)
        put32(badEmf, 0x7FFFFFFF);
    QTest::newRow("enhanced metafile offsets out of range")
        << "{\\rtf1 a{\\pict\\emfblip "_ba + badEmf.toHex() + "}b}" << u"ab"_s << 1;
    QTest::newRow("picture data without a picture type") << "{\\rtf1 a{\\pict 0102}b}"_ba << u"ab"_s << 1;
    QTest::newRow("unknown picture type") << "{\\rtf1 a{\\pict\\wbitmap0\\picw10\\pich10 0102}b}"_ba << u"ab"_s << 1;

    // A fixed seed makes the garbage identical on each run, so a failure repeats.
    QRandomGenerator random(20240501);
    QByteArray garbage(65536, '\0');
    for (char &c : garbage)
        c = char(random.bounded(256));
    // -1 leaves the status unchecked, since random bytes may or may not close the group.
    QTest::newRow("binary garbage after an RTF header") << "{\\rtf1 a"_ba + garbage << u"a"_s << -1;
    // replace works on garbage in place, turning bytes 0, 1 and 2 into braces and backslashes so
    // the reader meets many groups and control words.
    QTest::newRow("binary garbage with braces and backslashes")
        << "{\\rtf1 a\\"_ba + garbage.replace('\0', '{').replace('\x01', '\\').replace('\x02', '}') << u"a"_s << -1;
}

void TestRichText::damagedInput()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, recovered);
    QFETCH(int, complete);

    QTextDocument doc;
    const tessaly::Status status = readRtf(data, &doc);
    // A failed status does not exempt the document: the recovered text is still checked below.
    if (complete >= 0)
        QCOMPARE(status.ok(), complete == 1);
    // Containment rather than equality, so extra text salvaged from the damage does not fail the
    // row.
    QVERIFY2(doc.toPlainText().contains(recovered), qPrintable(doc.toPlainText().left(200)));
    // What was recovered can be written and read again.
    QTextDocument again;
    QVERIFY(readRtf(writeRtf(doc), &again).ok());
    // Plain text must be unchanged after the second pass.
    QCOMPARE(again.toPlainText(), doc.toPlainText());
}

// Cuts the full note after each length from 1 byte to one short of the whole; each cut must be
// reported incomplete and must not yield more paragraphs than the whole note.
void TestRichText::everyTruncationIsReportedAndSurvived()
{
    const QByteArray note = fullNote();
    QTextDocument whole;
    QVERIFY(readRtf(note, &whole).ok());
    for (qsizetype n = 1; n < note.size(); ++n) {
        QTextDocument doc;
        if (readRtf(note.first(n), &doc).ok())
            QFAIL(qPrintable(u"a note cut after %1 bytes read as complete"_s.arg(n)));
        if (doc.blockCount() > whole.blockCount())
            QFAIL(qPrintable(u"a note cut after %1 bytes has more paragraphs than the whole"_s.arg(n)));
    }
}

// 2000 rounds of random damage with a fixed seed on the hand-written note; reading may fail but
// must return, and whatever it produced must write out as RTF that reads back without error.
void TestRichText::mutatedNotesReadWithoutCrash()
{
    const QByteArray note = foreignNote();
    QTextDocument whole;
    QVERIFY(readRtf(note, &whole).ok());
    // All three pictures must be found in the undamaged note, so damage reaches each decoder.
    QCOMPARE(images(whole).size(), 3);
    QRandomGenerator random(77);
    const char interesting[] = {'{', '}', '\\', '\'', '0', '9', '-', ' ', 'u', 'b', '\xff', '\0'};
    for (int round = 0; round < 2000; ++round) {
        QByteArray data = note;
        // One to eight changes per round.
        const int changes = 1 + random.bounded(8);
        for (int i = 0; i < changes; ++i) {
            const qsizetype at = random.bounded(data.size());
            switch (random.bounded(3)) {
            case 0: data[at] = interesting[random.bounded(int(sizeof interesting))]; break;
            // bounded(1, 40) gives 1 to 39 bytes; remove stops at the end of the data.
            case 1: data.remove(at, random.bounded(1, 40)); break;
            // Inserts a copy of up to 39 bytes from elsewhere in the same data, which can
            // duplicate braces, control words or picture data.
            default: data.insert(at, data.mid(random.bounded(data.size()), random.bounded(1, 40))); break;
            }
        }
        QTextDocument doc;
        (void)readRtf(data, &doc);
        QTextDocument again;
        QVERIFY(readRtf(writeRtf(doc), &again).ok());
    }
}

void TestRichText::insertAtCursorIsOneUndoStep()
{
    QTextDocument doc;
    doc.setDefaultFont(baseFont());
    QTextCursor c(&doc);
    c.insertText(u"abcdef"_s);
    c.setPosition(2);
    c.setPosition(4, QTextCursor::KeepAnchor); // "cd" is replaced

    const QByteArray pasted = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\b X\\par Y}"_ba;
    // insertRtf replaces the selection with the pasted content.
    QVERIFY(insertRtf(pasted, c).ok());
    QCOMPARE(doc.toPlainText(), u"abX\nYef"_s);
    // The pasted paragraphs keep their own Arial bold format while the text around them stays in
    // the base font; the break after X splits the original paragraph.
    QCOMPARE(dump(doc), u"[宋体 9]ab[Arial 12 b]X\n[Arial 12 b]Y[宋体 9]ef"_s);

    // One undo removes the paste and restores the replaced cd, so removal and insertion form a
    // single step.
    doc.undo();
    QCOMPARE(doc.toPlainText(), u"abcdef"_s);
}

void TestRichText::readReplacesContentAndHistory()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(u"old text"_s);
    addImage(c, toothSymbol(57, 27, 1), u"old"_s);
    // Text and a picture leave undo history for the read to clear.
    QVERIFY(doc.isUndoAvailable());

    // Reading into a used document must discard its text, undo history, modified flag and old
    // image resource.
    QVERIFY(readRtf("{\\rtf1 new}"_ba, &doc).ok());
    QCOMPARE(doc.toPlainText(), u"new"_s);
    QVERIFY(!doc.isUndoAvailable());
    QVERIFY(!doc.isModified());
    QVERIFY(doc.resource(QTextDocument::ImageResource, QUrl(u"old"_s)).isNull());
}

void TestRichText::unrtfReadsWhatWeWrite()
{
    const QString unrtf = u"/usr/bin/unrtf"_s;
    // Skipped where the converter is not installed at that path.
    if (!QFile::exists(unrtf))
        QSKIP("unrtf is not installed");

    QTextDocument doc;
    doc.setDefaultFont(baseFont());
    QTextCursor c(&doc);
    c.insertText(u"张三"_s, style({}, 0, Bold));
    // Braces and digits in plain text must come out literally.
    c.insertText(u" {1} "_s, style({}, 0));
    addImage(c, toothSymbol(57, 27, 2), u"s"_s);
    c.insertBlock();
    c.insertText(u"治疗"_s, style({}, 0, Italic));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"note.rtf"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(writeRtf(doc));
    file.close();

    QProcess process;
    process.setWorkingDirectory(dir.path()); // unrtf writes the pictures it finds beside itself
    process.start(unrtf, {u"--html"_s, file.fileName()});
    // Waits at most 30 seconds for the converter to exit.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // The converter writes the Chinese characters as numeric character references inside b and i
    // tags.
    QVERIFY2(html.contains(u"<b>&#24352;&#19977;</b>"_s), qPrintable(html));
    QVERIFY2(html.contains(u" {1} "_s), qPrintable(html));
    QVERIFY2(html.contains(u"<i>&#27835;&#30103;"_s), qPrintable(html));
    // The picture must be saved as the first PNG, with the same pixels as the source symbol.
    QVERIFY2(html.contains(u"<img src=\"pict001.png\""_s), qPrintable(html));
    QCOMPARE(QImage(dir.filePath(u"pict001.png"_s)).convertToFormat(QImage::Format_ARGB32),
             toothSymbol(57, 27, 2).convertToFormat(QImage::Format_ARGB32));
}

// Expands to main(), which creates the application object and runs the test slots in order.
QTEST_MAIN(TestRichText)
#include "tst_richtext.moc"
