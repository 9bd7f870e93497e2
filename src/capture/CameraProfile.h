#pragma once

#include "platform/base/Status.h"
#include "platform/video/VideoFormat.h"

#include <QString>

namespace tessaly {

struct Paths;

// The camera's part of the settings file: the section the settings panel keeps its values in,
// and the format chosen under 视频尺寸, kept there per camera by its name.
namespace cameraprofile {

extern const QString kSection;

// The format chosen for the camera of that name, or an invalid one.
video::VideoFormat savedFormat(const Paths &paths, const QString &deviceName);
Status saveFormat(const Paths &paths, const QString &deviceName, const video::VideoFormat &format);

} // namespace cameraprofile

} // namespace tessaly
