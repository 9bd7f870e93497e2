// The patient search picked with the keyboard as a person does, on a real X display: keys and
// clicks come from xdotool as X events, so focus and key routing are the window system's.

#include "records/TfmFind.h"
#include "platform/database/RecordSet.h"
#include "platform/text/Fonts.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace tessaly;

namespace {

// A fresh clinic with three patients, and the main window over it.
struct Clinic {
    Clinic()
    {
        program.makeDatabase();
        db::Database database;
        if (!program.openDatabase(database))
            qFatal("the clinic does not open");
        for (const auto &[name, initials] : {std::pair{"张一", "ZY"}, std::pair{"张二", "ZE"}, std::pair{"张三", "ZS"}})
            (void)database.execute(QStringLiteral("insert into 患者信息 (患者姓名, 首拼) values (?, ?)"),
                                   {QString::fromUtf8(name), QString::fromUtf8(initials)});
        window = std::make_unique<test::ClinicWindow>(program.paths());
    }

    test::TempProgram program;
    std::unique_ptr<test::ClinicWindow> window;
};

// xdotool with these arguments, run while this program's event loop goes on.
bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    QSignalSpy done(&tool, &QProcess::finished);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForStarted(5000) || !done.wait(20000))
        return false;
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

class TestFindKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installFontsAndTranslations(); }
    void pickedWithKeysAfterASearch_data();
    void pickedWithKeysAfterASearch();
};

void TestFindKeys::pickedWithKeysAfterASearch_data()
{
    QTest::addColumn<QString>("typed");    // into 查找内容 (患者姓名); empty: 全显 clicked instead
    QTest::addColumn<QStringList>("keys"); // then, on whatever has the focus
    QTest::addColumn<QString>("picked");
    // A search lists the patients in the order stored; 全显 lists them newest first.
    QTest::newRow("Down in the search box after typing moves nothing")
        << "张" << QStringList{"Down", "Down", "Return"} << "张三";
    QTest::newRow("Up in the search box after typing moves nothing")
        << "张" << QStringList{"Down", "Down", "Up", "Return"} << "张二";
    QTest::newRow("Down after a click on 全显 moves nothing")
        << "" << QStringList{"Down", "Return"} << "张二";
}

void TestFindKeys::pickedWithKeysAfterASearch()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, keys);
    QFETCH(QString, picked);
    Clinic c;
    QVERIFY(c.window->loggedIn());
    TfmFind find(c.window->context, c.window->patients(), &c.window->main());
    find.rbXM->setCurrentIndex(1); // 患者姓名
    find.show();
    find.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&find));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(find.edValue));

    if (typed.isEmpty()) {
        const QPoint button = find.SpeedButton1->mapToGlobal(find.SpeedButton1->rect().center());
        QVERIFY(xdotool({"mousemove", "--sync", QString::number(button.x()), QString::number(button.y()), "click", "1"}));
    } else {
        QVERIFY(xdotool({"type", "--delay", "100", typed}));
    }
    QTRY_COMPARE(find.windowTitle(), QStringLiteral("数据查询 记录数〖3〗"));
    QCOMPARE(find.edValue->text(), typed);
    // The search box keeps the focus, 全显 clicked or not.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(find.edValue));

    QVERIFY(xdotool(QStringList{"key", "--delay", "50"} + keys));
    QTRY_VERIFY(!find.isVisible());
    QCOMPARE(find.result(), int(QDialog::Accepted));
    QCOMPARE(c.window->patients().fieldByName(u"患者姓名").asString(), picked);
}

QTEST_MAIN(TestFindKeys)
#include "tst_findkeys.moc"
