// Record-set states and notifications, driven by small scripts against a real encrypted file or,
// with TESSALY_TEST_ENGINE=server, a fresh database on the test server for every case.

#include "platform/database/Database.h"
#include "platform/database/Dialect.h"
#include "platform/database/RecordSet.h"
#include "support/TempProgram.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tessaly;
using namespace tessaly::db;

namespace {

// One table with a column of every kind, made by the engine in use.
constexpr ColumnDef kPeople[] = {
    {"ID", ColumnKind::Key},
    {"名字", ColumnKind::Text, 5},
    {"数", ColumnKind::Integer},
    {"日", ColumnKind::DateTime},
    {"图", ColumnKind::Bytes},
    {"备注", ColumnKind::Text, 0, false},
};
// The single table 人, which the dialect's schema turns into statements for the engine in use.
constexpr TableDef kTables[] = {{"人", kPeople}};

} // namespace

class TestRecordSet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void transitions_data();
    void transitions();
    void idReadableAfterInsert();
    void afterWriteSeesTheRowInItsTransaction();
    void fieldAccess();
    void valuesStoredExactly_data();
    void valuesStoredExactly();
    void overLongValueRefusedNothingLost();
    void readOnlyJoin();
    void refreshStaysOnItsRow_data();
    void refreshStaysOnItsRow();

private:
    QStringList storedNames();

    // Holds t.db when the encrypted-file engine is used.
    QTemporaryDir m_dir;
    std::unique_ptr<test::TempProgram> m_server; // the server database of the case, dropped after it
    Database m_db;
};

// TESSALY_TEST_ENGINE=server without a server fails the case rather than quietly testing the file
// engine. Each case gets a new database, either a new server database or a new t.db. The schema is
// built there, followed by three rows 甲, 乙 and 丙. Later cases count on these having keys 1, 2 and
// 3 in that order: the next key is 4, and 乙 is key 2.
void TestRecordSet::init()
{
    if (qEnvironmentVariable("TESSALY_TEST_ENGINE") == QLatin1String("server") && !test::TempProgram::onServer())
        QFAIL("TESSALY_TEST_PG names no database server: run the tests with scripts/test.sh");
    if (test::TempProgram::onServer()) {
        m_server = std::make_unique<test::TempProgram>();
        m_server->makeEmptyServerDatabase();
        const Status opened = m_db.openServer(m_server->serverConnection());
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
    } else {
        QVERIFY(m_db.create(m_dir.filePath(QStringLiteral("t.db")), "pw").ok());
    }
    const Status made = m_db.execute(m_db.dialect().schema(kTables));
    QVERIFY2(made.ok(), qPrintable(made.error()));
    QVERIFY(m_db.execute(QStringLiteral("insert into 人 (名字, 数) values ('甲', 1), ('乙', 2), ('丙', 3)")).ok());
}

// The database is closed first, so the server database dropped by m_server.reset and the file
// removed after it are no longer in use.
void TestRecordSet::cleanup()
{
    m_db.close();
    m_server.reset();
    QFile::remove(m_dir.filePath(QStringLiteral("t.db")));
}

// Reads the names through a second record set, so the check sees what is stored and not a pending
// row of the set under test. A failed read returns "<unreadable>", so the comparison fails instead
// of matching an empty list.
QStringList TestRecordSet::storedNames()
{
    RecordSet check(m_db);
    check.setSql(QStringLiteral("select 名字 from 人 order by ID"));
    if (!check.open())
        return {QStringLiteral("<unreadable>")};
    QStringList names;
    for (int i = 0; i < check.recordCount(); ++i)
        names << check.valueAt(i, 0).toString();
    return names;
}

