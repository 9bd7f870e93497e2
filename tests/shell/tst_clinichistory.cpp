// The history of a patient and of a visit as the clinic reads it back: who changed what, newest
// first, each change read from what the database's triggers wrote on either engine; the last
// change of a visit; a deleted visit brought back with its pictures, and when that is refused.

#include "platform/database/Database.h"
#include "platform/database/FieldInfo.h"
#include "platform/database/RowStore.h"
#include "shell/ClinicData.h"
#include "shell/ClinicHistory.h"
#include "shell/ClinicSchema.h"
#include "shell/DatabaseFile.h"
#include "shell/Session.h"
#include "support/TempProgram.h"

#include <QtTest>

using namespace tessaly;

namespace {

// The size is passed explicitly, so all 22 bytes are kept; repeated 300 times, this gives a
// 6600-byte value that the history lines show as bytes(6600).
const QByteArray kPicture = QByteArray("\xff\xd8\xff\xe0 a picture's bytes", 22).repeated(300);
// This is 20 bytes repeated 200 times, which gives 4000 bytes. Its size differs from kPicture's,
// so a line naming bytes(n) shows which picture it is.
const QByteArray kOtherPicture = QByteArray("\xff\xd8\xff\xe0 another picture", 20).repeated(200);
// The note is stored in a blob column, so history lines show it only as bytes(n). kNote and
// kNewNote have different sizes, so bytes(before)→bytes(after) tells them apart.
const QByteArray kNote = QByteArrayLiteral("{\\rtf1\\ansi 左上6龋齿}");
const QByteArray kNewNote = QByteArrayLiteral("{\\rtf1\\ansi 左上6龋齿,已充填}");

// Each test makes its own Clinic, so no test sees another test's rows or history.
struct Clinic {
    // A clinic made with its history from the start; or, with before set, a clinic whose rows
    // were written before the history began (made as older clinics were, then prepared).
    explicit Clinic(bool before = false)
    {
        // The usual clinic is made by the program itself, with its history triggers already in
        // place before any row is written.
        if (!before) {
            program.makeDatabase();
            opened = program.openDatabase(database);
        } else if (test::TempProgram::onServer()) {
            program.makeEmptyServerDatabase();
            opened = database.openServer(program.serverConnection());
        } else {
            // The file is created empty with the program's password, so that the tables can be
            // made in the step below without history.
            opened = database.create(program.databasePath(), databasePassword());
        }
        // With HistoryTriggers::Later, the tables exist but no history is written until
        // prepareHistory runs. rowsFromBeforeTheHistory depends on this: it sees zero rows in 修改记录
        // after its inserts.
        if (opened && before)
            opened = makeClinicTables(database, HistoryTriggers::Later);
        // Every change after this point is recorded under 张医生. The tests check this name on the
        // newest record, and writer() switches it partway through a test.
        if (opened)
            opened = database.setWriter(QStringLiteral("张医生"));
    }

