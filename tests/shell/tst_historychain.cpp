// The clinic's history, written by the database itself: who changed what and when, kept whole and
// chained so that a rewrite shows, on the clinic file and on a server.

#include "maintenance/ServerMaintenance.h"
#include "platform/database/Database.h"
#include "platform/database/History.h"
#include "platform/database/RowStore.h"
#include "shell/ClinicSchema.h"
#include "shell/DatabaseFile.h"
#include "support/HistoryTamper.h"
#include "support/TempProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>
#include <QtTest>

using namespace tessaly;

namespace {

// A fresh clinic for one test: TempProgram makes it, it is opened, and 张医生 is set as the writer,
// the user each history row then carries (changesAreRecorded checks this). opened keeps the first
// failure, because setWriter runs only after a good open. Members are destroyed in reverse order
// of declaration, so database goes before program.
struct Clinic {
    Clinic()
    {
        program.makeDatabase();
        // A failed open stays in opened, and each test stops on it before touching the clinic.
        opened = program.openDatabase(database);
        if (opened)
            opened = database.setWriter(QStringLiteral("张医生"));
    }
    // Runs one statement and returns what execute counts. changesAreRecorded expects 1 after an
    // update of one row, so the count is the number of rows touched.
    qint64 run(const QString &sql, const std::vector<QVariant> &params = {})
    {
        const Result<qint64> done = database.execute(sql, params);
        // On failure the SQL and its error go to the log and -1 is returned. A QCOMPARE against 1
        // then fails with the cause shown just above it.
        if (!done)
            qWarning("%s: %s", qPrintable(sql), qPrintable(done.error()));
        return done.valueOr(-1);
    }
    // Inserts a row and returns its new ID, or -1 with a warning. The tests then use that ID as
    // the row to change or delete.
    qint64 insert(const QString &sql, const std::vector<QVariant> &params = {})
    {
        const Result<qint64> key = database.insertRow(sql, params, QStringLiteral("ID"));
        if (!key)
            qWarning("%s: %s", qPrintable(sql), qPrintable(key.error()));
        return key.valueOr(-1);
    }
    // An error gives an invalid QVariant, so historyRows and keptBytes read it as 0 rather than
    // failing.
    QVariant scalar(const QString &sql, const std::vector<QVariant> &params = {})
    {
        return database.scalar(sql, params).valueOr(QVariant());
    }
    // The newest history row.
    db::HistoryEntry last()
    {
        std::vector<db::FieldInfo> fields;
        db::RowStore rows;
        (void)database.select(QStringLiteral("select %1 from 修改记录 order by ID desc limit 1").arg(db::historyColumns()), {},
                              fields, rows);
        return rows.rowCount() == 0 ? db::HistoryEntry() : db::historyEntryAt(rows, 0);
    }
    // Counts every row of 修改记录, the history, events included.
    qint64 historyRows() { return scalar(QStringLiteral("select count(*) from 修改记录")).toLongLong(); }
    // 历史内容 holds byte contents, one row for each distinct content, looked up by 摘要 (see
    // bytesAreKeptOnce).
    qint64 keptBytes() { return scalar(QStringLiteral("select count(*) from 历史内容")).toLongLong(); }
    test::TempProgram program;
    db::Database database;
    Status opened;
};

// Each changed field maps to a two-element array, [before, after], and the tests read at(0) and
// at(1). Content that is not a JSON object gives an empty object, so a later contains() check
// fails instead of crashing.
QJsonObject changes(const db::HistoryEntry &entry) { return QJsonDocument::fromJson(entry.content.toUtf8()).object(); }

} // namespace

// Each *_data slot fills the rows its test of the same name runs once per row.
class TestHistoryChain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changesAreRecorded_data();
    void changesAreRecorded();
    void bytesAreKeptOnce();
    void chainHolds();
    void rewritesAreFound_data();
    void rewritesAreFound();
    void historyCannotBeChanged_data();
    void historyCannotBeChanged();
    void aClockGoingBackwards();
    void olderClinicGetsItsHistory();
    void workstationRoleMayOnlyAdd();
    void movesAndBackupsCarryTheHistory();
    void verifyFromATerminal();
};

