// Faults: a full disk, folders that may not be written, damaged settings and database files, a
// camera pulled out while it shows its picture and no printer. Each ends in a clear message in
// the program's boxes, with the window still working (a retry after the fault succeeds) and
// nothing that was stored, or typed and not yet stored, lost.
//
// Faults that change the process for good (a file-size limit, another user) run in a child: this
// test started again with --fault <scenario> <folder>. The child prints the boxes each step
// showed and facts about what it kept; the parent checks them and the files it left.

#include "DatabaseCheck.h"

#include "app/TfmLogin.h"
#include "controls/PasswordEdit.h"
#include "controls/PictureButton.h"
#include "maintenance/TfmBak.h"
#include "platform/database/Database.h"
#include "platform/database/Maintenance.h"
#include "platform/database/RecordSet.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/profile/IniFile.h"
#include "platform/reporting/ReportPrinting.h"
#include "platform/richtext/RtfReader.h"
#include "platform/text/Fonts.h"
#include "report/TfmFReport.h"
#include "shell/DatabaseFile.h"
#include "shell/MainForm.h"
#include "shell/publicfunction.h"
#include "support/ClinicWindow.h"
#include "support/FileSizeLimit.h"
#include "support/TempProgram.h"

#ifdef TESSALY_HAVE_CAMERA_AREA
#include "capture/CameraArea.h"
#endif

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::test;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
constexpr int kCannotChangeUser = 4; // the child's exit code when it cannot become nobody

const QString kBackupDone = QStringLiteral("        备份成功!         ");
const QString kBackupFailed = QStringLiteral("      备份失败，请重试!    ");
const QString kRestoreFailed = QStringLiteral("   恢复失败,请重试!   ");
const QString kCompactionDone = QStringLiteral("    数据已经成功修复压缩!       ");
const QString kCompactionFailed = QStringLiteral("   修复压缩失败,数据没有改动!   \n");
const QString kSettingsSaved = QStringLiteral("    已经成功存储!       ");
const QString kContactSaved = QStringLiteral("    数据已经成功更新!       ");

QString b64(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }
QString unb64(const QByteArray &text) { return QString::fromUtf8(QByteArray::fromBase64(text)); }

QString fileSha(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<none>");
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QString folderOf(const TempProgram &program) { return QFileInfo(program.paths().programDir).absolutePath(); }

qint64 fileSize(const QString &path) { return QFileInfo(path).size(); }

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Whether the boxes a step showed ("kind: text" each) are those of the patterns, in which {db},
// {program} and {temp} stand for the installation's places, {EFBIG} and {EACCES} for the
// system's words, {denied} for Qt's and {*} for any text. Returns what differs.
QString mismatch(const QStringList &shown, const QStringList &patterns, const Paths &paths)
{
    const QList<std::pair<QString, QString>> words{
        {QStringLiteral("{db}"), paths.inProgramDir(databaseFileName())},
        {QStringLiteral("{program}"), paths.programDir},
        {QStringLiteral("{temp}"), paths.tempDir},
        {QStringLiteral("{EFBIG}"), systemText(EFBIG)},
        {QStringLiteral("{EACCES}"), systemText(EACCES)},
        {QStringLiteral("{denied}"), QCoreApplication::translate("QIODevice", "Permission denied")}};
    bool same = shown.size() == patterns.size();
    for (qsizetype i = 0; same && i < shown.size(); ++i) {
        QString pattern = QRegularExpression::escape(patterns[i]);
        pattern.replace(QStringLiteral("\\{\\*\\}"), QStringLiteral(".*"));
        for (const auto &[word, text] : words)
            pattern.replace(QRegularExpression::escape(word), QRegularExpression::escape(text));
        same = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::DotMatchesEverythingOption)
                   .match(shown[i])
                   .hasMatch();
    }
    return same ? QString()
                : QStringLiteral("shown:\n  ") + shown.join(QStringLiteral("\n  ")) + QStringLiteral("\nexpected:\n  ")
                      + patterns.join(QStringLiteral("\n  "));
}

// ---- the child's side -----------------------------------------------------------------------

// Prints what the child saw, one flushed line each: the boxes of a step, and facts.
class Report {
public:
    explicit Report(ScriptedDialogs &dialogs) : m_dialogs(dialogs) {}

    void step(const QString &name)
    {
        for (const ScriptedDialogs::Shown &box : std::as_const(m_dialogs.shown)) {
            // File choosers and modal windows are answers, not messages.
            if (box.kind == u"information" || box.kind == u"error" || box.kind == u"confirm")
                line({QStringLiteral("box"), name, box.kind, b64(box.text)});
        }
        m_dialogs.shown.clear();
    }
    // A check the child makes on what only it can see (its record sets, its editors).
    void fact(const QString &name, bool holds, const QString &detail = QString())
    {
        line({QStringLiteral("fact"), name, holds ? QStringLiteral("yes") : QStringLiteral("no: ") + detail});
    }

private:
    static void line(const QStringList &fields)
    {
        std::printf("%s\n", qUtf8Printable(fields.join(u'\t')));
        std::fflush(stdout);
    }
    ScriptedDialogs &m_dialogs;
};