    // Returns the new row's key, or -1 when the statement fails. The failure is also logged, so a
    // broken setup step shows its cause in the output instead of only a later mismatch.
    qint64 insert(const QString &sql, const std::vector<QVariant> &params)
    {
        // execute reports failure through the Result, not by throwing, so its truthiness decides
        // both the warning and the returned key.
        const Result<qint64> done = database.execute(sql, params);
        if (!done)
            qWarning("%s", qPrintable(done.error()));
        // lastInsertId is read right after the insert on the same database, so it is this row's
        // key.
        return done ? database.lastInsertId().valueOr(-1) : -1;
    }
    // Used for updates and deletes whose effect is checked through the history afterwards. A
    // failure is logged, not asserted.
    void run(const QString &sql, const std::vector<QVariant> &params = {})
    {
        const Result<qint64> done = database.execute(sql, params);
        if (!done)
            qWarning("%s", qPrintable(done.error()));
    }
    // Only the name is given, so every other patient column starts null. The patient's 新增 then
    // lists only 患者姓名.
    qint64 patient(const QString &name) { return insert(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {name}); }
    // Every visit gets the same time, doctor and note. ordinal fills 就诊次数, so a second visit of
    // the same patient can pass 2.
    qint64 visit(qint64 patient, const QString &number, int ordinal = 1)
    {
        return insert(QStringLiteral("insert into 诊断表 (病历号, 患者ID, 就诊时间, 主治医生, 就诊次数, 医生诊断) values (?, ?, ?, ?, ?, ?)"),
                      {number, patient, QDateTime(QDate(2026, 1, 5), QTime(0, 0)), QStringLiteral("王医生"), ordinal, kNote});
    }
    // caption defaults to a null string, so the picture's 说明 is written as whatever a null QString
    // binds to.
    qint64 picture(qint64 visit, const QByteArray &bytes, const QString &caption = QString())
    {
        return insert(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"), {visit, bytes, caption});
    }
    // Reads the first value of the query as a number, and gives -1 when the query fails, so that a
    // failure never equals an expected count.
    qint64 count(const QString &sql, const std::vector<QVariant> &params = {})
    {
        return database.scalar(sql, params).valueOr(QVariant(-1)).toLongLong();
    }
    // The whole row by key, in column order, so that a restored row can be compared value for
    // value with the row read before deletion. table is spliced into the SQL, so it must be one of
    // the clinic's table names.
    std::vector<QVariant> row(const QString &table, qint64 key)
    {
        std::vector<db::FieldInfo> fields;
        db::RowStore rows;
        // Missing and duplicated keys both come back as an empty vector, which never equals a
        // captured row.
        if (!database.select(QStringLiteral("select * from %1 where ID = ?").arg(table), {key}, fields, rows) || rows.rowCount() != 1)
            return {};
        return rows.row(0);
    }
    // The writer is the user name stamped on every history record written from here on,
    // independent of the Session role passed to restoreVisit.
    void writer(const QString &user) { QVERIFY(database.setWriter(user).ok()); }

    // These members are initialised in declaration order, so database exists before history is
    // constructed from it. The constructor body only runs after all of them.
    test::TempProgram program;
    db::Database database;
    // Holds the first failure from making, opening, creating tables or setting the writer. Each
    // test checks it before doing anything.
    Status opened;
    ClinicHistory history{database};
};

// Renders a history value for comparison: null as ∅, bytes as bytes(size) so large blobs compare
// by length, anything else as its text.
QString valueText(const HistoryValue &value)
{
    if (value.isNull())
        return QStringLiteral("∅");
    if (value.isBytes())
        return QStringLiteral("bytes(%1)").arg(value.size());
    return value.text();
}

// A record as one line: "修改 诊断表 病历号:A→B 主治医生:王医生→李医生".
QString line(const HistoryRecord &record)
{
    // A record standing for a row that existed before the history began carries no changes, so
    // only its table is shown.
    if (record.beforeHistory)
        return QStringLiteral("已有 %1").arg(record.table);
    // The action and the table come first, e.g. "修改 诊断表", followed by one part for each change.
    QStringList parts{record.action, record.table};
    for (const FieldChange &change : record.changes) {
        // Key columns are left out, so expected lines never need the row's own ID, which differs
        // from run to run.
        if (change.kind == db::ColumnKind::Key)
            continue;
        // A column that went from V1 to V2 reads "病历号:V1→V2". A null before or after reads ∅, so
        // an insert shows ∅→value and a deletion value→∅.
        parts << QStringLiteral("%1:%2→%3").arg(change.column, valueText(change.before), valueText(change.after));
    }
    // Event details follow the changes as key=value, e.g. "份数=1", in the container's iteration
    // order.
    for (auto it = record.details.begin(); it != record.details.end(); ++it)
        parts << QStringLiteral("%1=%2").arg(it.key(), it.value().toString());
    return parts.join(u' ');
}

// One line per record, in the order the history returned them, so comparing the list also checks
// that the newest comes first.
QStringList lines(const HistoryOf &history)
{
    QStringList out;
    for (const HistoryRecord &record : history.records)
        out << line(record);
    return out;
}

// The session's user is the role's own name, so refusals here depend only on the role.
Session as(Role role)
{
    Session session;
    session.role = role;
    session.user = roleName(role);
    return session;
}

// Each value selects one kind of change that visitEntries makes to the visit before reading its
// history.
enum class Change { Added, Updated, Deleted, CaptionChanged, NoteChanged, EventOnVisit };
// None is the successful restore. Each other value sets up one reason restoreVisit must refuse,
// paired with its expected message in restore_data.
enum class Refusal { None, NotAdministrator, KeyInUse, PatientGone, CaseNumberTaken, NeverDeleted };

} // namespace

// QFETCH and addColumn need these three types registered as metatypes.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(tessaly::Role)

class TestClinicHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void visitEntries_data();
    void visitEntries();
    void keptBytesOfANote();
    void patientEntries();
    void rowsFromBeforeTheHistory();
    void lastChange();
    void restore_data();
    void restore();
};

