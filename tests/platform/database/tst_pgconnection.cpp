// The connection to a shared PostgreSQL server, against the throwaway server the test command
// starts (its connection string in TESSALY_TEST_PG; without one these tests are skipped).

#include "platform/database/PgConnection.h"
#include "platform/database/RowStore.h"

#include <QtTest>

using namespace tessaly;
using namespace tessaly::db;

namespace {

QString serverConnection() { return qEnvironmentVariable("TESSALY_TEST_PG"); }

} // namespace

class TestPgConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void placeholders_data();
    void placeholders();
    void valuesComeBackAsStored_data();
    void valuesComeBackAsStored();
    void columnsDescribed();
    void serverErrorsAreReported_data();
    void serverErrorsAreReported();
    void rowsChangedAreCounted();
    void unreachableServer();

private:
    PgConnection m_db;
};

// Runs before every case. The placeholders case only rewrites text, so it needs no server. Every
// other case gets a newly dropped and created 测试表, so rows from one case never reach the next.
// columnsDescribed reads the varchar(20) width of 文字, and serverErrorsAreReported relies on the
// same width.
void TestPgConnection::init()
{
    if (QTest::currentTestFunction() == QLatin1String("placeholders"))
        return; // no server needed
    if (serverConnection().isEmpty())
        QSKIP("no test server (TESSALY_TEST_PG)");
    QVERIFY2(m_db.open(serverConnection()).ok(), "cannot reach the test server");
    QVERIFY(m_db.execute("drop table if exists 测试表; create table 测试表 (ID serial primary key, "
                         "文字 varchar(20), 长文字 text, 数 integer, 时间 timestamp, 图像 bytea)")
                .ok());
}

void TestPgConnection::cleanup() { m_db.close(); }

// Each ? outside quotes becomes $n, numbered from 1 from left to right. A ? inside single-quoted
// text or a double-quoted name is left alone and is not counted. For example, "select '?', ?" has
// one real placeholder, so it becomes $1 and not $2.
void TestPgConnection::placeholders_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in order") << "select ? , ?" << "select $1 , $2";
    QTest::newRow("a ? in a quoted text is text") << "select '?', ?" << "select '?', $1";
    // The doubled quote '' does not end the text, so the ? after it is still inside the quotes and
    // stays as it is.
    QTest::newRow("a doubled quote stays in the text") << "select 'it''s ?', ?" << "select 'it''s ?', $1";
    QTest::newRow("a ? in a quoted name is a name") << "select \"a?\" from t where x=?" << "select \"a?\" from t where x=$1";
    QTest::newRow("none") << "select 1" << "select 1";
}

void TestPgConnection::placeholders()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(PgConnection::numberedPlaceholders(sql), expected);
}

// Each row stores value in one column and must read back exactly read, with the same type.
void TestPgConnection::valuesComeBackAsStored_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("read");
    QTest::newRow("quotes and backslashes are only text") << "文字" << QVariant("O'Brien \\ \"x\"") << QVariant("O'Brien \\ \"x\"");
    QTest::newRow("Chinese text") << "文字" << QVariant("张三") << QVariant("张三");
    QTest::newRow("empty text is not NULL") << "文字" << QVariant(QString("")) << QVariant(QString(""));
    QTest::newRow("NULL") << "文字" << QVariant() << QVariant();
    QTest::newRow("text outside the basic plane") << "长文字" << QVariant("𠀀𪚥") << QVariant("𠀀𪚥");
    QTest::newRow("integer") << "数" << QVariant(qlonglong(-42)) << QVariant(qlonglong(-42));
    QTest::newRow("date and time as the clinic file keeps it") << "时间" << QVariant("2026-01-05 00:00:00")
                                                                << QVariant("2026-01-05 00:00:00");
    // The explicit length 5 keeps the zero bytes, which a plain C string would cut off at the
    // first zero.
    QTest::newRow("bytes with zeros") << "图像" << QVariant(QByteArray("\xff\xd8\x00\x01\x00", 5))
                                      << QVariant(QByteArray("\xff\xd8\x00\x01\x00", 5));
    QTest::newRow("no bytes is not NULL") << "图像" << QVariant(QByteArray("")) << QVariant(QByteArray(""));
}