QString stateName(db::RecordSet::State state)
{
    switch (state) {
    case db::RecordSet::State::Inactive: return QStringLiteral("inactive");
    case db::RecordSet::State::Browse: return QStringLiteral("browse");
    case db::RecordSet::State::Edit: return QStringLiteral("edit");
    case db::RecordSet::State::Insert: return QStringLiteral("insert");
    }
    return {};
}

// A new patient with a saved first visit, current.
bool savedVisit(ClinicWindow &w, const QString &name)
{
    if (!w.enterNewPatient(name))
        return false;
    w.ui().DBMemo1->setPlainText(QStringLiteral("牙痛三天"));
    w.ui().sbSave->click();
    return w.visits().state() == db::RecordSet::State::Browse;
}

QString storedNote(ClinicWindow &w, qint64 visit)
{
    db::RecordSet set(w.dm.ADOCqm);
    set.setSql(QStringLiteral("select 医生诊断 from 诊断表 where ID=?"), {visit});
    if (!set.open() || set.recordCount() != 1)
        return QStringLiteral("<no row>");
    QTextDocument document;
    (void)richtext::readRtf(set.fields(0).asBytes(), &document);
    return document.toPlainText();
}

// A visit with a long note is saved while the disk is full, then again once there is room.
void fullDiskVisit(ClinicWindow &w, Report &r)
{
    MainForm &ui = w.ui();
    const bool entered = w.enterNewPatient(QStringLiteral("张三"));
    ui.DBMemo1->setPlainText(QStringLiteral("牙痛三天"));
    const QString note = QStringLiteral("左上6远中深龋,近髓。").repeated(20000);
    ui.RxRichEdit1->setPlainText(note);
    r.step(QStringLiteral("typed"));
    r.fact(QStringLiteral("started"), entered);

    {
        FileSizeLimit full(rlim_t(fileSize(w.context.paths.inProgramDir(databaseFileName())) + 8192));
        ui.sbSave->click();
    }
    r.step(QStringLiteral("fault"));
    r.fact(QStringLiteral("kept"),
           w.visits().state() == db::RecordSet::State::Insert && ui.RxRichEdit1->toPlainText() == note
               && w.visits().fieldByName(u"患者主述").asString() == u"牙痛三天",
           stateName(w.visits().state()));

    ui.sbSave->click();
    r.step(QStringLiteral("retry"));
    r.fact(QStringLiteral("retried"),
           w.visits().state() == db::RecordSet::State::Browse
               && storedNote(w, w.visits().fieldByName(u"ID").asInteger()) == note,
           stateName(w.visits().state()));
}

// A snapshot while the disk is full: limit is how large a file may grow, relative to the
// database file when relative is set.
void fullDiskSnapshot(ClinicWindow &w, Report &r, rlim_t limit, bool relative)
{
    const bool saved = savedVisit(w, QStringLiteral("李四"));
    const bool started = w.startCamera();
    const bool first = w.snapshot(); // 1.bmp and 1.jpg are there already
    r.step(QStringLiteral("started"));
    r.fact(QStringLiteral("started"), saved && started && first);
    const qint64 before = w.count(QStringLiteral("select count(*) from 诊断图"));
    const int shown = w.pictures().recordCount();

    const QString database = w.context.paths.inProgramDir(databaseFileName());
    bool stored = false;
    {
        FileSizeLimit full(relative ? rlim_t(fileSize(database)) + limit : limit);
        stored = w.snapshot();
    }
    r.step(QStringLiteral("fault"));
    r.fact(QStringLiteral("kept"),
           !stored && w.count(QStringLiteral("select count(*) from 诊断图")) == before
               && w.pictures().recordCount() == shown && !w.pictures().isEditing(),
           QStringLiteral("stored %1, %2 rows in the file, %3 in the set, %4")
               .arg(stored)
               .arg(w.count(QStringLiteral("select count(*) from 诊断图")))
               .arg(w.pictures().recordCount())
               .arg(stateName(w.pictures().state())));

    const bool again = w.snapshot();
    r.step(QStringLiteral("retry"));
    r.fact(QStringLiteral("retried"), again && w.count(QStringLiteral("select count(*) from 诊断图")) == before + 1);
}

// The maintenance dialog over the window's connection.
std::unique_ptr<TfmBak> maintenanceDialog(ClinicWindow &w)
{
    auto dialog = std::make_unique<TfmBak>(w.context, &w.main());
    dialog->requestTermination = [] {};
    return dialog;
}

