#pragma once

#include <QList>
#include <QSize>
#include <QString>

namespace tessaly::video {

// One way a device can deliver frames: a size at a frame rate, either as raw pixels or as
// JPEG pictures (many USB cameras give their larger sizes only as MJPEG).
struct VideoFormat {
    QSize size;
    int rateNumerator = 30;
    int rateDenominator = 1;
    bool jpeg = false;

    bool isValid() const
    {
        return size.isValid() && !size.isEmpty() && rateNumerator > 0 && rateDenominator > 0;
    }
    double framesPerSecond() const { return double(rateNumerator) / rateDenominator; }
    // "640 x 480", "29.97" and the like, for lists.
    QString sizeText() const;
    QString rateText() const;

    // The size and rate in one short line that reads back with fromText(): "1280x720@30",
    // "640x480@30000/1001". Whether the frames come raw or as JPEG is not part of it: that is the
    // device's to say when the format is asked of it again (see nearestAt).
    QString toText() const;
    // An invalid format when the text is not one toText() gives.
    static VideoFormat fromText(const QString &text);

    friend bool operator==(const VideoFormat &, const VideoFormat &) = default;
};

// The sizes offered, largest area last, each once.
QList<QSize> sizesOf(const QList<VideoFormat> &formats);

// The rates offered at one size, fastest first, each once (raw and JPEG alike).
QList<VideoFormat> ratesAt(const QList<VideoFormat> &formats, QSize size);

// The format to use for a size and rate: the raw one where the device offers it, else the JPEG
// one; an invalid format when the device offers neither.
VideoFormat pick(const QList<VideoFormat> &formats, QSize size, int rateNumerator, int rateDenominator);

// The format at that size whose rate is nearest the one given (the raw one where the device
// offers both); an invalid format when the device does not offer the size at all.
VideoFormat nearestAt(const QList<VideoFormat> &formats, QSize size, int rateNumerator, int rateDenominator);

// What a device starts with when nobody chose: 640 x 480 where offered, else the first size
// listed, at the fastest rate up to 30 frames a second.
VideoFormat defaultFormat(const QList<VideoFormat> &formats);

} // namespace tessaly::video
