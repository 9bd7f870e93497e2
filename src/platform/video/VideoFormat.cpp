/*
 * Formats a VideoFormat as display text and as a short string that reads back, and chooses among a
 * device's format list. sizesOf and ratesAt reduce the list to its distinct sizes and, at one
 * size, its distinct rates. pick turns a size and rate back into one concrete format, preferring
 * raw to JPEG; nearestAt and defaultFormat build on ratesAt and pick. Rates are compared as
 * cross-multiplied fractions in 64 bits, so 60/2 counts as equal to 30/1.
 */
#include "platform/video/VideoFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tessaly::video {

QString VideoFormat::sizeText() const
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

QString VideoFormat::rateText() const
{
    if (rateDenominator == 1)
        return QString::number(rateNumerator);
    // Any denominator other than 1 is shown with two decimals: 30000/1001 gives 29.97, and 60/2
    // gives 30.00.
    return QString::number(framesPerSecond(), 'f', 2);
}

QString VideoFormat::toText() const
{
    // A denominator of 1 is left off, and fromText reads a missing one back as 1.
    QString text = QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(rateNumerator);
    if (rateDenominator != 1)
        text += QStringLiteral("/%1").arg(rateDenominator);
    return text;
}

VideoFormat VideoFormat::fromText(const QString &text)
{
    // Rates are fractions of whole numbers as the device gives them (30000/1001 and longer).
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,5})x(\\d{1,5})@(\\d{1,10})(?:/(\\d{1,10}))?\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    bool numeratorOk = false;
    bool denominatorOk = true;
    VideoFormat format;
    format.size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    // The ok flag catches a ten-digit numerator such as 9999999999, which the pattern admits but
    // int cannot hold.
    format.rateNumerator = match.captured(3).toInt(&numeratorOk);
    format.rateDenominator = match.hasCaptured(4) ? match.captured(4).toInt(&denominatorOk) : 1;
    if (!numeratorOk || !denominatorOk)
        return {};
    // isValid rejects zeros that the pattern lets through, such as 0x480@30 or 640x480@30/0.
    return format.isValid() ? format : VideoFormat{};
}

QList<QSize> sizesOf(const QList<VideoFormat> &formats)
{
    QList<QSize> sizes;
    for (const VideoFormat &format : formats)
        if (!sizes.contains(format.size))
            sizes.append(format.size);
    // Ordered by area in 64 bits, narrower first when areas tie: 640x480 (307200) before 800x600
    // (480000), and 480x640 before 640x480.
    std::stable_sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) {
        const qint64 areaA = qint64(a.width()) * a.height(), areaB = qint64(b.width()) * b.height();
        return areaA != areaB ? areaA < areaB : a.width() < b.width();
    });
    return sizes;
}

QList<VideoFormat> ratesAt(const QList<VideoFormat> &formats, QSize size)
{
    QList<VideoFormat> rates;
    for (const VideoFormat &format : formats) {
        if (format.size != size)
            continue;
        // A rate equal as a fraction to one already kept is dropped, so each rate keeps the first
        // format seen with it, raw or JPEG.
        const bool known = std::any_of(rates.cbegin(), rates.cend(), [&](const VideoFormat &r) {
            return qint64(r.rateNumerator) * format.rateDenominator
                   == qint64(format.rateNumerator) * r.rateDenominator;
        });
        if (!known)
            rates.append(format);
    }
    // Fastest first; stable_sort keeps rates of equal value in list order.
    std::stable_sort(rates.begin(), rates.end(), [](const VideoFormat &a, const VideoFormat &b) {
        return a.framesPerSecond() > b.framesPerSecond();
    });
    return rates;
}

VideoFormat pick(const QList<VideoFormat> &formats, QSize size, int rateNumerator, int rateDenominator)
{
    VideoFormat found;
    for (const VideoFormat &format : formats) {
        // Exact fraction equality: 30000/1001 matches a format stored as 60000/2002 but not
        // 2997/100.
        const bool sameRate = qint64(format.rateNumerator) * rateDenominator
                              == qint64(rateNumerator) * format.rateDenominator;
        if (format.size != size || !sameRate)
            continue;
        // The first raw match is returned at once; otherwise the first JPEG match is kept, and
        // with no match at all the result stays invalid.
        if (!format.jpeg)
            return format;
        if (!found.isValid())
            found = format;
    }
    return found;
}

VideoFormat nearestAt(const QList<VideoFormat> &formats, QSize size, int rateNumerator, int rateDenominator)
{
    const QList<VideoFormat> rates = ratesAt(formats, size);
    // A zero or negative denominator would break the division below, so it gives an invalid
    // format.
    if (rates.isEmpty() || rateDenominator <= 0)
        return {};
    const double wanted = double(rateNumerator) / rateDenominator;
    // min_element keeps the earlier of equally near rates, and rates run fastest first: wanting
    // 22.5 between 30 and 15 gives 30.
    const auto nearest = std::min_element(rates.cbegin(), rates.cend(), [wanted](const VideoFormat &a, const VideoFormat &b) {
        return std::abs(a.framesPerSecond() - wanted) < std::abs(b.framesPerSecond() - wanted);
    });
    // Going through pick returns the raw variant of that rate where one exists.
    return pick(formats, size, nearest->rateNumerator, nearest->rateDenominator);
}

VideoFormat defaultFormat(const QList<VideoFormat> &formats)
{
    if (formats.isEmpty())
        return {};
    const QSize vga(640, 480);
    const QSize size = std::any_of(formats.cbegin(), formats.cend(),
                                   [&](const VideoFormat &f) { return f.size == vga; })
                           ? vga
                           : formats.first().size;
    const QList<VideoFormat> rates = ratesAt(formats, size);
    // Rates run fastest first, so the first at or under 30 is the fastest allowed: 60, 30, 15 give
    // 30. The small margin lets a fraction that evaluates a hair above 30 count as 30.
    for (const VideoFormat &rate : rates)
        if (rate.framesPerSecond() <= 30.0 + 1e-6)
            return pick(formats, size, rate.rateNumerator, rate.rateDenominator);
    // Every rate here is above 30, so the slowest is used: offering only 60 and 50 gives 50. The
    // list is never empty, as the size came from formats.
    return pick(formats, size, rates.last().rateNumerator, rates.last().rateDenominator);
}

} // namespace tessaly::video