// Each script is a list of steps separated by ;. The expected values are the final state, current
// index, record count, stored names in key order and the number of afterScroll signals. error is
// empty when every step must succeed, "<aborted>" for an aborted status, and otherwise part of the
// last failure's message.
void TestRecordSet::transitions_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("state"); // N inactive, B browse, E edit, I insert
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("scrolls");
    QTest::addColumn<QString>("error");

    const QString abc = QStringLiteral("甲,乙,丙");
    // The edit starts on row 0, the change is posted by the move, and the move is the one scroll.
    QTest::newRow("edit then move posts the change")
        << "edit; set 名字=丁; move 2" << "B" << 2 << 3 << "丁,乙,丙" << 1 << "";
    QTest::newRow("edit then move without a change drops the edit")
        << "edit; move 2" << "B" << 2 << 3 << abc << 1 << "";
    // 甲 is already the stored value, so nothing is posted; the two moves give the two scrolls.
    QTest::newRow("setting the same value is no change")
        << "edit; set 名字=甲; move 1; move 0" << "B" << 0 << 3 << abc << 2 << "";
    // The new row sits at index 3, but recordCount still counts only the three stored rows.
    QTest::newRow("append goes past the last row")
        << "append" << "I" << 3 << 3 << abc << 1 << "";
    // The defaults step makes onNewRecord set 数 to 99. That value does not mark the row as typed,
    // so the move drops it.
    QTest::newRow("moving off an untouched new row drops it, defaults do not count")
        << "defaults; append; move 0" << "B" << 0 << 3 << abc << 2 << "";
    QTest::newRow("moving off a typed new row posts it")
        << "append; set 名字=丁; move 0" << "B" << 0 << 4 << "甲,乙,丙,丁" << 2 << "";
    QTest::newRow("post of a new row keeps it current")
        << "append; set 名字=丁; post" << "B" << 3 << 4 << "甲,乙,丙,丁" << 1 << "";
    // The three scrolls are the move to row 1, the append, and the cancel's return to row 1.
    QTest::newRow("cancel of a new row returns to the previous row")
        << "move 1; append; cancel" << "B" << 1 << 3 << abc << 3 << "";
    QTest::newRow("cancel of an edit keeps the stored value")
        << "edit; set 名字=丁; cancel" << "B" << 0 << 3 << abc << 0 << "";
    QTest::newRow("delete while inserting cancels")
        << "append; set 名字=丁; delete" << "B" << 0 << 3 << abc << 2 << "";
    QTest::newRow("delete removes the current row")
        << "move 1; delete" << "B" << 1 << 2 << "甲,丙" << 2 << "";
    QTest::newRow("delete of the last row moves to the new last")
        << "move 2; delete" << "B" << 1 << 2 << "甲,乙" << 2 << "";
    QTest::newRow("delete while editing drops the edit and the row")
        << "edit; set 名字=丁; delete" << "B" << 0 << 2 << "乙,丙" << 1 << "";
    QTest::newRow("edit on an empty set starts a new row")
        << "empty; edit" << "I" << 0 << 0 << abc << 2 << "";
    // An empty set has no current row, so its index is -1.
    QTest::newRow("delete on an empty set fails")
        << "empty; delete" << "B" << -1 << 0 << abc << 1 << "没有可以删除的记录";
    // The veto step makes beforePost return aborted, so nothing is stored and the set stays in
    // Edit.
    QTest::newRow("a vetoed post stays in edit")
        << "edit; set 名字=丁; veto; post" << "E" << 0 << 3 << abc << 0 << "<aborted>";
    QTest::newRow("a vetoed post keeps the row from moving")
        << "edit; set 名字=丁; veto; move 2" << "E" << 0 << 3 << abc << 0 << "<aborted>";
    // The lock step makes beforeEdit return aborted, so edit leaves the set in Browse.
    QTest::newRow("a row refused for editing stays in browse")
        << "lock; edit" << "B" << 0 << 3 << abc << 0 << "<aborted>";
    QTest::newRow("a refused row takes no typing")
        << "lock; edit; set 名字=丁" << "B" << 0 << 3 << abc << 0 << "不在编辑";
    QTest::newRow("a refusal to edit does not stop a new row")
        << "lock; append; set 名字=丁; post" << "B" << 3 << 4 << "甲,乙,丙,丁" << 1 << "";
    // The undo step makes afterWrite fail with 撤回. The write is taken back, so nothing is stored,
    // and the set keeps its Edit state.
    QTest::newRow("a write undone after it stays in edit, nothing stored")
        << "edit; set 名字=丁; undo; post" << "E" << 0 << 3 << abc << 0 << "撤回";
    QTest::newRow("a new row undone after its write is not stored")
        << "append; set 名字=丁; undo; post" << "I" << 3 << 3 << abc << 1 << "撤回";
    QTest::newRow("replacing the statement discards the pending row")
        << "edit; set 名字=丁; reopen" << "B" << 0 << 3 << abc << 1 << "";
    QTest::newRow("post in browse state does nothing") << "post" << "B" << 0 << 3 << abc << 0 << "";
    QTest::newRow("setting a field in browse state fails")
        << "set 名字=丁" << "B" << 0 << 3 << abc << 0 << "不在编辑";
    QTest::newRow("an over-long text is refused and stays in edit")
        << "edit; set 名字=六个字的名字; post" << "E" << 0 << 3 << abc << 0 << "最多只能有 5 个字符";
    QTest::newRow("a non-number in an integer field is refused")
        << "edit; set 数=十二" << "E" << 0 << 3 << abc << 0 << "不是有效的整数";
    // With three rows, 99 is clamped to the last index, 2.
    QTest::newRow("moving is clamped to the rows there are") << "move 99" << "B" << 2 << 3 << abc << 1 << "";
    QTest::newRow("close makes the set inactive") << "close" << "N" << -1 << 0 << abc << 0 << "";
}

