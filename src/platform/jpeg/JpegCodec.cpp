#include "platform/jpeg/JpegCodec.h"

#include "platform/base/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h uses FILE and size_t without including their headers
#include <cstdlib>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

using namespace Qt::StringLiterals;

namespace tessaly::jpeg {

namespace {

// A progressive file may announce any number of scans, each a pass over the whole picture; a
// few hundred bytes of them keep the decoder busy for minutes. Real files have about ten.
constexpr int kMaxScans = 500;

// QImage::Format_RGB32 is 0xffRRGGBB in native byte order; libjpeg-turbo reads and writes
// it in place under these names (the fourth byte comes out as 0xff when decoding).
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32In = JCS_EXT_BGRX;
constexpr J_COLOR_SPACE kRgb32Out = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kRgb32In = JCS_EXT_XRGB;
constexpr J_COLOR_SPACE kRgb32Out = JCS_EXT_ARGB;
#endif

// libjpeg reports a fatal error through a callback that must not return; its default one
// ends the process. Ours jumps back to the setjmp of the function that called into the
// library. Those functions (the members of Compressor and Decompressor below that call
// setjmp) keep nothing with a destructor on their own frame, and everything between them and
// the callback is libjpeg's C code, so the jump skips no destructor. The C++ objects (images,
// row tables) live in the callers, which only see a false return.
struct ErrorHandler {
    jpeg_error_mgr manager; // first member: libjpeg hands us a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

ErrorHandler *handlerOf(j_common_ptr info) { return reinterpret_cast<ErrorHandler *>(info->err); }

[[noreturn]] void raiseError(j_common_ptr info)
{
    ErrorHandler *handler = handlerOf(info);
    (*info->err->format_message)(info, handler->message);
    std::longjmp(handler->jump, 1);
}

// Level -1 is a warning: the data are corrupt or cut off and libjpeg went on with what it
// had. Counted in num_warnings (this is what marks a decoded picture as damaged), never
// printed. A few warnings are about header details that leave the pixels intact and are not
// counted. Levels 0 and above are trace messages.
void noteMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
        return;
    default:
        ++info->err->num_warnings;
    }
}

void limitScans(j_common_ptr info)
{
    if (!info->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxScans)
        return;
    ErrorHandler *handler = handlerOf(info);
    std::snprintf(handler->message, sizeof handler->message,
                  "Progressive JPEG with more than %d scans", kMaxScans);
    std::longjmp(handler->jump, 1);
}

void installHandler(ErrorHandler &handler)
{
    jpeg_std_error(&handler.manager);
    handler.manager.error_exit = raiseError;
    handler.manager.emit_message = noteMessage;
    handler.message[0] = '\0';
}

QString failureText(const ErrorHandler &handler) { return QString::fromLatin1(handler.message); }

class Decompressor {
public:
    Decompressor()
    {
        installHandler(m_errors);
        m_info.err = &m_errors.manager;
        m_progress.progress_monitor = limitScans;
    }
    ~Decompressor() { jpeg_destroy_decompress(&m_info); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    bool readHeader(QByteArrayView data)
    {
        if (setjmp(m_errors.jump))
            return false;
        jpeg_create_decompress(&m_info);
        m_info.progress = &m_progress;
        jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char *>(data.data()),
                     static_cast<unsigned long>(data.size()));
        jpeg_read_header(&m_info, TRUE);
        return true;
    }

    // Reduces by 1/denominator; fast trades a little sharpness for speed (thumbnails).
    bool start(unsigned denominator, bool fast)
    {
        if (setjmp(m_errors.jump))
            return false;
        m_info.scale_num = 1;
        m_info.scale_denom = denominator;
        m_info.out_color_space = isCmyk() ? JCS_CMYK : kRgb32Out;
        if (fast) {
            m_info.dct_method = JDCT_IFAST;
            m_info.do_fancy_upsampling = FALSE;
        }
        jpeg_start_decompress(&m_info);
        return true;
    }

