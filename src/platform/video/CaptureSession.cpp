/*
 * Runs a GStreamer capture pipeline for one video device: the device's source chain, an optional
 * caps filter and JPEG decoder, a tee, then a leaky queue, colour conversion and an appsink that
 * hands over BGRx samples. Streaming threads keep the newest sample and record errors and
 * end-of-stream under Pipeline's mutex, then pass work to the session's thread through queued
 * calls tagged with a generation number, so calls left over from a replaced pipeline are ignored.
 * A recording is a separate bin hung on a request pad of the running tee; finishing it cuts the
 * branch between two buffers and sends end-of-stream down so the AVI writer can complete the file.
 * open must succeed before frames, recording or controls are used, and close ends any recording
 * before the pipeline is destroyed.
 */
#include "platform/video/CaptureSession.h"

#include "platform/video/BmpFile.h"
#include "platform/video/DeviceSource.h"
#include "platform/video/Gst.h"
#include "platform/video/SourceControls.h"

#include <QFile>
#include <QMetaObject>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessaly::video {

namespace {

using namespace std::chrono_literals;

// How long a camera may take to give its first frame after it is opened (USB cameras adjust
// their exposure first), and how long a recording may take to write its index at the end.
constexpr auto kFirstFrameTimeout = 8s;
// How long finishing waits for the first buffer to reach the recording branch, so a recording
// stopped at once still holds a frame.
constexpr auto kFirstRecordedFrameTimeout = 2s;
constexpr auto kRecordingEndTimeout = 5s;

// Name of the recording bin; fromRecorder recognises the bin's errors by this name in the source
// element's path.
const char kRecorderName[] = "recorder";

// A frame mapped for reading; the QImage made over it releases it.
struct MappedFrame {
    // Holds its own reference, so the mapped buffer stays valid for as long as any QImage shares
    // its pixels.
    GstSample *sample = nullptr;
    GstVideoFrame frame{};
};

// Called by QImage when the last copy sharing the pixels goes: unmaps the frame, drops the sample
// reference and frees the holder.
void releaseMappedFrame(void *data)
{
    auto *mapped = static_cast<MappedFrame *>(data);
    gst_video_frame_unmap(&mapped->frame);
    gst_sample_unref(mapped->sample);
    delete mapped;
}

// Wraps the first plane of the sample in a QImage without copying, passing the frame's stride
// because rows may be padded. A null image results when the caps describe no video or the mapping
// fails, and then the extra sample reference is dropped again.
QImage imageOf(GstSample *sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return {};
    auto *mapped = new MappedFrame;
    mapped->sample = gst_sample_ref(sample);
    if (!gst_video_frame_map(&mapped->frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        gst_sample_unref(mapped->sample);
        delete mapped;
        return {};
    }
    // BGRx in memory is 0xffRRGGBB read as a little-endian word: QImage's RGB32.
    return QImage(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)),
                  GST_VIDEO_FRAME_WIDTH(&mapped->frame), GST_VIDEO_FRAME_HEIGHT(&mapped->frame),
                  GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32,
                  releaseMappedFrame, mapped);
}

// The path string names every ancestor, so any element inside the recording bin has "/recorder" in
// it; the path may be null, hence the check.
bool fromRecorder(GstMessage *message)
{
    gchar *path = gst_object_get_path_string(GST_MESSAGE_SRC(message));
    const bool inside = path && QByteArray(path).contains(QByteArray("/") + kRecorderName);
    g_free(path);
    return inside;
}

} // namespace

// The recording branch. Shared with the pad probes, which may run on GStreamer's threads.
struct CaptureSession::Recorder {
    // Tells recordings apart, so an error queued for a recording that has already ended cannot end
    // a newer one.
    quint64 id = 0;
    QString path;
    GstElement *bin = nullptr;
    GstPad *teePad = nullptr; // request pad of the tee
    GstPad *sinkPad = nullptr; // the bin's ghost sink pad

    // Guards gotBuffer, finished and error; changed is notified after each of them is set, waking
    // the waits in finishRecording.
    std::mutex mutex;
    std::condition_variable changed;
    bool gotBuffer = false;
    bool finished = false; // end of stream reached the file writer
    QString error;