// The hooks capture the flags by reference. The veto, lock, undo and defaults steps only switch
// flags that the hooks read on later steps. cancel and close return nothing, so s stays ok for
// them.
void TestRecordSet::transitions()
{
    QFETCH(QString, script);
    QFETCH(QString, state);
    QFETCH(int, current);
    QFETCH(int, count);
    QFETCH(QString, stored);
    QFETCH(int, scrolls);
    QFETCH(QString, error);

    RecordSet set(m_db);
    const QString sql = QStringLiteral("select * from 人 order by ID");
    set.setSql(sql);
    QVERIFY(set.open().ok());
    bool veto = false;
    bool defaults = false;
    set.onNewRecord = [&](RecordSet &rs) {
        if (defaults)
            QVERIFY(rs.fieldByName(u"数").setValue(99).ok());
    };
    set.beforePost = [&](RecordSet &) { return veto ? Status::aborted() : Status(); };
    bool locked = false;
    bool undo = false;
    set.beforeEdit = [&](RecordSet &) { return locked ? Status::aborted() : Status(); };
    set.afterWrite = [&](RecordSet &) { return undo ? Status::failure(QStringLiteral("撤回")) : Status(); };
    // Counts only scrolls from here on, so the open above is not counted.
    QSignalSpy scrolled(&set, &RecordSet::afterScroll);

    Status last;
    for (const QString &raw : script.split(u';')) {
        const QString step = raw.trimmed();
        // The operation is the first word and its argument is the rest. For set, the argument is
        // split at the first = into field name and value.
        const QString op = step.section(u' ', 0, 0);
        const QString arg = step.section(u' ', 1);
        Status s;
        if (op == u"edit")
            s = set.edit();
        else if (op == u"append")
            s = set.append();
        else if (op == u"post")
            s = set.post();
        else if (op == u"cancel")
            set.cancel();
        else if (op == u"delete")
            s = set.deleteRow();
        else if (op == u"move")
            s = set.moveTo(arg.toInt());
        else if (op == u"set")
            s = set.fieldByName(arg.section(u'=', 0, 0)).setValue(arg.section(u'=', 1));
        else if (op == u"veto")
            veto = true;
        else if (op == u"lock")
            locked = true;
        else if (op == u"undo")
            undo = true;
        else if (op == u"defaults")
            defaults = true;
        else if (op == u"close")
            set.close();
        else if (op == u"reopen") {
            // Opening the same statement again throws away the pending edit and counts as one
            // scroll.
            set.setSql(sql);
            s = set.open();
        } else if (op == u"empty") {
            // No row has key 0 here, so the set opens empty.
            set.setSql(QStringLiteral("select * from 人 where ID=0"));
            s = set.open();
        } else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        // Only failures are kept, and a later success does not clear an earlier failure.
        if (!s)
            last = s;
    }

    // Maps each state to the letter the table above uses.
    static const QHash<RecordSet::State, QString> names{{RecordSet::State::Inactive, QStringLiteral("N")},
                                                        {RecordSet::State::Browse, QStringLiteral("B")},
                                                        {RecordSet::State::Edit, QStringLiteral("E")},
                                                        {RecordSet::State::Insert, QStringLiteral("I")}};
    QCOMPARE(names.value(set.state()), state);
    QCOMPARE(set.currentIndex(), current);
    QCOMPARE(set.recordCount(), count);
    QCOMPARE(storedNames().join(u','), stored);
    QCOMPARE(scrolled.count(), scrolls);
    if (error.isEmpty())
        QVERIFY2(last.ok(), qPrintable(last.error()));
    else if (error == u"<aborted>")
        QVERIFY(last.isAborted());
    else
        QVERIFY2(last.error().contains(error), qPrintable(last.error()));
}

