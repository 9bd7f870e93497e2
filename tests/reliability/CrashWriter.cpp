// tessaly-crashwriter: the writer that the crash-safety test kills. It works on an installation
// made by the test and reports on standard output, one flushed line per event (see ChildLog.h),
// every write before it starts ("try") and once it was acknowledged ("ok"), until it is killed.
//
//   tessaly-crashwriter visits  <folder> <seed>      patients, visits with notes, snapshots, captions
//   tessaly-crashwriter backup  <folder> <target>    a patient added, then a backup, over and over
//   tessaly-crashwriter restore <folder> <a> <b>     restores a and b by turns
//   tessaly-crashwriter compact <folder>             pictures added or removed, then a compaction
//
// <folder> holds the installation's program, settings, temp and home folders.

#include "DatabaseCheck.h"

#include "maintenance/TfmBak.h"
#include "pictures/PictureArea.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/richtext/RtfWriter.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"
#include "support/ClinicWindow.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// One line, written whole with one call and not buffered, so that it is out before the next write.
void say(const QByteArray &verb, const QString &subject = QString(), const QString &value = QString())
{
    QByteArray line = verb;
    if (!subject.isNull())
        line += '\t' + subject.toUtf8() + '\t' + value.toUtf8();
    line += '\n';
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, line.constData() + done, size_t(line.size() - done));
        if (n <= 0)
            std::_Exit(5);
        done += n;
    }
}

[[noreturn]] void fail(const QString &what, const ScriptedDialogs *dialogs = nullptr)
{
    std::fprintf(stderr, "crashwriter: %s\n", qUtf8Printable(what));
    if (dialogs) {
        for (const ScriptedDialogs::Shown &box : dialogs->shown)
            std::fprintf(stderr, "  [%s] %s\n", qUtf8Printable(box.kind), qUtf8Printable(box.text));
    }
    std::_Exit(3);
}