    // Drops the references taken in startRecording: the extra one on the ghost pad, the tee's
    // request pad and the bin.
    ~Recorder()
    {
        if (sinkPad)
            gst_object_unref(sinkPad);
        if (teePad)
            gst_object_unref(teePad);
        if (bin)
            gst_object_unref(bin);
    }
};

namespace {

// Probes on pads inside the recorder's bin hold it weakly: the recorder holds the bin.
template <class R>
void deleteWeak(gpointer data)
{
    // Destroy notification for probe data: frees the heap-allocated weak pointer once GStreamer
    // removes the probe.
    delete static_cast<std::weak_ptr<R> *>(data);
}

} // namespace

// The running pipeline. The callbacks see it through a raw pointer; it is destroyed only after
// the pipeline reached NULL, when no streaming thread is left.
struct CaptureSession::Pipeline {
    CaptureSession *owner = nullptr;
    // Copied into every queued call, so deliverFrame and handleBusError ignore calls that were
    // meant for an earlier pipeline.
    quint64 generation = 0;
    GstElement *pipeline = nullptr;
    GstElement *source = nullptr;
    GstElement *delivered = nullptr; // its output is what the device gives, before any decoding
    GstElement *tee = nullptr;

    // Guards latest, latestCaps, size, error, ended and recorder, which streaming threads and the
    // session's thread both use.
    mutable std::mutex mutex;
    std::condition_variable changed;
    GstSample *latest = nullptr;
    GstCaps *latestCaps = nullptr; // borrowed from latest, to notice a size change
    QSize size;
    QString error; // the first failure, for open()
    bool ended = false;
    // The current recording, or empty; the bus handler reads it under the mutex to route the
    // recording's errors.
    std::shared_ptr<Recorder> recorder;
    // True while a deliverFrame call is queued and not yet run, so at most one is pending however
    // fast frames come.
    std::atomic<bool> framePosted{false};

    // Owned by the session's thread only.
    mutable GstSample *shownSample = nullptr;
    mutable QImage shownImage;

    // Setting NULL first stops every streaming thread, so no callback can still run when the bus
    // handler is removed and the members go.
    ~Pipeline()
    {
        if (pipeline) {
            // Downward state changes do not wait on data: sources unblock on flushing.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            GstBus *bus = gst_element_get_bus(pipeline);
            // Removes the handler so the bus no longer carries a pointer to this Pipeline, which
            // is being destroyed.
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            gst_object_unref(pipeline);
        }
        // Releasing the cached image runs releaseMappedFrame for its frame if no other copy of the
        // image remains.
        shownImage = QImage();
        if (latest)
            gst_sample_unref(latest);
    }

