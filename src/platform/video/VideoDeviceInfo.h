#pragma once

#include "platform/video/VideoFormat.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace tessaly::video {

// A capture device as the device list gives it.
//
// description is the device's display name ("HD Pro Webcam C920"). version tells devices of the
// same model apart and says which driver serves them; it begins with a blank so that the two
// read well when written one after the other, the way the driver list shows them:
// " (uvcvideo 6.1.55, usb-0000:00:14.0-2)" for a V4L2 camera (kernel driver, its version and the
// bus the camera sits on), " (videotestsrc 1.22.0)" for the test pattern. A camera unplugged and
// plugged in again keeps its description but may come back under another path.
struct VideoDeviceInfo {
    enum class Kind { V4L2, TestPattern };

    Kind kind = Kind::V4L2;
    QString description;
    QString version;
    QString path; // the device node, "/dev/video0"; empty for the test pattern
    QList<VideoFormat> formats; // what the device offers, from its capabilities
    // Properties set on the source element when the device is connected, e.g. "num-buffers"
    // to make the test pattern end after a few frames as an unplugged camera would.
    QVariantMap sourceProperties;

    QString listText() const { return description + version; }

    friend bool operator==(const VideoDeviceInfo &, const VideoDeviceInfo &) = default;
};

} // namespace tessaly::video