void TestClinicHistory::visitEntries_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("newest"); // the visit's entries, newest first, without its 新增 unless asked
    // The visit's insertion line, shared by every row. {patient} is replaced after the patient's
    // key is known, and bytes(n) is kNote's size. ID is missing because Key columns are skipped.
    const QString added = QStringLiteral("新增 诊断表 病历号:∅→V1 患者ID:∅→%1 就诊时间:∅→2026-01-05 00:00:00 主治医生:∅→王医生 "
                                         "就诊次数:∅→1 医生诊断:∅→bytes(%2)")
                              .arg(QStringLiteral("{patient}"))
                              .arg(kNote.size());
    // A visit with no later change has only its 新增 entry.
    QTest::newRow("a visit added is one 新增 with every value it was given, in column order")
        << Change::Added << QStringList{added};
    // 就诊次数 is set to 1 again by the update, and it is absent here: only columns whose value
    // actually changed are listed.
    QTest::newRow("a change lists old → new of the columns changed, in the table's order, the newest first")
        << Change::Updated << QStringList{QStringLiteral("修改 诊断表 病历号:V1→V2 主治医生:王医生→李医生"), added};
    // Every non-key value of the row appears before the arrow, so the deleted visit's content
    // stays readable in its history.
    QTest::newRow("a deletion keeps the whole row")
        << Change::Deleted
        << QStringList{QStringLiteral("删除 诊断表 病历号:V1→∅ 患者ID:%1→∅ 就诊时间:2026-01-05 00:00:00→∅ 主治医生:王医生→∅ "
                                      "就诊次数:1→∅ 医生诊断:bytes(%2)→∅")
                           .arg(QStringLiteral("{patient}"))
                           .arg(kNote.size()),
                       added};
    // The picture's rows count among the visit's entries. Only 说明 changes, even though 图像 is
    // written again with the same bytes.
    QTest::newRow("a picture's caption changed shows no change of its bytes, rewritten or not")
        << Change::CaptionChanged
        << QStringList{QStringLiteral("修改 诊断图 说明:正面→侧面"),
                       QStringLiteral("新增 诊断图 诊断ID:∅→{visit} 图像:∅→bytes(%1) 说明:∅→正面").arg(kPicture.size()), added};
    QTest::newRow("a note changed is named by its bytes before and after")
        << Change::NoteChanged
        << QStringList{QStringLiteral("修改 诊断表 医生诊断:bytes(%1)→bytes(%2)").arg(kNote.size()).arg(kNewNote.size()), added};
    // The event's one detail appears as 份数=1, and the event is listed among the visit's own
    // entries.
    QTest::newRow("an event on the visit is among its entries with its details")
        << Change::EventOnVisit << QStringList{QStringLiteral("打印 诊断表 份数=1"), added};
}

