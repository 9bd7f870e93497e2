// One visit from login to restore, through the real main window, database, test-pattern camera,
// notes, pictures, report engine and maintenance dialog; then the stored rows and the printed
// page are checked.

#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "capture/CameraArea.h"
#include "controls/PasswordEdit.h"
#include "maintenance/TfmBak.h"
#include "notes/NotesArea.h"
#include "pictures/PictureArea.h"
#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/reporting/ReportOutput.h"
#include "platform/text/Fonts.h"
#include "platform/video/VideoDevices.h"
#include "records/PatientRecords.h"
#include "records/TfmFind.h"
#include "report/TfmFReport.h"
#include "shell/AppContext.h"
#include "shell/DatabaseFile.h"
#include "shell/MainForm.h"
#include "shell/TqimuDM.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace tessaly;

namespace {

// Answers the symbol generator: ticks the given teeth ("zs6" ...) and presses 确定.
std::function<int(QDialog &)> pickSymbol(QStringList teeth)
{
    // The tooth names are copied into the closure. A name with no matching toggle is skipped, and
    // the dialog's result is returned whether or not Button1 was found.
    return [teeth](QDialog &dialog) {
        for (const QString &tooth : teeth) {
            auto *toggle = dialog.findChild<QToolButton *>(tooth);
            if (toggle)
                toggle->click();
        }
        if (auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("Button1")))
            ok->click();
        return dialog.result();
    };
}

void typeInto(QWidget *target, const QString &text)
{
    // Commits the text as an input method would, so Chinese text enters through the widget's
    // normal input path rather than key by key.
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(target, &typed);
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        installFontsAndTranslations();
        video::setTestPatternListed(true);
    }
    void aWholeVisit();
};

