#pragma once

#include "platform/base/Status.h"
#include "platform/video/RecordingOptions.h"
#include "platform/video/VideoControl.h"
#include "platform/video/VideoDeviceInfo.h"
#include "platform/video/VideoFormat.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

namespace tessaly::video {

// One connected capture device: a GStreamer pipeline from the device to the latest frame, with
// a recording branch that can be added and ended while the preview runs.
//
//   source [! capsfilter [! jpegdec]] ! tee ! queue (leaky) ! videoconvert ! appsink (BGRx, 1 frame)
//                                         \ queue ! videoconvert ! jpegenc ! avimux ! filesink (recording)
//
// "source" is what the kind of device gives (DeviceSource.h); the device's adjustable settings
// are its source element's (SourceControls.h).
//
// Frames arrive on GStreamer's threads and are only kept there; frameArrived() is posted to the
// thread of this object, at most one at a time, so a slow painter skips frames instead of
// queueing them. Every wait on GStreamer is bounded, and a device that fails or stops
// delivering (an unplugged camera) closes the session and reports failed() with a message.
//
// Used from one thread, the one that created it.
class CaptureSession final : public QObject {
    Q_OBJECT

public:
    explicit CaptureSession(QObject *parent = nullptr);
    ~CaptureSession() override;

    // Connects the device and waits (bounded) for its first frame, so frameSize() is known on
    // return. An invalid format asks for the device's default one. A session already open is
    // closed first.
    Status open(const VideoDeviceInfo &device, const VideoFormat &format = {});
    // Ends any recording cleanly, then stops the device. Safe to call when closed.
    void close();
    bool isOpen() const;

    // Reconnects the open device at another format; a running recording is ended first.
    Status setFormat(const VideoFormat &format);

    const VideoDeviceInfo &device() const { return m_device; }
    VideoFormat format() const { return m_format; }
    // The size of the frames as negotiated with the device; empty when closed.
    QSize frameSize() const;
    // What the device sends, as negotiated with it: "video/x-raw", or "image/jpeg" for a camera
    // whose frames are decoded here; empty when closed.
    QString deliveredMediaType() const;

    // The latest frame, RGB32, sharing the device's buffer (cheap); null when there is none.
    QImage currentFrame() const;
    // Writes the latest frame as a 24-bit BMP file at the frame's own size.
    Status saveFrame(const QString &path) const;

    // Records into path (replaced) while the preview goes on.
    Status startRecording(const QString &path);
    // Ends the recording so the file is complete and indexed; waits boundedly for that.
    Status stopRecording();
    bool isRecording() const;
    QString recordingPath() const;

    // Apply to the next recording.
    RecordingOptions recordingOptions() const { return m_recordingOptions; }
    void setRecordingOptions(const RecordingOptions &options);

    // The adjustable settings of the open device (empty when closed).
    QList<VideoControl> controls() const;
    Status setControl(const QString &id, int value);

    // Test hook: the source reports a read error on the bus, as v4l2src does when its camera
    // is pulled out.
    void simulateDeviceLoss();

Q_SIGNALS:
    void frameArrived();
    // The device failed or stopped delivering; the session is closed when this is emitted.
    void failed(const QString &message);
    // A recording failed on its own (disk full, say); the preview goes on.
    void recordingFailed(const QString &message);

private:
    struct Pipeline;
    struct Recorder;

    // recorderId 0: the device itself failed.
    void handleBusError(quint64 generation, const QString &message, quint64 recorderId);
    void deliverFrame(quint64 generation);
    Status finishRecording(bool discard);

    VideoDeviceInfo m_device;
    VideoFormat m_format;
    RecordingOptions m_recordingOptions;
    std::unique_ptr<Pipeline> m_pipeline;
    quint64 m_generation = 0;
};

} // namespace tessaly::video
