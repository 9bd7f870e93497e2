#pragma once

namespace tessaly {

struct CameraPanel;

class CameraDevice;
class MainShared;
class ShutterDetector;
class TCapture;

// The video window's menu: 视频调整 (the camera's own settings), 视频尺寸 (its format, kept for
// that camera), 视频压缩 (how recordings are compressed) and 支持拉伸 (stretching the picture).
class VideoMenu {
public:
    VideoMenu(MainShared &shared, CameraPanel &ui, TCapture &capture, ShutterDetector &shutter, CameraDevice &device);

    void N1Click(); // 视频调整
    void N2Click(); // 视频尺寸
    void N5Click(); // 视频压缩
    void N6Click(); // 支持拉伸
    void RzCheckBox1Click();

private:
    MainShared &m_shared;
    CameraPanel &m_ui;
    TCapture &m_capture;
    ShutterDetector &m_shutter;
    CameraDevice &m_device;
};

} // namespace tessaly
