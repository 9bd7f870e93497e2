// Writes the seed corpora of the fuzz targets: fuzz_make_seeds <folder> fills <folder>/<target>/
// with small files of every kind each reader meets. RTF as our writer writes it and as Windows
// editors write it, bitmaps of every depth, JPEG files of the kinds cameras and other programs
// make, settings files and GBK names.

#include "platform/jpeg/JpegCodec.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/text/TextCodec.h"
#include "platform/video/BmpFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

using namespace Qt::StringLiterals;

namespace {

// Folder named on the command line; main sets it before any seed function runs, and every save
// resolves its path against it.
QDir g_root;

// Makes the target's subfolder as needed and writes one file. A failed open or a short write is
// only reported on stderr, so the remaining seeds are still written.
void save(const QString &target, const QString &name, const QByteArray &bytes)
{
    g_root.mkpath(target);
    QFile file(g_root.filePath(target + u'/' + name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
}

// Little-endian, the byte order of every DIB, BMP, WMF and EMF field built below; 0x0300 goes out
// as 00 03.
void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Four little-endian bytes; 40 goes out as 28 00 00 00.
void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A small picture with some colours and edges in it.
QImage testPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 1 ? 200 : 30));
    }
    return image;
}

// A packed DIB (info header, masks or colour table, rows) of the given depth.
QByteArray packedDib(int width, int height, int bits, bool bitFields = false, bool topDown = false)
{
    QByteArray out;
    // Depths up to 8 carry a full palette of 2, 16 or 256 entries; deeper pictures have none, and
    // the colour count written into the header is then 0.
    const int colours = bits <= 8 ? (1 << bits) : 0;
    put32(out, 40);
    put32(out, quint32(width));
    // A negative height marks rows stored top to bottom; the cast keeps its two's-complement bits,
    // so -4 becomes 0xFFFFFFFC.
    put32(out, quint32(topDown ? -height : height));
    put16(out, 1);
    put16(out, quint16(bits));
    // The value 3 goes with the three masks written after the header, 0 with none.
    put32(out, bitFields ? 3 : 0);
    // Rows are padded to a multiple of four bytes. Width 9 at 1 bit gives (9 + 31) / 32 * 4 = 4
    // bytes; width 5 at 24 bits gives 16 bytes, 15 for the pixels and one for padding.
    const qsizetype stride = ((qsizetype(width) * bits + 31) / 32) * 4;
    put32(out, quint32(stride * height));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, quint32(colours));
    put32(out, 0);
    if (bitFields) {
        // Sixteen-bit masks split a pixel into 5, 6 and 5 bits; the 32-bit masks take one byte
        // each.
        if (bits == 16) {
            put32(out, 0xF800);
            put32(out, 0x07E0);
            put32(out, 0x001F);
        } else {
            put32(out, 0x00FF0000);
            put32(out, 0x0000FF00);
            put32(out, 0x000000FF);
        }
    }
    for (int i = 0; i < colours; ++i)
        put32(out, quint32(qRgb(i * 37 % 256, i * 91 % 256, i * 13 % 256)) & 0xFFFFFFu);
    for (int y = 0; y < height; ++y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            // Pattern value of each pixel; at depths of 8 bits or less it indexes the palette.
            const int v = (x * 7 + y * 3) & 0xFF;
            switch (bits) {
            // One bit per pixel, first pixel in the highest bit: x 0 sets bit 7 and x 9 sets bit 6
            // of byte 1.
            case 1: row[x / 8] = char(row[x / 8] | ((v & 1) << (7 - x % 8))); break;
            // Two pixels per byte, the even one in the high nibble.
            case 4: row[x / 2] = char(row[x / 2] | ((v & 15) << (x % 2 ? 0 : 4))); break;
            case 8: row[x] = char(v); break;
            case 16: row[2 * x] = char(v); row[2 * x + 1] = char(x); break;
            case 24: row[3 * x] = char(v); row[3 * x + 1] = char(y * 8); row[3 * x + 2] = char(x * 8); break;
            case 32: row[4 * x] = char(v); row[4 * x + 1] = char(y * 8); row[4 * x + 2] = char(x * 8); break;
            }
        }
        out += row;
    }
    return out;
}

