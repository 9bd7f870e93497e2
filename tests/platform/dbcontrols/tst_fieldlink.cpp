// Controls joined to record sets: typing edits the row, moving the set refreshes the controls,
// and a grid moves the set's current row.

#include "platform/database/Database.h"
#include "platform/database/RecordSet.h"
#include "platform/database/RecordSetModel.h"
#include "platform/dbcontrols/FieldLink.h"
#include "platform/dbcontrols/GridLink.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaly;
using namespace tessaly::db;

namespace {
// Text arriving as it does from a Chinese input method: one committed string.
void commitText(QWidget *target, const QString &text)
{
    // A commit-only input method event puts the whole string into the widget at once, with no key
    // presses, as a finished composition does.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(target, &event);
}
} // namespace

// init and cleanup run around every test function, so each test gets a fresh database with the
// same two rows.
class TestFieldLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void typingStartsEditAndWrites();
    void typingIntoEmptySetStartsNewRow();
    void halfCharactersAreNotStored_data();
    void halfCharactersAreNotStored();
    void controlsFollowTheCurrentRow();
    void comboDateAndMemo();
    void gridMovesTheSet();
    void gridStaysWhenPostIsVetoed();

private:
    // The directory outlives every test, so cleanup removes the database file explicitly to let
    // the next init create it again.
    QTemporaryDir m_dir;
    Database m_db;
    // The set is held by pointer so cleanup can destroy it before the database closes.
    std::unique_ptr<RecordSet> m_set;
    // Texts given to FieldLink's reporter are collected here, and tests expect the list to stay
    // empty.
    QStringList m_errors;
};

void TestFieldLink::init()
{
    QVERIFY(m_db.create(m_dir.filePath("t.db"), "pw").ok());
    // 姓名 is text(6), which gives a LineEditLink a maxLength of 6. The second row has a null date
    // and memo, used to check blank controls.
    QVERIFY(m_db.execute("create table p (ID integer primary key autoincrement, 姓名 text(6), 年龄 integer,"
                         " 性别 text(2), 日期 datetime, 主述 text);"
                         "insert into p (姓名, 年龄, 性别, 日期, 主述) values"
                         " ('张三', 30, '男', '2026-01-02 00:00:00', '牙痛'), ('李四', 40, '女', null, null);")
                .ok());
    m_set = std::make_unique<RecordSet>(m_db);
    // Ordering by ID makes rows 0 and 1 the first and second inserted rows.
    m_set->setSql("select * from p order by ID");
    QVERIFY(m_set->open().ok());
    m_errors.clear();
    // The reporter is set through the class rather than an instance, so each init points it at
    // this test's list again.
    FieldLink::setErrorReporter([this](const QString &text) { m_errors << text; });
}

void TestFieldLink::cleanup()
{
    // The set is released first, then the database is closed, then the file is removed.
    m_set.reset();
    m_db.close();
    QFile::remove(m_dir.filePath("t.db"));
}

void TestFieldLink::typingStartsEditAndWrites()
{
    QLineEdit name;
    LineEditLink link(*m_set, "姓名", &name);
    QCOMPARE(name.text(), QString("张三"));
    QCOMPARE(name.maxLength(), 6); // the column's width
    name.show();
    name.setFocus();
    // The cursor goes to the end so that the committed character is appended: 张三 plus 丰.
    name.end(false);
    commitText(&name, "丰");
    // The first typed character alone moves the set into Edit state.
    QCOMPARE(m_set->state(), RecordSet::State::Edit);
    QVERIFY(m_set->isModified());
    QCOMPARE(m_set->fieldByName(u"姓名").asString(), QString("张三丰"));
    QCOMPARE(name.text(), QString("张三丰")); // the keystroke stays where it was typed
    // Posting here lets the age link below start from a fresh edit.
    QVERIFY(m_set->post().ok());

    QLineEdit age;
    LineEditLink ageLink(*m_set, "年龄", &age);
    QVERIFY(age.validator()); // whole numbers only
    age.show();
    // Selecting all lets the typed text replace 30. The validator drops the x, so "4x2" stores 42.
    age.selectAll();
    QTest::keyClicks(&age, "4x2");
    QCOMPARE(m_set->fieldByName(u"年龄").asInteger(), 42);
    QVERIFY(m_errors.isEmpty());
}

void TestFieldLink::typingIntoEmptySetStartsNewRow()
{
    // This query matches neither inserted row, so the set opens empty.
    m_set->setSql("select * from p where ID=0");
    QVERIFY(m_set->open().ok());
    QLineEdit name;
    LineEditLink link(*m_set, "姓名", &name);
    name.show();
    commitText(&name, "王");
    // Typing into an empty set starts a new row (Insert), not an edit.
    QCOMPARE(m_set->state(), RecordSet::State::Insert);
    QCOMPARE(name.text(), QString("王"));
    QCOMPARE(m_set->fieldByName(u"姓名").asString(), QString("王"));
}

void TestFieldLink::halfCharactersAreNotStored_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("stored");
    // The box holds "张三" and takes 6 UTF-16 units; 😀 takes two.
    QTest::newRow("fits whole") << 2 << QStringLiteral("😀") << QStringLiteral("张三😀");
    QTest::newRow("limit between the halves, at the end") << 2 << QStringLiteral("abc😀") << QStringLiteral("张三abc");
    QTest::newRow("limit between the halves, in the middle") << 0 << QStringLiteral("abc😀")
                                                              << QStringLiteral("abc张三");
}

