/*
 * Turns a login session's rights into refusal texts and puts them on the main window's controls.
 * Each SessionRights getter returns a null QString where the session may act, or else the sentence
 * the user is shown. allowControl and describeRefusal attach that text to a widget or action, and
 * allowControl enables the control exactly when the text is empty. applySession builds one
 * SessionRights and walks the header links, the notes, the pictures and the camera. Enabling and
 * descriptions are set both ways, so a later login overwrites an earlier one, but refused floating
 * panels are only hidden, never shown again here.
 */
#include "shell/SessionRights.h"

#include "controls/PictureButton.h"
#include "shell/HeaderLink.h"
#include "shell/MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

namespace tessaly {

namespace {

// Chooses only the wording of the confirming and amending refusals: any role that may not confirm
// and is not the front desk gets the trainee sentence.
bool frontDesk(const Session &session) { return session.role == Role::FrontDesk; }

} // namespace

// Callers test isEmpty(), so the null QString returned when the check passes means allowed.
// maintenance and clinicName both depend on mayMaintain, so changing that check moves both header
// links together.
QString SessionRights::maintenance() const
{
    return m_session.mayMaintain() ? QString() : QStringLiteral("只有管理员可以进行数据维护。");
}

QString SessionRights::clinicName() const
{
    return m_session.mayMaintain() ? QString() : QStringLiteral("只有管理员可以设置企业名称。");
}

QString SessionRights::notes() const
{
    return m_session.maySeeNotes() ? QString() : QStringLiteral("前台不能查看或填写诊断内容。");
}

// pictures, camera and report use the same maySeeNotes check as notes, so a role refused the notes
// loses all four areas at once.
QString SessionRights::pictures() const
{
    return m_session.maySeeNotes() ? QString() : QStringLiteral("前台不能查看诊断图片。");
}

QString SessionRights::camera() const
{
    return m_session.maySeeNotes() ? QString() : QStringLiteral("前台不能使用摄像头拍照。");
}

QString SessionRights::report() const
{
    return m_session.maySeeNotes() ? QString() : QStringLiteral("前台不能打印病历。");
}

// Has its own check, mayWriteVisits, separate from confirming, so a role can be allowed to write
// visits while still being refused confirmation.
QString SessionRights::visitWriting() const
{
    return m_session.mayWriteVisits() ? QString() : QStringLiteral("前台不能添加、修改或删除就诊记录。");
}

// Only mayConfirm decides the outcome; the role just selects the sentence. For example, a trainee
// gets the second text and the front desk the first.
QString SessionRights::confirming() const
{
    if (m_session.mayConfirm())
        return {};
    return frontDesk(m_session) ? QStringLiteral("前台不能确认就诊。") : QStringLiteral("实习医生不能确认就诊,请医生确认。");
}

// Uses the same check as confirming, so any role that may confirm may also amend.
QString SessionRights::amending() const
{
    if (m_session.mayConfirm())
        return {};
    return frontDesk(m_session) ? QStringLiteral("前台不能修正就诊记录。")
                                : QStringLiteral("实习医生不能修正已确认的就诊,请医生修正。");
}

// The description is written even when it is empty, which clears a reason left by an earlier, more
// limited login.
void allowControl(QWidget *control, const QString &refusal)
{
    control->setEnabled(refusal.isEmpty());
    control->setAccessibleDescription(refusal);
}

// An action has no accessible description, so the reason goes into the tooltip, and an allowed
// entry gets its own text back as the tooltip.
void allowControl(QAction *action, const QString &refusal)
{
    action->setEnabled(refusal.isEmpty());
    action->setToolTip(refusal.isEmpty() ? action->text() : refusal);
}

// Leaves the enabled state alone: the control's own logic keeps driving it, while its disabled
// container already blocks input.
void describeRefusal(QWidget *control, const QString &refusal) { control->setAccessibleDescription(refusal); }

void applySession(MainForm &ui, const Session &session)
{
    const SessionRights rights(session);

    allowControl(ui.linkMaintenance, rights.maintenance());
    allowControl(ui.linkClinicName, rights.clinicName());
    allowControl(ui.linkPrintPreview, rights.report());

    // The notes: their editors, their buttons and the floating toolbar and editor.
    const QString notes = rights.notes();
    // These editors and note buttons, plus the format toolbar frame RzPanel16 and the enlarged
    // editor frame RzPanel18, are disabled outright.
    for (QWidget *control : {static_cast<QWidget *>(ui.RxRichEdit1), static_cast<QWidget *>(ui.RxRichEdit2),
                             static_cast<QWidget *>(ui.RxRichEdit3), static_cast<QWidget *>(ui.DBMemo1),
                             static_cast<QWidget *>(ui.LbSpeedButton2), static_cast<QWidget *>(ui.LbSpeedButton3),
                             static_cast<QWidget *>(ui.LbSpeedButton4), static_cast<QWidget *>(ui.LbSpeedButton5),
                             static_cast<QWidget *>(ui.LbSpeedButton6), static_cast<QWidget *>(ui.LbSpeedButton7),
                             static_cast<QWidget *>(ui.LbSpeedButton8), static_cast<QWidget *>(ui.LbSpeedButton9),
                             static_cast<QWidget *>(ui.RzPanel16), static_cast<QWidget *>(ui.RzPanel18)})
        allowControl(control, notes);
    // These buttons sit inside the two frames disabled just above, so they only receive the reason
    // and their own enabling stays untouched.
    for (QWidget *control : {static_cast<QWidget *>(ui.RzToolButton1), static_cast<QWidget *>(ui.RzToolButton2),
                             static_cast<QWidget *>(ui.RzToolButton3), static_cast<QWidget *>(ui.RzToolButton4),
                             static_cast<QWidget *>(ui.RzToolButton5), static_cast<QWidget *>(ui.RzToolButton7),
                             static_cast<QWidget *>(ui.RzToolButton8), static_cast<QWidget *>(ui.RzToolButton9),
                             static_cast<QWidget *>(ui.RzToolButton10), static_cast<QWidget *>(ui.RzToolButton11),
                             static_cast<QWidget *>(ui.RzToolButton12), static_cast<QWidget *>(ui.ASActiveButton8)})
        describeRefusal(control, notes);
    // Hiding happens only on refusal. A later allowed login does not reopen these panels, and the
    // shadow RzPanel17 is hidden without being disabled.
    if (!notes.isEmpty()) {
        for (QWidget *floating : {static_cast<QWidget *>(ui.RzPanel16), static_cast<QWidget *>(ui.RzPanel17),
                                  static_cast<QWidget *>(ui.RzPanel18)})
            floating->hide();
        // Whatever the enlarged editor held of another person's visit goes with it.
        ui.RxRichEdit3->clear();
    }

    // The pictures: the large grid and the page of thumbnails.
    const QString pictures = rights.pictures();
    allowControl(ui.DBCtrlGrid1, pictures);
    allowControl(ui.DBCtrlGrid2, pictures);
    // The thumbnail page is refused through its tab index, so the user cannot switch to it, rather
    // than only disabling the widget inside.
    ui.RzPageControl1->setTabEnabled(ui.RzPageControl1->indexOf(ui.TabSheet2), pictures.isEmpty());

    // The camera: its controls, whose own enabling follows the device, inside a container that
    // is refused as a whole; its settings panel and its video window.
    const QString camera = rights.camera();
    // The whole camera container is disabled here, which is why its buttons below only receive the
    // reason.
    allowControl(ui.RzPanel7, camera);
    for (QWidget *control : {static_cast<QWidget *>(ui.sbStart), static_cast<QWidget *>(ui.sbStop),
                             static_cast<QWidget *>(ui.sbSZ), static_cast<QWidget *>(ui.SpeedButton1),
                             static_cast<QWidget *>(ui.SpeedButton2), static_cast<QWidget *>(ui.ASActiveButton1),
                             static_cast<QWidget *>(ui.CheckBox1)})
        describeRefusal(control, camera);
    // The link, the settings panel and the video window are disabled as well, so none of them can
    // start the camera.
    allowControl(ui.linkCameraSettings, camera);
    allowControl(ui.RzPanel14, camera);
    allowControl(ui.RzPanel9, camera);
    // The video window, the settings panel and their two shadows are closed together so no refused
    // camera view stays on screen.
    if (!camera.isEmpty()) {
        for (QWidget *floating : {static_cast<QWidget *>(ui.RzPanel9), static_cast<QWidget *>(ui.RzPanel10),
                                  static_cast<QWidget *>(ui.RzPanel12), static_cast<QWidget *>(ui.RzPanel14)})
            floating->hide();
    }
}

} // namespace tessaly