void TestHistoryChain::changesAreRecorded_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonValue>("before");
    QTest::addColumn<QJsonValue>("after");
    // No change statement: the insert alone is recorded, with null before and the new value after.
    QTest::newRow("a new patient") << QString() << QStringLiteral("新增") << QStringLiteral("患者姓名") << QJsonValue()
                                   << QJsonValue(QStringLiteral("王五"));
    QTest::newRow("a name changed") << QStringLiteral("update 患者信息 set 患者姓名 = '王六' where ID = ?")
                                    << QStringLiteral("修改") << QStringLiteral("患者姓名")
                                    << QJsonValue(QStringLiteral("王五")) << QJsonValue(QStringLiteral("王六"));
    // Compared without case by the clinic, but a change all the same.
    QTest::newRow("only letter case changed") << QStringLiteral("update 患者信息 set 邮件 = 'A@B.CN' where ID = ?")
                                              << QStringLiteral("修改") << QStringLiteral("邮件")
                                              << QJsonValue(QStringLiteral("a@b.cn")) << QJsonValue(QStringLiteral("A@B.CN"));
    // QJsonValue() is JSON null, which is how an emptied column appears after the change.
    QTest::newRow("a number emptied") << QStringLiteral("update 患者信息 set 年龄 = null where ID = ?")
                                      << QStringLiteral("修改") << QStringLiteral("年龄") << QJsonValue(40) << QJsonValue();
    // The delete names no column, but 邮件 must still appear with its old value, because the whole
    // row is kept.
    QTest::newRow("a patient deleted keeps the whole row")
        << QStringLiteral("delete from 患者信息 where ID = ?") << QStringLiteral("删除") << QStringLiteral("邮件")
        << QJsonValue(QStringLiteral("a@b.cn")) << QJsonValue();
}

void TestHistoryChain::changesAreRecorded()
{
    QFETCH(QString, change);
    QFETCH(QString, action);
    QFETCH(QString, field);
    QFETCH(QJsonValue, before);
    QFETCH(QJsonValue, after);
    // Each row of data gets its own clinic, so last() is always this row's change.
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 patient = c.insert(QStringLiteral("insert into 患者信息 (患者姓名, 年龄, 邮件) values (?, ?, ?)"),
                                    {QStringLiteral("王五"), 40, QStringLiteral("a@b.cn")});
    // The change is bound to the new patient's ID and must touch exactly one row.
    if (!change.isEmpty())
        QCOMPARE(c.run(change, {patient}), 1);

    // This is the change's own row, or the insert's when no change was given.
    const db::HistoryEntry entry = c.last();
    QCOMPARE(entry.action, action);
    QCOMPARE(entry.table, QStringLiteral("患者信息"));
    QCOMPARE(entry.row.toLongLong(), patient);
    QCOMPARE(entry.user, QStringLiteral("张医生"));
    QCOMPARE(entry.workstation, QSysInfo::machineHostName());
    // The time must parse with milliseconds, for example 2031-05-01 06:00:00.000 as in
    // aClockGoingBackwards.
    QVERIFY2(QDateTime::fromString(entry.time, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).isValid(), qPrintable(entry.time));
    const QJsonObject changed = changes(entry);
    QVERIFY2(changed.contains(field), qPrintable(entry.content));
    QCOMPARE(changed[field].toArray().at(0), before);
    QCOMPARE(changed[field].toArray().at(1), after);
    // Only what changed is named in a change; a new or deleted row is named whole.
    if (action == QStringLiteral("修改"))
        QCOMPARE(changed.keys(), QStringList{field});
    else
        QVERIFY(changed.contains(QStringLiteral("ID")));

    // Saving the same values again changes nothing, and nothing is recorded.
    const qint64 rows = c.historyRows();
    // Setting a column to itself changes no value. The count stays the same, so no row is recorded
    // when nothing differs.
    c.run(QStringLiteral("update 患者信息 set 患者姓名 = 患者姓名 where ID = ?"), {patient});
    QCOMPARE(c.historyRows(), rows);
}