    // Runs on the appsink's streaming thread: replaces the kept sample, refreshes the size only
    // when the caps object changes, wakes the wait in open and queues a frame notification unless
    // one is already pending.
    static GstFlowReturn onNewSample(GstAppSink *sink, gpointer data)
    {
        auto *self = static_cast<Pipeline *>(data);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        {
            std::lock_guard lock(self->mutex);
            if (self->latest)
                gst_sample_unref(self->latest);
            self->latest = sample;
            GstCaps *caps = gst_sample_get_caps(sample);
            // Caps are compared by pointer: a sample with the same caps object keeps the stored
            // size; a new one re-reads it, and missing width or height fields give 0.
            if (caps != self->latestCaps) {
                self->latestCaps = caps;
                const GstStructure *s = gst_caps_get_structure(caps, 0);
                int w = 0, h = 0;
                gst_structure_get_int(s, "width", &w);
                gst_structure_get_int(s, "height", &h);
                self->size = QSize(w, h);
            }
        }
        self->changed.notify_all();
        if (!self->framePosted.exchange(true)) {
            CaptureSession *owner = self->owner;
            const quint64 generation = self->generation;
            QMetaObject::invokeMethod(owner, [owner, generation] { owner->deliverFrame(generation); },
                                      Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
    }

    // Runs synchronously on whichever thread posts the message, and every message is dropped after
    // handling. Errors from inside the recording bin are stored on the Recorder and fail only that
    // recording; any other error, and end-of-stream, marks the pipeline ended and queues
    // handleBusError with recorder id 0.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        auto *self = static_cast<Pipeline *>(data);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_EOS)
            return GST_BUS_DROP;

        CaptureSession *owner = self->owner;
        const quint64 generation = self->generation;
        if (type == GST_MESSAGE_ERROR && fromRecorder(message)) {
            const QString text = gst::errorText(message);
            std::shared_ptr<Recorder> recorder;
            {
                std::lock_guard lock(self->mutex);
                recorder = self->recorder;
            }
            // With no recording current, an error from the recording bin is ignored.
            if (!recorder)
                return GST_BUS_DROP;
            {
                std::lock_guard lock(recorder->mutex);
                if (recorder->error.isEmpty())
                    recorder->error = text;
            }
            recorder->changed.notify_all();
            const quint64 recorderId = recorder->id;
            QMetaObject::invokeMethod(
                owner,
                [owner, generation, recorderId, text] { owner->handleBusError(generation, text, recorderId); },
                Qt::QueuedConnection);
            return GST_BUS_DROP;
        }

        const QString text = type == GST_MESSAGE_ERROR ? gst::errorText(message)
                                                       : QStringLiteral("视频设备停止了输出");
        {
            std::lock_guard lock(self->mutex);
            // Only the first failure is kept; it becomes the message open reports.
            if (self->error.isEmpty())
                self->error = text;
            self->ended = true;
        }
        self->changed.notify_all();
        QMetaObject::invokeMethod(
            owner, [owner, generation, text] { owner->handleBusError(generation, text, 0); },
            Qt::QueuedConnection);
        return GST_BUS_DROP;
    }
};

CaptureSession::CaptureSession(QObject *parent) : QObject(parent) {}

CaptureSession::~CaptureSession() { close(); }

bool CaptureSession::isOpen() const { return m_pipeline != nullptr; }

// Closes any current pipeline first, so a failed open leaves the session closed. Returns only
// after the first frame arrived, waiting up to kFirstFrameTimeout.
Status CaptureSession::open(const VideoDeviceInfo &device, const VideoFormat &format)
{
    close();
    if (Status status = gst::ensureInitialized(); !status)
        return status;

    // chosen may still be invalid if defaultFormat finds nothing; then no caps filter is added and
    // the format is later taken from the first frame.
    const VideoFormat chosen = format.isValid() ? format : defaultFormat(device.formats);
    const auto failWith = [&device](const QString &text) {
        return Status::failure(
            QStringLiteral("无法连接视频设备“%1”: %2").arg(device.description, text));
    };

    auto p = std::make_unique<Pipeline>();
    p->owner = this;
    p->generation = ++m_generation;
    p->pipeline = gst_pipeline_new("capture");
    gst_object_ref_sink(p->pipeline);

    // Elements are made first and added together, so a missing plugin leaves nothing behind.
    QList<GstElement *> chain;
    // An element is appended to chain only when it was made, so discard sees exactly the elements
    // that exist.
    const auto add = [&chain](const char *factory, const char *name = nullptr) -> Result<GstElement *> {
        Result<GstElement *> element = gst::make(factory, name);
        if (element)
            chain.append(*element);
        return element;
    };
    // Elements start out floating: sinking and then unreffing destroys those that never went into
    // a bin.
    const auto discard = [&chain] {
        for (GstElement *element : std::as_const(chain))
            gst_object_unref(gst_object_ref_sink(element));
    };

    Result<QList<GstElement *>> sourceChain = makeDeviceSource(device, chosen);
    if (!sourceChain)
        return failWith(sourceChain.error());
    chain = *sourceChain;
    // The device chain's first element is the source; its last is what the device delivers, unless
    // a caps filter follows.
    GstElement *source = chain.first();
    GstElement *delivered = chain.last();
    if (chosen.isValid()) {
        Result<GstElement *> filter = add("capsfilter");
        if (!filter) {
            discard();
            return failWith(filter.error());
        }
        delivered = *filter;
        GstCaps *caps = gst::capsFor(chosen);
        g_object_set(*filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        if (chosen.jpeg) {
            Result<GstElement *> decoder = add("jpegdec");
            if (!decoder) {
                discard();
                return failWith(decoder.error());
            }
        }
    }
    Result<GstElement *> tee = add("tee", "split");
    Result<GstElement *> queue = add("queue");
    Result<GstElement *> convert = add("videoconvert");
    Result<GstElement *> sink = add("appsink", "frames");
    // All four are made before any is checked, so a single failure discards every element already
    // in the chain.
    for (const Result<GstElement *> *element : {&tee, &queue, &convert, &sink}) {
        if (!*element) {
            discard();
            return failWith(element->error());
        }
    }
    p->source = source;
    p->delivered = delivered;
    p->tee = *tee;
    // Lets the tee keep streaming while the recording pad is unlinked.
    g_object_set(*tee, "allow-not-linked", TRUE, nullptr);
    // The preview wants the newest frame, never a backlog: drop old ones on both ends.
    g_object_set(*queue, "leaky", 2 /* downstream */, "max-size-buffers", 2u, "max-size-bytes", 0u,
                 "max-size-time", guint64(0), nullptr);
    GstCaps *bgrx = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    // The appsink holds at most one buffer, drops older ones and does not wait on the clock, so it
    // never slows the preview.
    g_object_set(*sink, "caps", bgrx, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, nullptr);
    gst_caps_unref(bgrx);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Pipeline::onNewSample;
    // The callbacks receive the raw Pipeline, which outlives them because its destructor stops the
    // pipeline first.
    gst_app_sink_set_callbacks(GST_APP_SINK(*sink), &callbacks, p.get(), nullptr);

    // From here the bin owns the elements, so later failures need no discard: destroying p
    // releases the pipeline and everything in it.
    for (GstElement *element : std::as_const(chain))
        gst_bin_add(GST_BIN(p->pipeline), element);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        if (!gst_element_link(chain[i], chain[i + 1]))
            return failWith(QStringLiteral("管道无法连接"));
    }

    GstBus *bus = gst_element_get_bus(p->pipeline);
    // Installed before the switch to PLAYING, so errors raised while starting already land in
    // p->error.
    gst_bus_set_sync_handler(bus, &Pipeline::onBusMessage, p.get(), nullptr);
    gst_object_unref(bus);

    if (gst_element_set_state(p->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::lock_guard lock(p->mutex);
        return failWith(p->error.isEmpty() ? QStringLiteral("设备无法启动") : p->error);
    }
    {
        std::unique_lock lock(p->mutex);
        // Waits for a first sample, an error or end-of-stream; ended is checked first, so a
        // failure wins even if a frame also arrived.
        const bool ready =
            p->changed.wait_for(lock, kFirstFrameTimeout, [&] { return p->latest || p->ended; });
        if (p->ended)
            return failWith(p->error);
        if (!ready)
            return failWith(QStringLiteral("设备没有送来图像"));
    }
    m_device = device;
    m_format = chosen;
    m_pipeline = std::move(p);
    // With no format chosen, the size comes from the first frame; the remaining fields are filled
    // as written.
    if (!m_format.isValid())
        m_format = VideoFormat{frameSize(), 30, 1, false};
    return {};
}

void CaptureSession::close()
{
    if (!m_pipeline)
        return;
    (void)finishRecording(false);
    m_pipeline.reset();
}

Status CaptureSession::setFormat(const VideoFormat &format)
{
    if (!m_pipeline)
        return Status::failure(QStringLiteral("视频设备没有连接"));
    // A copy: open closes the session and then assigns m_device from its argument, which must not
    // alias the member. A failed reopen leaves the session closed.
    const VideoDeviceInfo device = m_device;
    return open(device, format);
}

QSize CaptureSession::frameSize() const
{
    if (!m_pipeline)
        return {};
    std::lock_guard lock(m_pipeline->mutex);
    return m_pipeline->size;
}

QString CaptureSession::deliveredMediaType() const
{
    if (!m_pipeline)
        return {};
    QString type;
    // The current caps of delivered's src pad name the media type the device sends, before any
    // decoding; empty when none are negotiated yet.
    GstPad *pad = gst_element_get_static_pad(m_pipeline->delivered, "src");
    if (!pad)
        return type;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        if (!gst_caps_is_empty(caps))
            type = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
        gst_caps_unref(caps);
    }
    gst_object_unref(pad);
    return type;
}

// Takes a reference to the newest sample under the lock and rebuilds the QImage only when that
// sample changed, so repeated calls share one image.
QImage CaptureSession::currentFrame() const
{
    if (!m_pipeline)
        return {};
    Pipeline &p = *m_pipeline;
    GstSample *sample = nullptr;
    {
        std::lock_guard lock(p.mutex);
        if (p.latest)
            sample = gst_sample_ref(p.latest);
    }
    if (!sample)
        return {};
    if (sample != p.shownSample) {
        p.shownImage = imageOf(sample);
        // Compared by address only: the image holds a reference, so while it is kept no other
        // sample can come to live at that address.
        p.shownSample = p.shownImage.isNull() ? nullptr : sample;
    }
    gst_sample_unref(sample);
    return p.shownImage;
}

Status CaptureSession::saveFrame(const QString &path) const
{
    const QImage frame = currentFrame();
    if (frame.isNull())
        return Status::failure(QStringLiteral("视频设备没有连接,无法保存图像: ") + path);
    return bmp::write(frame, path);
}

bool CaptureSession::isRecording() const { return m_pipeline && m_pipeline->recorder; }

QString CaptureSession::recordingPath() const
{
    return isRecording() ? m_pipeline->recorder->path : QString();
}

void CaptureSession::setRecordingOptions(const RecordingOptions &options)
{
    m_recordingOptions = options;
    // Quality is kept within 1 to 100: 0 becomes 1 and 150 becomes 100.
    m_recordingOptions.quality = std::clamp(options.quality, 1, 100);
}

Status CaptureSession::startRecording(const QString &path)
{
    if (!m_pipeline)
        return Status::failure(QStringLiteral("视频设备没有连接,无法录像"));
    if (m_pipeline->recorder)
        return Status::failure(QStringLiteral("已经在录像: ") + m_pipeline->recorder->path);
    {
        // Asked first so an unwritable place gives the system's own words, not GStreamer's.
        QFile probe(path);
        // Opening with Truncate also empties an existing file at the path before the file sink
        // opens it.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Status::failure(probe.errorString() + QStringLiteral(": ") + path);
    }

    // Shared by every session; ids start at 1, because 0 marks a pipeline error in handleBusError.
    static std::atomic<quint64> nextId{1};
    auto recorder = std::make_shared<Recorder>();
    recorder->id = nextId++;
    recorder->path = path;

    const bool jpeg = m_recordingOptions.codec == RecordingOptions::Codec::MotionJpeg;
    QList<GstElement *> elements;
    // Position matters: queue at 0, the JPEG encoder or an I420 caps filter at 2, the file sink at
    // 4. Without JPEG, raw I420 frames go into the AVI.
    const char *factories[] = {"queue", "videoconvert", jpeg ? "jpegenc" : "capsfilter", "avimux", "filesink"};
    for (const char *factory : factories) {
        Result<GstElement *> element = gst::make(factory);
        if (!element) {
            for (GstElement *made : std::as_const(elements))
                gst_object_unref(gst_object_ref_sink(made));
            return element.status();
        }
        elements.append(*element);
    }
    GstElement *queue = elements[0], *encoder = elements[2], *file = elements[4];
    // A slow disk drops the oldest waiting frames rather than holding up the preview.
    g_object_set(queue, "leaky", 2, "max-size-buffers", 0u, "max-size-bytes", 0u,
                 "max-size-time", guint64(2 * GST_SECOND), nullptr);
    // The clamped quality from setRecordingOptions goes to the JPEG encoder.
    if (jpeg) {
        g_object_set(encoder, "quality", m_recordingOptions.quality, nullptr);
    } else {
        GstCaps *i420 = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
        g_object_set(encoder, "caps", i420, nullptr);
        gst_caps_unref(i420);
    }
    // Added to a running pipeline, the writer must not wait for a preroll.
    g_object_set(file, "location", path.toLocal8Bit().constData(), "sync", FALSE, "async", FALSE, nullptr);

    recorder->bin = gst_bin_new(kRecorderName);
    gst_object_ref_sink(recorder->bin);
    for (GstElement *element : std::as_const(elements))
        gst_bin_add(GST_BIN(recorder->bin), element);
    for (qsizetype i = 0; i + 1 < elements.size(); ++i)
        gst_element_link(elements[i], elements[i + 1]);
    GstPad *queueSink = gst_element_get_static_pad(queue, "sink");
    // The ghost pad gets an extra reference before the bin takes it, so the Recorder keeps it
    // after the bin is removed.
    recorder->sinkPad = gst_ghost_pad_new("sink", queueSink);
    gst_object_unref(queueSink);
    gst_object_ref(recorder->sinkPad);
    gst_element_add_pad(recorder->bin, recorder->sinkPad);

    // Fires on the first buffer entering the branch, sets gotBuffer and removes itself. A weak
    // pointer keeps the probe from holding the Recorder alive.
    gst_pad_add_probe(
        recorder->sinkPad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            if (std::shared_ptr<Recorder> r = static_cast<std::weak_ptr<Recorder> *>(data)->lock()) {
                {
                    std::lock_guard lock(r->mutex);
                    r->gotBuffer = true;
                }
                r->changed.notify_all();
            }
            return GST_PAD_PROBE_REMOVE;
        },
        new std::weak_ptr<Recorder>(recorder), &deleteWeak<Recorder>);
    GstPad *fileSink = gst_element_get_static_pad(file, "sink");
    // Stays installed and sets finished when end-of-stream reaches the file writer, which then has
    // written its header and index.
    gst_pad_add_probe(
        fileSink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS)
                return GST_PAD_PROBE_OK;
            if (std::shared_ptr<Recorder> r = static_cast<std::weak_ptr<Recorder> *>(data)->lock()) {
                {
                    std::lock_guard lock(r->mutex);
                    r->finished = true;
                }
                r->changed.notify_all();
            }
            return GST_PAD_PROBE_OK;
        },
        new std::weak_ptr<Recorder>(recorder), &deleteWeak<Recorder>);
    gst_object_unref(fileSink);

    {
        std::lock_guard lock(m_pipeline->mutex);
        // Published before the bin joins the pipeline, so errors raised while it starts are routed
        // to this recording.
        m_pipeline->recorder = recorder;
    }
    gst_bin_add(GST_BIN(m_pipeline->pipeline), recorder->bin);
    // Running before it is linked: a branch that is still flushing would stop the tee.
    if (!gst_element_sync_state_with_parent(recorder->bin)) {
        QString error;
        {
            std::lock_guard lock(recorder->mutex);
            error = recorder->error;
        }
        (void)finishRecording(true);
        return Status::failure((error.isEmpty() ? QStringLiteral("录像无法开始") : error)
                               + QStringLiteral(": ") + path);
    }
    // Once linked, the tee pushes frames into the already running branch.
    recorder->teePad = gst_element_request_pad_simple(m_pipeline->tee, "src_%u");
    if (gst_pad_link(recorder->teePad, recorder->sinkPad) != GST_PAD_LINK_OK) {
        (void)finishRecording(true);
        return Status::failure(QStringLiteral("录像无法开始: ") + path);
    }
    return {};
}