void TestClinicHistory::visitEntries()
{
    QFETCH(Change, change);
    QFETCH(QStringList, newest);
    // A fresh clinic with history from the start, and 张医生 as the writer.
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 patient = c.patient(QStringLiteral("张三"));
    const qint64 visit = c.visit(patient, QStringLiteral("V1"));
    // Another visit's changes are not this one's.
    const qint64 other = c.visit(patient, QStringLiteral("V9"), 2);
    c.run(QStringLiteral("update 诊断表 set 主治医生 = ? where ID = ?"), {QStringLiteral("赵医生"), other});
    switch (change) {
    case Change::Added:
        break;
    case Change::Updated:
        // Named in the statement in another order than the table's.
        c.run(QStringLiteral("update 诊断表 set 主治医生 = ?, 病历号 = ?, 就诊次数 = ? where ID = ?"),
              {QStringLiteral("李医生"), QStringLiteral("V2"), 1, visit});
        break;
    case Change::Deleted:
        c.run(QStringLiteral("delete from 诊断表 where ID = ?"), {visit});
        break;
    case Change::CaptionChanged: {
        // The picture's caption starts as 正面, so the change reads 正面→侧面.
        const qint64 picture = c.picture(visit, kPicture, QStringLiteral("正面"));
        // A post writes every column, the picture's same bytes too.
        c.run(QStringLiteral("update 诊断图 set 图像 = ?, 说明 = ? where ID = ?"), {kPicture, QStringLiteral("侧面"), picture});
        break;
    }
    case Change::NoteChanged:
        c.run(QStringLiteral("update 诊断表 set 医生诊断 = ? where ID = ?"), {kNewNote, visit});
        break;
    case Change::EventOnVisit:
        // recordEvent writes an entry about visit in 诊断表 without changing any row, and its content
        // becomes the record's details.
        QVERIFY(recordEvent(c.database, QStringLiteral("打印"), QStringLiteral("诊断表"), visit,
                            eventContent({{QStringLiteral("份数"), 1}}))
                    .ok());
        break;
    }
    // Asked after the change, so the newest record is the one the switch produced, or the 新增 when
    // nothing followed.
    const Result<HistoryOf> history = c.history.ofVisit(visit);
    QVERIFY2(history.ok(), qPrintable(history.error()));
    const QString visitKey = QString::number(visit);
    // Placeholders become the keys of this run, e.g. {patient} becomes 1 in a new clinic's first
    // patient.
    for (QString &expected : newest)
        expected.replace(QStringLiteral("{patient}"), QString::number(patient)).replace(QStringLiteral("{visit}"), visitKey);
    QCOMPARE(lines(*history), newest);
    // Strictly falling ids confirm the newest-first order beyond what the line text shows.
    for (size_t i = 1; i < history->records.size(); ++i)
        QVERIFY(history->records[i - 1].id > history->records[i].id);
    const HistoryRecord &first = history->records.front();
    QCOMPARE(first.user, QStringLiteral("张医生"));
    QVERIFY(!first.workstation.isEmpty());
    // Record times carry milliseconds, so two changes within one second still sort and read apart.
    QVERIFY(QDateTime::fromString(first.time, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid());
    // caseNumbers gives each visit's case number: V2 after the update, and still V1 when the visit
    // was deleted.
    QCOMPARE(history->caseNumbers.at(visit), QString(change == Change::Updated ? QStringLiteral("V2") : QStringLiteral("V1")));
}

void TestClinicHistory::keptBytesOfANote()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 visit = c.visit(c.patient(QStringLiteral("张三")), QStringLiteral("V1"));
    c.run(QStringLiteral("update 诊断表 set 医生诊断 = ? where ID = ?"), {kNewNote, visit});
    const Result<HistoryOf> history = c.history.ofVisit(visit);
    QVERIFY2(history.ok(), qPrintable(history.error()));
    // The note's change carries digests of its bytes, not the bytes themselves.
    const FieldChange *note = history->records.front().change(QStringLiteral("医生诊断"));
    QVERIFY(note);
    // One of the three requested digests matches nothing, and the call still succeeds. It only
    // leaves that digest out, so the result holds two entries.
    const Result<QHash<QString, QByteArray>> kept =
        c.history.keptBytes({note->before.digest(), note->after.digest(), QStringLiteral("not kept")});
    QVERIFY2(kept.ok(), qPrintable(kept.error()));
    QCOMPARE(kept->size(), 2);
    // Each digest leads back to the exact bytes of the note before and after the change.
    QCOMPARE(kept->value(note->before.digest()), kNote);
    QCOMPARE(kept->value(note->after.digest()), kNewNote);
}