// The old core header (12 bytes) with an RGB-triple colour table.
QByteArray coreDib()
{
    // A 5 by 3 picture at 8 bits behind the 12-byte header. The 256-entry table has three-byte
    // grey entries (i, i, i) and no reserved byte, and each 5-byte row is padded to 8.
    QByteArray out;
    put32(out, 12);
    put16(out, 5);
    put16(out, 3);
    put16(out, 1);
    put16(out, 8);
    for (int i = 0; i < 256; ++i)
        out += QByteArray(3, char(i));
    for (int y = 0; y < 3; ++y)
        out += QByteArray("\x01\x40\x80\xc0\xff\0\0\0", 8);
    return out;
}

QByteArray bmpFile(const QByteArray &dib, quint32 rowsAt)
{
    // The 14-byte file header: the signature, the total size, a zero reserved field, and rowsAt,
    // where the pixel rows start. Callers pass 14 + header + palette, e.g. 14 + 40 + 1024 = 1078
    // at 8 bits.
    QByteArray out("BM");
    put32(out, quint32(14 + dib.size()));
    put32(out, 0);
    put32(out, rowsAt);
    return out + dib;
}

// A Windows metafile drawing the DIB with one record of the given function.
QByteArray wmf(const QByteArray &dib, quint16 function, bool placeable)
{
    QByteArray record;
    // Zero parameter bytes placed between the record's function word and the DIB, chosen per
    // function: 0x0B41 gets 20, 0x0940 16, 0x0F43 22, and anything else, such as the 0x0D33 seed,
    // 18.
    const int params = function == 0x0B41 ? 20 : function == 0x0940 ? 16 : function == 0x0F43 ? 22 : 18;
    put32(record, 0);
    put16(record, function);
    record += QByteArray(params, '\0');
    record += dib;
    // Metafile sizes count 16-bit words, so the record is padded to an even length.
    if (record.size() % 2)
        record += '\0';
    // Back-fills the record size in words. For a 4 by 3 picture at 24 bits the DIB is 40 + 3 * 12
    // = 76 bytes, giving 4 + 2 + 20 + 76 = 102 bytes, or 51 words.
    qToLittleEndian(quint32(record.size() / 2), record.data());

    QByteArray out;
    if (placeable) {
        // Placeable prefix: the key, a zero handle, a box from 0,0 to 1000,800, 1440 in the units
        // field, a zero reserved word and an unfilled checksum.
        put32(out, 0x9AC6CDD7u);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 1000);
        put16(out, 800);
        put16(out, 1440);
        put32(out, 0);
        put16(out, 0); // checksum, not checked by readers we know
    }
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x0300);
    // Header of 9 words, version 0x0300, then the file size in words: header, record, and the
    // 3-word end record. A 51-word record gives 63.
    put32(out, quint32(9 + record.size() / 2 + 3));
    put16(out, 0);
    // Largest record, which is the only one besides the end record.
    put32(out, quint32(record.size() / 2));
    put16(out, 0);
    out += record;
    put32(out, 3); // META_EOF
    put16(out, 0);
    return out;
}

