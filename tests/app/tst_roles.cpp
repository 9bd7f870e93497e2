// What each role may use on the main window: the controls refused to it, disabled and saying
// why to assistive technology; the front desk's window, which never receives a visit's notes
// or pictures; and the handlers that refuse what their disabled control would have started.

#include "app/TfmMain.h"
#include "pictures/PictureArea.h"
#include "platform/database/Database.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/text/Fonts.h"
#include "records/PatientRecords.h"
#include "records/VisitRecords.h"
#include "report/ReportLink.h"
#include "shell/MainForm.h"
#include "shell/MainShared.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace tessaly;

// Registers Role so it can serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(tessaly::Role)

namespace {

// These must match SessionRights word for word, because the tests compare the exact refusal texts.
const QString kMaintenance = QStringLiteral("只有管理员可以进行数据维护。");
const QString kClinicName = QStringLiteral("只有管理员可以设置企业名称。");
const QString kNotes = QStringLiteral("前台不能查看或填写诊断内容。");
const QString kPictures = QStringLiteral("前台不能查看诊断图片。");
const QString kCamera = QStringLiteral("前台不能使用摄像头拍照。");
const QString kReport = QStringLiteral("前台不能打印病历。");
const QString kVisits = QStringLiteral("前台不能添加、修改或删除就诊记录。");

// The note columns are seeded with the bytes the program's own RTF writer produces from plain
// text.
QByteArray rtfOf(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    return richtext::writeRtf(document);
}

// Listed as Clinic's first base so it is built first: the database exists, and program is
// constructed, before ClinicWindow opens it with program.paths().
struct FreshProgram {
    FreshProgram() { program.makeDatabase(); }
    test::TempProgram program;
};

// The main window over a clinic with one patient who has one visit with notes and a picture,
// logged in as whoever a test says.
struct Clinic : FreshProgram, test::ClinicWindow {
    // qFatal aborts the whole run, because a constructor cannot use QVERIFY to fail a single test.
    Clinic() : ClinicWindow(program.paths())
    {
        if (!loggedIn())
            qFatal("login failed");
        // run returns the new row's id, which links the visit to the patient and the picture to
        // the visit.
        patient = run(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {QStringLiteral("张三")});
        visit = run(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊时间, 就诊次数, 主治医生, 诊断医生, 患者主述, 备注, "
                                   "医生诊断, 治疗方案) values (?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
                    {patient, QStringLiteral("20260105001"), QStringLiteral("2026-01-05 00:00:00"),
                     QStringLiteral("王医生"), QStringLiteral("李医生"), QStringLiteral("右下牙痛两周"),
                     QStringLiteral("青霉素过敏"), rtfOf(QStringLiteral("深龋")), rtfOf(QStringLiteral("根管治疗"))});
        // A 64 by 48 frame encoded as JPEG at quality 90; if encoding fails, an empty byte array
        // is stored instead.
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(Qt::darkCyan);
        run(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"),
            {visit, jpeg::encode(frame, 90).valueOr(QByteArray()), QStringLiteral("右下6")});
    }

    // Any failing statement aborts the run and names the SQL. The result is the last inserted id,
    // or -1 when there is none.
    qint64 run(const QString &sql, const std::vector<QVariant> &params)
    {
        const Result<qint64> done = dm.ADOCqm.execute(sql, params);
        if (!done)
            qFatal("%s: %s", qPrintable(sql), qPrintable(done.error()));
        return dm.ADOCqm.lastInsertId().valueOr(-1);
    }

    // A login as the role, as the login window leaves it.
    void logIn(Role role, const QString &user)
    {
        // Builds the session the way the login window would, then applies it to the window just as
        // a real login does.
        Session session;
        session.user = user;
        session.role = role;
        session.personalLogins = true;
        context.session = session;
        QVERIFY(dm.ADOCqm.setWriter(user).ok());
        main().applySession(context.session);
    }

    void showPatient()
    {
        // Narrows the patient set to the seeded patient, so its one visit and picture are the ones
        // loaded.
        patients().setSql(QStringLiteral("select * from 患者信息 where ID=?"), {patient});
        QVERIFY(patients().open().ok());
    }