void TestHistoryChain::bytesAreKeptOnce()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    // 300 × 1024 + 3 = 307203 bytes, which the bytes field must give back exactly.
    const QByteArray picture = QByteArray(300 * 1024, 'j') + "end";
    const qint64 id = c.insert(QStringLiteral("insert into 诊断图 (诊断ID, 图像, 说明) values (?, ?, ?)"),
                               {7, picture, QStringLiteral("上颌")});
    QCOMPARE(c.keptBytes(), 1);
    const QJsonObject added = changes(c.last());
    // Bytes are not written into the content. They are named by a digest and a size, and the bytes
    // themselves are kept once in 历史内容.
    QCOMPARE(added[QStringLiteral("图像")].toArray().at(1).toObject()[QStringLiteral("sha256")].toString(),
             db::bytesDigest(picture));
    QCOMPARE(added[QStringLiteral("图像")].toArray().at(1).toObject()[QStringLiteral("bytes")].toInt(), picture.size());

    // A caption changed: the picture is not copied again, nor named.
    c.run(QStringLiteral("update 诊断图 set 说明 = ? where ID = ?"), {QStringLiteral("下颌"), id});
    // The picture is unchanged, so the change names only the caption.
    QCOMPARE(changes(c.last()).keys(), QStringList{QStringLiteral("说明")});
    QCOMPARE(c.keptBytes(), 1);

    // Deleted: the whole row stays, its picture by its digest, kept once.
    c.run(QStringLiteral("delete from 诊断图 where ID = ?"), {id});
    const QJsonObject deleted = changes(c.last());
    QCOMPARE(deleted[QStringLiteral("说明")].toArray().at(0).toString(), QStringLiteral("下颌"));
    // On a delete the picture sits on the before side, at(0), still named only by its digest.
    const QString digest = deleted[QStringLiteral("图像")].toArray().at(0).toObject()[QStringLiteral("sha256")].toString();
    QCOMPARE(c.keptBytes(), 1);
    // The digest finds the kept bytes, and they must be the picture's bytes exactly.
    QCOMPARE(c.scalar(QStringLiteral("select 内容 from 历史内容 where 摘要 = ?"), {digest}).toByteArray(), picture);
}

void TestHistoryChain::chainHolds()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    // 30 inserts, 30 updates and 10 deletes (i = 0, 3, …, 27), then one event: 71 rows on top of
    // whatever the new clinic already holds.
    for (int i = 0; i < 30; ++i) {
        const qint64 id = c.insert(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 医生诊断) values (?, ?, ?)"),
                                   {i, QStringLiteral("B%1").arg(i), QByteArray("{\\rtf1 第") + QByteArray::number(i) + "}"});
        // A quote and a newline in the value, which the content must carry through its JSON.
        c.run(QStringLiteral("update 诊断表 set 原因 = ? where ID = ?"), {QStringLiteral("复诊 \"%1\"\n").arg(i), id});
        if (i % 3 == 0)
            c.run(QStringLiteral("delete from 诊断表 where ID = ?"), {id});
    }
    // An event that names a table and a row but changes no data. It joins the same chain.
    QVERIFY(recordEvent(c.database, QStringLiteral("打印"), QStringLiteral("诊断表"), 3, eventContent({{QStringLiteral("格式"), QStringLiteral("PDF")}})).ok());
    const Result<db::ChainCheck> checked = db::checkHistory(c.database);
    QVERIFY2(checked.ok(), qPrintable(checked.error()));
    QVERIFY2(!checked->broken, qPrintable(checked->reason));
    // The full check must walk every row, not a part of them.
    QCOMPARE(checked->rows, c.historyRows());
    QCOMPARE(checked->head, c.last().hash);
    // historyHead gives the head without walking the chain, and it must agree with the full check.
    const Result<db::ChainHead> head = db::historyHead(c.database);
    QVERIFY(head.ok());
    QCOMPARE(head->hash, checked->head);
    QCOMPARE(head->rows, checked->rows);
    // The newest rows alone, as the program checks them at start-up.
    const Result<db::ChainCheck> newest = db::checkHistory(c.database, head->lastKey - 10);
    QVERIFY(newest.ok());
    QVERIFY2(!newest->broken, qPrintable(newest->reason));
    QCOMPARE(newest->head, checked->head);
}

