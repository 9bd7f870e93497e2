#pragma once

#include "platform/video/VideoDeviceInfo.h"

#include <QList>

// The capture devices of this machine.
//
// Cameras are the V4L2 video sources the GStreamer device monitor finds. A test-pattern device
// (GStreamer's videotestsrc) can stand at the head of the list, so the whole capture path runs
// in tests and demonstrations without a camera; it is listed when the environment variable
// TESSALY_TEST_CAMERA is 1, or after setTestPatternListed(true).
namespace tessaly::video {

// The devices, test pattern first when it is listed, then the cameras in the monitor's order.
QList<VideoDeviceInfo> listDevices();

// The test-pattern device, whether listed or not.
VideoDeviceInfo testPatternDevice();

// Overrides the environment variable for this process.
void setTestPatternListed(bool listed);
bool testPatternListed();

} // namespace tessaly::video
