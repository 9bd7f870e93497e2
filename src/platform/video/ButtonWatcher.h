#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tessaly::video {

// The shutter button of a camera's handpiece, as Linux reports it. A UVC camera whose button
// works through the video class's status interrupt gets an input device from the uvcvideo
// driver, named after the camera and reporting KEY_CAMERA; pressing the button sends that key.
// The watcher reads such devices (/dev/input/event*) without taking them from anyone else and
// tells of every press.
//
// Reading needs permission on the device node (root:input, mode 0660 on most systems). A camera
// button we may not open is still recognised, from what the kernel tells everyone about it in
// sysfs (its name and the keys it reports), and listed in deniedButtons(), so the user can be
// told why the button takes no pictures.
//
// Used from one thread, the one that created it; reads never block.
class ButtonWatcher final : public QObject {
    Q_OBJECT

public:
    // Where the input devices are, and how one is opened.
    struct Places {
        QString inputDir = QStringLiteral("/dev/input"); // the event device nodes
        QString classDir = QStringLiteral("/sys/class/input"); // <node>/device/name, .../capabilities/key
        // Opens a node read-only and non-blocking: a descriptor, or -1 with errno set. ::open
        // when empty; tests put the kernel's refusal in its place.
        std::function<int(const QString &path)> open;
    };

    // A camera's button device that exists but may not be read.
    struct DeniedButton {
        QString path; // "/dev/input/event5"
        QString name; // the input device's name, which is its camera's
    };

    explicit ButtonWatcher(QObject *parent = nullptr);
    ~ButtonWatcher() override;

    void setPlaces(Places places);

    // Watches every event device that reports KEY_CAMERA and belongs to one of the cameras (see
    // belongsToCamera). Devices already watched stay watched and are not opened twice. Returns
    // how many devices are watched afterwards; deniedButtons() then lists the camera buttons
    // this user has no permission to read.
    int watchCameraButtons(const QStringList &cameraNames);
    QList<DeniedButton> deniedButtons() const { return m_denied; }

    // Watches one descriptor that delivers struct input_event records (a device node, or the
    // read end of a pipe in tests). The watcher owns it from now on and closes it; it is made
    // non-blocking.
    void watchDescriptor(int fd, const QString &name);

    // Closes every device.
    void stop();

    bool isWatching() const { return !m_devices.empty(); }
    // The devices watched: their node paths, or the names given to watchDescriptor.
    QStringList watchedDevices() const;

    // Whether the open event device can report KEY_CAMERA (its EV_KEY capability bits). False
    // for anything that is not an event device.
    static bool reportsCameraKey(int fd);
    // The same from the text of sysfs's capabilities/key: hexadecimal words of the kernel's
    // long, the most significant first.
    static bool reportsCameraKey(const QString &keyCapabilities);
    // An input device belongs to a camera when it carries the camera's name: the same text, or
    // the camera's name cut to the 31 bytes a V4L2 card name holds at most.
    static bool belongsToCamera(const QString &inputName, const QStringList &cameraNames);

Q_SIGNALS:
    // The button went down (a key press, not its release or auto-repeat).
    void pressed(const QString &device);
    // A device stopped delivering (unplugged, or the pipe's writer closed) and is no longer
    // watched.
    void deviceLost(const QString &device);

private:
    struct Device;

    void readDevice(Device *device);
    void remove(Device *device);
    bool watching(const QString &name) const;

    int openNode(const QString &path) const;
    bool deniedCameraButton(const QString &node, const QStringList &cameraNames, QString *name) const;

    Places m_places;
    std::vector<std::unique_ptr<Device>> m_devices;
    QList<DeniedButton> m_denied;
};

} // namespace tessaly::video