void TestHistoryChain::rewritesAreFound_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("rewrite");
    // For a deleted row, the row after it is named, the first whose link no longer fits.
    QTest::addColumn<int>("firstUnfit"); // the key of the row named; 0 for the kept bytes
    QTest::newRow("a row's user changed") << QStringLiteral("修改记录")
                                          << QStringLiteral("update 修改记录 set 用户 = '李医生' where ID = 4") << 4;
    // Content and hash are both rewritten (64 'a'), so the row itself seems whole, yet its hash
    // does not follow from the row before it.
    QTest::newRow("a row's content and hash recomputed alone")
        << QStringLiteral("修改记录")
        << QStringLiteral("update 修改记录 set 内容 = '{}', 散列 = '%1' where ID = 3").arg(QString(64, u'a')) << 3;
    // Row 5 is gone, so row 6, whose link pointed at it, is the first that does not fit.
    QTest::newRow("a row deleted") << QStringLiteral("修改记录") << QStringLiteral("delete from 修改记录 where ID = 5") << 6;
    // Kept bytes have no chain key, so 0 names them.
    QTest::newRow("a kept note altered") << QStringLiteral("历史内容")
                                         << QStringLiteral("update 历史内容 set 内容 = ? where ID = 1") << 0;
}

void TestHistoryChain::rewritesAreFound()
{
    QFETCH(QString, table);
    QFETCH(QString, rewrite);
    QFETCH(int, firstUnfit);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 before = c.historyRows();
    // Each note is RTF bytes, so 历史内容 gets rows and the kept-note row ID 1 exists to be altered.
    for (int i = 0; i < 8; ++i)
        c.insert(QStringLiteral("insert into 诊断表 (患者ID, 病历号, 医生诊断) values (?, ?, ?)"),
                 {1, QStringLiteral("C%1").arg(i), QByteArray("{\\rtf1 note ") + QByteArray::number(i) + "}"});
    QVERIFY(c.historyRows() >= before + 8);
    const Result<db::ChainCheck> sound = db::checkHistory(c.database);
    // The chain must be sound before the rewrite, so any break found after it is the rewrite's.
    QVERIFY(sound.ok() && !sound->broken);

    // The rewrite with a bound parameter is the kept-bytes update. On a file only its update
    // trigger has to go.
    if (rewrite.contains(u'?')) {
        // On a server, disabling the user triggers lifts every guard of the table at once.
        if (c.database.isServer())
            c.run(QStringLiteral("alter table %1 disable trigger user").arg(table));
        else
            c.run(QStringLiteral("drop trigger %1_不变_update").arg(table));
        c.run(rewrite, {QByteArray("{\\rtf1 rewritten}")});
    } else if (c.database.isServer()) {
        c.run(QStringLiteral("alter table %1 disable trigger user").arg(table));
        c.run(rewrite);
    } else {
        // The file's guards are separate triggers, one for update and one for delete, and both go
        // because the rewrite may be either.
        c.run(QStringLiteral("drop trigger %1_不变_update").arg(table));
        c.run(QStringLiteral("drop trigger %1_不变_delete").arg(table));
        c.run(rewrite);
    }
    const Result<db::ChainCheck> checked = db::checkHistory(c.database);
    QVERIFY2(checked.ok(), qPrintable(checked.error()));
    QVERIFY2(checked->broken.has_value(), "the rewrite went unseen");
    // broken holds the key of the first row that does not fit, compared with the row's expected
    // key.
    QCOMPARE(*checked->broken, qint64(firstUnfit));
    QVERIFY(!checked->reason.isEmpty());
}