    qint64 patient = 0;
    qint64 visit = 0;
};

QString userOf(Role role)
{
    // Each role gets its own user name; an out-of-range value gives an empty name.
    switch (role) {
    case Role::Administrator:
        return QStringLiteral("管理员");
    case Role::Doctor:
        return QStringLiteral("张医生");
    case Role::Trainee:
        return QStringLiteral("小刘");
    case Role::FrontDesk:
        return QStringLiteral("前台小王");
    }
    return {};
}

} // namespace

class TestRoles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installFontsAndTranslations(); }
    void controls_data();
    void controls();
    void frontDeskNeverReceivesNotesOrPictures_data();
    void frontDeskNeverReceivesNotesOrPictures();
    void frontDeskEntersPatientsButNoVisits();
    void refusedHandlersSayWhy_data();
    void refusedHandlersSayWhy();
};

void TestRoles::controls_data()
{
    QTest::addColumn<Role>("role");
    QTest::addColumn<QString>("control"); // objectName of a widget or of a menu entry
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("why"); // the accessible description (a menu entry's tooltip)

    // Rows are named "role: control". An empty why means the control is expected to be allowed
    // with its description cleared.
    const auto row = [](Role role, const char *control, bool enabled, const QString &why = QString()) {
        QTest::addRow("%s: %s", qPrintable(roleName(role)), control) << role << QString::fromLatin1(control) << enabled << why;
    };
    // 管理员: everything.
    for (const char *control : {"Label29", "Label12", "Label26", "Label8", "RxRichEdit1", "DBMemo1", "DBCtrlGrid1",
                                "RzPanel7", "sbConfirm", "RzDBComboBox5", "sbAdd", "sbFind"})
        row(Role::Administrator, control, true);
    // N8 is a menu entry, so the check reads its tooltip, which equals its text when allowed.
    row(Role::Administrator, "N8", true, QStringLiteral("添加当前患者诊断信息"));

    // 医生: no maintenance and no clinic settings; the rest, confirming included.
    row(Role::Doctor, "Label29", false, kMaintenance);
    row(Role::Doctor, "Label12", false, kClinicName);
    for (const char *control : {"Label26", "Label8", "RxRichEdit1", "RxRichEdit2", "DBMemo1", "LbSpeedButton4",
                                "DBCtrlGrid1", "DBCtrlGrid2", "RzPanel7", "sbConfirm", "RzDBComboBox5", "RzDBComboBox2"})
        row(Role::Doctor, control, true);
    // This refusal does not come from SessionRights: the seeded visit is unconfirmed, and the
    // visit panel's own state disables amending.
    row(Role::Doctor, "sbAmend", false, QStringLiteral("这次就诊还没有确认,可以直接修改。"));

    // 实习医生: as a doctor, but a doctor confirms.
    row(Role::Trainee, "Label29", false, kMaintenance);
    row(Role::Trainee, "Label12", false, kClinicName);
    row(Role::Trainee, "sbConfirm", false, QStringLiteral("实习医生不能确认就诊,请医生确认。"));
    row(Role::Trainee, "sbAmend", false, QStringLiteral("实习医生不能修正已确认的就诊,请医生修正。"));
    for (const char *control : {"Label26", "RxRichEdit1", "DBMemo1", "DBCtrlGrid1", "RzPanel7", "RzDBComboBox5"})
        row(Role::Trainee, control, true);
    row(Role::Trainee, "N8", true, QStringLiteral("添加当前患者诊断信息"));

    // 前台: patients and the search; of a visit only what identifies it.
    row(Role::FrontDesk, "Label29", false, kMaintenance);
    row(Role::FrontDesk, "Label12", false, kClinicName);
    // Label26 is the print preview link, refused through report; Label8 is the camera settings
    // link, refused through camera.
    row(Role::FrontDesk, "Label26", false, kReport);
    row(Role::FrontDesk, "Label8", false, kCamera);
    // RzToolButton2, and sbStart, ASActiveButton1 and CheckBox1 below, read as disabled only
    // because their container is disabled; describeRefusal itself never disables them.
    for (const char *control : {"RxRichEdit1", "RxRichEdit2", "RxRichEdit3", "DBMemo1", "LbSpeedButton4",
                                "LbSpeedButton9", "RzToolButton2", "RzPanel18"})
        row(Role::FrontDesk, control, false, kNotes);
    for (const char *control : {"DBCtrlGrid1", "DBCtrlGrid2"})
        row(Role::FrontDesk, control, false, kPictures);
    for (const char *control : {"RzPanel7", "sbStart", "ASActiveButton1", "CheckBox1", "RzPanel14"})
        row(Role::FrontDesk, control, false, kCamera);
    row(Role::FrontDesk, "sbConfirm", false, QStringLiteral("前台不能确认就诊。"));
    row(Role::FrontDesk, "sbAmend", false, QStringLiteral("前台不能修正就诊记录。"));
    // Refusing visit writing is handled outside applySession; N8 and N7 are menu entries and are
    // checked by their tooltips.
    for (const char *control : {"RzDBComboBox5", "RzDBComboBox2", "N8", "N7"})
        row(Role::FrontDesk, control, false, kVisits);
    // The front desk keeps the patient buttons and the fields that identify a visit.
    for (const char *control : {"sbAdd", "sbEdit", "sbFind", "DBEdit1", "DBEdit8", "RzDBDateTimeEdit1", "FlatDBGridjd1"})
        row(Role::FrontDesk, control, true);
}

