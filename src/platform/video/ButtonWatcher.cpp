#include "platform/video/ButtonWatcher.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tessaly::video {

namespace {

// A V4L2 card name holds at most this many bytes; longer camera names arrive cut.
constexpr qsizetype kCardNameBytes = 31;

constexpr size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;

QString inputName(int fd)
{
    char name[256] = {};
    if (::ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0)
        return {};
    return QString::fromUtf8(name).trimmed();
}

} // namespace

struct ButtonWatcher::Device {
    int fd = -1;
    QString name;
    QSocketNotifier *notifier = nullptr;
    // Bytes of a record that arrived only in part.
    QByteArray pending;
};

ButtonWatcher::ButtonWatcher(QObject *parent) : QObject(parent) {}

ButtonWatcher::~ButtonWatcher() { stop(); }

bool ButtonWatcher::reportsCameraKey(int fd)
{
    unsigned long bits[KEY_MAX / kBitsPerLong + 1] = {};
    if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof bits), bits) < 0)
        return false;
    return (bits[KEY_CAMERA / kBitsPerLong] >> (KEY_CAMERA % kBitsPerLong)) & 1UL;
}

bool ButtonWatcher::belongsToCamera(const QString &name, const QStringList &cameraNames)
{
    const QString input = name.trimmed();
    if (input.isEmpty())
        return false;
    for (const QString &camera : cameraNames) {
        QString trimmed = camera.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (input.compare(trimmed, Qt::CaseInsensitive) == 0)
            return true;
        // A cut in the middle of a character leaves a replacement character behind.
        bool cut = trimmed.toUtf8().size() >= kCardNameBytes;
        while (trimmed.endsWith(QChar::ReplacementCharacter)) {
            trimmed.chop(1);
            cut = true;
        }
        if (cut && !trimmed.isEmpty() && input.startsWith(trimmed, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void ButtonWatcher::setPlaces(Places places) { m_places = std::move(places); }

int ButtonWatcher::openNode(const QString &path) const
{
    if (m_places.open)
        return m_places.open(path);
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool ButtonWatcher::reportsCameraKey(const QString &keyCapabilities)
{
    const QStringList words = keyCapabilities.simplified().split(u' ', Qt::SkipEmptyParts);
    const qsizetype index = KEY_CAMERA / qsizetype(kBitsPerLong);
    if (index >= words.size())
        return false;
    bool ok = false;
    // The last word holds the lowest bits.
    const unsigned long word = words.at(words.size() - 1 - index).toULong(&ok, 16);
    return ok && ((word >> (KEY_CAMERA % kBitsPerLong)) & 1UL);
}

bool ButtonWatcher::deniedCameraButton(const QString &node, const QStringList &cameraNames, QString *name) const
{
    const QDir device(QDir(m_places.classDir).filePath(node + QStringLiteral("/device")));
    const auto read = [&device](const QString &file) {
        QFile f(device.filePath(file));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.read(4096)).trimmed() : QString();
    };
    *name = read(QStringLiteral("name"));
    return reportsCameraKey(read(QStringLiteral("capabilities/key"))) && belongsToCamera(*name, cameraNames);
}

int ButtonWatcher::watchCameraButtons(const QStringList &cameraNames)
{
    m_denied.clear();
    const QDir dir(m_places.inputDir);
    const QStringList nodes = dir.entryList({QStringLiteral("event*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString &node : nodes) {
        const QString path = dir.filePath(node);
        if (watching(path))
            continue;
        const int fd = openNode(path);
        if (fd < 0) {
            // Gone meanwhile is nothing to tell; a camera's button we may not read is.
            QString name;
            if ((errno == EACCES || errno == EPERM) && deniedCameraButton(node, cameraNames, &name))
                m_denied.append({path, name});
            continue;
        }
        if (reportsCameraKey(fd) && belongsToCamera(inputName(fd), cameraNames))
            watchDescriptor(fd, path);
        else
            ::close(fd);
    }
    return int(m_devices.size());
}

void ButtonWatcher::watchDescriptor(int fd, const QString &name)
{
    if (fd < 0)
        return;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    auto device = std::make_unique<Device>();
    device->fd = fd;
    device->name = name;
    device->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    Device *raw = device.get();
    connect(device->notifier, &QSocketNotifier::activated, this, [this, raw] { readDevice(raw); });
    m_devices.push_back(std::move(device));
}

void ButtonWatcher::stop()
{
    while (!m_devices.empty())
        remove(m_devices.back().get());
}

QStringList ButtonWatcher::watchedDevices() const
{
    QStringList names;
    for (const auto &device : m_devices)
        names.append(device->name);
    return names;
}

bool ButtonWatcher::watching(const QString &name) const
{
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [&](const auto &device) { return device->name == name; });
}

void ButtonWatcher::readDevice(Device *device)
{
    const QString name = device->name;
    int presses = 0;
    bool lost = false;
    char buffer[64 * sizeof(input_event)];
    for (;;) {
        const ssize_t got = ::read(device->fd, buffer, sizeof buffer);
        if (got > 0) {
            device->pending.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing more for now; anything else (end of file, ENODEV of an unplugged device) ends
        // the device.
        lost = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        break;
    }

    const qsizetype whole = device->pending.size() / qsizetype(sizeof(input_event));
    for (qsizetype i = 0; i < whole; ++i) {
        input_event event;
        std::memcpy(&event, device->pending.constData() + i * qsizetype(sizeof event), sizeof event);
        // Value 1 is the press; 0 is the release and 2 the auto-repeat of a held key.
        if (event.type == EV_KEY && event.code == KEY_CAMERA && event.value == 1)
            ++presses;
    }
    device->pending.remove(0, whole * qsizetype(sizeof(input_event)));
    if (lost)
        remove(device);

    // Told last: a press may run a snapshot with a modal box, whose event loop can stop the
    // watcher or delete it, so nothing of ours is touched after the first signal.
    QPointer<ButtonWatcher> self(this);
    for (int i = 0; i < presses && self; ++i)
        Q_EMIT pressed(name);
    if (lost && self)
        Q_EMIT deviceLost(name);
}

void ButtonWatcher::remove(Device *device)
{
    const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                    [device](const auto &d) { return d.get() == device; });
    if (found == m_devices.end())
        return;
    // The notifier may be the sender of the signal being handled: it goes later.
    device->notifier->setEnabled(false);
    device->notifier->deleteLater();
    ::close(device->fd);
    m_devices.erase(found);
}

} // namespace tessaly::video