// The key is null on the new row until it is posted, then reads 4, the key after the three rows
// made in init.
void TestRecordSet::idReadableAfterInsert()
{
    RecordSet set(m_db);
    set.setSql(QStringLiteral("select * from 人 order by ID"));
    QVERIFY(set.open().ok());
    QVERIFY(set.append().ok());
    QVERIFY(set.fieldByName(u"id").isNull());
    QVERIFY(set.fieldByName(u"名字").setValue(QStringLiteral("丁")).ok());
    QVERIFY(set.post().ok());
    QCOMPARE(set.fieldByName(u"ID").asInteger(), 4);
}

// afterWrite runs inside the transaction of the row's write. While fail is set, the whole write is
// rolled back: neither 丁 nor 旁 is stored, the key is null again, and no transaction stays open.
// Posting again with fail cleared stores both rows, and the set shows the key afterWrite saw.
void TestRecordSet::afterWriteSeesTheRowInItsTransaction()
{
    RecordSet set(m_db);
    set.setSql(QStringLiteral("select * from 人 order by ID"));
    QVERIFY(set.open().ok());
    QVariant seenKey;
    bool fail = true;
    // What is written beside the row goes with it, or not at all.
    set.afterWrite = [&](RecordSet &rs) {
        seenKey = rs.fieldByName(u"ID").value();
        const Result<qint64> beside =
            m_db.execute(QStringLiteral("insert into 人 (名字, 数) values (?, ?)"), {QStringLiteral("旁"), seenKey});
        // A failing insert beside the row returns its own status, which also rolls the row back.
        if (!beside)
            return beside.status();
        return fail ? Status::failure(QStringLiteral("撤回")) : Status();
    };
    QVERIFY(set.append().ok());
    QVERIFY(set.fieldByName(u"名字").setValue(QStringLiteral("丁")).ok());
    QVERIFY(!set.post().ok());
    QCOMPARE(seenKey.toLongLong(), 4);
    QVERIFY(set.fieldByName(u"ID").isNull());
    QCOMPARE(storedNames(), (QStringList{"甲", "乙", "丙"}));
    QVERIFY(!m_db.inTransaction());

    fail = false;
    QVERIFY(set.post().ok());
    QCOMPARE(storedNames(), (QStringList{"甲", "乙", "丙", "丁", "旁"}));
    QCOMPARE(set.fieldByName(u"ID").value(), seenKey);
}

