// What the windows read and write of a clinic, without a window: the rules the records stand on
// (case numbers, ordinals, namesakes, the login password), on the clinic file and on a server.

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "shell/ClinicData.h"
#include "support/TempProgram.h"

#include <QtTest>

using namespace tessaly;

namespace {

// A fresh database per test with ClinicData bound to it; no writer is set.
struct Clinic {
    Clinic()
    {
        program.makeDatabase();
        opened = program.openDatabase(database);
    }
    void run(const QString &sql, const std::vector<QVariant> &params = {})
    {
        const Result<qint64> done = database.execute(sql, params);
        // A failure is recorded against the running test, but QVERIFY2 returns only from this
        // helper.
        QVERIFY2(done.ok(), qPrintable(done.error()));
    }
    // A patient with visits, each "number@yyyy-MM-dd".
    qint64 patient(const QString &name, const QStringList &visits = {})
    {
        // Visits get ordinals 1, 2, … in list order. Each "N@D" entry becomes case number N with
        // time "D 00:00:00".
        run(QStringLiteral("insert into 患者信息 (患者姓名) values (?)"), {name});
        const qint64 id = database.lastInsertId().valueOr(-1);
        int ordinal = 0;
        for (const QString &visit : visits)
            run(QStringLiteral("insert into 诊断表 (患者ID, 就诊次数, 病历号, 就诊时间) values (?, ?, ?, ?)"),
                {id, ++ordinal, visit.section(u'@', 0, 0), visit.section(u'@', 1) + QStringLiteral(" 00:00:00")});
        return id;
    }

    test::TempProgram program;
    db::Database database;
    Status opened;
    // Declared after database, so it is built on an already constructed database object.
    ClinicData data{database};
};

} // namespace

class TestClinicData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void caseNumbers_data();
    void caseNumbers();
    void visitsOfADayAndOrdinals();
    void namesakes_data();
    void namesakes();
    void password_data();
    void password();
    void keysNotSavedPickNothing();
    void frontDeskVisitsCarryNoNotes();
};

void TestClinicData::caseNumbers_data()
{
    QTest::addColumn<QString>("number");
    // For a stored visit, its key is looked up by this number before asking.
    QTest::addColumn<QString>("except"); // the visit asking, by its number; "" for a new visit
    QTest::addColumn<bool>("free");
    QTest::newRow("a number no visit has") << "20260105003" << "" << true;
    QTest::newRow("a number another visit has") << "20260105001" << "" << false;
    QTest::newRow("its own number is free for the visit itself") << "20260105001" << "20260105001" << true;
    QTest::newRow("another visit's number is not, for a stored visit") << "20260105002" << "20260105001" << false;
    // The quoted number matches no stored one, because it is compared as text.
    QTest::newRow("a quote is a character of the number") << "2026'0105001" << "" << true;
}

void TestClinicData::caseNumbers()
{
    QFETCH(QString, number);
    QFETCH(QString, except);
    QFETCH(bool, free);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.patient(QStringLiteral("张三"), {QStringLiteral("20260105001@2026-01-05"), QStringLiteral("20260105002@2026-01-05")});
    QVariant self;
    if (!except.isEmpty())
        self = c.database.scalar(QStringLiteral("select ID from 诊断表 where 病历号=?"), {except}).valueOr(QVariant());
    const Result<bool> answer = c.data.caseNumberFree(number, self);
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    QCOMPARE(*answer, free);
}

void TestClinicData::visitsOfADayAndOrdinals()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 zhang = c.patient(QStringLiteral("张三"), {QStringLiteral("20260104001@2026-01-04"),
                                                           QStringLiteral("20260105001@2026-01-05")});
    const qint64 li = c.patient(QStringLiteral("李四"), {QStringLiteral("20260105002@2026-01-05")});
    const qint64 wang = c.patient(QStringLiteral("王五"));
    // Only visits dated that day count: two on the fifth, none on the sixth.
    QCOMPARE(c.data.visitsOnDay(QDate(2026, 1, 5)).valueOr(-1), 2);
    QCOMPARE(c.data.visitsOnDay(QDate(2026, 1, 6)).valueOr(-1), 0);
    // One past the visits so far, so a patient with two visits gets 3 and one with none gets 1.
    QCOMPARE(c.data.nextOrdinal(zhang).valueOr(-1), 3);
    QCOMPARE(c.data.nextOrdinal(li).valueOr(-1), 2);
    QCOMPARE(c.data.nextOrdinal(wang).valueOr(-1), 1); // a first visit
    QCOMPARE(c.data.visitCountOf(zhang).valueOr(-1), 2);

    db::RecordSet visits(c.database);
    QVERIFY(c.data.openVisitsOf(visits, zhang).ok());
    QCOMPARE(visits.recordCount(), 2);
    // The set opens on its first record, which is the newest visit.
    QCOMPARE(visits.fieldByName(u"病历号").asString(), QStringLiteral("20260105001")); // newest first
}

