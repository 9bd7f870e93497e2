#pragma once

// The adjustable settings of a connected device; nothing outside this folder includes this file.

#include "platform/base/Status.h"
#include "platform/video/VideoControl.h"
#include "platform/video/VideoDeviceInfo.h"

#include <QList>

#include <gst/gst.h>

namespace tessaly::video {

// What the source dialog offers for a running source element of that kind of device: a camera's
// V4L2 controls through v4l2src's colour-balance interface, with the usual ones named in
// Chinese; for the test pattern its pattern, motion and scrolling speed.
QList<VideoControl> sourceControls(GstElement *source, VideoDeviceInfo::Kind kind);
// Sets one of them; a value outside its range is brought within it.
Status setSourceControl(GstElement *source, VideoDeviceInfo::Kind kind, const QString &id, int value);

} // namespace tessaly::video