// The 数 field accepts " 42 " as text and stores the number 42. requery reads everything back from
// the database, so the checks below see stored values and not the edit buffer.
void TestRecordSet::fieldAccess()
{
    RecordSet set(m_db);
    set.setSql(QStringLiteral("select * from 人 where 名字=?"), {QStringLiteral("乙")});
    QVERIFY(set.open().ok());
    QCOMPARE(set.recordCount(), 1);
    QVERIFY(set.edit().ok());
    // The explicit length 20 keeps the zero bytes inside the array.
    const QByteArray picture("\xff\xd8\x00\x01 binary \x00 bytes", 20);
    QVERIFY(set.fieldByName(u"图").setBytes(picture).ok());
    QVERIFY(set.fieldByName(u"日").setValue(QDateTime(QDate(2026, 3, 4), QTime(0, 0))).ok());
    QVERIFY(set.fieldByName(u"数").setValue(QStringLiteral(" 42 ")).ok());
    QVERIFY(set.post().ok());

    QVERIFY(set.requery().ok());
    QCOMPARE(set.fieldByName(u"图").asBytes(), picture);
    QCOMPARE(set.fieldByName(u"日").asDateTime(), QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    // A date-time field also reads as text in the form yyyy-MM-dd hh:mm:ss.
    QCOMPARE(set.fieldByName(u"日").asString(), QStringLiteral("2026-03-04 00:00:00"));
    QCOMPARE(set.fieldByName(u"数").asInteger(), 42);
    QCOMPARE(set.fields(1).asString(), QStringLiteral("乙")); // by position
    // An unknown name gives a field whose exists() is false.
    QVERIFY(!set.fieldByName(u"没有").exists());

    // Long binary through files.
    const QString out = QDir::temp().filePath(QStringLiteral("tessaly-field.bin"));
    // Writes the field's bytes to the file. The field is then cleared and loaded back from that
    // file, and must hold the same 20 bytes. Loading from a file that does not exist fails.
    QVERIFY(set.fieldByName(u"图").saveToFile(out).ok());
    QVERIFY(set.edit().ok());
    QVERIFY(set.fieldByName(u"图").clear().ok());
    QVERIFY(set.fieldByName(u"图").loadFromFile(out).ok());
    QCOMPARE(set.fieldByName(u"图").asBytes(), picture);
    QVERIFY(!set.fieldByName(u"图").loadFromFile(out + QStringLiteral(".missing")).ok());
    QFile::remove(out);
}

// Each value is stored in 备注, which has no width limit, and is then found again by equality with a
// bound parameter.
void TestRecordSet::valuesStoredExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("single quote") << QStringLiteral("O'Brien");
    QTest::newRow("double quote") << QStringLiteral("say \"hi\"");
    QTest::newRow("percent and underscore") << QStringLiteral("50%_off");
    QTest::newRow("backslash") << QStringLiteral("a\\b\\");
    QTest::newRow("statement text") << QStringLiteral("'); drop table 人; --");
    QTest::newRow("Chinese") << QStringLiteral("张三丰的病历");
    QTest::newRow("outside GBK") << QStringLiteral("😀𠀀");
    QTest::newRow("blanks around") << QStringLiteral("  两边有空格  ");
    QTest::newRow("ten thousand characters") << QString(10000, u'齿');
    // A null QString must be stored as empty text. If it were stored as NULL, 备注=? would match no
    // row and the count below would be 0.
    QTest::newRow("empty") << QString();
}

void TestRecordSet::valuesStoredExactly()
{
    QFETCH(QString, value);
    RecordSet set(m_db);
    set.setSql(QStringLiteral("select * from 人 order by ID"));
    QVERIFY(set.open().ok());
    QVERIFY(set.append().ok());
    QVERIFY(set.fieldByName(u"名字").setValue(QStringLiteral("戊")).ok());
    QVERIFY(set.fieldByName(u"备注").setValue(value).ok());
    QVERIFY(set.post().ok());
    const qint64 id = set.fieldByName(u"ID").asInteger();

    RecordSet found(m_db);
    found.setSql(QStringLiteral("select * from 人 where 备注=?"), {value});
    QVERIFY(found.open().ok());
    QCOMPARE(found.recordCount(), 1);
    QCOMPARE(found.fieldByName(u"ID").asInteger(), id);
    QCOMPARE(found.fieldByName(u"备注").asString(), value);
    // The row with statement text in it leaves the table intact, and only the new row 戊 is added.
    QCOMPARE(storedNames().join(u','), QStringLiteral("甲,乙,丙,戊"));
}

// Exactly five characters at width 5 posts. Six characters are only refused at post, with a
// message giving both counts. The cancel then drops the refused edit, so the stored name is the
// five-character one.
void TestRecordSet::overLongValueRefusedNothingLost()
{
    RecordSet set(m_db);
    set.setSql(QStringLiteral("select * from 人 order by ID"));
    QVERIFY(set.open().ok());
    QVERIFY(set.edit().ok());
    QVERIFY(set.fieldByName(u"名字").setValue(QString(5, u'好')).ok());
    QVERIFY(set.post().ok()); // exactly the width is fine
    QVERIFY(set.edit().ok());
    QVERIFY(set.fieldByName(u"名字").setValue(QString(6, u'好')).ok());
    const Status refused = set.post();
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error(), QStringLiteral("“名字”最多只能有 5 个字符,现在有 6 个字符,不能保存。"));
    set.cancel();
    QCOMPARE(storedNames().join(u','), QStringLiteral("好好好好好,乙,丙"));
}