void TestClinicHistory::patientEntries()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 patient = c.patient(QStringLiteral("张三"));
    // One visit stays and one is deleted, each with its own picture, so the patient's history must
    // still reach the deleted visit's rows.
    const qint64 kept = c.visit(patient, QStringLiteral("V1"));
    const qint64 gone = c.visit(patient, QStringLiteral("V2"), 2);
    const qint64 keptPicture = c.picture(kept, kPicture);
    const qint64 gonePicture = c.picture(gone, kOtherPicture);
    // A confirmation row links to the kept visit through 诊断ID and belongs to the patient's
    // history.
    const qint64 confirmation = c.insert(QStringLiteral("insert into 就诊确认 (诊断ID, 状态, 确认人) values (?, ?, ?)"),
                                         {kept, QStringLiteral("已确认"), QStringLiteral("张医生")});
    // Another patient whose keys hold the same digits.
    const qint64 other = c.patient(QStringLiteral("李四"));
    const qint64 otherVisit = c.visit(other, QStringLiteral("V3"));
    c.picture(otherVisit, kPicture);
    c.run(QStringLiteral("update 患者信息 set 年龄 = ? where ID = ?"), {30, patient});
    // The picture is deleted before its visit, so the visit's 删除 is newer than the picture's.
    c.run(QStringLiteral("delete from 诊断图 where ID = ?"), {gonePicture});
    c.run(QStringLiteral("delete from 诊断表 where ID = ?"), {gone});
    QVERIFY(recordEvent(c.database, QStringLiteral("打开病历"), QStringLiteral("患者信息"), patient).ok());

    const Result<HistoryOf> history = c.history.ofPatient(patient);
    QVERIFY2(history.ok(), qPrintable(history.error()));
    QStringList rows;
    for (const HistoryRecord &record : history->records)
        rows << QStringLiteral("%1 %2 %3 %4").arg(record.action, record.table).arg(record.row).arg(record.visit);
    const auto at = [](const QString &action, const QString &table, qint64 row, qint64 visit) {
        return QStringLiteral("%1 %2 %3 %4").arg(action, table).arg(row).arg(visit);
    };
    // Newest first, in the exact reverse of the steps above, with the other patient's three
    // inserts left out. Picture and confirmation rows carry the visit they belong to.
    QCOMPARE(rows, (QStringList{at("打开病历", "患者信息", patient, 0), at("删除", "诊断表", gone, gone),
                                at("删除", "诊断图", gonePicture, gone), at("修改", "患者信息", patient, 0),
                                at("新增", "就诊确认", confirmation, kept), at("新增", "诊断图", gonePicture, gone),
                                at("新增", "诊断图", keptPicture, kept), at("新增", "诊断表", gone, gone),
                                at("新增", "诊断表", kept, kept), at("新增", "患者信息", patient, 0)}));
    QCOMPARE(history->caseNumbers.at(kept), QStringLiteral("V1"));
    QCOMPARE(history->caseNumbers.at(gone), QStringLiteral("V2")); // as it was when deleted
    // Visits of other patients get no entry in caseNumbers.
    QCOMPARE(history->caseNumbers.count(otherVisit), size_t(0));
}