void TestRoles::controls()
{
    QFETCH(Role, role);
    QFETCH(QString, control);
    QFETCH(bool, enabled);
    QFETCH(QString, why);
    // Each row builds a fresh clinic and window, so nothing carries over from another role's
    // login.
    Clinic c;
    c.logIn(role, userOf(role));
    c.showPatient();
    QCOMPARE(c.visits().recordCount(), 1);

    // An objectName is looked up as a widget first, then as an action; a name found as neither
    // fails the test and is named in the message.
    if (auto *widget = c.main().findChild<QWidget *>(control)) {
        QCOMPARE(widget->isEnabled(), enabled);
        QCOMPARE(widget->accessibleDescription(), why);
        return;
    }
    auto *entry = c.main().findChild<QAction *>(control);
    QVERIFY2(entry, qPrintable(control));
    QCOMPARE(entry->isEnabled(), enabled);
    QCOMPARE(entry->toolTip(), why);
}

void TestRoles::frontDeskNeverReceivesNotesOrPictures_data()
{
    QTest::addColumn<bool>("doctorFirst"); // a doctor used the window before the front desk logged in
    QTest::newRow("logged in as the front desk") << false;
    QTest::newRow("the front desk after a doctor") << true;
}

void TestRoles::frontDeskNeverReceivesNotesOrPictures()
{
    QFETCH(bool, doctorFirst);
    Clinic c;
    // The doctor's login first fills the editors and the picture set, so this case checks that a
    // following front-desk login removes them.
    if (doctorFirst) {
        c.logIn(Role::Doctor, QStringLiteral("张医生"));
        c.showPatient();
        QCOMPARE(c.ui().RxRichEdit1->toPlainText(), QStringLiteral("深龋"));
        QCOMPARE(c.pictures().recordCount(), 1);
    }
    // Whatever reaches the notes' editors while the front desk is logged in (the bound complaint
    // box is filled with its signals blocked: its state afterwards and the row's columns tell).
    QStringList shown;
    // Only text that arrives after this flag is set counts, and an editor being cleared to empty
    // is ignored.
    bool frontDesk = false;
    for (QTextEdit *editor : {c.ui().RxRichEdit1, c.ui().RxRichEdit2, c.ui().RxRichEdit3}) {
        QObject::connect(editor, &QTextEdit::textChanged, editor, [&shown, &frontDesk, editor] {
            if (frontDesk && !editor->toPlainText().isEmpty())
                shown << editor->toPlainText();
        });
    }

    frontDesk = true;
    c.logIn(Role::FrontDesk, QStringLiteral("前台小王"));
    c.showPatient();
    // Moves to the visit row so its bound fields are filled before they are inspected.
    QVERIFY(c.visits().first().ok());

    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'|')));
    for (QTextEdit *editor : {c.ui().RxRichEdit1, c.ui().RxRichEdit2, c.ui().RxRichEdit3})
        QVERIFY(editor->toPlainText().isEmpty());
    QVERIFY(c.ui().DBMemo1->toPlainText().isEmpty());
    // The notes were not even read: the visit's row lacks them.
    for (const char16_t *column : {u"医生诊断", u"治疗方案", u"患者主述", u"备注"})
        QVERIFY(!c.visits().fieldByName(column).exists());
    QCOMPARE(c.pictures().recordCount(), 0);
    // What identifies the visit is there.
    QCOMPARE(c.ui().DBEdit8->text(), QStringLiteral("20260105001"));
    QCOMPARE(c.ui().RzDBDateTimeEdit1->date(), QDate(2026, 1, 5));
    QCOMPARE(c.ui().RzDBComboBox2->currentText(), QStringLiteral("王医生"));
    QCOMPARE(c.ui().RzDBComboBox5->currentText(), QStringLiteral("李医生"));
    // A snapshot that came anyway (a handpiece button) is refused.
    const Status added = c.main().shared->addPicture([](db::RecordSet &) { return Status(); });
    QCOMPARE(added.error(), kPictures);
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断图")), 1);
}