void TestEndToEnd::aWholeVisit()
{
    test::TempProgram program;
    program.makeDatabase(QStringLiteral("南湖口腔诊所"));
    // The fixed clock decides the record number checked below: the clock's date digits followed by
    // the day's sequence 001.
    ManualClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    test::ScriptedDialogs dialogs;
    TqimuDM dm;
    AppContext context{program.paths(), &clock, &dialogs, &dm};
    QVERIFY(dm.DataModuleCreate(context.paths, dialogs).ok());

    // Log in.
    dialogs.modalActions.enqueue([](QDialog &dialog) {
        auto &login = static_cast<TfmLogin &>(dialog);
        login.edPass->setText(QStringLiteral("888888"));
        login.OKClick();
        return login.result();
    });
    TfmMain main(context);
    QVERIFY(main.FormCreate());
    main.FormShow();
    QVERIFY(dialogs.texts("information").isEmpty()); // the test-pattern camera is there
    MainForm &ui = main.ui;

    // A new patient: name typed and confirmed, first visit started.
    ui.sbAdd->click();
    typeInto(ui.DBEdit1, QStringLiteral("张三丰"));
    // Leaving the name field confirms the new patient and puts the visit record into insert state.
    main.patients->DBEdit1Exit();
    QCOMPARE(main.ADOQueryMaster.state(), db::RecordSet::State::Insert);
    QCOMPARE(main.ADOQueryMaster.fieldByName(u"病历号").asString(), QStringLiteral("20261212001"));
    typeInto(ui.DBEdit3, QStringLiteral("13800138000"));

    // The visit: complaint, doctor, and the diagnosis with a tooth symbol.
    ui.DBMemo1->setPlainText(QStringLiteral("左下后牙咬物痛一周"));
    ui.RzDBComboBox2->setEditText(QStringLiteral("王医生"));
    // setEditText does not emit textEdited, which Qt emits only for user edits, so the signal is
    // emitted by hand to pass the doctor on as if typed.
    Q_EMIT ui.RzDBComboBox2->lineEdit()->textEdited(QStringLiteral("王医生"));
    ui.RxRichEdit1->setFocus();
    ui.RxRichEdit1->insertPlainText(QStringLiteral("慢性牙髓炎 "));
    dialogs.modalActions.enqueue(pickSymbol({QStringLiteral("zx6")}));
    main.notes->LbSpeedButton4Click();
    ui.RxRichEdit2->insertPlainText(QStringLiteral("根管治疗"));
    ui.sbSave->click();
    QCOMPARE(main.ADOQueryMaster.state(), db::RecordSet::State::Browse);
    const qint64 patientId = main.ADOQueryUserInfo.fieldByName(u"ID").asInteger();
    const qint64 visitId = main.ADOQueryMaster.fieldByName(u"ID").asInteger();
    QVERIFY(dialogs.texts("error").isEmpty());

    // Two snapshots from the camera.
    main.camera->sbStartClick();
    // Starting the camera is not immediate, so the test waits up to 10 s for a frame width.
    QTRY_VERIFY_WITH_TIMEOUT(main.camera->Capture.VideoWidth() > 0, 10000);
    QVERIFY(main.camera->ASActiveButton1Click());
    QVERIFY(main.camera->ASActiveButton1Click());
    main.camera->sbStopClick();
    // Each snapshot adds one picture row to the visit.
    QCOMPARE(main.ADOQueryPic.recordCount(), 2);

    // Caption the current picture and give it an orientation mark.
    main.pictures->ASActiveButton4Click();
    main.pictures->DBMemo2()->setPlainText(QStringLiteral("术前 左下6"));
    main.pictures->ASActiveButton5Click();
    dialogs.modalActions.enqueue(pickSymbol({QStringLiteral("zx6"), QStringLiteral("zx7")}));
    main.pictures->ASActiveButton2Click();
    QVERIFY2(dialogs.texts("error").isEmpty(), qPrintable(dialogs.texts("error").join(u'\n')));

    // Find the patient again by initials.
    {
        // Typing the initials filters to one record, and the test checks that both the patient and
        // the visit queries now sit on the records saved above.
        TfmFind find(context, main.ADOQueryUserInfo, &main);
        find.edValue->setText(QStringLiteral("zsf"));
        QCOMPARE(find.windowTitle(), QStringLiteral("数据查询 记录数〖1〗"));
        QCOMPARE(main.ADOQueryUserInfo.fieldByName(u"ID").asInteger(), patientId);
        QCOMPARE(main.ADOQueryMaster.fieldByName(u"ID").asInteger(), visitId);
    }

    // Print the visit record to PDF.
    const QString pdf = program.root() + QStringLiteral("/visit.pdf");
    {
        // The report is keyed by the patient ID and visit ID joined by a hyphen.
        TfmFReport report(context, QStringLiteral("%1-%2").arg(patientId).arg(visitId), &main);
        report.FormShow();
        // Answers the preview dialog that Button1Click opens.
        dialogs.modalActions.enqueue([](QDialog &) { return 0; }); // the preview, closed
        report.Button1Click();
        QVERIFY(reporting::writePdf(report.preparedReport(), pdf).ok());
        QCOMPARE(report.pictureCount(), 2);
    }

    // Back up, change something, restore the backup.
    const QString backup = program.root() + QStringLiteral("/周五备份");
    {
        TfmBak bak(context, &main);
        dialogs.fileAnswers.enqueue(backup);
        bak.Button1Click();
    }
    // The backup answer is given without an extension, and the file appears with .BAK added.
    QVERIFY(QFile::exists(backup + QStringLiteral(".BAK")));
    // A row added after the backup, which the restore must remove: the patient count checked later
    // is 1.
    QVERIFY(dm.ADOCqm.execute(QStringLiteral("insert into 患者信息 (患者姓名) values ('备份之后')")).ok());
    bool ended = false;
    {
        TfmBak bak(context, &main);
        // Replaces the shutdown that a restore asks for, so the test process goes on and can check
        // that the request was made.
        bak.requestTermination = [&ended] { ended = true; };
        dialogs.fileAnswers.enqueue(backup + QStringLiteral(".BAK"));
        bak.Button2Click();
    }
    QVERIFY(ended);
    QVERIFY2(dialogs.texts("error").isEmpty(), qPrintable(dialogs.texts("error").join(u'\n')));

    // What a new start would find in the restored file.
    db::Database stored;
    // A new connection reads the restored file as a fresh start would.
    QVERIFY(stored.open(program.databasePath(), databasePassword()).ok());
    // Returns the first field of the first row, or an empty QVariant when the query fails or finds
    // no rows.
    const auto one = [&stored](const QString &sql) {
        db::RecordSet q(stored);
        q.setSql(sql);
        return q.open().ok() && q.recordCount() > 0 ? q.fields(0).value() : QVariant();
    };
    QCOMPARE(one(QStringLiteral("select count(*) from 患者信息")).toInt(), 1);
    // The initials are stored in capitals.
    QCOMPARE(one(QStringLiteral("select 首拼 from 患者信息")).toString(), QStringLiteral("ZSF"));
    QCOMPARE(one(QStringLiteral("select 手机电话 from 患者信息")).toString(), QStringLiteral("13800138000"));
    QCOMPARE(one(QStringLiteral("select 就诊次数 from 诊断表")).toInt(), 1);
    QCOMPARE(one(QStringLiteral("select 患者主述 from 诊断表")).toString(), QStringLiteral("左下后牙咬物痛一周"));
    QCOMPARE(one(QStringLiteral("select 主治医生 from 诊断表")).toString(), QStringLiteral("王医生"));
    QVERIFY(one(QStringLiteral("select 医生诊断 from 诊断表")).toByteArray().contains("\\pict"));
    QCOMPARE(one(QStringLiteral("select count(*) from 诊断图 where 诊断ID=%1").arg(visitId)).toInt(), 2);
    QCOMPARE(one(QStringLiteral("select count(*) from 诊断图 where 说明='术前 左下6' and 方向 is not null")).toInt(), 1);
    db::RecordSet pictures(stored);
    pictures.setSql(QStringLiteral("select 图像 from 诊断图"));
    QVERIFY(pictures.open().ok());
    // Every stored picture must decode as JPEG.
    for (int row = 0; row < pictures.recordCount(); ++row)
        QVERIFY(jpeg::decode(pictures.valueAt(row, 0).toByteArray()).ok());

    // The printed page carries the clinic, the patient and the notes as text.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // When pdftotext is missing or takes more than 20 s, only the text check is skipped. The
    // stored rows above have already been checked.
    if (!text.waitForFinished(20000))
        QSKIP("pdftotext is not available");
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &expected : {QStringLiteral("南湖口腔诊所"), QStringLiteral("张三丰"),
                                    QStringLiteral("20261212001"), QStringLiteral("慢性牙髓炎"),
                                    QStringLiteral("根管治疗"), QStringLiteral("术前 左下6")})
        QVERIFY2(page.contains(expected), qPrintable(expected));
}

// Needs a QApplication because the test builds the whole main window.
QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