void TestHistoryChain::historyCannotBeChanged_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("a row changed") << QStringLiteral("update 修改记录 set 用户 = '李医生'");
    QTest::newRow("a row deleted") << QStringLiteral("delete from 修改记录");
    QTest::newRow("kept bytes changed") << QStringLiteral("update 历史内容 set 内容 = null");
    QTest::newRow("kept bytes deleted") << QStringLiteral("delete from 历史内容");
}

void TestHistoryChain::historyCannotBeChanged()
{
    QFETCH(QString, statement);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    // One row with bytes, so both history tables have something to refuse changing.
    c.insert(QStringLiteral("insert into 诊断图 (诊断ID, 图像) values (1, ?)"), {QByteArray("jpeg")});
    const qint64 rows = c.historyRows();
    // execute is called directly, not through run, so the refusal's text can be checked.
    const Result<qint64> refused = c.database.execute(statement, {});
    QVERIFY(!refused.ok());
    // The same message is expected from both tables, for updates and for deletes alike.
    QVERIFY2(refused.error().contains(QStringLiteral("修改记录只能添加")), qPrintable(refused.error()));
    QCOMPARE(c.historyRows(), rows);
    QCOMPARE(c.keptBytes(), 1);
}

void TestHistoryChain::aClockGoingBackwards()
{
    if (test::TempProgram::onServer())
        QSKIP("the server's clock is the server's");
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    // Each read of the clock steps back an hour before returning. Four inserts read it four times:
    // 09:00, 08:00, 07:00, then 06:00 for the last row.
    QDateTime now(QDate(2031, 5, 1), QTime(10, 0));
    db::setHistoryClockForTests([&now] {
        now = now.addSecs(-3600);
        return now;
    });
    for (int i = 0; i < 4; ++i)
        c.insert(QStringLiteral("insert into 医生表 (医生姓名) values (?)"), {QStringLiteral("医生%1").arg(i)});
    // An empty function puts the real clock back for the rest of the run.
    db::setHistoryClockForTests({});
    // Times are kept as the clock gave them; the order is the chain's.
    QCOMPARE(c.last().time, QStringLiteral("2031-05-01 06:00:00.000"));
    const Result<db::ChainCheck> checked = db::checkHistory(c.database);
    QVERIFY(checked.ok());
    // Times that go backwards do not break the chain, because the order comes from the chain and
    // not from the time.
    QVERIFY2(!checked->broken, qPrintable(checked->reason));
}

void TestHistoryChain::olderClinicGetsItsHistory()
{
    if (test::TempProgram::onServer())
        QSKIP("a clinic file made before the history");
    QTemporaryDir dir;
    db::Database old;
    // Created bare: the history tables do not exist yet.
    QVERIFY(old.create(dir.filePath(QStringLiteral("old.db")), databasePassword()).ok());
    // The six tables only, as clinics were made before, with their rows.
    QVERIFY(old.execute(old.dialect().schema(clinicTableDefs())).ok());
    QVERIFY(old.execute(QStringLiteral("insert into 患者信息 (患者姓名) values ('甲'), ('乙');"
                                       "insert into 用户表 (PassWord) values ('888888');"))
                .ok());

    // Prepares the history on a clinic that already holds rows.
    Status prepared = prepareHistory(old);
    QVERIFY2(prepared.ok(), qPrintable(prepared.error()));
    // A second call must also succeed. The count of one row below shows it adds no second start.
    QVERIFY(prepareHistory(old).ok());
    std::vector<db::FieldInfo> fields;
    db::RowStore rows;
    QVERIFY(old.select(QStringLiteral("select 动作, 内容 from 修改记录"), {}, fields, rows).ok());
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("历史开始"));
    // The start row's content counts each table's rows when the history began: 2 patients, and 0
    // for 账户.
    const QJsonObject counts = QJsonDocument::fromJson(rows.value(0, 1).toString().toUtf8()).object();
    QCOMPARE(counts[QStringLiteral("患者信息")].toInt(), 2);
    QCOMPARE(counts[QStringLiteral("账户")].toInt(), 0);

    // From then on every change is recorded.
    const Result<qint64> changed = old.execute(QStringLiteral("update 患者信息 set 患者姓名 = '丙' where ID = 1"), {});
    QVERIFY2(changed.ok(), qPrintable(changed.error()));
    // One start row plus this update makes 2.
    QCOMPARE(old.scalar(QStringLiteral("select count(*) from 修改记录")).valueOr(0).toInt(), 2);
    // A password is never written into the history as typed.
    QVERIFY(old.execute(QStringLiteral("update 用户表 set PassWord = '123456'"), {}).ok());
    const QString recorded = old.scalar(QStringLiteral("select 内容 from 修改记录 order by ID desc limit 1")).valueOr(QVariant()).toString();
    // Neither the old nor the new password may appear in the recorded content.
    QVERIFY2(!recorded.contains(QStringLiteral("123456")) && !recorded.contains(QStringLiteral("888888")), qPrintable(recorded));
    // (已更改) stands where the typed value would have gone.
    QVERIFY2(recorded.contains(QStringLiteral("(已更改)")), qPrintable(recorded));
}

