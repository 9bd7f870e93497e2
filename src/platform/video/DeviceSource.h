#pragma once

// The start of a capture pipeline for each kind of device; nothing outside this folder includes
// this file.

#include "platform/base/Status.h"
#include "platform/video/VideoDeviceInfo.h"
#include "platform/video/VideoFormat.h"

#include <QList>

#include <gst/gst.h>

namespace tessaly::video {

// The elements, not yet added to a pipeline and to be linked in this order, whose output is what
// the device sends at that format, before anything of ours asks for the format or decodes it: a
// camera's v4l2src on its device node; or the live test pattern, compressed as a camera's own
// encoder does when a JPEG format is chosen. The first is the source element, named "source",
// with the device's sourceProperties set. On failure nothing is left behind.
Result<QList<GstElement *>> makeDeviceSource(const VideoDeviceInfo &device, const VideoFormat &format);

} // namespace tessaly::video