QString sha(const QByteArray &bytes) { return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()); }
QString b64(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// ---- visits ---------------------------------------------------------------------------------

// A note with formats, Chinese text, a quote and a backslash, now and then a picture and now and
// then long enough to need overflow pages.
void writeNote(QTextEdit *editor, QRandomGenerator &random, int n)
{
    editor->setHtml(QStringLiteral("<p><b>龋齿</b> 左上6 <i>\"深\"</i> <span style=\"color:#c00000\">%1</span> C:\\牙\\%2</p>")
                        .arg(random.bounded(100000))
                        .arg(n));
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    if (random.bounded(3) == 0) {
        QImage mark(57, 27, QImage::Format_RGB32);
        mark.fill(QColor::fromRgb(random.generate()));
        cursor.insertImage(mark, QStringLiteral("mark%1").arg(n));
    }
    if (random.bounded(4) == 0)
        cursor.insertText(QStringLiteral("复查。").repeated(2000 + random.bounded(20000)));
}

// What a visit row holds, as the test reads it back: patient, the three texts by digest, and the
// plain text of both notes.
QString visitValue(qint64 patient, const QByteArray &diagnosis, const QByteArray &plan,
                   const QString &complaint, const QString &diagnosisText, const QString &planText)
{
    return QStringList{QString::number(patient), sha(diagnosis), sha(plan), sha(complaint.toUtf8()),
                       b64(diagnosisText), b64(planText)}
        .join(u'|');
}

int runVisits(const QString &folder, quint32 seed)
{
    ClinicWindow w(TempProgram::layoutUnder(folder));
    if (!w.loggedIn())
        fail(QStringLiteral("no login"), &w.dialogs);
    QRandomGenerator random(seed);
    MainForm &ui = w.ui();
    bool cameraStarted = false;
    say("ready");

    for (int n = 0;; ++n) {
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("王'%1\"%2").arg(seed % 100000).arg(n);
        if (!w.enterNewPatient(name))
            fail(QStringLiteral("patient not saved"), &w.dialogs);
        const qint64 patient = w.patients().fieldByName(u"ID").asInteger();
        say("ok", QStringLiteral("patient:%1").arg(patient), b64(name));

        // The visit: complaint, doctor and the two notes, saved with 保存.
        const QString complaint = QStringLiteral("牙痛%1天, 夜间加重 '%2'").arg(n).arg(random.bounded(1000));
        ui.DBMemo1->setPlainText(complaint);
        ui.RzDBComboBox2->setEditText(QStringLiteral("李医生"));
        (void)w.visits().fieldByName(u"主治医生").setValue(QStringLiteral("李医生"));
        writeNote(ui.RxRichEdit1, random, n);
        ui.RxRichEdit2->setPlainText(QStringLiteral("充填\n复查 %1%").arg(n));
        ui.sbSave->click();
        if (w.visits().state() != db::RecordSet::State::Browse || w.patients().state() != db::RecordSet::State::Browse)
            fail(QStringLiteral("visit not saved"), &w.dialogs);
        const qint64 visit = w.visits().fieldByName(u"ID").asInteger();
        say("ok", QStringLiteral("visit:%1").arg(visit),
            visitValue(patient, w.visits().fieldByName(u"医生诊断").asBytes(),
                       w.visits().fieldByName(u"治疗方案").asBytes(), complaint,
                       ui.RxRichEdit1->toPlainText(), ui.RxRichEdit2->toPlainText()));

        if (!cameraStarted) {
            if (!w.startCamera())
                fail(QStringLiteral("camera not started"), &w.dialogs);
            cameraStarted = true;
        }
        for (int shot = 0; shot < 2; ++shot) {
            QCoreApplication::processEvents();
            if (!w.snapshot())
                fail(QStringLiteral("snapshot not stored"), &w.dialogs);
            db::RecordSet &pictures = w.pictures();
            say("ok", QStringLiteral("picture:%1").arg(pictures.fieldByName(u"ID").asInteger()),
                QStringLiteral("%1|%2").arg(visit).arg(sha(pictures.fieldByName(u"图像").asBytes())));
        }

        // A caption on the newest picture, and now and then a second one on the first.
        for (int row : {w.pictures().recordCount() - 1, n % 2 == 0 ? 0 : -1}) {
            if (row < 0 || !w.pictures().moveTo(row))
                continue;
            const QString caption = QStringLiteral("第%1张 \"颊侧\" %2%%").arg(n).arg(random.bounded(1000));
            const QString subject = QStringLiteral("caption:%1").arg(w.pictures().fieldByName(u"ID").asInteger());
            say("try", subject, b64(caption));
            if (!w.writeCaption(caption))
                fail(QStringLiteral("caption not saved"), &w.dialogs);
            say("ok", subject, b64(caption));
        }

        // Every third visit is corrected afterwards: 修改, new notes, 保存.
        if (n % 3 == 2) {
            ui.sbEdit->click();
            writeNote(ui.RxRichEdit1, random, n + 1000);
            ui.RxRichEdit2->setPlainText(QStringLiteral("拔除 %1").arg(random.bounded(1000)));
            (void)w.visits().fieldByName(u"备注").setValue(QStringLiteral("改过"));
            const QByteArray diagnosis = richtext::writeRtf(*ui.RxRichEdit1->document());
            const QByteArray plan = richtext::writeRtf(*ui.RxRichEdit2->document());
            const QString subject = QStringLiteral("visit:%1").arg(visit);
            const QString value = visitValue(patient, diagnosis, plan, complaint, ui.RxRichEdit1->toPlainText(),
                                             ui.RxRichEdit2->toPlainText());
            say("try", subject, value);
            ui.sbSave->click();
            if (w.visits().state() != db::RecordSet::State::Browse
                || w.visits().fieldByName(u"医生诊断").asBytes() != diagnosis)
                fail(QStringLiteral("visit correction not saved"), &w.dialogs);
            say("ok", subject, value);
        }
        if (!w.dialogs.shown.isEmpty())
            fail(QStringLiteral("unexpected box"), &w.dialogs);
    }
}

// ---- maintenance ----------------------------------------------------------------------------

// The data module over the installation and the maintenance dialog on it.
struct Maintenance {
    explicit Maintenance(const QString &folder)
    {
        context.paths = TempProgram::layoutUnder(folder);
        context.clock = &clock;
        context.dialogs = &dialogs;
        context.dm = &dm;
        if (!dm.DataModuleCreate(context.paths, dialogs))
            fail(QStringLiteral("database not opened"), &dialogs);
        dialog = std::make_unique<TfmBak>(context, nullptr);
        dialog->requestTermination = [] {};
    }

    QString digest()
    {
        const Result<QByteArray> d = contentDigest(dm.ADOCqm);
        if (!d)
            fail(d.error());
        return QString::fromLatin1(d->toHex());
    }

    void expectBox(const QString &text)
    {
        if (dialogs.shown.isEmpty() || dialogs.shown.last().text != text)
            fail(QStringLiteral("expected the box ") + text, &dialogs);
        dialogs.shown.clear();
    }

    void execute(const QString &sql, const std::vector<QVariant> &values = {})
    {
        if (const Result<qint64> done = dm.ADOCqm.execute(sql, values); !done)
            fail(sql + QStringLiteral(": ") + done.error());
    }

    ManualClock clock;
    ScriptedDialogs dialogs;
    TqimuDM dm;
    AppContext context;
    std::unique_ptr<TfmBak> dialog;
};

int runBackup(const QString &folder, const QString &target)
{
    Maintenance m(folder);
    say("ready");
    for (int n = 0;; ++n) {
        say("try", QStringLiteral("db"), QStringLiteral("*"));
        m.execute(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {QStringLiteral("备份%1").arg(n)});
        const QString digest = m.digest();
        say("ok", QStringLiteral("db"), digest);
        say("try", QStringLiteral("target"), digest);
        m.dialogs.fileAnswers.enqueue(target);
        m.dialog->Button1Click();
        m.expectBox(QStringLiteral("        备份成功!         "));
        say("ok", QStringLiteral("target"), digest);
    }
}

int runRestore(const QString &folder, const QString &a, const QString &b)
{
    Maintenance m(folder);
    say("ready");
    for (int n = 0;; ++n) {
        const QString which = n % 2 == 0 ? QStringLiteral("a") : QStringLiteral("b");
        say("try", QStringLiteral("db"), which);
        m.dialogs.fileAnswers.enqueue(n % 2 == 0 ? a : b);
        m.dialog->Button2Click();
        m.expectBox(QStringLiteral("   成功恢复数据!请重新运本软件!   "));
        say("ok", QStringLiteral("db"), which);
        // The next start of the program.
        if (!m.dm.DataModuleCreate(m.context.paths, m.dialogs))
            fail(QStringLiteral("restored database not opened"), &m.dialogs);
    }
}

int runCompact(const QString &folder)
{
    Maintenance m(folder);
    QRandomGenerator random(7);
    say("ready");
    for (int n = 0;; ++n) {
        // Free pages for the compaction to drop, and new rows for it to keep.
        say("try", QStringLiteral("db"), QStringLiteral("*"));
        m.execute(QStringLiteral("begin"));
        if (n % 2 == 0) {
            m.execute(QStringLiteral("delete from 诊断图 where ID in (select ID from 诊断图 order by ID limit 6)"));
        } else {
            for (int i = 0; i < 6; ++i) {
                QByteArray picture(40000, Qt::Uninitialized);
                random.fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
                m.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"),
                          {n, picture, QStringLiteral("第%1张").arg(i)});
            }
        }
        m.execute(QStringLiteral("commit"));
        const QString digest = m.digest();
        say("ok", QStringLiteral("db"), digest);
        say("try", QStringLiteral("db"), digest);
        m.dialog->Button4Click();
        m.expectBox(QStringLiteral("    数据已经成功修复压缩!       "));
        say("ok", QStringLiteral("db"), digest);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode == u"visits" && args.size() == 4)
        return runVisits(args[2], args[3].toUInt());
    if (mode == u"backup" && args.size() == 4)
        return runBackup(args[2], args[3]);
    if (mode == u"restore" && args.size() == 5)
        return runRestore(args[2], args[3], args[4]);
    if (mode == u"compact" && args.size() == 3)
        return runCompact(args[2]);
    std::fprintf(stderr, "usage: tessaly-crashwriter visits|backup|restore|compact <folder> ...\n");
    return 2;
}
