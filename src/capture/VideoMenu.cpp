#include "capture/VideoMenu.h"

#include "capture/CameraDevice.h"
#include "capture/CameraProfile.h"
#include "capture/ShutterDetector.h"
#include "capture/TCapture.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/panels/CameraPanel.h"

#include <QCheckBox>
#include <QWidget>

namespace tessaly {

VideoMenu::VideoMenu(MainShared &shared, CameraPanel &ui, TCapture &capture, ShutterDetector &shutter, CameraDevice &device)
    : m_shared(shared), m_ui(ui), m_capture(capture), m_shutter(shutter), m_device(device)
{
}

void VideoMenu::N1Click() { m_capture.DlgVideoSource(); }

void VideoMenu::N2Click()
{
    const ShutterDetector::OwnWork work(m_shutter);
    bool accepted = false;
    const Status status = m_capture.DlgVideoFormat(&accepted);
    if (!status && !m_capture.Connected()) {
        // Neither the new format nor the old one could be had again.
        m_device.stop();
    }
    m_shared.context.report(status);
    m_ui.pance->resize(m_capture.VideoWidth() + 8, m_capture.VideoHeight() + 55);
    // The camera runs at the chosen format from now on: every start, after a recording and
    // after a restart, until another one is chosen. Choosing the one it runs at is a choice too:
    // it replaces a format the camera no longer offers.
    if (accepted && status && m_capture.Connected()) {
        m_shared.context.report(
            cameraprofile::saveFormat(m_shared.context.paths, m_capture.Device().description, m_capture.Format()));
    }
}

void VideoMenu::N5Click() { m_capture.DlgVideoCompression(); }

void VideoMenu::N6Click() { m_capture.SetScale(!m_capture.Scale()); }

void VideoMenu::RzCheckBox1Click()
{
    if (m_ui.RzCheckBox1->isChecked())
        N6Click();
}

} // namespace tessaly