// A backup onto an older backup while the disk is full.
void fullDiskBackup(ClinicWindow &w, Report &r)
{
    const QString target = w.context.paths.inHomeDir(QStringLiteral("备份.BAK"));
    const QString old = fileSha(target);
    auto dialog = maintenanceDialog(w);
    w.dialogs.fileAnswers.enqueue(target);
    {
        FileSizeLimit full(256 * 1024);
        dialog->Button1Click();
    }
    r.step(QStringLiteral("fault"));
    const QStringList left = QDir(w.context.paths.homeDir).entryList(QDir::Files | QDir::Hidden);
    r.fact(QStringLiteral("kept"), fileSha(target) == old && left == QStringList{QStringLiteral("备份.BAK")},
           left.join(u' '));

    w.dialogs.fileAnswers.enqueue(target);
    dialog->Button1Click();
    r.step(QStringLiteral("retry"));
    const Result<DatabaseState> copy = inspectClinicFile(target);
    r.fact(QStringLiteral("retried"), copy.ok(), copy.error());
}

// A compaction while the disk is full.
void fullDiskCompaction(ClinicWindow &w, Report &r)
{
    const Result<QByteArray> before = contentDigest(w.dm.ADOCqm);
    auto dialog = maintenanceDialog(w);
    {
        FileSizeLimit full(256 * 1024);
        dialog->Button4Click();
    }
    r.step(QStringLiteral("fault"));
    const Result<QByteArray> after = contentDigest(w.dm.ADOCqm);
    r.fact(QStringLiteral("kept"), before.ok() && after.ok() && *before == *after && w.dm.ADOCqm.isOpen(),
           after.error());
    dialog->Button4Click();
    r.step(QStringLiteral("retry"));
    const Result<QByteArray> compacted = contentDigest(w.dm.ADOCqm);
    r.fact(QStringLiteral("retried"), compacted.ok() && *compacted == *before, compacted.error());
}

// The program folder may not be written (the child runs as another user than its owner): the
// database file itself may be, but its journal cannot be made beside it, nor the snapshot and
// report files. Reading, and a backup elsewhere, go on working.
void readOnlyProgramFolder(ClinicWindow &w, Report &r)
{
    MainForm &ui = w.ui();
    r.step(QStringLiteral("start"));

    // A new patient: the name confirmation cannot save it.
    const bool entered = w.enterNewPatient(QStringLiteral("王五"));
    r.step(QStringLiteral("patient"));
    r.fact(QStringLiteral("patient kept"),
           !entered && w.patients().state() == db::RecordSet::State::Insert && ui.DBEdit1->text() == u"王五",
           stateName(w.patients().state()));
    ui.sbCancel->click();

    // A change of a stored patient's age: 保存 cannot store it.
    w.patients().setSql(QStringLiteral("select * from 患者信息 where ID=1"));
    (void)w.patients().open();
    ui.sbEdit->click();
    ui.DBEdit2->setText(QStringLiteral("52"));
    Q_EMIT ui.DBEdit2->textEdited(QStringLiteral("52"));
    ui.sbSave->click();
    r.step(QStringLiteral("edit"));
    r.fact(QStringLiteral("edit kept"),
           w.patients().state() == db::RecordSet::State::Edit && w.patients().fieldByName(u"年龄").asInteger() == 52,
           stateName(w.patients().state()));
    ui.sbCancel->click();

    // The report needs its picture files in the program folder.
    {
        const QString keys = QStringLiteral("1-1");
        TfmFReport report(w.context, keys, &w.main());
        report.FormShow();
        report.Button1Click();
        r.step(QStringLiteral("report"));
        r.fact(QStringLiteral("report open"), report.isReady());
    }

    // Compaction and restore cannot put a file in place; the connection is open again after.
    auto dialog = maintenanceDialog(w);
    dialog->Button4Click();
    r.step(QStringLiteral("compaction"));
    r.fact(QStringLiteral("open after compaction"), w.dm.ADOCqm.isOpen());
    w.dialogs.fileAnswers.enqueue(w.context.paths.inHomeDir(QStringLiteral("good.BAK")));
    dialog->Button2Click();
    r.step(QStringLiteral("restore"));
    r.fact(QStringLiteral("open after restore"), w.dm.ADOCqm.isOpen());

    // Reading goes on: a backup into a folder that may be written.
    w.dialogs.fileAnswers.enqueue(w.context.paths.inHomeDir(QStringLiteral("new.BAK")));
    dialog->Button1Click();
    r.step(QStringLiteral("backup"));
}

