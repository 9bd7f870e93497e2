// The masked password box and the picture button.

#include "controls/PasswordEdit.h"
#include "controls/PictureButton.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace tessaly;

// Checks the two controls on real widgets, with typed keys and a mouse click.
class TestControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void passwordShowsOneStarPerCharacter();
    void pictureButtonClicksWithoutTakingFocus();
};

void TestControls::passwordShowsOneStarPerCharacter()
{
    PasswordEdit edit;
    edit.show();
    QTest::keyClicks(&edit, "ab'1");
    QCOMPARE(edit.text(), QString("ab'1"));
    // One star per character typed, the apostrophe included.
    QCOMPARE(edit.displayText(), QString("****"));
    edit.setText(QString::fromUtf8("密码"));
    // Two Chinese characters give two stars: the count is per character, not per UTF-8 byte, which
    // would be six.
    QCOMPARE(edit.displayText(), QString("**"));
}

void TestControls::pictureButtonClicksWithoutTakingFocus()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(&window);
    auto *button = new PictureButton(&window);
    button->setHint("拍照");
    QPixmap picture(20, 10);
    picture.fill(Qt::red);
    button->setPicture(picture);
    layout->addWidget(edit);
    layout->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // The click reaches the button, but the keyboard focus stays in the line edit.
    QVERIFY(edit->hasFocus());
    // The hint text also becomes the button's accessible name.
    QCOMPARE(button->accessibleName(), QString("拍照"));
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