void TestRoles::frontDeskEntersPatientsButNoVisits()
{
    Clinic c;
    c.logIn(Role::FrontDesk, QStringLiteral("前台小王"));
    c.showPatient();
    // 修改 edits the patient; the visit stays as it is.
    c.ui().sbEdit->click();
    QCOMPARE(c.patients().state(), db::RecordSet::State::Edit);
    QCOMPARE(c.visits().state(), db::RecordSet::State::Browse);
    QVERIFY(c.dialogs.texts(QStringLiteral("error")).isEmpty());
    c.ui().sbCancel->click();

    // A new patient is saved without a visit being started.
    c.ui().sbAdd->click();
    c.ui().DBEdit1->setText(QStringLiteral("李四"));
    // The name field's exit handler is called directly to trigger the save that a real focus
    // change would cause.
    c.main().patients->DBEdit1Exit();
    QCOMPARE(c.count(QStringLiteral("select count(*) from 患者信息")), 2);
    QCOMPARE(c.visits().state(), db::RecordSet::State::Browse);
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断表")), 1);
    QVERIFY(c.dialogs.texts(QStringLiteral("error")).isEmpty());
}

void TestRoles::refusedHandlersSayWhy_data()
{
    // A handler reached without its control (a shortcut, an automation tool) refuses as well.
    QTest::addColumn<Role>("role");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("said");
    QTest::newRow("数据维护 for a doctor") << Role::Doctor << "Label29" << kMaintenance;
    QTest::newRow("企业名称设置 for a trainee") << Role::Trainee << "Label12" << kClinicName;
    QTest::newRow("打印预览 for the front desk") << Role::FrontDesk << "Label26" << kReport;
    QTest::newRow("摄像设置 for the front desk") << Role::FrontDesk << "Label8" << kCamera;
    QTest::newRow("添加诊断 for the front desk") << Role::FrontDesk << "N8" << kVisits;
    QTest::newRow("删除诊断 for the front desk") << Role::FrontDesk << "N7" << kVisits;
}

void TestRoles::refusedHandlersSayWhy()
{
    QFETCH(Role, role);
    QFETCH(QString, handler);
    QFETCH(QString, said);
    Clinic c;
    c.logIn(role, userOf(role));
    c.showPatient();
    // Each handler is called directly, as a shortcut or an automation tool would reach it without
    // its control.
    if (handler == QLatin1String("Label29"))
        c.main().Label29Click();
    else if (handler == QLatin1String("Label12"))
        c.main().Label12Click();
    else if (handler == QLatin1String("Label26"))
        Label26Click(*c.main().shared);
    else if (handler == QLatin1String("Label8"))
        c.main().Label8Click();
    else if (handler == QLatin1String("N8"))
        c.main().visits->N8Click();
    else
        c.main().visits->N7Click();
    // Exactly one information box carries the refusal, no dialog opens, the camera settings panel
    // stays closed and no visit is added or deleted.
    QCOMPARE(c.dialogs.texts(QStringLiteral("information")), QStringList{said});
    QVERIFY(c.dialogs.texts(QStringLiteral("modal")).isEmpty());
    QVERIFY(c.dialogs.texts(QStringLiteral("confirm")).isEmpty());
    QVERIFY(c.ui().RzPanel14->isHidden());
    QCOMPARE(c.visits().state(), db::RecordSet::State::Browse);
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断表")), 1);
}

QTEST_MAIN(TestRoles)
#include "tst_roles.moc"
