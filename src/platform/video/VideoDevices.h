#pragma once

#include "platform/video/VideoDeviceInfo.h"

#include <QList>

#include <functional>

// The capture devices of this machine.
//
// Cameras are the V4L2 video sources the GStreamer device monitor finds. A test-pattern device
// (GStreamer's videotestsrc) can stand at the head of the list, so the whole capture path runs
// in tests and demonstrations without a camera; it is listed when the environment variable
// TESSALY_TEST_CAMERA is 1, or after setTestPatternListed(true).
namespace tessaly::video {

// The devices, test devices first (the test pattern when it is listed), then the cameras in the
// monitor's order.
QList<VideoDeviceInfo> listDevices();

// The test-pattern device, whether listed or not.
VideoDeviceInfo testPatternDevice();

// A test-pattern device that offers what most USB cameras offer: raw frames at the small sizes,
// the larger sizes at full rate only as MJPEG. Its MJPEG frames are the pattern compressed by
// jpegenc, so what reaches the program really is JPEG pictures. Never listed by itself.
VideoDeviceInfo mjpegTestDevice();

// Overrides the environment variable for this process.
void setTestPatternListed(bool listed);
bool testPatternListed();

// Puts other devices at the head of the list in place of the test pattern: the function is asked
// at every listing, so a test can unplug a camera, bring it back under another path, or take
// its time answering. An empty function goes back to the test pattern.
using TestDevices = std::function<QList<VideoDeviceInfo>()>;
void setTestDevices(TestDevices devices);

// False when a device listed earlier is no longer where the list found it: a camera whose
// device node is gone (unplugged, and perhaps back under another node).
bool stillPresent(const VideoDeviceInfo &device);

} // namespace tessaly::video