    // Decodes straight into the rows of an image of outputSize(), four bytes a pixel.
    bool readPixels(unsigned char *bits, qsizetype bytesPerLine)
    {
        if (setjmp(m_errors.jump))
            return false;
        while (m_info.output_scanline < m_info.output_height) {
            JSAMPROW rows[16];
            const JDIMENSION first = m_info.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(16, m_info.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = bits + static_cast<qsizetype>(first + i) * bytesPerLine;
            jpeg_read_scanlines(&m_info, rows, count);
        }
        // No jpeg_finish_decompress: the picture is complete, and whatever follows it in the
        // data (trailing markers, junk) has no say in it.
        return true;
    }

    QSize imageSize() const
    {
        return {static_cast<int>(m_info.image_width), static_cast<int>(m_info.image_height)};
    }
    QSize outputSize() const
    {
        return {static_cast<int>(m_info.output_width), static_cast<int>(m_info.output_height)};
    }
    bool isCmyk() const
    {
        return m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK;
    }
    bool invertedCmyk() const { return m_info.saw_Adobe_marker; }
    bool damaged() const { return m_errors.manager.num_warnings > 0; }
    QString error() const { return failureText(m_errors); }

private:
    jpeg_decompress_struct m_info{};
    ErrorHandler m_errors{};
    jpeg_progress_mgr m_progress{};
};

class Compressor {
public:
    Compressor()
    {
        installHandler(m_errors);
        m_info.err = &m_errors.manager;
    }
    ~Compressor()
    {
        jpeg_destroy_compress(&m_info);
        std::free(m_buffer); // allocated by jpeg_mem_dest with malloc
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    bool compress(JSAMPARRAY rows, int width, int height, J_COLOR_SPACE space, int components,
                  int quality)
    {
        if (setjmp(m_errors.jump))
            return false;
        jpeg_create_compress(&m_info);
        jpeg_mem_dest(&m_info, &m_buffer, &m_size);
        m_info.image_width = static_cast<JDIMENSION>(width);
        m_info.image_height = static_cast<JDIMENSION>(height);
        m_info.input_components = components;
        m_info.in_color_space = space;
        jpeg_set_defaults(&m_info); // YCbCr, 4:2:0, Huffman tables, JFIF header, no progression
        jpeg_set_quality(&m_info, quality, TRUE);
        if (quality >= 100) {
            m_info.comp_info[0].h_samp_factor = 1;
            m_info.comp_info[0].v_samp_factor = 1;
        }
        jpeg_start_compress(&m_info, TRUE);
        while (m_info.next_scanline < m_info.image_height)
            jpeg_write_scanlines(&m_info, rows + m_info.next_scanline,
                                 m_info.image_height - m_info.next_scanline);
        jpeg_finish_compress(&m_info);
        return true;
    }

    QByteArray output() const
    {
        return QByteArray(reinterpret_cast<const char *>(m_buffer), static_cast<qsizetype>(m_size));
    }
    QString error() const { return failureText(m_errors); }

private:
    jpeg_compress_struct m_info{};
    ErrorHandler m_errors{};
    unsigned char *m_buffer = nullptr;
    unsigned long m_size = 0;
};

struct EncoderInput {
    QImage image;
    J_COLOR_SPACE space;
    int components;
};

// The image in a layout libjpeg-turbo reads without a copy, converting only when needed.
EncoderInput encoderInput(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32: return {image, kRgb32In, 4};
    case QImage::Format_RGB888: return {image, JCS_EXT_RGB, 3};
    case QImage::Format_BGR888: return {image, JCS_EXT_BGR, 3};
    case QImage::Format_RGBX8888: return {image, JCS_EXT_RGBX, 4};
    default: break;
    }
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: show the image as it would look on paper.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        return {flat, kRgb32In, 4};
    }
    return {image.convertToFormat(QImage::Format_RGB32), kRgb32In, 4};
}

// CMYK pixels (as libjpeg leaves them, four bytes in the place of each RGB32 pixel) to RGB.
// Adobe's files, nearly all CMYK JPEGs there are, store the values inverted.
void cmykToRgb(QImage &image, bool inverted)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *pixel = reinterpret_cast<QRgb *>(image.scanLine(y));
        const auto *cmyk = reinterpret_cast<const unsigned char *>(pixel);
        for (int x = 0; x < image.width(); ++x, cmyk += 4) {
            int c = cmyk[0], m = cmyk[1], yellow = cmyk[2], k = cmyk[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                yellow = 255 - yellow;
                k = 255 - k;
            }
            pixel[x] = qRgb(c * k / 255, m * k / 255, yellow * k / 255);
        }
    }
}

