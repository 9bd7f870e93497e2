#pragma once

#include "platform/database/RecordSet.h"
#include "shell/MainForm.h"

#include <QStringList>
#include <QWidget>

#include <functional>

namespace tessaly {

struct AppContext;
class BackupRunner;
class CameraArea;
class IdleLock;
class MainShared;
class NotesArea;
class OtherWorkstations;
class PictureArea;
class PatientRecords;
class VisitRecords;
class VisitConfirmation;
struct Session;

// The main window. It owns the three record sets of the patient → visit → picture chain and the
// controls; the handlers of each area of the window live with their subsystem.
class TfmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfmMain(AppContext &context, QWidget *parent = nullptr);
    ~TfmMain() override;

    // Runs the login and the rest of start-up. False when the program is to end (no login).
    bool FormCreate();

    AppContext &context() const { return m_context; }

    MainForm ui;
    db::RecordSet ADOQueryUserInfo;
    db::RecordSet ADOQueryMaster;
    db::RecordSet ADOQueryPic;

    // Keyboard preview: Enter moves to the next control and F12 closes the window. Off while the
    // diagnosis or treatment-plan editor has the focus.
    bool KeyPreview = true;

    // Shows the window centred on the screen.
    void FormShow();

    // Sets the window for who logged in (kept in the context): what their role may not use is
    // disabled with the reason, and the visits are read again with what they may see. Called
    // after every login.
    void applySession(const Session &session);

    void Label8Click();
    void Label12Click();
    void Label29Click();
    void Label38Click();

    MainShared *shared = nullptr;
    VisitRecords *visits = nullptr;
    VisitConfirmation *confirmation = nullptr;
    PatientRecords *patients = nullptr;
    NotesArea *notes = nullptr;
    PictureArea *pictures = nullptr;
    CameraArea *camera = nullptr;
    OtherWorkstations *others = nullptr;
    // Locks the program after a while without input (set up by FormCreate).
    IdleLock *idleLock = nullptr;
    // The automatic copies (set up by FormCreate).
    BackupRunner *backups = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Saves what is being edited when the user wants it; false when that save failed and the
    // window must stay open.
    bool FormCloseQuery();
    bool FormKeyDown(QKeyEvent *event);

    AppContext &m_context;
};

} // namespace tessaly
