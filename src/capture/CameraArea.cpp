/*
 * Builds the main window's camera controls and routes each control's signal to a one-line method
 * that forwards it to the part owning that job. The parts share Capture and m_shutter by
 * reference, and some take other parts, so the members are built in declaration order, each after
 * everything handed to it. Presses from the buttons' input device follow the same forwarding path
 * as the controls.
 */
#include "capture/CameraArea.h"

#include "controls/PictureButton.h"
#include "platform/video/ButtonWatcher.h"
#include "platform/video/VideoDevices.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/panels/CameraPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace tessaly {

namespace {

// The default for cameraNames: the descriptions of the V4L2 devices only. The device list is read
// again at each call, so a camera plugged in later is found the next time the switch is turned on.
QStringList listedCameras()
{
    QStringList names;
    for (const video::VideoDeviceInfo &device : video::listDevices()) {
        if (device.kind == video::VideoDeviceInfo::Kind::V4L2)
            names.append(device.description);
    }
    return names;
}

} // namespace

// Capture is declared first and built first, and m_device comes before m_menu and m_recording,
// which take it. m_shutterButtons keeps a reference to the cameraNames member, not a copy, so
// assigning a new function to cameraNames later changes which cameras it watches.
CameraArea::CameraArea(MainShared &shared, CameraPanel &ui)
    : QObject(shared.window),
      Capture(ui.pance, *shared.context.clock, shared.context.dialogs),
      cameraNames(listedCameras),
      m_shared(shared), m_ui(ui),
      m_shutter(*shared.context.clock),
      m_buttons(new video::ButtonWatcher(this)),
      m_device(shared, ui, Capture, m_shutter),
      m_menu(shared, ui, Capture, m_shutter, m_device),
      m_recording(shared, ui, Capture, m_shutter, m_device),
      m_snapshot(shared, ui, Capture, m_shutter),
      m_settings(shared, ui, m_shutter),
      m_shutterButtons(shared, ui, m_shutter, m_snapshot, *m_buttons, cameraNames)
{
    // Pointer presses over the video do nothing in this window.
    Capture.OnMouseDown = [](TCapture *, int, int, int) {};
    Capture.OnDblClick = [](TCapture *) {};
    // A device error goes to CameraDevice::failed, which keeps the preview going if the capture is
    // still connected and otherwise stops the device, then shows the message.
    Capture.OnError = [this](TCapture *, const QString &message) { m_device.failed(message); };

    // Each control is wired to the forwarder of the same name below.
    connect(ui.sbStart, &QToolButton::clicked, this, &CameraArea::sbStartClick);
    connect(ui.sbStop, &QToolButton::clicked, this, &CameraArea::sbStopClick);
    // ASActiveButton1Click returns whether a picture row was stored; the lambda drops that result
    // for the button.
    connect(ui.ASActiveButton1, &PictureButton::clicked, this, [this] { ASActiveButton1Click(); });
    connect(ui.N1, &QAction::triggered, this, &CameraArea::N1Click);
    connect(ui.N2, &QAction::triggered, this, &CameraArea::N2Click);
    connect(ui.N5, &QAction::triggered, this, &CameraArea::N5Click);
    connect(ui.N6, &QAction::triggered, this, &CameraArea::N6Click);
    connect(ui.RzCheckBox1, &QCheckBox::clicked, this, &CameraArea::RzCheckBox1Click);
    connect(ui.SpeedButton1, &QToolButton::clicked, this, &CameraArea::SpeedButton1Click);
    connect(ui.SpeedButton2, &QToolButton::clicked, this, &CameraArea::SpeedButton2Click);
    connect(ui.LbSpeedButton1, &QToolButton::clicked, this, &CameraArea::LbSpeedButton1Click);
    connect(ui.ASActiveButton6, &PictureButton::clicked, this, &CameraArea::ASActiveButton6Click);
    connect(ui.ASActiveButton7, &PictureButton::clicked, this, &CameraArea::ASActiveButton7Click);
    connect(ui.CheckBox1, &QCheckBox::clicked, this, &CameraArea::CheckBox1Click);
    connect(ui.TimerPhoto, &QTimer::timeout, this, &CameraArea::TimerPhotoTimer);
    connect(ui.Timer1, &QTimer::timeout, this, &CameraArea::Timer1Timer);
    connect(ui.RzButton1, &QPushButton::clicked, this, &CameraArea::RzButton1Click);
    connect(ui.RzButton2, &QPushButton::clicked, this, &CameraArea::RzButton2Click);
    connect(ui.RzButton3, &QPushButton::clicked, this, &CameraArea::RzButton3Click);
    connect(ui.Button2, &QPushButton::clicked, this, &CameraArea::Button2Click);
    connect(ui.Button3, &QPushButton::clicked, this, &CameraArea::Button3Click);
    connect(ui.TimerJC, &QTimer::timeout, this, &CameraArea::TimerJCTimer);
    // A press of the camera's own button takes a snapshot only while the switch is on and the
    // snapshot button is enabled; ShutterButtons checks both.
    connect(m_buttons, &video::ButtonWatcher::pressed, this, &CameraArea::CameraButtonPressed);

    // Recordings are not on drive C here: the hint names the folder they go to.
    ui.SpeedButton1->setToolTip(QStringLiteral("录像 [ 保存在%1下面 ]")
                                    .arg(QDir::toNativeSeparators(shared.context.paths.homeDir)));
}

