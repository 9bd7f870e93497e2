#pragma once

#include <QString>

namespace tessaly {

struct CameraPanel;

class MainShared;
class ShutterDetector;
class TCapture;

// Starting and stopping the camera with its video window, and what the device's buttons offer
// in each state. A camera starts at the format last chosen for it.
class CameraDevice {
public:
    enum class State { Stopped, Started, Recording };

    CameraDevice(MainShared &shared, CameraPanel &ui, TCapture &capture, ShutterDetector &shutter);

    void start(); // sbStart
    void stop(); // sbStop, and the video window's close button
    // The device or its recording failed on its own (an unplugged camera, a full disk).
    void failed(const QString &message);
    void showState(State state);

private:
    MainShared &m_shared;
    CameraPanel &m_ui;
    TCapture &m_capture;
    ShutterDetector &m_shutter;
};

} // namespace tessaly