void TestClinicHistory::rowsFromBeforeTheHistory()
{
    // The tables are made without history, so the two inserts below leave 修改记录 empty.
    Clinic c(true);
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 patient = c.patient(QStringLiteral("张三"));
    const qint64 visit = c.visit(patient, QStringLiteral("V1"));
    QCOMPARE(c.count(QStringLiteral("select count(*) from 修改记录")), 0);
    // Preparing the history makes the rows already present known to it without inventing changes
    // for them.
    const Status prepared = prepareHistory(c.database);
    QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
    const Result<LastChange> untouched = c.history.lastChangeOfVisit(visit);
    QVERIFY2(untouched.ok(), qPrintable(untouched.error()));
    // The visit has no change recorded since, so its last change is the start of the history.
    QVERIFY(untouched->beforeHistory);

    c.run(QStringLiteral("update 诊断表 set 主治医生 = ? where ID = ?"), {QStringLiteral("李医生"), visit});
    const Result<HistoryOf> history = c.history.ofVisit(visit);
    QVERIFY2(history.ok(), qPrintable(history.error()));
    // The row that existed before appears once, as the oldest entry, below the change made after
    // preparation.
    QCOMPARE(lines(*history), (QStringList{QStringLiteral("修改 诊断表 主治医生:王医生→李医生"), QStringLiteral("已有 诊断表")}));
    const HistoryRecord &before = history->records.back();
    QCOMPARE(before.row, visit);
    // prepareHistory writes a 历史开始 record, and the time of every 已有 entry is that time.
    const QString began = c.database.scalar(QStringLiteral("select 时间 from 修改记录 where 动作 = '历史开始'")).valueOr({}).toString();
    QVERIFY(!began.isEmpty());
    QCOMPARE(before.time, began);

    const Result<HistoryOf> ofPatient = c.history.ofPatient(patient);
    QVERIFY2(ofPatient.ok(), qPrintable(ofPatient.error()));
    // The patient's history has an 已有 entry for the patient row and one for each of its visits,
    // below any later change.
    QCOMPARE(lines(*ofPatient),
             (QStringList{QStringLiteral("修改 诊断表 主治医生:王医生→李医生"), QStringLiteral("已有 患者信息"), QStringLiteral("已有 诊断表")}));
}

void TestClinicHistory::lastChange()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 visit = c.visit(c.patient(QStringLiteral("张三")), QStringLiteral("V1"));
    // Reduces the visit's last change to the writer's name, to "before" for rows older than the
    // history, or to the error text, so every outcome compares as a string.
    const auto last = [&c, visit]() -> QString {
        const Result<LastChange> change = c.history.lastChangeOfVisit(visit);
        if (!change)
            return change.error();
        return change->beforeHistory ? QStringLiteral("before") : change->user;
    };
    // The visit's insertion counts as its last change.
    QCOMPARE(last(), QStringLiteral("张医生"));
    c.writer(QStringLiteral("李医生"));
    const qint64 picture = c.picture(visit, kPicture);
    // A picture added changes the visit's last change, and it is attributed to the writer at that
    // moment.
    QCOMPARE(last(), QStringLiteral("李医生")); // a picture added changes the visit
    c.writer(QStringLiteral("王医生"));
    c.run(QStringLiteral("delete from 诊断图 where ID = ?"), {picture});
    QCOMPARE(last(), QStringLiteral("王医生")); // so does one deleted
    c.writer(QStringLiteral("赵医生"));
    QVERIFY(recordEvent(c.database, QStringLiteral("打印"), QStringLiteral("诊断表"), visit).ok());
    // An event such as printing is recorded, but the last change still names the previous writer.
    QCOMPARE(last(), QStringLiteral("王医生")); // printing changes nothing
    c.run(QStringLiteral("update 诊断表 set 主治医生 = ? where ID = ?"), {QStringLiteral("李医生"), visit});
    // A real update of the visit row becomes the last change again.
    QCOMPARE(last(), QStringLiteral("赵医生"));
    const Result<LastChange> change = c.history.lastChangeOfVisit(visit);
    QVERIFY(QDateTime::fromString(change->time, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid());
}