void TestHistoryChain::workstationRoleMayOnlyAdd()
{
    if (!test::TempProgram::onServer())
        QSKIP("roles are the server's");
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    // The role's name carries the process ID, so runs side by side do not share a role.
    const QString role = QStringLiteral("ws_%1").arg(QCoreApplication::applicationPid());
    // A role left behind by an earlier run with the same ID is dropped first.
    c.run(QStringLiteral("drop role if exists %1").arg(role));
    c.run(QStringLiteral("create role %1 login").arg(role));
    const Status granted = grantWorkstation(c.database, role);
    QVERIFY2(granted.ok(), qPrintable(granted.error()));

    // psql as the workstation's own role, as anyone with its password could.
    const auto asRole = [&](const QString &sql) {
        QProcess psql;
        psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                            QStringLiteral("-d"),
                                            c.program.serverConnection() + QStringLiteral(" user=") + role,
                                            QStringLiteral("-c"), sql});
        psql.waitForFinished(30000);
        // The exit code and stderr, where psql writes the server's refusal.
        return std::pair{psql.exitCode(), QString::fromUtf8(psql.readAllStandardError())};
    };
    const qint64 before = c.historyRows();
    auto [added, addedText] = asRole(QStringLiteral("insert into 患者信息 (患者姓名) values ('丁')"));
    QVERIFY2(added == 0, qPrintable(addedText));
    // The role may add an event through 修改记录事件. That is the second row counted below.
    auto [told, toldText] = asRole(QStringLiteral("insert into 修改记录事件 (动作) values ('登录')"));
    QVERIFY2(told == 0, qPrintable(toldText));
    QCOMPARE(c.historyRows(), before + 2);
    // Every way of changing, deleting, forging or unguarding the history must be refused to this
    // role.
    for (const QString &refused : {QStringLiteral("update 修改记录 set 用户 = 'x'"), QStringLiteral("delete from 修改记录"),
                                   QStringLiteral("truncate 修改记录"), QStringLiteral("delete from 历史内容"),
                                   QStringLiteral("insert into 修改记录 (动作, 散列) values ('伪造', 'x')"),
                                   QStringLiteral("alter table 修改记录 disable trigger user"),
                                   QStringLiteral("drop trigger 修改记录_不变 on 修改记录")}) {
        auto [code, text] = asRole(refused);
        QVERIFY2(code != 0, qPrintable(refused));
        // These are the server's texts for a missing privilege and for a missing ownership.
        QVERIFY2(text.contains(QStringLiteral("permission denied")) || text.contains(QStringLiteral("must be owner")),
                 qPrintable(text));
    }
    // The refused statements added no rows and removed none.
    QCOMPARE(c.historyRows(), before + 2);
    const Result<db::ChainCheck> checked = db::checkHistory(c.database);
    QVERIFY(checked.ok() && !checked->broken);
}

