#pragma once

namespace tessaly {

struct CameraPanel;

class MainShared;
class ShutterDetector;

// The camera-settings panel (摄像设置): the bounds of the timing detector, the snapshot program
// to watch and which kind of camera is used, kept in the settings file.
class CameraSettingsPanel {
public:
    CameraSettingsPanel(MainShared &shared, CameraPanel &ui, ShutterDetector &shutter);

    // Start-up: the settings from the settings file into their fields. A missing key empties its
    // field; "driver" 1 selects the camera with its own driver.
    void ReadCameraSettings();
    void LbSpeedButton1Click(); // 保存设置
    void ASActiveButton6Click(); // closes the panel

private:
    MainShared &m_shared;
    CameraPanel &m_ui;
    ShutterDetector &m_shutter;
};

} // namespace tessaly