// An enhanced metafile with one EMR_STRETCHDIBITS record holding the DIB apart from its rows.
QByteArray emf(const QByteArray &info, const QByteArray &bits)
{
    QByteArray header;
    // Header record of type 1, 88 bytes long. Its total-size field sits at offset 48, after 8
    // bytes of type and size, 32 of bounds and frame, the signature and the version.
    put32(header, 1);
    put32(header, 88);
    header += QByteArray(32, '\0'); // bounds and frame
    put32(header, 0x464D4520u);
    put32(header, 0x10000);
    put32(header, 0); // total size, filled in below
    // Three records: header, picture and end.
    put32(header, 3);
    put16(header, 1);
    put16(header, 0);
    put32(header, 0);
    put32(header, 0);
    put32(header, 0);
    // Device size in pixels and then in millimetres.
    put32(header, 1024);
    put32(header, 768);
    put32(header, 320);
    put32(header, 240);

    QByteArray record;
    // Record type 81, with its size back-filled at offset 4 once padding is known.
    put32(record, 81);
    put32(record, 0);
    record += QByteArray(16 + 8 + 16, '\0');
    // Offsets count from the record start: 8 bytes of type and size, 40 zero bytes and the eight
    // fields from here make 80, so the info block lands at 80 and the bits directly after it.
    put32(record, 80);
    put32(record, quint32(info.size()));
    put32(record, quint32(80 + info.size()));
    put32(record, quint32(bits.size()));
    put32(record, 0);
    put32(record, 0x00CC0020);
    put32(record, 100);
    put32(record, 100);
    record += info;
    record += bits;
    while (record.size() % 4)
        record += '\0';
    qToLittleEndian(quint32(record.size()), record.data() + 4);

    // A 20-byte closing record of type 14.
    QByteArray end;
    put32(end, 14);
    put32(end, 20);
    end += QByteArray(12, '\0');
    QByteArray out = header + record + end;
    qToLittleEndian(quint32(out.size()), out.data() + 48);
    return out;
}

// RTF pictures carry their bytes as hex digits, here lowercase.
QByteArray hex(const QByteArray &data) { return data.toHex(); }

QByteArray gbk(const QString &text) { return tessaly::text::toGbk(text); }

// \'hh escapes for GBK text, as WordPad writes Chinese.
QByteArray escapedGbk(const QString &text)
{
    QByteArray out;
    for (char c : gbk(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += "\\'";
            // Each non-ASCII byte becomes four characters, e.g. byte 0xD5 becomes \'d5.
            out += QByteArray::number(u, 16).rightJustified(2, '0');
        }
    }
    return out;
}

QByteArray ourRtf(bool withPicture, bool jpeg)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    plain.setFontFamilies({u"宋体"_s});
    plain.setFontPointSize(10.5);
    cursor.insertText(u"主诉：左下后牙遇冷酸痛两周。"_s, plain);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(200, 0, 0));
    cursor.insertText(u" 36 深龋"_s, bold);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    QTextCharFormat other = plain;
    other.setFontFamilies({u"Arial"_s});
    other.setFontItalic(true);
    other.setFontUnderline(true);
    // U+2028 breaks the line inside the paragraph and the tab stays in the text, so the writer has
    // to emit both.
    cursor.insertText(u"Plan: RCT, crown\u2028next line\tafter tab"_s, other);
    if (withPicture) {
        cursor.insertBlock();
        const QImage picture = testPicture(24, 16);
        QByteArray encoded;
        if (jpeg) {
            // The document built so far is dropped: a one-picture RTF is read and written again,
            // and that output is the seed.
            encoded = *tessaly::jpeg::encode(picture, 80);
            // Read back from RTF so the writer keeps the JPEG bytes.
            QTextDocument source;
            (void)tessaly::richtext::readRtf("{\\rtf1{\\pict\\jpegblip\\picw24\\pich16 " + hex(encoded) + "}}",
                                             &source);
            return tessaly::richtext::writeRtf(source);
        }
        document.addResource(QTextDocument::ImageResource, QUrl(u"seed-picture"_s), picture);
        QTextImageFormat image;
        image.setName(u"seed-picture"_s);
        // Shown at twice the 24 by 16 size of the stored picture.
        image.setWidth(48);
        image.setHeight(32);
        cursor.insertImage(image);
    }
    return tessaly::richtext::writeRtf(document);
}

