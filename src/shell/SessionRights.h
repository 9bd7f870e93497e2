#pragma once

#include "shell/Session.h"

#include <QString>

class QAction;
class QWidget;

namespace tessaly {

struct MainForm;

// What the person logged in may not do on the main window, each said as they are told it: an
// empty text where they may. 管理员 may do everything; 医生 all but maintenance and the clinic's
// settings; 实习医生 as 医生 but never confirms; 前台 the patients and the search, and of a visit
// only its date, doctors and case number.
class SessionRights {
public:
    explicit SessionRights(const Session &session) : m_session(session) {}

    QString maintenance() const;
    QString clinicName() const;
    // The visit's notes: the diagnosis, the treatment plan, the complaint and the remarks.
    QString notes() const;
    QString pictures() const;
    QString camera() const;
    QString report() const;
    // Adding, changing and deleting visits.
    QString visitWriting() const;
    // Confirming a visit, and amending a confirmed one.
    QString confirming() const;
    QString amending() const;

private:
    Session m_session;
};

// Enables a control the user may use, and disables one they may not with the reason as its
// accessible description (and as its tooltip for a menu entry).
void allowControl(QWidget *control, const QString &refusal);
void allowControl(QAction *action, const QString &refusal);
// The reason only, on a control inside a container that allowControl disabled: its own enabled
// state stays its area's business.
void describeRefusal(QWidget *control, const QString &refusal);

// Sets the main window's controls for the session's role, once after a login (and again after
// another person logs in): the header links, the notes, the pictures and the camera. A floating
// panel of a part the role may not use is closed. The visit panel's controls follow the visit
// and are set by the visit records.
void applySession(MainForm &ui, const Session &session);

} // namespace tessaly