// A join of the table with itself opens read-only, so edit and delete fail while all three rows
// can still be read.
void TestRecordSet::readOnlyJoin()
{
    RecordSet set(m_db);
    set.setSql(QStringLiteral("select a.名字, b.名字 as 别名 from 人 a join 人 b on a.ID=b.ID"));
    QVERIFY(set.open().ok());
    QVERIFY(set.isReadOnly());
    QVERIFY(!set.edit().ok());
    QVERIFY(!set.deleteRow().ok());
    QCOMPARE(set.recordCount(), 3);
}

// elsewhere runs through the same database after 乙 has been picked. told lists the signals the
// refresh must give, in order.
void TestRecordSet::refreshStaysOnItsRow_data()
{
    QTest::addColumn<QString>("elsewhere"); // what another writer does meanwhile
    QTest::addColumn<int>("refreshed");     // RecordSet::Refreshed
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QString>("currentName"); // on the row picked before: 乙
    QTest::newRow("nothing changed: nothing said")
        << "" << int(RecordSet::Refreshed::Nothing) << QStringList() << "乙";
    QTest::newRow("another row changed: the rows are shown again, the row stays")
        << "update 人 set 名字='丁' where ID=3" << int(RecordSet::Refreshed::SameRow)
        << QStringList{"rowsReset", "dataChanged"} << "乙";
    // Key 0 sorts before 乙 and moves it down one index, but the refresh finds it again by its key,
    // 2.
    QTest::newRow("a row added before it: still on it by its key")
        << "insert into 人 (ID, 名字) values (0, '零')" << int(RecordSet::Refreshed::SameRow)
        << QStringList{"rowsReset", "dataChanged"} << "乙";
    QTest::newRow("the row itself changed: read again, never scrolled")
        << "update 人 set 名字='戊' where ID=2" << int(RecordSet::Refreshed::SameRow)
        << QStringList{"rowsReset", "dataChanged", "rowReread"} << "戊";
    // When the picked row has been deleted, the refresh reports Nothing and keeps the old values,
    // key 2 and 乙.
    QTest::newRow("the row is gone: left as it was")
        << "delete from 人 where ID=2" << int(RecordSet::Refreshed::Nothing) << QStringList() << "乙";
}

// Reading the rows again for another writer's change keeps the row the user picked, by its key,
// and says only what changed: a scroll would reopen every set that hangs on this one.
void TestRecordSet::refreshStaysOnItsRow()
{
    // The signals are connected after locate and the outside change, so only the refresh's own
    // signals are recorded. afterScroll must never be among them.
    QFETCH(QString, elsewhere);
    QFETCH(int, refreshed);
    QFETCH(QStringList, told);
    QFETCH(QString, currentName);
    RecordSet set(m_db);
    set.setSql(QStringLiteral("select * from 人 order by ID"));
    QVERIFY(set.open().ok());
    // Moves to the row named 乙, which has key 2.
    QVERIFY(set.locate(QStringLiteral("名字"), QStringLiteral("乙")));
    if (!elsewhere.isEmpty())
        QVERIFY(m_db.execute(elsewhere).ok());
    QStringList said;
    connect(&set, &RecordSet::rowsReset, this, [&] { said << QStringLiteral("rowsReset"); });
    connect(&set, &RecordSet::afterScroll, this, [&] { said << QStringLiteral("afterScroll"); });
    connect(&set, &RecordSet::dataChanged, this, [&] { said << QStringLiteral("dataChanged"); });
    connect(&set, &RecordSet::rowReread, this, [&] { said << QStringLiteral("rowReread"); });
    const Result<RecordSet::Refreshed> read = set.refresh();
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(int(*read), refreshed);
    QCOMPARE(said, told);
    QCOMPARE(set.fieldByName(u"ID").asInteger(), 2);
    QCOMPARE(set.fieldByName(u"名字").asString(), currentName);
}

QTEST_GUILESS_MAIN(TestRecordSet)
#include "tst_recordset.moc"