Status CaptureSession::stopRecording() { return finishRecording(false); }

// With discard set, both waits are skipped and the branch is simply torn down. Otherwise it waits
// up to kFirstRecordedFrameTimeout for a buffer, cuts the branch at an idle moment, and waits up
// to kRecordingEndTimeout for end-of-stream to reach the file. The pad is released, the bin
// stopped and removed, and recorder cleared in every case.
Status CaptureSession::finishRecording(bool discard)
{
    if (!m_pipeline || !m_pipeline->recorder)
        return {};
    std::shared_ptr<Recorder> recorder = m_pipeline->recorder;
    QString error;
    bool finished = false;
    gulong idleProbe = 0;
    bool unlinkedByProbe = false;
    // Shared with the idle probe: whichever side sets it first does the unlink, so it happens only
    // once.
    const auto unlinked = std::make_shared<std::atomic<bool>>(false);

    if (!discard && recorder->teePad) {
        std::unique_lock lock(recorder->mutex);
        // A file needs at least one frame to be a film; one comes within a frame time.
        recorder->changed.wait_for(lock, kFirstRecordedFrameTimeout,
                                   [&] { return recorder->gotBuffer || !recorder->error.isEmpty(); });
    }
    if (!discard && recorder->teePad) {
        // When the tee is between two frames: cut the branch off and let the end of the stream
        // run down it, so the AVI writer completes its header and index.
        struct Cut {
            std::shared_ptr<Recorder> recorder;
            std::shared_ptr<std::atomic<bool>> done;
        };
        idleProbe = gst_pad_add_probe(
            recorder->teePad, GST_PAD_PROBE_TYPE_IDLE,
            [](GstPad *pad, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
                auto *cut = static_cast<Cut *>(data);
                if (!cut->done->exchange(true)) {
                    gst_pad_unlink(pad, cut->recorder->sinkPad);
                    gst_pad_send_event(cut->recorder->sinkPad, gst_event_new_eos());
                }
                return GST_PAD_PROBE_REMOVE;
            },
            new Cut{recorder, unlinked}, [](gpointer data) { delete static_cast<Cut *>(data); });
        std::unique_lock lock(recorder->mutex);
        recorder->changed.wait_for(lock, kRecordingEndTimeout,
                                   [&] { return recorder->finished || !recorder->error.isEmpty(); });
        finished = recorder->finished;
        error = recorder->error;
    }
    // Removed so it cannot fire once the branch is being taken apart; the exchange then shows
    // whether the unlink is still due here.
    if (idleProbe)
        gst_pad_remove_probe(recorder->teePad, idleProbe);
    unlinkedByProbe = unlinked->exchange(true);
    if (recorder->teePad) {
        if (!unlinkedByProbe)
            gst_pad_unlink(recorder->teePad, recorder->sinkPad);
        gst_element_release_request_pad(m_pipeline->tee, recorder->teePad);
    }
    // Setting NULL also closes the file.
    gst_element_set_state(recorder->bin, GST_STATE_NULL); // closes the file
    gst_bin_remove(GST_BIN(m_pipeline->pipeline), recorder->bin);
    {
        std::lock_guard lock(m_pipeline->mutex);
        m_pipeline->recorder.reset();
    }
    // A discarded recording reports success whatever its state.
    if (discard)
        return {};
    if (!error.isEmpty())
        return Status::failure(error + QStringLiteral(": ") + recorder->path);
    if (!finished)
        return Status::failure(QStringLiteral("录像没有正常结束: ") + recorder->path);
    return {};
}

