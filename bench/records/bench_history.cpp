// The history's cost. Opening 修改记录 of a visit whose two notes were each written 100 times (the
// entries read, every version's text read from its RTF for the list, the newest version shown with
// its changes marked); and posting a visit with a new version of its note, on a clinic that keeps
// its history and on the same clinic with the history's triggers dropped, so that the two differ
// by what the history adds to a post.
//
// Runs on a clinic file in a temporary folder; with TESSALY_TEST_ENGINE=server and TESSALY_TEST_PG
// naming a server, on a fresh database there.

#include "BenchMain.h"
#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/database/RowStore.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/text/Fonts.h"
#include "records/TfmHistory.h"
#include "shell/AppContext.h"
#include "shell/TqimuDM.h"
#include "support/ScriptedDialogs.h"
#include "support/TempProgram.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>

using namespace tessaly;

namespace {

void check(const Status &s, const char *what)
{
    if (!s)
        qFatal("%s: %s", what, qPrintable(s.error()));
}

const QString kSentences = QStringLiteral("左上6龋齿,已行充填治疗。牙龈轻度红肿,探诊出血。建议一周后复诊,注意口腔卫生。");

// A note as the editor writes it, of about the length a doctor writes (some 300 characters, a
// few words bold), its version'th wording.
QByteArray note(int version, const QString &kind)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(kind + QStringLiteral(":"), bold);
    for (int i = 0; i < 7; ++i)
        cursor.insertText(kSentences, plain);
    cursor.insertText(QStringLiteral("第 %1 次修改。").arg(version), bold);
    return richtext::writeRtf(document);
}

// The history's row triggers of the recorded tables.
void dropHistoryTriggers(db::Database &database)
{
    db::RowStore rows;
    std::vector<db::FieldInfo> fields;
    if (database.isServer()) {
        check(database.select(QStringLiteral("select t.tgname, c.relname from pg_trigger t join pg_class c on c.oid = t.tgrelid "
                                             "where not t.tgisinternal and t.tgname like ?"),
                              {QStringLiteral("%_记录")}, fields, rows),
              "list the triggers");
        for (int r = 0; r < rows.rowCount(); ++r)
            check(database.execute(QStringLiteral("drop trigger \"%1\" on \"%2\"").arg(rows.value(r, 0).toString(), rows.value(r, 1).toString())),
                  "drop a trigger");
        return;
    }
    check(database.select(QStringLiteral("select name from sqlite_master where type = 'trigger' and name like ?"),
                          {QStringLiteral("%_记录_%")}, fields, rows),
          "list the triggers");
    for (int r = 0; r < rows.rowCount(); ++r)
        check(database.execute(QStringLiteral("drop trigger \"%1\"").arg(rows.value(r, 0).toString())), "drop a trigger");
}

// A clinic with one patient and one visit, its history kept or not.
struct Clinic {
    explicit Clinic(bool recorded)
    {
        program.makeDatabase();
        context.paths = program.paths();
        context.clock = &clock;
        context.dialogs = &dialogs;
        context.dm = &dm;
        check(dm.DataModuleCreate(context.paths, dialogs), "open the clinic");
        db::Database &database = dm.ADOCqm;
        if (!recorded)
            dropHistoryTriggers(database);
        check(database.setWriter(QStringLiteral("张医生")), "name the writer");
        check(database.execute(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {QStringLiteral("张三")}).status(),
              "add a patient");
        const qint64 patient = database.lastInsertId().valueOr(0);
        check(database
                  .execute(QStringLiteral("insert into 诊断表 (病历号, 患者ID, 就诊时间, 主治医生, 就诊次数, 医生诊断, 治疗方案) "
                                          "values (?, ?, ?, ?, ?, ?, ?)"),
                           {QStringLiteral("20261213001"), patient, QDateTime(QDate(2026, 12, 13), QTime(0, 0)),
                            QStringLiteral("王医生"), 1, note(0, QStringLiteral("诊断")), note(0, QStringLiteral("方案"))})
                  .status(),
              "add a visit");
        visit = database.lastInsertId().valueOr(0);
    }

    test::TempProgram program;
    ManualClock clock;
    test::ScriptedDialogs dialogs;
    TqimuDM dm;
    AppContext context;
    qint64 visit = 0;
};

// The visit's notes written 100 times over.
Clinic &clinicWithVersions()
{
    static std::unique_ptr<Clinic> slot;
    return bench::shared(slot, [] {
        auto clinic = std::make_unique<Clinic>(true);
        for (int version = 1; version <= 100; ++version)
            check(clinic->dm.ADOCqm
                      .execute(QStringLiteral("update 诊断表 set 医生诊断 = ?, 治疗方案 = ? where ID = ?"),
                               {note(version, QStringLiteral("诊断")), note(version, QStringLiteral("方案")), clinic->visit})
                      .status(),
                  "write a version");
        return clinic;
    });
}

void BM_OpenVisitHistory(benchmark::State &state)
{
    Clinic &c = clinicWithVersions();
    int entries = 0;
    for (auto _ : state) {
        TfmHistory window(c.context, TfmHistory::Subject::Visit, c.visit, QStringLiteral("第 1 次就诊"), nullptr);
        check(window.load(), "open the history");
        entries = window.lvHistory->topLevelItemCount();
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_OpenVisitHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Edit, a new version of the diagnosis, post: as the visit records post a note written.
void BM_PostVisitNote(benchmark::State &state)
{
    const bool recorded = state.range(0) != 0;
    static std::unique_ptr<Clinic> slots[2];
    Clinic &c = bench::shared(slots[recorded ? 1 : 0], [recorded] { return std::make_unique<Clinic>(recorded); });
    db::RecordSet visits(c.dm.ADOCqm);
    visits.setSql(QStringLiteral("select * from 诊断表 where ID=?"), {c.visit});
    check(visits.open(), "open the visit");
    // The notes are made ahead: the benchmark times the post, not the writing of RTF.
    std::vector<QByteArray> notes;
    for (int i = 0; i < 64; ++i)
        notes.push_back(note(i, QStringLiteral("诊断")));
    const auto historyRows = [&c] {
        return c.dm.ADOCqm.scalar(QStringLiteral("select count(*) from 修改记录")).valueOr(QVariant(-1)).toLongLong();
    };
    const qint64 rowsBefore = historyRows();
    size_t i = 0;
    for (auto _ : state) {
        check(visits.edit(), "edit");
        // Every post a new version, never one kept already.
        QByteArray bytes = notes[i % notes.size()];
        bytes.append(QByteArray::number(static_cast<qulonglong>(i++)));
        check(visits.fieldByName(u"医生诊断").setBytes(bytes), "write the note");
        check(visits.post(), "post");
    }
    // What the history wrote, one row a post where it is kept.
    state.counters["recorded"] = benchmark::Counter(static_cast<double>(historyRows() - rowsBefore), benchmark::Counter::kAvgIterations);
    state.SetLabel(recorded ? "with the history" : "without the history");
}
BENCHMARK(BM_PostVisitNote)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontsAndTranslations();
    return tessaly::bench::runBenchmarks(argc, argv);
}