void TestClinicHistory::restore_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<Role>("role");
    QTest::addColumn<QString>("message");
    // The successful restore: the visit, its two deleted pictures and its deleted confirmation all
    // come back.
    QTest::newRow("a deleted visit comes back with its deleted pictures and its confirmation")
        << Refusal::None << Role::Administrator << QString();
    QTest::newRow("only 管理员 may bring a visit back: 医生")
        << Refusal::NotAdministrator << Role::Doctor << QStringLiteral("只有管理员可以恢复删除的就诊。");
    QTest::newRow("only 管理员 may bring a visit back: 前台")
        << Refusal::NotAdministrator << Role::FrontDesk << QStringLiteral("只有管理员可以恢复删除的就诊。");
    // The visit is restored once first, so the second attempt finds its key in use. {visit} is
    // replaced with the key in restore.
    QTest::newRow("a visit brought back already keeps its key")
        << Refusal::KeyInUse << Role::Administrator
        << QStringLiteral("就诊编号 {visit} 已经有一次就诊在用(也许这次就诊已经恢复过了),不能恢复。");
    QTest::newRow("a visit whose patient is gone stays deleted")
        << Refusal::PatientGone << Role::Administrator << QStringLiteral("这次就诊的患者已经不在病历中,不能恢复这次就诊。");
    QTest::newRow("a visit whose case number another visit took stays deleted")
        << Refusal::CaseNumberTaken << Role::Administrator << QStringLiteral("病历号 V1 已经被另一次就诊使用,不能恢复这次就诊。");
    // With no deletion recorded in 修改记录, there is nothing to restore from.
    QTest::newRow("a visit never deleted is not brought back")
        << Refusal::NeverDeleted << Role::Administrator << QStringLiteral("修改记录里没有这次就诊被删除的记录,不能恢复。");
}