void rtfSeeds()
{
    const QString target = u"rtf"_s;
    save(target, u"ours_text.rtf"_s, ourRtf(false, false));
    save(target, u"ours_png_picture.rtf"_s, ourRtf(true, false));
    save(target, u"ours_jpeg_picture.rtf"_s, ourRtf(true, true));

    // One font with a GBK-escaped Chinese name and charset 134, one Latin font, and one with
    // charset 136.
    const QByteArray fontTable = "{\\fonttbl{\\f0\\fnil\\fcharset134 " + escapedGbk(u"宋体"_s)
                                 + ";}{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\fnil\\fcharset136 PMingLiU;}}";
    save(target, u"wordpad_gbk.rtf"_s,
         "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052" + fontTable
             + "\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
               "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 "
             + escapedGbk(u"张三 主诉："_s) + "\\cf1\\b " + escapedGbk(u"牙痛"_s)
             + "\\cf0\\b0\\par\r\n\\pard\\qc\\f1\\fs24\\i centred\\i0\\par\r\n\\pard\\sa200\\sl276\\slmult1\\f2\\'b1\\'69\\par\r\n}\r\n");
    save(target, u"richedit_unicode.rtf"_s,
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}"
         "{\\f1\\fnil\\fcharset134 \\u23435?\\u20307?;}}\r\n{\\*\\generator Riched20 10.0.19041}"
         "\\viewkind4\\uc1 \\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Tooth \\f1\\u29273?\\u-26789?"
         "\\uc2\\u24352??\\uc0\\u19977 \\f0\\emdash\\ldblquote x\\rdblquote\\~\\-\\_\\tab\\line end\\par\r\n}\r\n");
    // The four raw bytes after \bin4 include a brace pair and a backslash, which a reader has to
    // take as data rather than syntax.
    save(target, u"wordpad_table_field.rtf"_s,
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}{\\stylesheet{\\s0 Normal;}}"
         "{\\info{\\author x}{\\title y}}\\trowd\\trgaph108\\cellx1500\\cellx3000\\intbl a\\cell b\\cell\\row"
         "{\\field{\\*\\fldinst{HYPERLINK \"http://example.invalid\"}}{\\fldrslt{\\ul link}}}"
         "{\\*\\unknowndest hidden}{\\v invisible}\\super 2\\nosupersub\\sub 3\\plain\\strike s\\strike0"
         "{\\header h}{\\footnote f}\\bin4 \x01{}\\ \\par\\page\\sect}");

    const QByteArray dib24 = packedDib(5, 4, 24);
    const QByteArray dib1 = packedDib(9, 3, 1);
    // Two metafile pictures: a 24-bit DIB in a plain metafile, and a 1-bit DIB in a placeable one,
    // with line breaks inside the hex.
    save(target, u"richedit_wmf_bitmap.rtf"_s,
         "{\\rtf1\\ansi\\ansicpg936\\deff0" + fontTable + "\\pard\\f0 "
             + escapedGbk(u"图："_s) + "{\\pict\\wmetafile8\\picw529\\pich423\\picwgoal300\\pichgoal240 \r\n"
             + hex(wmf(dib24, 0x0B41, false)) + "\r\n}\\par{\\pict\\wmetafile8\\picw100\\pich100 "
             + hex(wmf(dib1, 0x0F43, true)) + "}\\par}");
    const QByteArray dib8 = packedDib(6, 5, 8);
    // The 8-bit DIB is split after its 40-byte header and 1024-byte palette, so the EMF holds
    // header and palette apart from the rows. A packed 4-bit DIB, a PNG inside \shppict and a
    // one-byte metafile alternative follow.
    save(target, u"richedit_emf_dib.rtf"_s,
         "{\\rtf1\\ansi{\\pict\\emfblip\\picw300\\pich200\\picscalex50\\picscaley200 "
             + hex(emf(dib8.first(40 + 256 * 4), dib8.sliced(40 + 256 * 4))) + "}{\\pict\\dibitmap0\\picwgoal150 "
             + hex(packedDib(4, 4, 4)) + "}{\\*\\shppict{\\pict\\pngblip " + [] {
                   QByteArray png;
                   QBuffer buffer(&png);
                   buffer.open(QIODevice::WriteOnly);
                   testPicture(6, 6).save(&buffer, "PNG");
                   return hex(png);
               }() + "}}{\\nonshppict{\\pict\\wmetafile8 00}}\\par}");
    // Inputs that are not RTF at all, once GBK and once UTF-8.
    save(target, u"not_rtf_gbk.txt"_s, gbk(u"张三\r\n李四\t复诊\n"_s));
    save(target, u"not_rtf_utf8.txt"_s, u"张三 follow-up\n"_s.toUtf8());
}