void TestHistoryChain::movesAndBackupsCarryTheHistory()
{
    if (!test::TempProgram::onServer())
        QSKIP("moving into a server and back");
    // A clinic file with a history of its own.
    QTemporaryDir dir;
    const QString filePath = dir.filePath(QStringLiteral("clinic.db"));
    {
        db::Database file;
        QVERIFY(file.create(filePath, databasePassword()).ok());
        QVERIFY(makeClinicTables(file).ok());
        QVERIFY(file.setWriter(QStringLiteral("李医生")).ok());
        // Five different pictures (letters a to e), so five distinct digests and five kept rows.
        for (int i = 0; i < 5; ++i)
            QVERIFY(file.execute(QStringLiteral("insert into 诊断图 (诊断ID, 图像) values (?, ?)"), {i, QByteArray(5000, char('a' + i))}).ok());
    }
    db::Database file;
    QVERIFY(file.open(filePath, databasePassword()).ok());
    const db::ChainHead fileHead = db::historyHead(file).valueOr(db::ChainHead());
    // Five inserts give five rows, none made by makeClinicTables.
    QCOMPARE(fileHead.rows, 5);
    file.close();

    test::TempProgram place;
    place.makeEmptyServerDatabase();
    db::Database server;
    QVERIFY(server.openServer(place.serverConnection()).ok());
    const Status moved = moveClinicIntoServer(filePath, databasePassword(), server);
    QVERIFY2(moved.ok(), qPrintable(moved.error()));
    const db::ChainHead serverHead = db::historyHead(server).valueOr(db::ChainHead());
    QCOMPARE(serverHead.rows, fileHead.rows);
    // The same head hash means the server carries the file's rows unchanged.
    QCOMPARE(serverHead.hash, fileHead.hash);
    QCOMPARE(server.scalar(QStringLiteral("select count(*) from 历史内容")).valueOr(0).toInt(), 5);
    // Recorded on from there, chained to the file's rows.
    QVERIFY(server.setWriter(QStringLiteral("王医生")).ok());
    // Deletes one row, the picture of 诊断ID 0, and records it: 5 + 1 = 6.
    QVERIFY(server.execute(QStringLiteral("delete from 诊断图 where 诊断ID = 0"), {}).ok());
    Result<db::ChainCheck> checked = db::checkHistory(server);
    QVERIFY2(checked.ok() && !checked->broken, qPrintable(checked.ok() ? checked->reason : checked.error()));
    QCOMPARE(checked->rows, 6);

    // A backup is a clinic file that carries the history whole.
    const QString backup = dir.filePath(QStringLiteral("backup.BAK"));
    // The backup is written as a clinic file under the same password.
    const Status backedUp = backupServer(server, backup, databasePassword());
    QVERIFY2(backedUp.ok(), qPrintable(backedUp.error()));
    db::Database copy;
    QVERIFY(copy.open(backup, databasePassword()).ok());
    checked = db::checkHistory(copy);
    QVERIFY(checked.ok() && !checked->broken);
    QCOMPARE(checked->rows, 6);
    // The backup's head is the server's head at the moment of the backup.
    QCOMPARE(checked->head, db::historyHead(server).valueOr(db::ChainHead()).hash);
    // The backup goes on recording.
    QVERIFY(copy.execute(QStringLiteral("insert into 医生表 (医生姓名) values ('赵')"), {}).ok());
    // Six carried rows plus this insert make 7.
    QCOMPARE(copy.scalar(QStringLiteral("select count(*) from 修改记录")).valueOr(0).toInt(), 7);
    copy.close();

    // A restore on the server keeps the server's history and records what it took and brought.
    QVERIFY(server.execute(QStringLiteral("insert into 患者信息 (患者姓名) values ('恢复前')"), {}).ok());
    const Status restored = restoreServer(server, backup, databasePassword());
    QVERIFY2(restored.ok(), qPrintable(restored.error()));
    checked = db::checkHistory(server);
    QVERIFY2(checked.ok() && !checked->broken, qPrintable(checked.ok() ? checked->reason : checked.error()));
    // 6 rows, plus the insert before the restore, plus what the restore records: more than 7.
    QVERIFY(checked->rows > 7);
    QCOMPARE(server.scalar(QStringLiteral("select count(*) from 患者信息")).valueOr(-1).toInt(), 0);
    // The removal of the patient added before the restore is recorded as a single delete.
    QCOMPARE(server.scalar(QStringLiteral("select count(*) from 修改记录 where 动作 = '删除' and 表名 = '患者信息'"))
                 .valueOr(0)
                 .toInt(),
             1);
    // The restore itself is the newest row.
    QCOMPARE(server.scalar(QStringLiteral("select 动作 from 修改记录 order by ID desc limit 1")).valueOr(QVariant()).toString(),
             QStringLiteral("恢复"));
    server.close();
}