void TestPgConnection::valuesComeBackAsStored()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QVariant, read);
    // The statement's result is the number of rows written, and one row is expected.
    const Result<qint64> inserted = m_db.execute("insert into 测试表 (" + column + ") values (?)", {value});
    QVERIFY2(inserted.ok(), qPrintable(inserted.error()));
    QCOMPARE(*inserted, 1);
    std::vector<FieldInfo> fields;
    RowStore rows;
    // "is not distinct from" also matches NULL to NULL, where = would match nothing, so the NULL
    // row can be found too.
    const Status selected = m_db.select("select " + column + " from 测试表 where " + column + " is not distinct from ?",
                                        {value}, fields, rows);
    QVERIFY2(selected.ok(), qPrintable(selected.error()));
    QCOMPARE(rows.rowCount(), 1);
    const QVariant got = rows.value(0, 0);
    // Nullness is checked first. The type is then compared as well, so a number that came back as
    // text would fail even where QVariant's own comparison converts.
    QCOMPARE(got.isNull(), read.isNull());
    if (!read.isNull()) {
        QCOMPARE(got.typeId(), read.typeId());
        QCOMPARE(got, read);
    }
}

// The table is empty, yet the columns are still described. PostgreSQL folds the unquoted ID to
// lower case, which is why "id" is expected. Width is 20 for varchar(20) and 0 for unbounded text.
// The count(*) expression has no table and is named by its alias.
void TestPgConnection::columnsDescribed()
{
    std::vector<FieldInfo> fields;
    RowStore rows;
    QVERIFY(m_db.select("select ID, 文字, 长文字, 数, 时间, 图像, count(*) over () as 个数 from 测试表", {}, fields, rows).ok());
    QCOMPARE(int(fields.size()), 7);
    QCOMPARE(fields[0].column, QString("id"));
    QCOMPARE(fields[0].table, QString("测试表"));
    QCOMPARE(fields[0].kind, FieldKind::Integer);
    QCOMPARE(fields[1].kind, FieldKind::Text);
    QCOMPARE(fields[1].width, 20);
    QCOMPARE(fields[2].width, 0);
    QCOMPARE(fields[4].kind, FieldKind::DateTime);
    QCOMPARE(fields[5].kind, FieldKind::Bytes);
    QVERIFY(fields[6].table.isEmpty()); // an expression has no table
    QCOMPARE(fields[6].name, QString("个数"));
}

void TestPgConnection::serverErrorsAreReported_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("said"); // part of the server's own text
    QTest::newRow("syntax") << "selec 1" << "syntax error";
    QTest::newRow("no such table") << "select * from 没有的表" << "没有的表";
    // 21 characters of 长 is one more than varchar(20) takes.
    QTest::newRow("too long for its column") << "insert into 测试表 (文字) values (repeat('长', 21))" << "too long";
}

void TestPgConnection::serverErrorsAreReported()
{
    QFETCH(QString, sql);
    QFETCH(QString, said);
    const Result<qint64> done = m_db.execute(sql, {});
    QVERIFY(!done.ok());
    QVERIFY2(done.error().contains(said), qPrintable(done.error()));
    // The connection goes on working.
    QVERIFY(m_db.execute("select 1", {}).ok());
}

// The three rows get 数 values 0, 1 and 2. The condition 数>=1 matches two of them, so 2 rows
// change. The delete matches no row and still succeeds with 0.
void TestPgConnection::rowsChangedAreCounted()
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(m_db.execute("insert into 测试表 (数) values (?)", {i}).ok());
    const Result<qint64> changed = m_db.execute("update 测试表 set 文字=? where 数>=?", {"x", 1});
    QVERIFY(changed.ok());
    QCOMPARE(*changed, 2);
    QCOMPARE(*m_db.execute("delete from 测试表 where 数=?", {99}), 0);
}

// A host given as a path names a Unix-socket folder for libpq. This folder does not exist, so the
// error must name it and the connection must stay closed.
void TestPgConnection::unreachableServer()
{
    PgConnection other;
    const Status opened = other.open("host=/nonexistent-folder port=5432 user=tessaly dbname=postgres");
    QVERIFY(!opened.ok());
    QVERIFY2(opened.error().contains("/nonexistent-folder"), qPrintable(opened.error()));
    QVERIFY(!other.isOpen());
}

QTEST_MAIN(TestPgConnection)
#include "tst_pgconnection.moc"