void dibSeeds()
{
    const QString target = u"dib"_s;
    // Every depth the DIB builder knows, at an odd width, so rows need padding.
    for (int bits : {1, 4, 8, 16, 24, 32})
        save(target, u"packed_%1bit.dib"_s.arg(bits), packedDib(7, 3, bits));
    save(target, u"packed_16bit_bitfields.dib"_s, packedDib(5, 2, 16, true));
    save(target, u"packed_32bit_bitfields_topdown.dib"_s, packedDib(3, 3, 32, true, true));
    save(target, u"packed_core_header.dib"_s, coreDib());
    save(target, u"wmf_dibstretchblt.wmf"_s, wmf(packedDib(4, 3, 24), 0x0B41, false));
    save(target, u"wmf_dibbitblt.wmf"_s, wmf(packedDib(4, 3, 8), 0x0940, false));
    save(target, u"wmf_stretchdib_placeable.wmf"_s, wmf(packedDib(8, 2, 1), 0x0F43, true));
    save(target, u"wmf_setdibtodev.wmf"_s, wmf(packedDib(3, 3, 4), 0x0D33, false));
    const QByteArray dib = packedDib(4, 4, 24);
    // A 24-bit DIB has no palette, so the split falls right after the 40-byte header.
    save(target, u"emf_stretchdibits.emf"_s, emf(dib.first(40), dib.sliced(40)));
}

void bmpSeeds()
{
    const QString target = u"bmp"_s;
    save(target, u"snapshot_24bit.bmp"_s, tessaly::video::bmp::encode(testPicture(13, 7)));
    for (int bits : {1, 4, 8, 32}) {
        const QByteArray dib = packedDib(11, 5, bits);
        // Rows start after both headers and the palette; 4 bits gives 14 + 40 + 64 = 118.
        const int colours = bits <= 8 ? (1 << bits) : 0;
        save(target, u"file_%1bit.bmp"_s.arg(bits), bmpFile(dib, quint32(14 + 40 + 4 * colours)));
    }
    // The 12 bytes are the three masks that precede the rows.
    save(target, u"file_16bit_bitfields.bmp"_s, bmpFile(packedDib(6, 3, 16, true), 14 + 40 + 12));
    save(target, u"file_24bit_topdown.bmp"_s, bmpFile(packedDib(5, 4, 24, false, true), 14 + 40));
    QByteArray qtWritten;
    QBuffer buffer(&qtWritten);
    buffer.open(QIODevice::WriteOnly);
    // A BMP from Qt's own writer, as a file from another program would come.
    testPicture(9, 9).convertToFormat(QImage::Format_Indexed8).save(&buffer, "BMP");
    save(target, u"qt_written_8bit.bmp"_s, qtWritten);
}