// The box's limit cuts a paste between the halves of a character: the half is dropped, and the
// box shows what is stored.
void TestFieldLink::halfCharactersAreNotStored()
{
    QFETCH(int, at);
    QFETCH(QString, pasted);
    QFETCH(QString, stored);
    QLineEdit name;
    LineEditLink link(*m_set, "姓名", &name);
    name.show();
    name.setFocus();
    // The cursor position decides where the paste lands, and so where the limit cuts it.
    name.setCursorPosition(at);
    commitText(&name, pasted);
    QCOMPARE(m_set->fieldByName(u"姓名").asString(), stored);
    // The box must show the stored text, not the cut string.
    QCOMPARE(name.text(), stored);
    QVERIFY(m_set->post().ok());
    QVERIFY(m_errors.isEmpty());
}

void TestFieldLink::controlsFollowTheCurrentRow()
{
    QLineEdit name;
    LineEditLink link(*m_set, "姓名", &name);
    QVERIFY(m_set->moveTo(1).ok());
    QCOMPARE(name.text(), QString("李四"));
    // append blanks the control for the new row, and cancel brings back the row that was current.
    QVERIFY(m_set->append().ok());
    QCOMPARE(name.text(), QString());
    m_set->cancel();
    QCOMPARE(name.text(), QString("李四"));
    // Closing the set blanks the control.
    m_set->close();
    QCOMPARE(name.text(), QString());
    // Typing into a closed set changes nothing.
    name.show();
    // A closed set takes no edit, so the typed character does not stay in the box.
    QTest::keyClicks(&name, "x");
    QCOMPARE(name.text(), QString());
}

void TestFieldLink::comboDateAndMemo()
{
    QComboBox sex;
    // The link picks the item whose text matches the field, here the first.
    sex.addItems({"男", "女"});
    ComboBoxLink sexLink(*m_set, "性别", &sex);
    QCOMPARE(sex.currentText(), QString("男"));
    QComboBox doctor;
    doctor.setEditable(true);
    // This editable combo and the memo below are joined to the same column, 主述, so a change
    // through one must reach the other.
    ComboBoxLink doctorLink(*m_set, "主述", &doctor);
    QDateEdit date;
    DateEditLink dateLink(*m_set, "日期", &date);
    QCOMPARE(date.date(), QDate(2026, 1, 2));
    QPlainTextEdit memo;
    PlainTextLink memoLink(*m_set, "主述", &memo);
    QCOMPARE(memo.toPlainText(), QString("牙痛"));

    // The first activated signal is sent while the first item is still current. The second is sent
    // after the index changes, and the field is checked only after it.
    Q_EMIT sex.activated(1);
    sex.setCurrentIndex(1);
    Q_EMIT sex.activated(1);
    QCOMPARE(m_set->fieldByName(u"性别").asString(), QString("女"));
    date.setDate(QDate(2026, 2, 3));
    // A date is stored as text with a zero time.
    QCOMPARE(m_set->fieldByName(u"日期").asString(), QString("2026-02-03 00:00:00"));
    memo.setPlainText("牙龈出血\n两周");
    QCOMPARE(m_set->fieldByName(u"主述").asString(), QString("牙龈出血\n两周"));
    QCOMPARE(doctor.currentText(), QString("牙龈出血\n两周")); // the other control on the field follows
    QVERIFY(m_set->post().ok());
    QVERIFY(m_set->moveTo(1).ok());
    // The second row's null date shows as the minimum date.
    QCOMPARE(date.date(), date.minimumDate()); // an empty date shows as blank
    QCOMPARE(sex.currentText(), QString("女"));
}

void TestFieldLink::gridMovesTheSet()
{
    RecordSetModel model(*m_set);
    // Each entry gives two names and a width, and GridLink passes the width 73 on to view column
    // 0.
    model.setColumns({{"姓名", "姓名", 73}, {"年龄", "年龄", 40}});
    QTableView view;
    GridLink grid(model, &view);
    QCOMPARE(view.columnWidth(0), 73);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("姓名"));
    // Choosing a row in the view moves the set, and moving the set moves the view back.
    view.selectionModel()->setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(m_set->currentIndex(), 1);
    QVERIFY(m_set->moveTo(0).ok());
    QCOMPARE(view.currentIndex().row(), 0);
    // A row being inserted shows in the grid, and goes when dropped.
    QVERIFY(m_set->append().ok());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(view.currentIndex().row(), 2);
    m_set->cancel();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(view.currentIndex().row(), 0);
}

void TestFieldLink::gridStaysWhenPostIsVetoed()
{
    RecordSetModel model(*m_set);
    model.setColumns({{"姓名", "姓名", 73}});
    QTableView view;
    GridLink grid(model, &view);
    // The veto makes every post fail.
    m_set->beforePost = [](RecordSet &) { return Status::aborted(); };
    QVERIFY(m_set->edit().ok());
    QVERIFY(m_set->fieldByName(u"姓名").setValue("赵").ok());
    // Leaving a row with a pending edit needs a post first. Once the post is vetoed, the set stays
    // on row 0 in Edit state and the grid selection returns to row 0.
    view.selectionModel()->setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(m_set->currentIndex(), 0);
    QCOMPARE(view.currentIndex().row(), 0);
    QCOMPARE(m_set->state(), RecordSet::State::Edit);
    // The aborted status does not reach the error reporter.
    QVERIFY(m_errors.isEmpty()); // the veto explained itself
}

QTEST_MAIN(TestFieldLink)
#include "tst_fieldlink.moc"
