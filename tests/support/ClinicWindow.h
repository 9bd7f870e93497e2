#pragma once

#include "app/TfmMain.h"
#include "platform/base/Clock.h"
#include "platform/base/Paths.h"
#include "platform/base/Status.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"
#include "support/ScriptedDialogs.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tessaly {
class CameraArea;
}

namespace tessaly::test {

// The real main window over an installation, after a login with the initial password, as a
// person finds it at start-up: the data module's connection, the three record sets and every
// area the window hosts, with the camera area on the test-pattern device. Boxes are scripted
// through dialogs; the clock stands at 5 January 2026.
class ClinicWindow {
public:
    explicit ClinicWindow(const Paths &paths);
    ~ClinicWindow();
    ClinicWindow(const ClinicWindow &) = delete;
    ClinicWindow &operator=(const ClinicWindow &) = delete;

    // False when the database could not be opened or the login failed (the boxes say why).
    bool loggedIn() const { return m_loggedIn; }

    TfmMain &main() const { return *m_main; }
    MainForm &ui() const { return m_main->ui; }
    // Null when this build has no camera area.
    CameraArea *camera() const { return m_camera; }

    db::RecordSet &patients() const { return m_main->ADOQueryUserInfo; }
    db::RecordSet &visits() const { return m_main->ADOQueryMaster; }
    db::RecordSet &pictures() const { return m_main->ADOQueryPic; }

    // 新增, the name typed into the name box, and the focus leaving it: the patient is saved and
    // its first visit started. False with the reason in the boxes when that did not happen.
    bool enterNewPatient(const QString &name);
    // Starts the camera on the current visit. False when it did not start.
    bool startCamera();
    // The snapshot button: the current frame becomes a picture row of the current visit (or, in
    // a build without the camera area, a JPEG of a drawn frame is appended the way it does).
    bool snapshot();
    // The caption panel of the current picture: opened, the text typed, closed (which posts).
    bool writeCaption(const QString &text);

    // The first value of a one-column statement, or -1.
    qint64 count(const QString &sql);
    // The diagnosis stored for a visit, as text.
    QString storedDiagnosis(qint64 visit);

    ScriptedDialogs dialogs;
    ManualClock clock;
    TqimuDM dm;
    AppContext context;

private:
    std::unique_ptr<TfmMain> m_main;
    CameraArea *m_camera = nullptr;
    bool m_loggedIn = false;
};

} // namespace tessaly::test