CameraArea::~CameraArea() = default;

// Capture fills a fresh, empty list in place.
QStringList CameraArea::EnumDrivers()
{
    QStringList drivers;
    Capture.EnumDrivers(drivers);
    return drivers;
}

void CameraArea::ReadCameraSettings() { m_settings.ReadCameraSettings(); }

void CameraArea::sbStartClick() { m_device.start(); }
void CameraArea::sbStopClick() { m_device.stop(); }
// The video window's close button stops the device just as sbStop does.
void CameraArea::ASActiveButton7Click() { m_device.stop(); }

void CameraArea::N1Click() { m_menu.N1Click(); }
void CameraArea::N2Click() { m_menu.N2Click(); }
void CameraArea::N5Click() { m_menu.N5Click(); }
void CameraArea::N6Click() { m_menu.N6Click(); }
void CameraArea::RzCheckBox1Click() { m_menu.RzCheckBox1Click(); }

void CameraArea::SpeedButton1Click() { m_recording.SpeedButton1Click(); }
void CameraArea::SpeedButton2Click() { m_recording.SpeedButton2Click(); }

// The result of Snapshot::take is passed on, so a caller can tell whether a row was stored.
bool CameraArea::ASActiveButton1Click() { return m_snapshot.take(); }

void CameraArea::LbSpeedButton1Click() { m_settings.LbSpeedButton1Click(); }
void CameraArea::ASActiveButton6Click() { m_settings.ASActiveButton6Click(); }

void CameraArea::CheckBox1Click() { m_shutterButtons.CheckBox1Click(); }
// The timer ticks and the shutter buttons all go to ShutterButtons, which shares m_shutter and
// m_snapshot with the other parts.
void CameraArea::CameraButtonPressed() { m_shutterButtons.CameraButtonPressed(); }
void CameraArea::TimerPhotoTimer() { m_shutterButtons.TimerPhotoTimer(); }
void CameraArea::Timer1Timer() { m_shutterButtons.Timer1Timer(); }
void CameraArea::RzButton1Click() { m_shutterButtons.RzButton1Click(); }
void CameraArea::RzButton2Click() { m_shutterButtons.RzButton2Click(); }
void CameraArea::RzButton3Click() { m_shutterButtons.RzButton3Click(); }
void CameraArea::Button2Click() { m_shutterButtons.Button2Click(); }
void CameraArea::Button3Click() { m_shutterButtons.Button3Click(); }
void CameraArea::TimerJCTimer() { m_shutterButtons.TimerJCTimer(); }

} // namespace tessaly