int runChild(const QString &scenario, const QString &folder)
{
    ClinicWindow w(TempProgram::layoutUnder(folder));
    Report r(w.dialogs);
    if (!w.loggedIn()) {
        r.step(QStringLiteral("login"));
        return 1;
    }
    if (scenario == u"full-disk-visit")
        fullDiskVisit(w, r);
    else if (scenario == u"full-disk-snapshot-file")
        fullDiskSnapshot(w, r, 64 * 1024, false);
    else if (scenario == u"full-disk-snapshot-database")
        fullDiskSnapshot(w, r, 4096, true);
    else if (scenario == u"full-disk-backup")
        fullDiskBackup(w, r);
    else if (scenario == u"full-disk-compaction")
        fullDiskCompaction(w, r);
    else if (scenario == u"read-only-program-folder")
        readOnlyProgramFolder(w, r);
    else
        return 2;
    // Still running and answering: the window closes as it would at the end of the day.
    w.main().close();
    r.step(QStringLiteral("close"));
    return 0;
}

// ---- the parent's side ----------------------------------------------------------------------

struct ChildRun {
    int exitCode = -1;
    QString errors;
    QMap<QString, QStringList> boxes; // step → "kind: text"
    QMap<QString, QString> facts;
};

ChildRun runChildProcess(const QString &scenario, const TempProgram &program, bool asNobody)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (asNobody) {
        env.insert(QStringLiteral("TESSALY_FAULT_USER"), QStringLiteral("nobody"));
        env.insert(QStringLiteral("HOME"), program.paths().homeDir);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), program.paths().homeDir + QStringLiteral("/.cache"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    }
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--fault"), scenario, folderOf(program)});
    ChildRun run;
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        run.errors = QStringLiteral("the child did not finish");
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.errors = QString::fromUtf8(child.readAllStandardError());
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 4 && f[0] == "box")
            run.boxes[QString::fromUtf8(f[1])] << QString::fromUtf8(f[2]) + QStringLiteral(": ") + unb64(f[3]);
        else if (f.size() == 3 && f[0] == "fact")
            run.facts.insert(QString::fromUtf8(f[1]), QString::fromUtf8(f[2]));
    }
    return run;
}

