#include "support/ClinicWindow.h"

#include "app/TfmLogin.h"
#include "controls/PasswordEdit.h"
#include "pictures/PictureArea.h"
#include "platform/database/RecordSet.h"
#include "platform/dbcontrols/FieldLink.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/richtext/RtfReader.h"
#include "records/PatientRecords.h"
#include "shell/MainShared.h"

#ifdef TESSALY_HAVE_CAMERA_AREA
#include "capture/CameraArea.h"
#include "platform/video/VideoDevices.h"
#endif

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

namespace tessaly::test {

ClinicWindow::ClinicWindow(const Paths &paths)
{
    context.paths = paths;
    context.clock = &clock;
    context.dialogs = &dialogs;
    // The clinic's copies are shown by the tests of them; elsewhere they would only add rows
    // to the history at moments of their own.
    context.automaticBackups = false;
    context.dm = &dm;
    // What a bound control cannot store goes to the error box, as at start-up.
    db::FieldLink::setErrorReporter([this](const QString &text) { dialogs.error(text); });
    if (!dm.DataModuleCreate(context.paths, dialogs))
        return;

#ifdef TESSALY_HAVE_CAMERA_AREA
    // The device list start-up reads holds the test-pattern camera as driver 0.
    video::setTestPatternListed(true);
#endif
    m_main = std::make_unique<TfmMain>(context);
#ifdef TESSALY_HAVE_CAMERA_AREA
    // The window hosts the camera area; one joins it as the window would where it does not yet.
    m_camera = m_main->findChild<CameraArea *>();
    if (!m_camera)
        m_camera = new CameraArea(*m_main->shared, m_main->ui);
    m_camera->cameraNames = [] { return QStringList(); }; // no input devices to watch
#endif
    dialogs.modalActions.enqueue([](QDialog &dialog) {
        auto &login = static_cast<TfmLogin &>(dialog);
        login.edPass->setText(QStringLiteral("888888"));
        login.OKClick();
        return login.result();
    });
    m_loggedIn = m_main->FormCreate();
    if (m_loggedIn) {
        m_main->FormShow();
        dialogs.shown.clear(); // the login dialog; what start-up said stays out of a test's way
    }
}

ClinicWindow::~ClinicWindow()
{
    m_main.reset();
    db::FieldLink::setErrorReporter([](const QString &text) { qWarning("%s", qUtf8Printable(text)); });
}

bool ClinicWindow::enterNewPatient(const QString &name)
{
    ui().sbAdd->click();
    // Typed, as an input method commits it: the bound box puts the set into insert state.
    ui().DBEdit1->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(name);
    QApplication::sendEvent(ui().DBEdit1, &typed);
    m_main->patients->DBEdit1Exit();
    return patients().state() == db::RecordSet::State::Edit
           && visits().state() == db::RecordSet::State::Insert;
}

bool ClinicWindow::startCamera()
{
#ifdef TESSALY_HAVE_CAMERA_AREA
    m_camera->sbStartClick();
    return m_camera->Capture.Connected();
#else
    return true;
#endif
}

bool ClinicWindow::snapshot()
{
#ifdef TESSALY_HAVE_CAMERA_AREA
    return m_camera->ASActiveButton1Click();
#else
    // What the snapshot does with a frame: patient and visit posted, then a picture row of the
    // visit holding the JPEG's bytes.
    for (db::RecordSet *set : {&patients(), &visits()}) {
        if (set->isEditing() && !set->post())
            return false;
    }
    const QString visit = visits().fieldByName(u"id").asString();
    if (visit.isEmpty())
        return false;
    db::RecordSet &pics = pictures();
    pics.setSql(QStringLiteral("select * from 诊断图 where 诊断ID=") + visit);
    if (!pics.open() || !pics.append())
        return false;
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor::fromHsv(int(clock.tickCount() % 360), 200, 200));
    QPainter(&frame).drawText(frame.rect(), Qt::AlignCenter, QString::number(clock.tickCount()));
    clock.advance(37);
    const Result<QByteArray> jpeg = jpeg::encode(frame, 90);
    if (!jpeg || !pics.fieldByName(u"图像").setBytes(*jpeg) || !pics.post()) {
        pics.cancel();
        return false;
    }
    return true;
#endif
}

bool ClinicWindow::writeCaption(const QString &text)
{
    PictureArea &area = *m_main->pictures;
    area.ASActiveButton4Click();
    QPlainTextEdit *memo = area.DBMemo2();
    memo->setFocus();
    memo->setPlainText(text); // the bound memo starts edit state and writes the field
    area.ASActiveButton5Click();
    return pictures().state() == db::RecordSet::State::Browse
           && pictures().fieldByName(u"说明").asString() == text;
}

QString ClinicWindow::storedDiagnosis(qint64 visit)
{
    db::RecordSet set(dm.ADOCqm);
    set.setSql(QStringLiteral("select 医生诊断 from 诊断表 where ID=?"), {visit});
    if (!set.open() || set.recordCount() != 1)
        return QStringLiteral("(no such visit)");
    QTextDocument note;
    (void)richtext::readRtf(set.fields(0).asBytes(), &note);
    return note.toPlainText();
}

qint64 ClinicWindow::count(const QString &sql)
{
    db::RecordSet set(dm.ADOCqm);
    set.setSql(sql);
    return set.open() ? set.fields(0).asInteger() : -1;
}

} // namespace tessaly::test