// JPEG files made with libjpeg directly, for the kinds our encoder never writes.
QByteArray libjpegFile(int width, int height, int components, J_COLOR_SPACE space, bool progressive,
                       int restartRows, bool arithmetic, int hSampling)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // libjpeg allocates the output into buffer and size; the bytes are copied out and freed after
    // the compressor is destroyed.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set before it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    // One restart marker for each MCU row when restartRows is 1; 0 gives none.
    info.restart_in_rows = restartRows;
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (components == 3)
        info.comp_info[0].h_samp_factor = hSampling;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width * components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width * components; ++x)
            row[size_t(x)] = static_cast<unsigned char>((x * 5 + int(info.next_scanline) * 9) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

void jpegSeeds()
{
    const QString target = u"jpeg"_s;
    save(target, u"ours_q80_420.jpg"_s, *tessaly::jpeg::encode(testPicture(33, 17), 80));
    save(target, u"ours_q100_444.jpg"_s, *tessaly::jpeg::encode(testPicture(16, 16), 100));
    save(target, u"progressive.jpg"_s, libjpegFile(24, 19, 3, JCS_RGB, true, 0, false, 2));
    save(target, u"greyscale.jpg"_s, libjpegFile(17, 9, 1, JCS_GRAYSCALE, false, 0, false, 1));
    save(target, u"greyscale_progressive.jpg"_s, libjpegFile(9, 17, 1, JCS_GRAYSCALE, true, 0, false, 1));
    save(target, u"cmyk_adobe.jpg"_s, libjpegFile(8, 8, 4, JCS_CMYK, false, 0, false, 1));
    save(target, u"restart_markers_422.jpg"_s, libjpegFile(40, 24, 3, JCS_RGB, false, 1, false, 2));
    save(target, u"arithmetic.jpg"_s, libjpegFile(16, 16, 3, JCS_RGB, false, 0, true, 2));
    const QByteArray whole = *tessaly::jpeg::encode(testPicture(40, 30), 90);
    // Keeps the first two thirds of a complete file, dropping its end.
    save(target, u"cut_off.jpg"_s, whole.first(whole.size() * 2 / 3));
}

void iniSeeds()
{
    const QString target = u"ini"_s;
    // Skipped silently if the file is not found at that path.
    QFile shipped(QStringLiteral(TESSALY_SOURCE_DIR "/resources/qimu.dll"));
    if (shipped.open(QIODevice::ReadOnly))
        save(target, u"shipped_settings.ini"_s, shipped.readAll());
    // CRLF line ends, spaces around a value, a quoted path and a GBK value.
    save(target, u"filled_in_gbk.ini"_s,
         "[password]\r\nps=888888\r\n[camara]\r\nlow = 700 \r\nhight=1800\r\ncamfile=\"C:\\snap\\snap.exe\"\r\n"
         "driver=1\r\n[company]\r\naddress="
             + gbk(u"长沙市芙蓉路1号"_s) + "\r\nphone=0731-1234567\r\n\r\n");
    // LF line ends, section and key names in both cases, and no line end after the last value.
    save(target, u"lf_no_final_line_end.ini"_s, "[a]\nk=v\n[B]\nK2=\"quoted value\"\nlast=" + gbk(u"值"_s));
    static const char junk[] = "; comment\r\n[camara]\r\nlow=1\r\n[ camara ]\r\nlow=2\r\n=\r\n[]\r\n[x\r\n\0\xff\xfe=\r\nk==v=\r\n";
    // sizeof junk - 1 keeps the NUL inside the data and drops only the terminator; a plain char
    // pointer would stop at that first NUL.
    save(target, u"duplicates_and_junk.ini"_s, QByteArray(junk, sizeof junk - 1));
}

void pinyinSeeds()
{
    const QString target = u"pinyin"_s;
    save(target, u"two_hanzi.txt"_s, gbk(u"张三"_s));
    save(target, u"three_hanzi_second_level.txt"_s, gbk(u"欧阳鑫"_s));
    save(target, u"latin_and_digits.txt"_s, "Tom 2");
    // ASCII letters between hanzi, so initials and bytes passed through as they are interleave.
    save(target, u"mixed.txt"_s, "A" + gbk(u"张"_s) + "b" + gbk(u"饣参"_s));
    save(target, u"gbk_extension_and_symbols.txt"_s, gbk(u"丂亐①Ａ"_s));
    // A lone lead byte at the end, which fuzz_pinyin expects to come through unchanged.
    save(target, u"cut_off_last_byte.txt"_s, gbk(u"李"_s) + "\xc0");
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application exists so it needs no display; the GUI application is there for
    // images, fonts and text documents.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <folder>\n");
        // Exit code 2 for a wrong argument count, with nothing written.
        return 2;
    }
    // The folder is given in the local 8-bit encoding of the command line.
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    rtfSeeds();
    dibSeeds();
    bmpSeeds();
    jpegSeeds();
    iniSeeds();
    pinyinSeeds();
    return 0;
}