void TestClinicHistory::restore()
{
    QFETCH(Refusal, refusal);
    QFETCH(Role, role);
    QFETCH(QString, message);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 patient = c.patient(QStringLiteral("张三"));
    const qint64 visit = c.visit(patient, QStringLiteral("V1"));
    // More columns are filled, including a second blob, so the restored row is compared on more
    // than the defaults of visit().
    c.run(QStringLiteral("update 诊断表 set 治疗方案 = ?, 患者主述 = ?, 备注 = ? where ID = ?"),
          {kNewNote, QStringLiteral("牙痛三天"), QString(), visit});
    // Two pictures are deleted below, and this third one stays, so a restore must not duplicate
    // it.
    const qint64 deletedPicture = c.picture(visit, kPicture, QStringLiteral("正面"));
    const qint64 otherDeletedPicture = c.picture(visit, kOtherPicture);
    const qint64 stayingPicture = c.picture(visit, kOtherPicture, QStringLiteral("留下"));
    // The confirmation has a time, so restoring it must bring back its datetime column too.
    const qint64 confirmation = c.insert(QStringLiteral("insert into 就诊确认 (诊断ID, 状态, 确认人, 确认时间) values (?, ?, ?, ?)"),
                                         {visit, QStringLiteral("已确认"), QStringLiteral("张医生"),
                                          QDateTime(QDate(2026, 1, 5), QTime(10, 5))});
    // The rows are captured before deletion, to be compared value for value with what restoreVisit
    // writes back.
    const std::vector<QVariant> visitRow = c.row(QStringLiteral("诊断表"), visit);
    const std::vector<QVariant> pictureRows[] = {c.row(QStringLiteral("诊断图"), deletedPicture),
                                                 c.row(QStringLiteral("诊断图"), otherDeletedPicture)};
    const std::vector<QVariant> confirmationRow = c.row(QStringLiteral("就诊确认"), confirmation);
    QVERIFY(!visitRow.empty());

    c.writer(QStringLiteral("李医生"));
    // The dependent rows go first and the visit last, all under 李医生, so the restore has deletion
    // records for the visit and for the rows tied to it.
    if (refusal != Refusal::NeverDeleted) {
        c.run(QStringLiteral("delete from 诊断图 where ID in (?, ?)"), {deletedPicture, otherDeletedPicture});
        c.run(QStringLiteral("delete from 就诊确认 where ID = ?"), {confirmation});
        c.run(QStringLiteral("delete from 诊断表 where ID = ?"), {visit});
    }
    switch (refusal) {
    case Refusal::KeyInUse: {
        // A successful restore as 管理员 puts the visit's key back in use before the attempt under
        // test.
        const Result<RestoredVisit> first = c.history.restoreVisit(as(Role::Administrator), visit);
        QVERIFY2(first.ok(), qPrintable(first.error()));
        break;
    }
    case Refusal::PatientGone:
        c.run(QStringLiteral("delete from 患者信息 where ID = ?"), {patient});
        break;
    case Refusal::CaseNumberTaken:
        // A second visit takes the case number V1 while the first is deleted.
        c.visit(patient, QStringLiteral("V1"), 2);
        break;
    default:
        break;
    }
    // Counted after the setup, so any row a refused restore wrote shows up as a difference.
    const qint64 visitsBefore = c.count(QStringLiteral("select count(*) from 诊断表"));
    const qint64 picturesBefore = c.count(QStringLiteral("select count(*) from 诊断图"));
    const qint64 historyBefore = c.count(QStringLiteral("select count(*) from 修改记录"));

    // The writer changes only the name on history records. Permission comes from the role in the
    // session.
    c.writer(QStringLiteral("管理员"));
    // role may differ from the writer, as in the 医生 and 前台 rows, where the refusal depends on the
    // session alone.
    const Result<RestoredVisit> restored = c.history.restoreVisit(as(role), visit);
    if (refusal != Refusal::None) {
        QVERIFY(!restored.ok());
        // The message is exact, with the key substituted for {visit}.
        QCOMPARE(restored.error(), QString(message).replace(QStringLiteral("{visit}"), QString::number(visit)));
        // Nothing of it was written, not even in the history.
        QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断表")), visitsBefore);
        QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断图")), picturesBefore);
        QCOMPARE(c.count(QStringLiteral("select count(*) from 修改记录")), historyBefore);
        return;
    }
    QVERIFY2(restored.ok(), qPrintable(restored.error()));
    // The count is of pictures brought back, 2, which excludes the one that was never deleted.
    QCOMPARE(restored->pictures, qint64(2));
    QVERIFY(restored->confirmation);
    // Under their own keys, as they were.
    QCOMPARE(c.row(QStringLiteral("诊断表"), visit), visitRow);
    QCOMPARE(c.row(QStringLiteral("诊断图"), deletedPicture), pictureRows[0]);
    QCOMPARE(c.row(QStringLiteral("诊断图"), otherDeletedPicture), pictureRows[1]);
    QCOMPARE(c.row(QStringLiteral("就诊确认"), confirmation), confirmationRow);
    // The two restored pictures and the one that stayed make 3 for this visit.
    QCOMPARE(c.count(QStringLiteral("select count(*) from 诊断图 where 诊断ID = ?"), {visit}), qint64(3));
    QVERIFY(!c.row(QStringLiteral("诊断图"), stayingPicture).empty());

    // The history says who brought it back, the rows added again by the triggers.
    const Result<HistoryOf> history = c.history.ofVisit(visit);
    QVERIFY2(history.ok(), qPrintable(history.error()));
    QStringList newest;
    for (size_t i = 0; i < 5; ++i)
        newest << history->records[i].user + u' ' + history->records[i].action + u' ' + history->records[i].table;
    // The triggers record the visit first, then its pictures and confirmation, and the restore
    // event comes last, all by 管理员.
    QCOMPARE(newest, (QStringList{"管理员 恢复就诊 诊断表", "管理员 新增 就诊确认", "管理员 新增 诊断图", "管理员 新增 诊断图",
                                  "管理员 新增 诊断表"}));
    // The restore event's details give the number of pictures brought back.
    QCOMPARE(history->records.front().details.value(QStringLiteral("图像")).toInt(), 2);
    // checkHistory reads back the whole history, and the chain must not be broken by the records
    // the restore added.
    const Result<db::ChainCheck> chain = db::checkHistory(c.database);
    QVERIFY2(chain.ok(), qPrintable(chain.error()));
    QVERIFY2(!chain->broken, qPrintable(chain->reason));
}

QTEST_GUILESS_MAIN(TestClinicHistory)
#include "tst_clinichistory.moc"