void TestHistoryChain::verifyFromATerminal()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    for (int i = 0; i < 6; ++i)
        c.insert(QStringLiteral("insert into 医生表 (医生姓名) values (?)"), {QStringLiteral("医生%1").arg(i)});
    const bool server = c.database.isServer();
    const QStringList clinic = server ? QStringList{QStringLiteral("--server"), c.program.serverConnection(), QStringLiteral("--verify")}
                                      : QStringList{QStringLiteral("--verify"), c.program.databasePath()};
    // On a file the tool needs the clinic closed, so it is closed before the run and reopened
    // after. stdout and stderr are read together, because a verdict may come on either.
    const auto verify = [&c, server](const QStringList &args) {
        // The tool opens a clinic file itself.
        if (!server)
            c.database.close();
        QProcess tool;
        // TESSALY_MAKEDB is the tool's path, given at build time.
        tool.start(QStringLiteral(TESSALY_MAKEDB), args);
        tool.waitForFinished(60000);
        if (!server)
            (void)c.program.openDatabase(c.database);
        return std::pair{tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError())};
    };
    auto [code, text] = verify(clinic);
    QVERIFY2(code == 0, qPrintable(text));
    // 完好 is the verdict for a sound chain.
    QVERIFY2(text.contains(QStringLiteral("完好")), qPrintable(text));

    // A backup made now, then more work.
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("周一.BAK"));
    if (server) {
        QVERIFY(backupServer(c.database, backup, databasePassword()).ok());
    } else {
        // The file is closed before it is copied, so the copy is taken whole, then reopened.
        c.database.close();
        QVERIFY(QFile::copy(c.program.databasePath(), backup));
        QVERIFY(c.program.openDatabase(c.database).ok());
    }
    // Work after the backup. The check against it must still pass, because the new rows only
    // extend the chain.
    c.insert(QStringLiteral("insert into 医生表 (医生姓名) values ('后来')"));
    std::tie(code, text) = verify(clinic + QStringList{QStringLiteral("--against"), backup});
    QVERIFY2(code == 0, qPrintable(text));

    // Rewritten whole, hashes and all: the chain holds again, but not against the backup.
    test::unguardHistory(c.database);
    // With the guards lifted by the test helper, every row and hash is rewritten.
    test::rewriteWholeChain(c.database);
    // On its own a rewritten chain holds, which is why a backup is needed to expose it.
    std::tie(code, text) = verify(clinic);
    QVERIFY2(code == 0, qPrintable(text));
    std::tie(code, text) = verify(clinic + QStringList{QStringLiteral("--against"), backup});
    // Against the backup the rewrite shows, with exit code 1.
    QCOMPARE(code, 1);
    QVERIFY2(text.contains(QStringLiteral("被改写过")), qPrintable(text));

    // One row altered: the first that does not fit is named.
    c.run(QStringLiteral("update 修改记录 set 电脑 = 'elsewhere' where ID = (select max(ID) - 2 from 修改记录)"));
    const qint64 altered = c.scalar(QStringLiteral("select max(ID) - 2 from 修改记录")).toLongLong();
    std::tie(code, text) = verify(clinic);
    QCOMPARE(code, 1);
    // For example, with max(ID) 90 the altered row is 88 and the text must name 编号 88.
    QVERIFY2(text.contains(QStringLiteral("编号 %1").arg(altered)), qPrintable(text));
}

// The tests need only QCoreApplication, for applicationPid and QProcess.
QTEST_GUILESS_MAIN(TestHistoryChain)
#include "tst_historychain.moc"
