#pragma once

namespace tessaly {

struct CameraPanel;

class CameraDevice;
class MainShared;
class ShutterDetector;
class TCapture;

// Recording the camera's picture into 1.avi in the home folder.
class CameraRecording {
public:
    CameraRecording(MainShared &shared, CameraPanel &ui, TCapture &capture, ShutterDetector &shutter, CameraDevice &device);

    void SpeedButton1Click(); // start recording
    void SpeedButton2Click(); // stop recording, and the camera with it

private:
    MainShared &m_shared;
    CameraPanel &m_ui;
    TCapture &m_capture;
    ShutterDetector &m_shutter;
    CameraDevice &m_device;
};

} // namespace tessaly