// The rows an installation starts with in these tests: a patient with a visit, notes and a
// picture, all ID 1, and a few hundred kilobytes of older pictures when large is set.
void addStoredVisit(const TempProgram &program, bool large)
{
    db::Database database;
    QVERIFY(database.open(program.databasePath(), databasePassword()).ok());
    QImage frame(320, 240, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    const QByteArray jpeg = *jpeg::encode(frame, 90);
    for (const auto &[sql, values] : std::initializer_list<std::pair<QString, std::vector<QVariant>>>{
             {QStringLiteral("insert into 患者信息 (患者姓名, 年龄) values ('赵六', 40)"), {}},
             {QStringLiteral("insert into 诊断表 (患者ID, 病历号, 就诊时间, 就诊次数, 医生诊断) values (1, '20260104001', '2026-01-04 00:00:00', 1, ?)"),
              {QByteArray("{\\rtf1\\ansi \\b old\\b0 note\\par}")}},
             {QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (1, ?, '旧图')"), {jpeg}}}) {
        QVERIFY(database.execute(sql, values).ok());
    }
    if (large) {
        QVERIFY(database.execute(QStringLiteral("begin")).ok());
        for (int i = 0; i < 30; ++i)
            QVERIFY(database.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像) values (0, ?)"), {noise(50000, quint32(i))}).ok());
        QVERIFY(database.execute(QStringLiteral("commit")).ok());
    }
}

const QStringList kTables{QStringLiteral("患者信息"), QStringLiteral("诊断表"), QStringLiteral("诊断图"),
                          QStringLiteral("医生表"), QStringLiteral("用户表"), QStringLiteral("单位信息")};

// The last ID of every table.
QMap<QString, qint64> lastIds(const QString &path)
{
    db::Database database;
    QMap<QString, qint64> ids;
    if (!database.open(path, databasePassword()))
        return ids;
    for (const QString &table : kTables) {
        db::RecordSet set(database);
        set.setSql(QStringLiteral("select max(ID) from %1").arg(table));
        ids.insert(table, set.open() ? set.fields(0).asInteger() : -1);
    }
    return ids;
}

// The rows up to those IDs: what was stored before the fault.
QByteArray storedRows(const QString &path, const QMap<QString, qint64> &ids)
{
    db::Database database;
    if (!database.open(path, databasePassword()))
        return "<cannot open>";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &table : kTables) {
        db::RecordSet set(database);
        set.setSql(QStringLiteral("select * from %1 where ID<=? order by ID").arg(table), {ids.value(table)});
        if (!set.open())
            return "<cannot read>";
        for (int row = 0; row < set.recordCount(); ++row) {
            for (int field = 0; field < set.fieldCount(); ++field) {
                const QVariant v = set.valueAt(row, field);
                hash.addData(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
                hash.addData("|");
            }
        }
    }
    return hash.result();
}

void giveTo(const QString &path, uid_t user, gid_t group)
{
    QVERIFY2(::chown(QFile::encodeName(path).constData(), user, group) == 0, qPrintable(path));
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void fullDisk_data();
    void fullDisk();
    void readOnlyProgramFolder();
    void unwritableSettingsFolder();
    void damagedSettingsFile_data();
    void damagedSettingsFile();
    void damagedDatabaseAtStart_data();
    void damagedDatabaseAtStart();
    void damagedDatabaseWhileRunning_data();
    void damagedDatabaseWhileRunning();
    void cameraGoneWhilePreviewing();
    void noPrinter();

    void cleanupTestCase();

private:
    int m_faults = 0;
};

void TestFaults::initTestCase() { installFontsAndTranslations(); }

void TestFaults::cleanupTestCase() { qInfo("%d faults tried, each with a clear message and nothing lost", m_faults); }

// ---- full disk ------------------------------------------------------------------------------

void TestFaults::fullDisk_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("large");
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QStringList>("retry");
    const QString databaseFull = QStringLiteral("error: disk I/O error ({EFBIG}): {db}");
    QTest::newRow("visit with a long note: kept in the window")
        << "full-disk-visit" << false << QStringList{databaseFull} << QStringList{};
    QTest::newRow("snapshot: the picture file, no row")
        << "full-disk-snapshot-file" << false << QStringList{"error: {EFBIG}: {program}/1.bmp"} << QStringList{};
    QTest::newRow("snapshot: the database, no row")
        << "full-disk-snapshot-database" << true << QStringList{databaseFull} << QStringList{};
    QTest::newRow("backup: the older backup stays")
        << "full-disk-backup" << true << QStringList{"information: " + kBackupFailed}
        << QStringList{"information: " + kBackupDone};
    QTest::newRow("compaction: the file stays")
        << "full-disk-compaction" << true
        << QStringList{"error: " + kCompactionFailed + "disk I/O error ({EFBIG}): {temp}/~SM{*}.tmp"}
        << QStringList{"information: " + kCompactionDone};
}

void TestFaults::fullDisk()
{
    QFETCH(QString, scenario);
    QFETCH(bool, large);
    QFETCH(QStringList, fault);
    QFETCH(QStringList, retry);
#ifndef TESSALY_HAVE_CAMERA_AREA
    if (scenario.contains(u"snapshot"))
        QSKIP("this build has no camera area to take the snapshot");
#endif
    TempProgram program;
    program.makeDatabase();
    addStoredVisit(program, large);
    // An older backup that a failed backup must leave alone.
    writeBytes(program.paths().inHomeDir(QStringLiteral("备份.BAK")), fileBytes(program.databasePath()));
    const QMap<QString, qint64> ids = lastIds(program.databasePath());
    const QByteArray stored = storedRows(program.databasePath(), ids);

    const ChildRun run = runChildProcess(scenario, program, false);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    for (auto it = run.facts.cbegin(); it != run.facts.cend(); ++it)
        QVERIFY2(it.value() == u"yes", qPrintable(it.key() + QStringLiteral(": ") + it.value()));
    QVERIFY(run.facts.contains(QStringLiteral("kept")) && run.facts.contains(QStringLiteral("retried")));
    for (const auto &[step, expected] : {std::pair{QStringLiteral("fault"), fault}, std::pair{QStringLiteral("retry"), retry}}) {
        const QString wrong = mismatch(run.boxes.value(step), expected, program.paths());
        QVERIFY2(wrong.isEmpty(), qPrintable(step + QStringLiteral(": ") + wrong));
    }
    QVERIFY(run.boxes.value(QStringLiteral("close")).isEmpty());

    const Result<DatabaseState> after = inspectClinicFile(program.databasePath());
    QVERIFY2(after.ok(), qPrintable(after.error()));
    QCOMPARE(storedRows(program.databasePath(), ids), stored);
    ++m_faults;
}

// ---- folders that may not be written --------------------------------------------------------

void TestFaults::readOnlyProgramFolder()
{
    TempProgram program;
    program.makeDatabase();
    addStoredVisit(program, false);
    QVERIFY(db::copyFileReplacing(program.databasePath(), program.paths().inHomeDir(QStringLiteral("good.BAK"))).ok());
    const QByteArray stored = fileBytes(program.databasePath());
    const bool root = ::geteuid() == 0;
    // Root writes into any folder whatever its mode; the child runs as nobody instead, owning the
    // database file and every folder but the program folder.
    if (root) {
        // The temporary folder and the installation's folder above the program folder are opened
        // to others (QTemporaryDir makes its folder for its owner alone).
        for (const QString &dir : {program.root(), QFileInfo(program.paths().programDir).absolutePath()})
            QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::ExeOther | QFileDevice::ReadOther));
        giveTo(program.databasePath(), kNobody, kNoGroup);
        for (const QString &dir : {program.paths().settingsDir, program.paths().tempDir, program.paths().homeDir})
            giveTo(dir, kNobody, kNoGroup);
        giveTo(program.paths().inHomeDir(QStringLiteral("good.BAK")), kNobody, kNoGroup);
    } else {
        QVERIFY(QFile::setPermissions(program.paths().programDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    const ChildRun run = runChildProcess(QStringLiteral("read-only-program-folder"), program, root);
    if (!root)
        QFile::setPermissions(program.paths().programDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (run.exitCode == kCannotChangeUser)
        QSKIP("root here may not become another user");
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(run.facts.size(), 5);
    for (auto it = run.facts.cbegin(); it != run.facts.cend(); ++it)
        QVERIFY2(it.value() == u"yes", qPrintable(it.key() + QStringLiteral(": ") + it.value()));
    // The database file stays beside the program; what cannot be made is its journal.
    const QString journal = QStringLiteral("error: unable to open database file ({EACCES}): {db}-journal");
    const QList<std::pair<QString, QStringList>> steps{
        {QStringLiteral("start"), {}},
        {QStringLiteral("patient"), {journal}},
        {QStringLiteral("edit"), {journal}},
        {QStringLiteral("report"), {QStringLiteral("error: 无法写入图片文件 {program}/reporttmp.jpg: {denied}")}},
        {QStringLiteral("compaction"), {"error: " + kCompactionFailed + "{EACCES}: {db}"}},
        {QStringLiteral("restore"), {"information: " + kRestoreFailed}},
        {QStringLiteral("backup"), {"information: " + kBackupDone}},
        {QStringLiteral("close"), {}}};
    for (const auto &[step, expected] : steps) {
        const QString wrong = mismatch(run.boxes.value(step), expected, program.paths());
        QVERIFY2(wrong.isEmpty(), qPrintable(step + QStringLiteral(": ") + wrong));
    }
    QCOMPARE(fileBytes(program.databasePath()), stored);
    ++m_faults;
}

void TestFaults::unwritableSettingsFolder()
{
    TempProgram program;
    program.makeDatabase();
    ClinicWindow w(program.paths());
    QVERIFY(w.loggedIn());
    // While the program runs the settings folder goes away and a file takes its place (this
    // stops root too).
    const QString settings = program.paths().settingsDir;
    QVERIFY(QDir().rename(settings, settings + QStringLiteral(".away")));
    writeBytes(settings, "not a folder");
    const QString expected = QStringLiteral("Unable to write to ") + program.paths().inSettingsDir(QStringLiteral("qimu.dll"));

    MainForm &ui = w.ui();
    ui.eD->setText(QStringLiteral("650"));
#ifdef TESSALY_HAVE_CAMERA_AREA
    w.camera()->LbSpeedButton1Click();
    QCOMPARE(w.dialogs.texts(QStringLiteral("error")), QStringList{expected});
    QVERIFY(w.dialogs.texts(QStringLiteral("information")).isEmpty());
    QCOMPARE(ui.eD->text(), QStringLiteral("650")); // still there to be saved later
    w.dialogs.shown.clear();
#endif
    auto dialog = std::make_unique<TfmBak>(w.context, &w.main());
    dialog->Edit1->setText(QStringLiteral("长沙市"));
    dialog->Button5Click();
    QCOMPARE(w.dialogs.texts(QStringLiteral("error")), QStringList{expected});
    QVERIFY(w.dialogs.texts(QStringLiteral("information")).isEmpty());
    QCOMPARE(dialog->Edit1->text(), QStringLiteral("长沙市"));

    // The folder back: the same commands succeed.
    QVERIFY(QFile::remove(settings));
    QVERIFY(QDir().rename(settings + QStringLiteral(".away"), settings));
    w.dialogs.shown.clear();
    dialog->Button5Click();
    QCOMPARE(w.dialogs.texts(QStringLiteral("information")), QStringList{kContactSaved});
    QCOMPARE(ReadClinicContact(program.paths()), QStringLiteral("长沙市---"));
    ++m_faults;
}

// ---- damaged files --------------------------------------------------------------------------

void TestFaults::damagedSettingsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("random bytes") << noise(4096, 3);
    QTest::newRow("NULs and lone bytes of two-byte characters")
        << QByteArray("[camara]\r\nlow=\0\0\x81\r\nhight=\xfe\r\n[company]\r\naddress=\xd5", 48);
    QTest::newRow("half a section name, keys without values, no line end")
        << QByteArray("[camara\r\n=\r\nlow\r\n[]\r\n[password]\r\nps=\"\r\n[company]address=x");
    QTest::newRow("one line of a megabyte") << QByteArray("[camara]\r\nlow=") + QByteArray(1 << 20, 'x');
    QTest::newRow("a text file in UTF-16") << QByteArray("\xff\xfe[\0c\0a\0m\0a\0r\0a\0]\0\r\0\n\0l\0o\0w\0=\0" "1\0", 32);
}

void TestFaults::damagedSettingsFile()
{
    QFETCH(QByteArray, content);
    TempProgram program;
    program.makeDatabase();
    writeBytes(program.settingsPath(), content);
    ClinicWindow w(program.paths());
    QVERIFY(w.loggedIn());
    // Start-up read what it could; the values are saved afresh and read back as saved.
    MainForm &ui = w.ui();
    ui.eD->setText(QStringLiteral("650"));
    ui.eG->setText(QStringLiteral("1700"));
    ui.Edit4->setText(QStringLiteral("snap.exe"));
#ifdef TESSALY_HAVE_CAMERA_AREA
    w.camera()->LbSpeedButton1Click();
    QCOMPARE(w.dialogs.texts(QStringLiteral("information")), QStringList{kSettingsSaved});
    const IniFile settings(program.settingsPath());
    QCOMPARE(settings.readString(QStringLiteral("camara"), QStringLiteral("low")), QStringLiteral("650"));
    QCOMPARE(settings.readString(QStringLiteral("camara"), QStringLiteral("hight")), QStringLiteral("1700"));
    QCOMPARE(settings.readString(QStringLiteral("camara"), QStringLiteral("camfile")), QStringLiteral("snap.exe"));
#endif
    QVERIFY(w.dialogs.texts(QStringLiteral("error")).isEmpty());
    ++m_faults;
}

void TestFaults::damagedDatabaseAtStart_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    const QString notADatabase = QStringLiteral("file is encrypted or is not a database: {db}");
    QTest::newRow("random bytes") << "noise" << notADatabase;
    QTest::newRow("empty file") << "empty" << QStringLiteral("file is encrypted or is not a database (it is empty): {db}");
    QTest::newRow("first half of the file") << "half" << QStringLiteral("database disk image is malformed: {db}");
    QTest::newRow("another program's plain SQLite file") << "plain" << notADatabase;
}

void TestFaults::damagedDatabaseAtStart()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    TempProgram program;
    program.makeDatabase();
    addStoredVisit(program, true);
    const QString path = program.databasePath();
    QByteArray bytes = fileBytes(path);
    if (damage == u"noise")
        bytes = noise(int(bytes.size()), 5);
    else if (damage == u"empty")
        bytes.clear();
    else if (damage == u"half")
        bytes.truncate(bytes.size() / 2);
    else if (damage == u"plain")
        bytes = QByteArray("SQLite format 3\0", 16) + noise(4080, 9);
    writeBytes(path, bytes);

    // Start-up: the data module says what is wrong with the file, and the login, which can never
    // succeed, says it again; 取消 is the way out.
    ScriptedDialogs dialogs;
    TqimuDM dm;
    ManualClock clock;
    AppContext context;
    context.paths = program.paths();
    context.dialogs = &dialogs;
    context.dm = &dm;
    context.clock = &clock;
    QVERIFY(!dm.DataModuleCreate(program.paths(), dialogs));
    {
        TfmLogin login(context);
        login.edPass->setText(QStringLiteral("888888"));
        login.OKClick();
        QVERIFY(!context.LoginOK);
    }
    const QString wrong = mismatch(dialogs.shown.isEmpty() ? QStringList() : QStringList{
                                       QStringLiteral("error: ") + dialogs.shown.value(0).text,
                                       QStringLiteral("error: ") + dialogs.shown.value(1).text},
                                   {QStringLiteral("error: ") + message, QStringLiteral("error: ") + message},
                                   program.paths());
    QVERIFY2(wrong.isEmpty() && dialogs.shown.size() == 2, qPrintable(wrong));
    QCOMPARE(fileBytes(path), bytes); // left for a technician as it was
    ++m_faults;
}

void TestFaults::damagedDatabaseWhileRunning_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("recoverable");
    const QString moved = QStringLiteral("attempt to write a readonly database (the file was moved, replaced or "
                                         "deleted while the program was using it): {db}");
    QTest::newRow("overwritten in place: saved once the file is put back")
        << "overwritten" << QStringLiteral("file is encrypted or is not a database: {db}") << true;
    QTest::newRow("replaced by another file: never written into the lost one") << "replaced" << moved << false;
    QTest::newRow("deleted: never written into the lost one") << "deleted" << moved << false;
}

