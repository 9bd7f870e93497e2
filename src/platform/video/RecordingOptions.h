#pragma once

namespace tessaly::video {

// How recordings are compressed; the compression dialog edits these.
struct RecordingOptions {
    enum class Codec { MotionJpeg, Uncompressed };

    Codec codec = Codec::MotionJpeg;
    int quality = 85; // Motion JPEG quality, 1..100

    friend bool operator==(const RecordingOptions &, const RecordingOptions &) = default;
};

} // namespace tessaly::video