// Ignored when queued for an earlier pipeline. A nonzero recorder id affects only the current
// recording with that id; id 0 closes the whole session.
void CaptureSession::handleBusError(quint64 generation, const QString &message, quint64 recorderId)
{
    if (!m_pipeline || generation != m_pipeline->generation)
        return;
    if (recorderId != 0) {
        if (!m_pipeline->recorder || m_pipeline->recorder->id != recorderId)
            return; // already ended by stopRecording()
        (void)finishRecording(true);
        Q_EMIT recordingFailed(message);
        return;
    }
    const QString description = m_device.description;
    close(); // ends a recording first, so what was recorded stays playable
    Q_EMIT failed(QStringLiteral("视频设备“%1”已断开或出错: %2").arg(description, message));
}

void CaptureSession::deliverFrame(quint64 generation)
{
    if (!m_pipeline || generation != m_pipeline->generation)
        return;
    // Cleared before the signal, so the next sample queues a new delivery.
    m_pipeline->framePosted = false;
    Q_EMIT frameArrived();
}

// Posts the error a vanished device would raise from the source, so it goes through onBusMessage
// and handleBusError like a real disconnection.
void CaptureSession::simulateDeviceLoss()
{
    if (!m_pipeline)
        return;
    gchar *text = gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ);
    GError *error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, text);
    g_free(text);
    GstMessage *message = gst_message_new_error(GST_OBJECT(m_pipeline->source), error,
                                                "poll error 1: No such device (19)");
    g_error_free(error);
    gst_element_post_message(m_pipeline->source, message);
}

QList<VideoControl> CaptureSession::controls() const
{
    if (!m_pipeline)
        return {};
    // Controls are read from the source element itself, according to the device's kind.
    return sourceControls(m_pipeline->source, m_device.kind);
}

Status CaptureSession::setControl(const QString &id, int value)
{
    if (!m_pipeline)
        return Status::failure(QStringLiteral("视频设备没有连接"));
    return setSourceControl(m_pipeline->source, m_device.kind, id, value);
}

} // namespace tessaly::video