void TestFaults::damagedDatabaseWhileRunning()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    QFETCH(bool, recoverable);
    TempProgram program;
    program.makeDatabase();
    ClinicWindow w(program.paths());
    QVERIFY(w.loggedIn());
    QVERIFY(w.enterNewPatient(QStringLiteral("张三")));
    w.ui().RxRichEdit1->setPlainText(QStringLiteral("左上6深龋"));

    const QString path = program.databasePath();
    const QByteArray good = fileBytes(path);
    if (damage == u"overwritten") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(noise(int(good.size()), 21)), good.size());
    } else if (damage == u"replaced") {
        writeBytes(path + QStringLiteral(".new"), noise(int(good.size()), 22));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
    } else {
        QVERIFY(QFile::remove(path));
    }
    const QByteArray damaged = fileBytes(path);

    // 保存: the box says what happened to the file; the visit and its note stay in the window.
    w.ui().sbSave->click();
    const QString wrong = mismatch(w.dialogs.texts(QStringLiteral("error")), {message}, program.paths());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(w.visits().state(), db::RecordSet::State::Insert);
    QCOMPARE(w.ui().RxRichEdit1->toPlainText(), QStringLiteral("左上6深龋"));
    QCOMPARE(fileBytes(path), damaged); // nothing written into what is there now

    if (recoverable) {
        // The file's content put back where the program has it open: the same 保存 stores all.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(good), good.size());
        file.close();
        w.dialogs.shown.clear();
        // The patient was saved before the visit failed; 保存 is still offered for the visit.
        QVERIFY(w.ui().sbSave->isEnabled());
        w.ui().sbSave->click();
        QVERIFY2(w.dialogs.shown.isEmpty(), qPrintable(w.dialogs.shown.value(0).text));
        QCOMPARE(w.visits().state(), db::RecordSet::State::Browse);
        const Result<DatabaseState> state = inspectClinicFile(path);
        QVERIFY2(state.ok(), qPrintable(state.error()));
        QCOMPARE(state->counts.value(QStringLiteral("诊断表")), 1);
    }
    ++m_faults;
}

