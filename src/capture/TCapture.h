#pragma once

#include "platform/base/Status.h"
#include "platform/video/VideoDeviceInfo.h"
#include "platform/video/VideoFormat.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget> // the panel is held in a QPointer, which needs the whole class

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessaly {

class Clock;
class UserDialogs;

namespace video {
class CaptureSession;
class VideoPreview;
} // namespace video

// The one video window of the program: lists the capture devices, connects one with live
// preview in a child window of the host panel, stretches the preview or not, opens the source,
// format and compression dialogs, writes the current frame to a bitmap file and records video.
//
// The video window sits at the top-left corner of the host panel and only its size changes:
// 0 x 0 while no device is connected, the frame size after Connect, the panel's size after
// SetScale(true). Pointer activity over it becomes the four events below. Presses are timed
// on the given clock: a left or right press at most 400 ms after LastPress (the two buttons
// share it) is a double press, which fires OnDblClick and sets LastPress to 0; any other press
// fires OnMouseDown and then sets LastPress to the tick count read after its handler returned.
class TCapture final {
public:
    // Event slots: empty at creation, fired only when bound; Sender is this instance. Button is
    // 0 for the left and 1 for the right button (always 0 for moves); X and Y are MouseX() and
    // MouseY().
    using NotifyEvent = std::function<void(TCapture *Sender)>;
    using MouseEvent = std::function<void(TCapture *Sender, int Button, int X, int Y)>;
    using ErrorEvent = std::function<void(TCapture *Sender, const QString &Message)>;

    // Create: the video window is made on Panel at 0 x 0. dialogs, when given, shows the
    // driver dialogs (tests act inside them there); otherwise they run on their own.
    TCapture(QWidget *Panel, const Clock &clock, UserDialogs *dialogs = nullptr);
    ~TCapture();
    TCapture(const TCapture &) = delete;
    TCapture &operator=(const TCapture &) = delete;

    QWidget *Panel() const { return m_panel; }
    // The video window.
    QWidget *Handle() const;
    int VideoWidth() const { return m_videoWidth; }
    int VideoHeight() const { return m_videoHeight; }
    bool Scale() const { return m_scale; }
    bool Recording() const { return m_recording; }
    std::uint32_t LastPress() const { return m_lastPress; }
    int MouseX() const { return m_mouseX; }
    int MouseY() const { return m_mouseY; }

    NotifyEvent OnDblClick;
    MouseEvent OnMouseMove;
    MouseEvent OnMouseDown;
    MouseEvent OnMouseUp;
    // The connected device failed or went away (a camera pulled out). The device is then
    // disconnected and any recording ended, with what was recorded kept playable.
    ErrorEvent OnError;

    // Gives the format wanted for the camera of that name (its description); an invalid format
    // for the device's default.
    using FormatWanted = std::function<video::VideoFormat(const QString &DeviceName)>;

    // Appends one entry per device, its description immediately followed by its version text;
    // returns how many were found.
    int EnumDrivers(QStringList &List);
    // Connects the device with that index in EnumDrivers' order, with live preview, at the
    // format Wanted gives for it where the device offers that size (at the nearest rate it has
    // there), else at its default. A camera unplugged and plugged in again may be back under
    // another device node: when the device is gone or will not start, the device list is read
    // again and the camera of the same name is connected.
    Status Connect(int DriverIndex, const FormatWanted &Wanted = {});
    Status Disconnect();
    bool Connected() const;
    // The connected device and the format it runs at.
    video::VideoDeviceInfo Device() const;
    video::VideoFormat Format() const;

    // The device's own settings (brightness, contrast ...), applied as they are changed.
    // True when the dialog was accepted; nothing happens while no device is connected.
    bool DlgVideoSource();
    // The frame size and rate; an accepted choice reconnects the device at it. VideoWidth and
    // VideoHeight follow, and the video window is sized to them. Accepted, when given, tells
    // whether the dialog was accepted.
    Status DlgVideoFormat(bool *Accepted = nullptr);
    // The codec and quality of recordings.
    bool DlgVideoCompression();

    void SetScale(bool Value);

    // Records into FileName while the preview goes on. Bytes was a pre-allocation size; files
    // here grow as needed, so it is not used.
    Status StartRecord(const QString &FileName, qint64 Bytes);
    // Ends a running recording so the file is complete; does nothing when none runs.
    Status StopRecord();

    // Writes the current frame as a 24-bit bitmap file at the frame's own size.
    Status SaveDIB(const QString &FileName);
    QImage CurrentFrame() const;

    // Test hook: the connected device reports a read error, as a camera pulled out does.
    void SimulateDeviceLoss();

private:
    Status open(const video::VideoDeviceInfo &device, const FormatWanted &wanted);
    std::optional<video::VideoDeviceInfo> findAgain(int index);
    void resizeWindow(int width, int height);
    void pointerMoved(QPoint position);
    void pointerPressed(int button, QPoint position);
    void pointerReleased(int button, QPoint position);
    void deviceFailed(const QString &message);
    int runModal(class QDialog &dialog);

    QPointer<QWidget> m_panel;
    QPointer<video::VideoPreview> m_window;
    std::unique_ptr<video::CaptureSession> m_session;
    const Clock &m_clock;
    UserDialogs *m_dialogs = nullptr;
    // The list as EnumDrivers last saw it, so an index means the entry the user was shown; an
    // entry follows its camera when that comes back under another path.
    QList<video::VideoDeviceInfo> m_devices;
    // The connected device failed or went away: the list is read again before the next connect.
    bool m_deviceLost = false;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    bool m_scale = false;
    bool m_recording = false;
    std::uint32_t m_lastPress = 0;
    int m_mouseX = 0;
    int m_mouseY = 0;
};

} // namespace tessaly
