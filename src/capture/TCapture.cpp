/*
 * Builds the capture wrapper. The constructor creates a preview widget on the host panel and a
 * capture session that this object owns. It routes the widget's pointer signals and the session's
 * failure signals to private handlers, which update state and fire the bound event slots. Connect
 * turns an index into an entry of the list EnumDrivers cached, and reads the devices again when
 * the index is out of range, when the device was lost or when the first open fails. open picks the
 * format through the caller's callback. Disconnect, a failed Connect and a device failure each
 * shrink the preview to 0 x 0.
 */
#include "capture/TCapture.h"

#include "platform/base/Clock.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/video/CaptureSession.h"
#include "platform/video/VideoCompressionDialog.h"
#include "platform/video/VideoDevices.h"
#include "platform/video/VideoFormatDialog.h"
#include "platform/video/VideoPreview.h"
#include "platform/video/VideoSourceDialog.h"

#include <QDialog>

namespace tessaly {

namespace {

// Two presses this close together, in milliseconds, make a double press.
constexpr std::uint32_t kDoublePressMs = 400;

} // namespace

TCapture::TCapture(QWidget *Panel, const Clock &clock, UserDialogs *dialogs)
    : m_panel(Panel), m_session(std::make_unique<video::CaptureSession>()), m_clock(clock), m_dialogs(dialogs)
{
    // Created at zero size, so nothing shows until Connect sizes it. The QPointer turns null if Qt
    // deletes the window along with its parent panel, and the later null checks rely on that.
    m_window = new video::VideoPreview(Panel);
    m_window->setObjectName(QStringLiteral("MyCapture"));
    m_window->setSession(m_session.get());
    m_window->setGeometry(0, 0, 0, 0);
    if (Panel)
        m_window->show(); // without a host it would become a window of its own

    video::VideoPreview *window = m_window;
    // Each connection uses the emitting object as its context, so Qt drops the connection when
    // that object is destroyed.
    QObject::connect(window, &video::VideoPreview::pointerMoved, window,
                     [this](QPoint position) { pointerMoved(position); });
    // Only left and right presses go on, mapped to 0 and 1; other buttons are ignored.
    QObject::connect(window, &video::VideoPreview::pointerPressed, window,
                     [this](Qt::MouseButton button, QPoint position) {
                         if (button == Qt::LeftButton || button == Qt::RightButton)
                             pointerPressed(button == Qt::LeftButton ? 0 : 1, position);
                     });
    QObject::connect(window, &video::VideoPreview::pointerReleased, window,
                     [this](Qt::MouseButton button, QPoint position) {
                         if (button == Qt::LeftButton || button == Qt::RightButton)
                             pointerReleased(button == Qt::LeftButton ? 0 : 1, position);
                     });

    video::CaptureSession *session = m_session.get();
    QObject::connect(session, &video::CaptureSession::failed, session,
                     [this](const QString &message) { deviceFailed(message); });
    // A failed recording only clears the flag and reports. This handler neither closes the session
    // nor resizes the window.
    QObject::connect(session, &video::CaptureSession::recordingFailed, session,
                     [this](const QString &message) {
                         m_recording = false;
                         if (OnError)
                             OnError(this, message);
                     });
}

TCapture::~TCapture()
{
    // The window goes first, because it was given a raw pointer to the session. data() is null if
    // the panel already deleted it, and deleting null does nothing.
    delete m_window.data();
    m_session.reset(); // ends a running recording cleanly
}

QWidget *TCapture::Handle() const { return m_window.data(); }

bool TCapture::Connected() const { return m_session->isOpen(); }

video::VideoDeviceInfo TCapture::Device() const
{
    return m_session->isOpen() ? m_session->device() : video::VideoDeviceInfo();
}

video::VideoFormat TCapture::Format() const
{
    return m_session->isOpen() ? m_session->format() : video::VideoFormat();
}

int TCapture::EnumDrivers(QStringList &List)
{
    // Entries are appended after whatever List already holds, while the returned count covers only
    // the devices found now. A fresh list clears m_deviceLost.
    m_devices = video::listDevices();
    m_deviceLost = false;
    for (const video::VideoDeviceInfo &device : std::as_const(m_devices))
        List.append(device.listText());
    return int(m_devices.size());
}

Status TCapture::Connect(int DriverIndex, const FormatWanted &Wanted)
{
    // Cleared up front, whatever the outcome of the connect.
    m_recording = false;
    bool listedNow = false;
    // An index outside the cached list, for example 0 before EnumDrivers ever ran, causes one
    // fresh listing. listedNow then stops a second reread below.
    if (DriverIndex < 0 || DriverIndex >= m_devices.size()) {
        m_devices = video::listDevices();
        listedNow = true;
    }
    if (DriverIndex < 0 || DriverIndex >= m_devices.size()) {
        resizeWindow(0, 0);
        return Status::failure(QStringLiteral("没有找到视频设备(序号 %1)").arg(DriverIndex));
    }
    video::VideoDeviceInfo device = m_devices.at(DriverIndex);
    // With a cached list, a device marked lost or no longer present is looked up again by
    // description. If nothing matches, the old entry is still tried.
    if (!listedNow && (m_deviceLost || !video::stillPresent(device))) {
        if (const std::optional<video::VideoDeviceInfo> found = findAgain(DriverIndex))
            device = *found;
        listedNow = true;
    }
    Status status = open(device, Wanted);
    // The retry runs only when the list was not read above and the camera found differs from the
    // one just tried, so the same entry is never opened twice here.
    if (!status && !listedNow) {
        // Perhaps unplugged and back under another node since the list was read.
        if (const std::optional<video::VideoDeviceInfo> found = findAgain(DriverIndex); found && *found != device)
            status = open(*found, Wanted);
    }
    // Cleared on success and failure alike, so a failed connect alone does not force a reread next
    // time.
    m_deviceLost = false;
    if (status) {
        // On failure VideoWidth and VideoHeight keep the last good size; only the window drops to
        // 0 x 0.
        const QSize size = m_session->frameSize();
        m_videoWidth = size.width();
        m_videoHeight = size.height();
        resizeWindow(m_videoWidth, m_videoHeight);
    } else {
        resizeWindow(0, 0);
    }
    // The stretch flag is applied again, without sizing the window to the panel.
    if (m_window)
        m_window->setStretch(m_scale);
    return status;
}

Status TCapture::open(const video::VideoDeviceInfo &device, const FormatWanted &wanted)
{
    // With no callback, or an invalid format from it, format stays invalid and the session is
    // opened without a chosen format.
    const video::VideoFormat asked = wanted ? wanted(device.description) : video::VideoFormat();
    video::VideoFormat format;
    if (asked.isValid()) {
        // A device that did not describe itself is asked for the format as it was chosen.
        format = device.formats.isEmpty()
                     ? asked
                     : video::nearestAt(device.formats, asked.size, asked.rateNumerator, asked.rateDenominator);
    }
    Status status = m_session->open(device, format);
    // The fallback runs only when a non-default format was asked for, it failed, and the device is
    // still present. If the fallback also fails, the first error is returned.
    if (!status && format.isValid() && format != video::defaultFormat(device.formats)
        && video::stillPresent(device)) {
        // The size it was asked for could not be had after all: its default, rather than nothing.
        if (const Status byDefault = m_session->open(device); byDefault)
            status = byDefault;
    }
    return status;
}

std::optional<video::VideoDeviceInfo> TCapture::findAgain(int index)
{
    const video::VideoDeviceInfo was = m_devices.at(index);
    const QList<video::VideoDeviceInfo> now = video::listDevices();
    std::optional<video::VideoDeviceInfo> found;
    // Matching is by description only. The first match wins unless a later one has the old entry's
    // version and the current pick does not. Example: old version A, candidates B then A: found
    // becomes B, then A replaces it.
    for (const video::VideoDeviceInfo &device : now) {
        if (device.description != was.description)
            continue;
        // Of several cameras of one model, the one in the same port.
        if (!found || (device.version == was.version && found->version != was.version))
            found = device;
    }
    // The cache follows the camera, so later connects use the new entry. With no match the cache
    // is left as it was.
    if (found)
        m_devices[index] = *found;
    return found;
}

Status TCapture::Disconnect()
{
    // The recording is stopped only when the flag says one runs, and its error is returned. The
    // session is closed and the window hidden in every case.
    Status status;
    if (m_recording)
        status = m_session->stopRecording();
    m_recording = false;
    m_session->close();
    resizeWindow(0, 0);
    return status;
}

bool TCapture::DlgVideoSource()
{
    if (!m_session->isOpen())
        return false;
    video::VideoSourceDialog dialog(*m_session, m_panel);
    return runModal(dialog) == QDialog::Accepted;
}

Status TCapture::DlgVideoFormat(bool *Accepted)
{
    // An accepted dialog reports true even when the chosen format is invalid or unchanged; nothing
    // further happens then.
    if (Accepted)
        *Accepted = false;
    if (!m_session->isOpen())
        return {};
    video::VideoFormatDialog dialog(*m_session, m_panel);
    if (runModal(dialog) != QDialog::Accepted)
        return {};
    if (Accepted)
        *Accepted = true;
    const video::VideoDeviceInfo device = m_session->device();
    const video::VideoFormat previous = m_session->format();
    const video::VideoFormat chosen = dialog.chosenFormat();
    if (!chosen.isValid() || chosen == previous)
        return {};
    m_recording = false; // a new format ends a running recording
    Status status = m_session->setFormat(chosen);
    // Only a failure that left the session closed leads to reopening at the previous format. If
    // that reopen works, the size is taken from it but the setFormat error is still returned.
    if (!status && !m_session->isOpen()) {
        // The device would not take the new format: go back to the one that worked.
        if (!m_session->open(device, previous)) {
            resizeWindow(0, 0);
            return status;
        }
    }
    const QSize size = m_session->frameSize();
    m_videoWidth = size.width();
    m_videoHeight = size.height();
    resizeWindow(m_videoWidth, m_videoHeight);
    return status;
}

bool TCapture::DlgVideoCompression()
{
    // The dialog needs no open device; its options reach the session only when accepted.
    video::VideoCompressionDialog dialog(m_session->recordingOptions(), m_panel);
    if (runModal(dialog) != QDialog::Accepted)
        return false;
    m_session->setRecordingOptions(dialog.options());
    return true;
}

void TCapture::SetScale(bool Value)
{
    m_scale = Value;
    if (m_window)
        m_window->setStretch(Value);
    // Turning stretch on sizes the window to the panel. Turning it off leaves that size until
    // Connect or a format change resizes the window.
    if (Value && m_panel)
        resizeWindow(m_panel->width(), m_panel->height());
}

Status TCapture::StartRecord(const QString &FileName, qint64 Bytes)
{
    Q_UNUSED(Bytes);
    // Set only on success, so StopRecord and Disconnect skip stopping after a failed start.
    const Status status = m_session->startRecording(FileName);
    if (status)
        m_recording = true;
    return status;
}

Status TCapture::StopRecord()
{
    if (!m_recording)
        return {};
    // Cleared before stopping, so a failed stop still leaves the flag false.
    m_recording = false;
    return m_session->stopRecording();
}

Status TCapture::SaveDIB(const QString &FileName) { return m_session->saveFrame(FileName); }

QImage TCapture::CurrentFrame() const { return m_session->currentFrame(); }

void TCapture::SimulateDeviceLoss() { m_session->simulateDeviceLoss(); }

void TCapture::resizeWindow(int width, int height)
{
    if (m_window)
        m_window->setGeometry(0, 0, width, height);
}

void TCapture::pointerMoved(QPoint position)
{
    m_mouseX = position.x();
    m_mouseY = position.y();
    if (OnMouseMove)
        OnMouseMove(this, 0, m_mouseX, m_mouseY);
}

void TCapture::pointerPressed(int button, QPoint position)
{
    m_mouseX = position.x();
    m_mouseY = position.y();
    // Left and right presses share one LastPress. Unsigned arithmetic, as the tick count wraps.
    const std::uint32_t now = m_clock.tickCount();
    // Unsigned subtraction survives the wrap. With last 0xFFFFFF00 and now 0x40, the difference is
    // 0x140, which is 320 ms and so a double press. A first press within 400 ms of tick 0 also
    // counts as double, since LastPress starts at 0.
    if (now - m_lastPress <= kDoublePressMs) {
        if (OnDblClick)
            OnDblClick(this);
        // Resetting keeps a quick third press from pairing with the second.
        m_lastPress = 0;
        return;
    }
    if (OnMouseDown)
        OnMouseDown(this, button, m_mouseX, m_mouseY);
    // Taken after the handler, so the time it spent does not count towards the next press.
    m_lastPress = m_clock.tickCount();
}

void TCapture::pointerReleased(int button, QPoint position)
{
    m_mouseX = position.x();
    m_mouseY = position.y();
    // Releases are not timed and never touch LastPress.
    if (OnMouseUp)
        OnMouseUp(this, button, m_mouseX, m_mouseY);
}

void TCapture::deviceFailed(const QString &message)
{
    // The device is marked lost so the next Connect looks the camera up again.
    m_recording = false;
    m_deviceLost = true;
    resizeWindow(0, 0);
    if (OnError)
        OnError(this, message);
}

int TCapture::runModal(QDialog &dialog)
{
    // With a UserDialogs the dialog runs through it, where tests can act inside it; otherwise it
    // runs its own exec loop.
    return m_dialogs ? m_dialogs->runModal(dialog) : dialog.exec();
}

} // namespace tessaly