// ---- devices --------------------------------------------------------------------------------

void TestFaults::cameraGoneWhilePreviewing()
{
#ifndef TESSALY_HAVE_CAMERA_AREA
    QSKIP("this build has no camera area");
#else
    TempProgram program;
    program.makeDatabase();
    ClinicWindow w(program.paths());
    QVERIFY(w.loggedIn());
    QVERIFY(savedVisit(w, QStringLiteral("张三")));
    QVERIFY(w.startCamera());
    QVERIFY(w.snapshot());
    CameraArea &camera = *w.camera();
    camera.Capture.SimulateDeviceLoss();
    // The loss arrives as the device's own report, through the event loop.
    QTRY_VERIFY(!w.dialogs.shown.isEmpty());
    QString wrong = mismatch(w.dialogs.texts(QStringLiteral("error")),
                             {QStringLiteral("视频设备“测试图像”已断开或出错: {*}")}, program.paths());
    QVERIFY2(wrong.isEmpty() && w.dialogs.shown.size() == 1, qPrintable(wrong));
    QVERIFY(!camera.Capture.Connected());
    QVERIFY(w.ui().sbStart->isEnabled());
    QVERIFY(!w.ui().ASActiveButton1->isEnabled());
    w.dialogs.shown.clear();
    // A shutter press arriving now: a message, no row.
    QVERIFY(!camera.ASActiveButton1Click());
    QCOMPARE(w.dialogs.texts(QStringLiteral("error")), QStringList{QStringLiteral("视频设备没有开启,无法拍照!")});
    QCOMPARE(w.count(QStringLiteral("select count(*) from 诊断图")), 1);
    QVERIFY(!w.pictures().isEditing());
    // Plugged in again: it starts and takes pictures.
    w.dialogs.shown.clear();
    QVERIFY(w.startCamera());
    QVERIFY(w.snapshot());
    QCOMPARE(w.count(QStringLiteral("select count(*) from 诊断图")), 2);
    ++m_faults;
#endif
}

void TestFaults::noPrinter()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("a printer is installed here");
    TempProgram program;
    program.makeDatabase();
    addStoredVisit(program, false);
    ClinicWindow w(program.paths());
    QVERIFY(w.loggedIn());
    TfmFReport report(w.context, QStringLiteral("1-1"), &w.main());
    report.FormShow();
    QVERIFY(report.isReady());
    report.Button2Click();
    QCOMPARE(w.dialogs.texts(QStringLiteral("information")), QStringList{reporting::noPrinterMessage()});
    QVERIFY(w.dialogs.texts(QStringLiteral("error")).isEmpty());
    // The dialog is still there: the preview works and offers the PDF instead.
    w.dialogs.shown.clear();
    report.Button1Click();
    QVERIFY(w.dialogs.texts(QStringLiteral("error")).isEmpty());
    QVERIFY(!report.preparedReport().isEmpty());
    ++m_faults;
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--fault") == 0) {
        // Another user, before anything is opened, for good.
        if (qEnvironmentVariable("TESSALY_FAULT_USER") == u"nobody" && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) {
                std::perror("setuid");
                return kCannotChangeUser;
            }
        }
        QApplication app(argc, argv);
        installFontsAndTranslations();
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    TestFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faults.moc"