unsigned denominatorFor(QSize full, QSize atLeast)
{
    for (unsigned denominator : {8U, 4U, 2U}) {
        const auto reduced = [denominator](int length) {
            return static_cast<int>((static_cast<unsigned>(length) + denominator - 1) / denominator);
        };
        if (reduced(full.width()) >= atLeast.width() && reduced(full.height()) >= atLeast.height())
            return denominator;
    }
    return 1;
}

Result<QImage> decodeReduced(QByteArrayView data, std::optional<QSize> atLeast, bool *damaged)
{
    if (damaged)
        *damaged = false;
    Decompressor decoder;
    if (!decoder.readHeader(data))
        return Status::failure(decoder.error());

    const QSize full = decoder.imageSize();
    if (qint64(full.width()) * full.height() > kMaxPixels)
        return Status::failure(u"The picture is %1 x %2 pixels, more than can be opened (%3 million)"_s
                                   .arg(full.width())
                                   .arg(full.height())
                                   .arg(kMaxPixels / 1'000'000));

    const unsigned denominator = atLeast ? denominatorFor(full, *atLeast) : 1;
    if (!decoder.start(denominator, denominator > 1))
        return Status::failure(decoder.error());

    QImage image(decoder.outputSize(), QImage::Format_RGB32);
    if (image.isNull())
        return Status::failure(u"Not enough memory for a picture of %1 x %2 pixels"_s
                                   .arg(decoder.outputSize().width())
                                   .arg(decoder.outputSize().height()));
    if (!decoder.readPixels(image.bits(), image.bytesPerLine()))
        return Status::failure(decoder.error());
    if (decoder.isCmyk())
        cmykToRgb(image, decoder.invertedCmyk());

    if (damaged)
        *damaged = decoder.damaged();
    return image;
}

QString withPath(const QString &path, const QString &text)
{
    return u"%1: %2"_s.arg(QDir::toNativeSeparators(path), text);
}

} // namespace

Result<QByteArray> encode(const QImage &image, int quality)
{
    if (image.isNull())
        return Status::failure(u"There is no picture to save as JPEG"_s);
    const EncoderInput input = encoderInput(image);
    if (input.image.isNull())
        return Status::failure(u"Not enough memory to convert the picture"_s);

    const int height = input.image.height();
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) // libjpeg only reads through these
        rows[static_cast<size_t>(y)] = const_cast<JSAMPROW>(input.image.constScanLine(y));

    Compressor encoder;
    if (!encoder.compress(rows.data(), input.image.width(), height, input.space, input.components,
                          std::clamp(quality, 1, 100)))
        return Status::failure(encoder.error());
    return encoder.output();
}

Result<QImage> decode(QByteArrayView data, bool *damaged)
{
    return decodeReduced(data, std::nullopt, damaged);
}

Result<QImage> decodeScaled(QByteArrayView data, QSize atLeast, bool *damaged)
{
    return decodeReduced(data, atLeast, damaged);
}

Result<QSize> imageSize(QByteArrayView data)
{
    Decompressor decoder;
    if (!decoder.readHeader(data))
        return Status::failure(decoder.error());
    return decoder.imageSize();
}

Status encodeToFile(const QImage &image, int quality, const QString &path)
{
    const Result<QByteArray> data = encode(image, quality);
    if (!data)
        return Status::failure(withPath(path, data.error()));
    if (Status s = replaceFile(path, *data); !s)
        return Status::failure(withPath(path, s.error()));
    return {};
}

Result<QImage> decodeFile(const QString &path, bool *damaged)
{
    if (damaged)
        *damaged = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(withPath(path, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Status::failure(withPath(path, file.errorString()));
    Result<QImage> image = decode(data, damaged);
    if (!image)
        return Status::failure(withPath(path, image.error()));
    return image;
}

} // namespace tessaly::jpeg
