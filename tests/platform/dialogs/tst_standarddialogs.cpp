// The real file choosers, answered as a person answers them: a name typed and Enter pressed.

#include "platform/dialogs/StandardDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tessaly;

namespace {

// Types name into the file chooser that is about to open and presses Enter. Any question that
// follows is answered Yes and its text kept.
class Answerer : public QObject {
public:
    // The zero timer runs type only once the event loop turns, which happens inside the chooser's
    // own modal loop after the blocking dialog call starts.
    explicit Answerer(QString name) : m_name(std::move(name)) { QTimer::singleShot(0, this, &Answerer::type); }

    QStringList questions;

private:
    void type()
    {
        // This polls every 10 ms until a QFileDialog is the active modal widget.
        auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!chooser) {
            QTimer::singleShot(10, this, &Answerer::type);
            return;
        }
        // The name goes into the chooser's child line edit named fileNameEdit.
        auto *edit = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // The question check is scheduled before Enter is pressed, because a confirmation box
        // opened by Enter runs its own modal loop, and only a timer already queued can fire inside
        // it.
        QTimer::singleShot(0, this, &Answerer::answerQuestion);
        edit->setFocus();
        QInputMethodEvent typed;
        typed.setCommitString(m_name);
        QApplication::sendEvent(edit, &typed);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    void answerQuestion()
    {
        // A message box has its text recorded and is answered Yes, or accepted if it has no Yes
        // button. While the chooser itself is still up, the check retries after 10 ms. Otherwise
        // nothing was asked, and the check stops.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            questions.append(box->text());
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
        } else if (qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            QTimer::singleShot(10, this, &Answerer::answerQuestion);
        }
    }

    // m_name is typed exactly as given: a full path or a bare name.
    QString m_name;
};

} // namespace

class TestStandardDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveReplacing_data();
    void saveReplacing();
    void openAddsTheDefaultSuffix_data();
    void openAddsTheDefaultSuffix();
};

void TestStandardDialogs::saveReplacing_data()
{
    QTest::addColumn<bool>("silently");
    QTest::newRow("asks before replacing a file") << false;
    QTest::newRow("replaces silently where told to (the backup)") << true;
}

void TestStandardDialogs::saveReplacing()
{
    QFETCH(bool, silently);
    QTemporaryDir folder;
    // The file is created first, so choosing it means replacing an existing file.
    const QString existing = folder.filePath("备份.BAK");
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    StandardDialogs dialogs(QStringLiteral("Varnel-Tessaly软件"));
    // The answerer is set up before the blocking call so that its timer fires inside the dialog.
    Answerer answerer(existing);
    const QString chosen = dialogs.saveFileName("备份数据", "所有Dll文件(*.BAK)", "BAK",
                                                silently ? UserDialogs::Replacing::Silently
                                                         : UserDialogs::Replacing::Ask);
    QCOMPARE(chosen, existing);
    // Ask mode must raise exactly one question; Silently mode must raise none.
    QCOMPARE(answerer.questions.size(), silently ? 0 : 1);
}

void TestStandardDialogs::openAddsTheDefaultSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a bare name means the .BAK file") << "备份" << "备份.BAK";
    QTest::newRow("a name with its extension stays") << "备份.BAK" << "备份.BAK";
}

void TestStandardDialogs::openAddsTheDefaultSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    // Only the expected file exists, so the bare name must be completed with the default suffix
    // BAK to be found.
    QFile file(folder.filePath(expected));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    StandardDialogs dialogs(QStringLiteral("Varnel-Tessaly软件"));
    Answerer answerer(folder.filePath(typed));
    QCOMPARE(dialogs.openFileName("恢复数据", "所有BAK文件(*.BAK)", "BAK"), folder.filePath(expected));
    // Opening an existing file asks nothing.
    QVERIFY(answerer.questions.isEmpty());
}

QTEST_MAIN(TestStandardDialogs)
#include "tst_standarddialogs.moc"