void TestClinicData::namesakes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("visitsOfTheFirst");
    QTest::newRow("no namesake") << "赵六" << 0 << 0;
    // Two patients share the name. The one inserted first has two visits, the later one none.
    QTest::newRow("two namesakes: the first one's visits") << "张三" << 2 << 2;
    QTest::newRow("a quote in a name is part of it") << "O'Neil" << 1 << 1;
}

// The question asked when a new patient's name is taken counts the namesakes and the visits of
// the first of them.
void TestClinicData::namesakes()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(int, visitsOfTheFirst);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.patient(QStringLiteral("张三"), {QStringLiteral("20260104001@2026-01-04"), QStringLiteral("20260105001@2026-01-05")});
    c.patient(QStringLiteral("张三"));
    c.patient(QStringLiteral("O'Neil"), {QStringLiteral("20260105002@2026-01-05")});
    QCOMPARE(c.data.patientsNamed(name).valueOr(-1), count);
    const Result<qint64> first = c.data.firstPatientNamed(name);
    QVERIFY(first.ok());
    // With no namesake, firstPatientNamed still succeeds, and the key it returns has no visits.
    QCOMPARE(c.data.visitCountOf(*first).valueOr(-1), visitsOfTheFirst);
}

void TestClinicData::password_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("right") << "888888" << "888888" << true;
    QTest::newRow("wrong") << "888888" << "888889" << false;
    // The typed text is compared as a value, so the quote trick does not match.
    QTest::newRow("a quote is a character, not SQL") << "a'b" << "' or '1'='1" << false;
    // A null stored password matches an empty entry.
    QTest::newRow("an empty password is typed as nothing") << QString() << "" << true;
}

void TestClinicData::password()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    QVERIFY(c.data.setPassword(stored).ok());
    const Result<bool> answer = c.data.passwordMatches(typed);
    QVERIFY2(answer.ok(), qPrintable(answer.error()));
    QCOMPARE(*answer, matches);
}

// A key not saved yet picks no rows rather than failing: the windows open their sets with it.
void TestClinicData::keysNotSavedPickNothing()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    c.patient(QStringLiteral("张三"), {QStringLiteral("20260105001@2026-01-05")});
    db::RecordSet set(c.database);
    // A null patient key, an empty string and no patient at all each open an empty set without an
    // error.
    QVERIFY(c.data.openVisitsOf(set, QVariant()).ok());
    QCOMPARE(set.recordCount(), 0);
    QVERIFY(c.data.openPicturesOf(set, QString()).ok());
    QCOMPARE(set.recordCount(), 0);
    QCOMPARE(c.data.pictureCountOf(QVariant()).valueOr(-1), 0);
    QVERIFY(c.data.openNoPatient(set).ok());
    QCOMPARE(set.recordCount(), 0);
}

void TestClinicData::frontDeskVisitsCarryNoNotes()
{
    Clinic c;
    QVERIFY2(c.opened.ok(), qPrintable(c.opened.error()));
    const qint64 patient = c.patient(QStringLiteral("张三"), {QStringLiteral("20260105001@2026-01-05"),
                                                              QStringLiteral("20260106001@2026-01-06")});
    // No where clause, so every visit gets text and RTF bytes. The column check below then shows
    // the dates view leaves all four out.
    c.run(QStringLiteral("update 诊断表 set 患者主述=?, 备注=?, 医生诊断=?, 治疗方案=?"),
          {QStringLiteral("牙痛"), QStringLiteral("备注"), QByteArray("{\\rtf1 a}"), QByteArray("{\\rtf1 b}")});
    db::RecordSet set(c.database);
    QVERIFY(c.data.openVisitDatesOf(set, patient).ok());
    QCOMPARE(set.recordCount(), 2);
    QStringList columns;
    for (int i = 0; i < set.fieldCount(); ++i)
        columns << set.fieldInfo(i).name.toUpper(); // the server names its key in small letters
    QCOMPARE(columns, (QStringList{"ID", "病历号", "患者ID", "就诊时间", "主治医生", "诊断医生", "就诊次数"}));
    // The newest first, as the full visits come.
    QCOMPARE(set.fieldByName(u"病历号").asString(), QStringLiteral("20260106001"));
    // Reopening the same set with a null key empties it.
    QVERIFY(c.data.openVisitDatesOf(set, QVariant()).ok());
    QCOMPARE(set.recordCount(), 0);
}

QTEST_GUILESS_MAIN(TestClinicData)
#include "tst_clinicdata.moc"
