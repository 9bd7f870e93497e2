/*
 * Builds the device list. Test devices come first: the result of a function a test installs, or
 * else the videotestsrc device when listing is switched on. Each V4L2 camera the GStreamer device
 * monitor reports follows. A camera becomes a VideoDeviceInfo from its property structure (node
 * path, driver, version, bus) and its caps (formats). Two pieces of process state steer the list:
 * an atomic three-way setting for the test pattern, which once set overrides the environment, and
 * the installed test-device function, which has no lock around it.
 */
#include "platform/video/VideoDevices.h"

#include "platform/video/Gst.h"

#include <QFileInfo>

#include <atomic>
#include <optional>

namespace tessaly::video {

namespace {

// 0 = follow the environment, 1 = listed, 2 = hidden.
std::atomic<int> g_testPattern{0};
// Used from the user-interface thread only, as the list is.
TestDevices g_testDevices;

// A null structure and a missing key both give an empty string, so callers need only test
// isEmpty().
QString stringProperty(const GstStructure *properties, const char *key)
{
    const gchar *value = properties ? gst_structure_get_string(properties, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

// Gives nothing for a device that is not V4L2 or has no node path; the property structure is freed
// on both paths.
std::optional<VideoDeviceInfo> cameraOf(GstDevice *device)
{
    GstStructure *properties = gst_device_get_properties(device);
    const QString api = stringProperty(properties, "device.api");
    // The api.v4l2.path key is preferred, device.path is the fallback.
    QString path = stringProperty(properties, "api.v4l2.path");
    if (path.isEmpty())
        path = stringProperty(properties, "device.path");
    if (api != QLatin1String("v4l2") || path.isEmpty()) {
        // Sources of other providers (a sound server offering the same camera again) are left
        // out: the device is connected through v4l2src.
        if (properties)
            gst_structure_free(properties);
        return std::nullopt;
    }

    VideoDeviceInfo info;
    info.kind = VideoDeviceInfo::Kind::V4L2;
    info.path = path;
    gchar *name = gst_device_get_display_name(device);
    info.description = QString::fromUtf8(name ? name : "");
    g_free(name);

    QStringList details;
    const QString driver = stringProperty(properties, "api.v4l2.cap.driver");
    const QString version = stringProperty(properties, "api.v4l2.cap.version");
    // Trimming drops the joining blank when driver or version is missing: driver "uvcvideo"
    // without a version gives "uvcvideo", and with neither the empty text is skipped.
    const QString driverText = (driver + QLatin1Char(' ') + version).trimmed();
    if (!driverText.isEmpty())
        details.append(driverText);
    const QString bus = stringProperty(properties, "api.v4l2.cap.bus_info");
    if (!bus.isEmpty())
        details.append(bus);
    // With neither driver nor bus known, the node path fills the parentheses, giving "
    // (/dev/video2)".
    if (details.isEmpty())
        details.append(path);
    // The leading blank lets listText() put version straight after description.
    info.version = QStringLiteral(" (%1)").arg(details.join(QStringLiteral(", ")));
    if (properties)
        gst_structure_free(properties);

    // A device that reports no caps keeps an empty formats list.
    if (GstCaps *caps = gst_device_get_caps(device)) {
        info.formats = gst::formatsFromCaps(caps);
        gst_caps_unref(caps);
    }
    return info;
}

} // namespace

VideoDeviceInfo testPatternDevice()
{
    VideoDeviceInfo info;
    info.kind = VideoDeviceInfo::Kind::TestPattern;
    info.description = QStringLiteral("测试图像");
    // The version macros are the ones of the GStreamer headers built against, not of the library
    // loaded at run time.
    info.version = QStringLiteral(" (videotestsrc %1.%2.%3)")
                       .arg(GST_VERSION_MAJOR)
                       .arg(GST_VERSION_MINOR)
                       .arg(GST_VERSION_MICRO);
    // Six sizes at two rates give twelve raw formats, 30 before 15 at each size.
    constexpr QSize sizes[] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
    for (QSize size : sizes)
        for (int rate : {30, 15})
            info.formats.append(VideoFormat{size, rate, 1, false});
    return info;
}

VideoDeviceInfo mjpegTestDevice()
{
    VideoDeviceInfo info = testPatternDevice();
    info.description = QStringLiteral("测试图像 MJPEG");
    info.version = QStringLiteral(" (videotestsrc ! jpegenc %1.%2.%3)")
                       .arg(GST_VERSION_MAJOR)
                       .arg(GST_VERSION_MINOR)
                       .arg(GST_VERSION_MICRO);
    // As a USB 2 camera: the bus carries raw frames at full rate only at the small sizes.
    info.formats = {
        VideoFormat{{320, 240}, 30, 1, false},   VideoFormat{{640, 480}, 30, 1, false},
        VideoFormat{{1280, 720}, 10, 1, false},  VideoFormat{{640, 480}, 30, 1, true},
        VideoFormat{{1280, 720}, 30, 1, true},   VideoFormat{{1920, 1080}, 30, 1, true},
    };
    return info;
}

// An empty function tests false in listDevices, which then falls back to the test pattern.
void setTestDevices(TestDevices devices) { g_testDevices = std::move(devices); }

bool stillPresent(const VideoDeviceInfo &device)
{
    // Only V4L2 devices can vanish; test devices always count as present.
    if (device.kind != VideoDeviceInfo::Kind::V4L2)
        return true;
    return QFileInfo::exists(device.path);
}

// Once 1 or 2 is stored, the environment variable is never consulted again.
void setTestPatternListed(bool listed) { g_testPattern = listed ? 1 : 2; }

bool testPatternListed()
{
    const int mode = g_testPattern;
    if (mode != 0)
        return mode == 1;
    // Only the exact text "1" lists the pattern; unset, empty or any other value does not.
    return qEnvironmentVariable("TESSALY_TEST_CAMERA") == QLatin1String("1");
}

QList<VideoDeviceInfo> listDevices()
{
    QList<VideoDeviceInfo> devices;
    // An installed test function takes the place of the test pattern rather than adding to it.
    if (g_testDevices)
        devices = g_testDevices();
    else if (testPatternListed())
        devices.append(testPatternDevice());
    // If GStreamer fails to start, the test devices collected so far are still returned.
    if (!gst::ensureInitialized())
        return devices;

    GstDeviceMonitor *monitor = gst_device_monitor_new();
    // Only devices of class Video/Source, with any caps, are reported.
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    // Without start() the monitor probes each provider once, which is all a list needs.
    GList *found = gst_device_monitor_get_devices(monitor);
    for (GList *item = found; item; item = item->next) {
        if (std::optional<VideoDeviceInfo> camera = cameraOf(GST_DEVICE(item->data)))
            devices.append(*camera);
    }
    // Frees the list and drops each device's reference; the infos already copied out do not hold
    // the devices.
    g_list_free_full(found, gst_object_unref);
    gst_object_unref(monitor);
    return devices;
}

} // namespace tessaly::video
