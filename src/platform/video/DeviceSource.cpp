/*
 * Builds the unlinked start of a capture pipeline for each kind of device: a camera's v4l2src, or
 * a live videotestsrc that, for a valid JPEG format, is followed by an RGB capsfilter and jpegenc.
 * The Made guard collects each element as it is created, so an early return from a builder sinks
 * and unrefs everything made so far. Only take() hands the list over, and it leaves the guard
 * empty.
 */
#include "platform/video/DeviceSource.h"

#include "platform/video/Gst.h"

#include <utility>

namespace tessaly::video {

namespace {

// Elements made so far, dropped again unless handed over.
class Made {
public:
    ~Made()
    {
        // Freshly made elements hold a floating reference; ref_sink turns it into a real one, so
        // the unref frees the element.
        for (GstElement *element : std::as_const(m_elements))
            gst_object_unref(gst_object_ref_sink(element));
    }

    Result<GstElement *> add(const char *factory, const char *name = nullptr)
    {
        Result<GstElement *> element = gst::make(factory, name);
        if (element)
            m_elements.append(*element);
        return element;
    }

    // Emptying the list here is what stops the destructor from dropping the elements handed over.
    QList<GstElement *> take() { return std::exchange(m_elements, {}); }

private:
    QList<GstElement *> m_elements;
};

Status setSourceProperties(GstElement *source, const VideoDeviceInfo &device)
{
    for (auto it = device.sourceProperties.cbegin(); it != device.sourceProperties.cend(); ++it) {
        // Stops at the first property that is unknown, read-only or of a type that cannot be
        // converted; the caller's guard then frees the source.
        if (!gst::setProperty(source, it.key(), it.value()))
            return Status::failure(QStringLiteral("不能设置属性 %1").arg(it.key()));
    }
    return {};
}

Result<QList<GstElement *>> cameraSource(const VideoDeviceInfo &device)
{
    Made made;
    Result<GstElement *> source = made.add("v4l2src", "source");
    if (!source)
        return source.status();
    // Set before the device's own properties, so a "device" entry in sourceProperties would
    // replace the path.
    g_object_set(*source, "device", device.path.toUtf8().constData(), nullptr);
    if (Status set = setSourceProperties(*source, device); !set)
        return set;
    return made.take();
}

Result<QList<GstElement *>> testPatternSource(const VideoDeviceInfo &device, const VideoFormat &format)
{
    Made made;
    Result<GstElement *> source = made.add("videotestsrc", "source");
    if (!source)
        return source.status();
    // A live source paces its frames like a camera instead of producing them as fast as it can.
    g_object_set(*source, "is-live", TRUE, nullptr);
    if (Status set = setSourceProperties(*source, device); !set)
        return set;
    // Any other format leaves the test pattern's raw output, with only the source in the list.
    if (format.isValid() && format.jpeg) {
        // Given RGB, the encoder makes full-range JFIF pictures, as cameras send, so the colours
        // come back as they were.
        Result<GstElement *> rgb = made.add("capsfilter");
        if (!rgb)
            return rgb.status();
        Result<GstElement *> encoder = made.add("jpegenc");
        if (!encoder)
            return encoder.status();
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", nullptr);
        g_object_set(*rgb, "caps", caps, nullptr);
        // The capsfilter holds its own reference to the caps, so ours is released here.
        gst_caps_unref(caps);
    }
    // Source, capsfilter, encoder: the order in which the caller links them.
    return made.take();
}

} // namespace

Result<QList<GstElement *>> makeDeviceSource(const VideoDeviceInfo &device, const VideoFormat &format)
{
    // Every kind other than TestPattern is treated as a camera.
    if (device.kind == VideoDeviceInfo::Kind::TestPattern)
        return testPatternSource(device, format);
    return cameraSource(device);
}

} // namespace tessaly::video
