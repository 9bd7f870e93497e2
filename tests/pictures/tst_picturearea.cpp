// The pictures of a visit on the main window: both grids over the picture set, the new-row rule,
// deleting, orientation marks through the symbol dialog and the clipboard, captions, the large
// view and what of it is stored.

#include "PictureFixture.h"

#include "controls/PictureButton.h"
#include "pictures/CtrlGrid.h"
#include "pictures/DBPictureView.h"
#include "pictures/GradientPanel.h"
#include "pictures/PicturePanel.h"
#include "pictures/TfmBigPic.h"
#include "pictures/ThumbnailPanel.h"
#include "platform/text/Fonts.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Answers the symbol dialog: presses the teeth, then 确定.
std::function<int(QDialog &)> chooseTeeth(const QStringList &teeth)
{
    // The teeth list is captured by value because the lambda runs later, when the fixture's
    // scripted dialogs open the next modal dialog, after the caller's temporary list is gone. It
    // returns the dialog's own result after Button1 is clicked, so the caller sees whatever the
    // dialog set.
    return [teeth](QDialog &dialog) {
        for (const QString &tooth : teeth)
            dialog.findChild<QToolButton *>(tooth)->click();
        dialog.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        return dialog.result();
    };
}

// The window's close box: the dialog ends without 确定.
std::function<int(QDialog &)> closeBox()
{
    // Nothing in the dialog is touched, so no symbol is chosen and the caller gets the same result
    // as closing the window.
    return [](QDialog &) { return int(QDialog::Rejected); };
}

// Turns the picture in the large view a quarter to the right, then closes it.
std::function<int(QDialog &)> turnRightOnce(QString *caption = nullptr)
{
    // The caption pointer is optional. When it is given, the title is read before the turn so it
    // still shows the size the picture had when the view opened.
    return [caption](QDialog &dialog) {
        if (caption)
            *caption = dialog.windowTitle();
        // The cast relies on the modal dialog being the large view; the turn handler is called
        // directly instead of clicking its button.
        static_cast<TfmBigPic &>(dialog).SpeedButton17Click();
        // Zero is QDialog::Rejected, so the view closes without an accept.
        return 0;
    };
}

// Types into a control as the keyboard does, Chinese characters included.
void type(QWidget *control, const QString &text)
{
    // Each QChar becomes one press and release pair with Key_unknown and the character as the
    // event text. Widgets that insert the event text therefore get Chinese characters, which are
    // one QChar each, just as they get Latin ones.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control, &release);
    }
}

// Gives an empty array when the file cannot be opened, so comparing it with the stored bytes fails
// rather than stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each slot in declaration order, and each *_data slot feeds its rows to the slot of
// the same name. Every test builds its own PictureFixture, so no database rows, dialogs or cache
// counts carry over from one test to the next.
class TestPictureArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void picturesOfRowsShown_data();
    void picturesOfRowsShown();
    void bothGridsFollowOneCurrentRow();
    void scrollingNeverDecodesAgain();
    void newRowRule_data();
    void newRowRule();
    void deletePicture_data();
    void deletePicture();
    void markTwiceReplacesTheFirst();
    void markWithoutSymbolKeepsTheRowInEdit();
    void markFileThatCannotBeWritten();
    void markOnVisitWithoutPictures();
    void largeViewPendingPicture_data();
    void largeViewPendingPicture();
    void captionSavedBeforeMoving();
    void enlargedMarkFollowsThePointer();
    void detachedGridShowsNothing();
    void damagedPicture_data();
    void damagedPicture();
};

// Runs once, before the first test.
void TestPictureArea::initTestCase() { installFontsAndTranslations(); }

void TestPictureArea::picturesOfRowsShown_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("large");
    QTest::addColumn<QSize>("thumbnail");
    // The views are 304 x 231 and 71 x 52; a picture fills one of their sides.
    QTest::newRow("camera frame fills the width") << QSize(1920, 1080) << QSize(304, 171) << QSize(71, 39);
    // Sizes are truncated, not rounded. For 480 x 640 in 304 x 231 the height limits: 480·231/640
    // = 173.25 gives 173; in the 71 x 52 thumbnail, 480·52/640 = 39. For 1920 x 1080 the thumbnail
    // height 1080·71/1920 = 39.94 gives 39.
    QTest::newRow("upright picture fills the height") << QSize(480, 640) << QSize(173, 231) << QSize(39, 52);
    // An 80 x 60 picture scaled by 304/80 is 228 high, which fits 231. In the thumbnail,
    // width-limited scaling would give 53.25 > 52, so the height limits: 80·52/60 = 69.33 gives
    // 69.
    QTest::newRow("small picture is enlarged to fit") << QSize(80, 60) << QSize(304, 228) << QSize(69, 52);
}

void TestPictureArea::picturesOfRowsShown()
{
    QFETCH(QSize, size);
    QFETCH(QSize, large);
    QFETCH(QSize, thumbnail);
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    // Each row has its own colour, so a panel's corner pixel tells which picture it really shows.
    const QColor colours[] = {QColor(40, 120, 200), QColor(30, 160, 60), QColor(200, 160, 40)};
    // Only row 1 gets a mark, a 57 x 27 JPEG; the other rows get an empty mark. Captions run 说明0
    // to 说明2.
    for (int i = 0; i < 3; ++i)
        f.addPicture(visit, jpegOf(testPicture(size, colours[i])),
                     i == 1 ? jpegOf(QImage(57, 27, QImage::Format_RGB32)) : QByteArray(),
                     QStringLiteral("说明%1").arg(i));
    f.showPatient(patient);
    // The grids decode while painting, so shownImage and decodeCount are only meaningful after a
    // paint.
    f.paint();

    for (int i = 0; i < 3; ++i) {
        PicturePanel *panel = f.area->largePanel(i);
        QVERIFY(panel->isLive());
        QCOMPARE(panel->row(), i);
        QCOMPARE(panel->ImageEnDBView1->shownImage().size(), large);
        // The picture itself, not a neighbour's: its colour at the bottom right.
        const QImage shown = panel->ImageEnDBView1->shownImage();
        QVERIFY(near(shown.pixel(shown.width() - 2, shown.height() - 2), colours[i].rgb()));
        QCOMPARE(panel->DBText1->text(), QStringLiteral("说明%1").arg(i));
        // Only row 1 has a mark, so only its mark view shows an image.
        QCOMPARE(panel->ImageEnDBView2->shownImage().isNull(), i != 1);
        QCOMPARE(f.area->thumbnailPanel(i)->ImageEnDBVect1->shownImage().size(), thumbnail);
    }
    // The grid has a fourth panel with no row behind it: it is not live and its views are hidden.
    QVERIFY(!f.area->largePanel(3)->isLive());
    QVERIFY(!f.area->largePanel(3)->ImageEnDBView1->isVisible());
    QVERIFY(!f.area->thumbnailPanel(3)->ImageEnDBVect1->isVisible());
    // After showPatient the first row is current.
    QVERIFY(f.area->largePanel(0)->isCurrent());
    // Each picture was decoded once for both grids, and the one mark once.
    QCOMPARE(f.area->pictureCache().decodeCount(), 4);
}

void TestPictureArea::bothGridsFollowOneCurrentRow()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    for (int i = 0; i < 3; ++i)
        f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))));
    f.showPatient(patient);

    // Clicking a thumbnail moves the shared record set, and the large grid follows it to the same
    // row.
    QTest::mouseClick(f.area->thumbnailPanel(2)->ImageEnDBVect1, Qt::LeftButton);
    QCOMPARE(f.pictures.currentIndex(), 2);
    QVERIFY(f.area->largePanel(2)->isCurrent());
    QVERIFY(!f.area->largePanel(0)->isCurrent());

    // A button on another panel acts on that panel's row.
    f.area->ASActiveButton4Click();
    // ASActiveButton4Click opens the caption panel (RzPanel20) on the current row. Clicking panel
    // 1's own button then moves the set to row 1 and moves the caption panel onto panel 1's
    // picture view.
    QTest::mouseClick(f.area->largePanel(1)->ASActiveButton4, Qt::LeftButton);
    QCOMPARE(f.pictures.currentIndex(), 1);
    QVERIFY(f.area->thumbnailPanel(1)->isCurrent());
    QCOMPARE(f.area->RzPanel20()->parentWidget(), f.area->largePanel(1)->ImageEnDBView1);
    QVERIFY(f.area->RzPanel20()->isVisible());

    // The context menu of either grid is the picture menu, for the row pressed.
    QTest::mousePress(f.area->largePanel(0)->ImageEnDBView1, Qt::RightButton);
    // The right press first makes row 0 current; the context menu event then opens PopupMenupic at
    // the same point in global coordinates.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), f.area->largePanel(0)->ImageEnDBView1->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(f.area->largePanel(0)->ImageEnDBView1, &menu);
    QCOMPARE(f.pictures.currentIndex(), 0);
    QVERIFY(f.ui.PopupMenupic->isVisible());
    // The menu is hidden before the next event, so the second visibility check comes from the
    // thumbnail's menu alone.
    f.ui.PopupMenupic->hide();
    QContextMenuEvent thumbnailMenu(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    f.area->thumbnailPanel(1)->ImageEnDBVect1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f.area->thumbnailPanel(1)->ImageEnDBVect1, &thumbnailMenu);
    QVERIFY(f.ui.PopupMenupic->isVisible());
    f.ui.PopupMenupic->hide();
}

void TestPictureArea::scrollingNeverDecodesAgain()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    for (int i = 0; i < 10; ++i)
        f.addPicture(visit, jpegOf(testPicture(QSize(640, 480), QColor(20 * i, 100, 150))));
    f.showPatient(patient);
    // Rows 0 to 3 of the large grid overlap rows 0 to 7 of the strip, so each row is decoded once:
    // 8 decodes.
    f.paint();
    // Rows 0-3 in the large grid, 0-7 in the strip.
    QCOMPARE(f.area->pictureCache().decodeCount(), 8);

    // After the move the large grid's first panel is row 6, so the current row 8 sits on panel 2
    // (8 − 6). The strip starts at row 8.
    QVERIFY(f.area->DBCtrlGrid1().moveBy(4)); // to row 8: the large grid shows rows 6 to 9
    QCOMPARE(f.pictures.currentIndex(), 8);
    QCOMPARE(f.area->largePanel(0)->row(), 6);
    QVERIFY(f.area->largePanel(2)->isCurrent());
    QCOMPARE(f.area->DBCtrlGrid1().scrollBar()->value(), 4);
    QCOMPARE(f.area->thumbnailPanel(0)->row(), 8);
    // Rows 6 and 7 are already decoded for the strip; only rows 8 and 9 are new, so 8 + 2 = 10.
    f.paint();
    QCOMPARE(f.area->pictureCache().decodeCount(), 10);

    // Back at row 0, rows 0 to 3 are still cached. Two paints add no decode.
    QVERIFY(f.pictures.first());
    f.paint();
    f.paint();
    QCOMPARE(f.area->largePanel(0)->row(), 0);
    QCOMPARE(f.area->pictureCache().decodeCount(), 10);

    // Another visit and back: the same pictures read again are not decoded again.
    f.pictures.setSql(QStringLiteral("select * from 诊断图 where 诊断ID=0"));
    // The set is closed onto another query and then reopened on the visit. The rows come back as
    // new byte arrays with equal bytes, and the cache finds them again by their content.
    QVERIFY(f.pictures.open());
    f.paint();
    f.pictures.setSql(QStringLiteral("select * from 诊断图 where 诊断ID=") + QString::number(visit));
    QVERIFY(f.pictures.open());
    f.paint();
    QCOMPARE(f.area->pictureCache().decodeCount(), 10);
}

void TestPictureArea::newRowRule_data()
{
    QTest::addColumn<bool>("withVisit");
    QTest::addColumn<QVariant>("visitId");
    // The visit is created with ID 12, and a picture row appended then takes that visit's ID.
    QTest::newRow("a visit with ID 12 gives 诊断ID 12") << true << QVariant(12);
    QTest::newRow("no current visit leaves 诊断ID empty") << false << QVariant();
}

void TestPictureArea::newRowRule()
{
    QFETCH(bool, withVisit);
    QFETCH(QVariant, visitId);
    PictureFixture f;
    const qint64 patient = f.addPatient();
    // Without this visit the patient has no current visit, so the appended row's 诊断ID stays null.
    if (withVisit)
        f.addVisit(patient, 12);
    f.showPatient(patient);
    // The picture set is empty here, so the appended row becomes row 0.
    QVERIFY(f.pictures.append());
    QCOMPARE(f.pictures.fieldByName(u"诊断ID").value().isNull(), visitId.isNull());
    if (!visitId.isNull())
        QCOMPARE(f.pictures.fieldByName(u"诊断ID").asInteger(), visitId.toLongLong());
    // A default is no change: leaving the row drops it.
    QVERIFY(!f.pictures.isModified());
    // The new row is on show as the current panel, as a snapshot needs it.
    f.area->repaintPictureGrid();
    // The repaint puts the appended row on the first large panel and marks it current.
    QVERIFY(f.area->largePanel(0)->isCurrent());
    QCOMPARE(f.area->largePanel(0)->row(), 0);
}

void TestPictureArea::deletePicture_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("left");
    // Rows give the number of pictures before, answer the reply to the confirm dialog, asked
    // whether that dialog appears, and left the rows remaining.
    QTest::newRow("OK deletes the current picture") << 2 << true << true << 1;
    QTest::newRow("Cancel changes nothing") << 2 << false << true << 2;
    QTest::newRow("the only picture: both grids empty") << 1 << true << true << 0;
    // With no picture the confirm dialog never opens, so the queued answer is never taken.
    QTest::newRow("no picture: nothing shown, nothing changed") << 0 << true << false << 0;
}

void TestPictureArea::deletePicture()
{
    QFETCH(int, rows);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(int, left);
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    for (int i = 0; i < rows; ++i)
        f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))));
    f.showPatient(patient);
    // The answer is queued before the action, and the scripted dialogs hand it to the confirm
    // dialog when it opens.
    f.dialogs.confirmAnswers.enqueue(answer);

    // N3 is the picture menu's delete action.
    f.ui.N3->trigger();

    QCOMPARE(f.dialogs.texts(QStringLiteral("confirm")),
             asked ? QStringList{QStringLiteral("您确认要删除本图片记录吗?")} : QStringList());
    if (asked)
        QCOMPARE(f.dialogs.shown.constFirst().caption, QStringLiteral("删除确认"));
    QCOMPARE(f.dialogs.texts(QStringLiteral("error")), QStringList());
    // Both the database count and the record set's count must match, so the row is gone from both
    // and not only hidden.
    QCOMPARE(f.pictureCount(), qint64(left));
    QCOMPARE(f.pictures.recordCount(), left);
    // A panel past the remaining rows reports row -1.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(f.area->largePanel(i)->row(), i < left ? i : -1);
        QCOMPARE(f.area->thumbnailPanel(i)->row(), i < left ? i : -1);
    }
    if (left == 0)
        QVERIFY(f.area->largePanel(0)->ImageEnDBView1->shownImage().isNull());
}

void TestPictureArea::markTwiceReplacesTheFirst()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    const qint64 picture = f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))));
    f.showPatient(patient);
    // The mark is also written to fw.bmp in the program folder; its bytes must equal the stored
    // ones.
    const QString fw = f.program.paths().inProgramDir(QStringLiteral("fw.bmp"));

    // Teeth are tool buttons named by their object names in the symbol dialog.
    f.dialogs.modalActions.enqueue(chooseTeeth({QStringLiteral("ys1"), QStringLiteral("ys3")}));
    QTest::mouseClick(f.area->largePanel(0)->ASActiveButton2, Qt::LeftButton);
    const QByteArray first = f.stored(picture, QStringLiteral("方向")).toByteArray();
    // One or two teeth give a 57 x 27 mark.
    QCOMPARE(decoded(first).size(), QSize(57, 27));
    QCOMPARE(firstQuantValue(first), 3); // quality 90
    QCOMPARE(fileBytes(fw), first);
    // A successful mark posts the row, so the set is back in Browse.
    QCOMPARE(f.pictures.state(), db::RecordSet::State::Browse);

    // The thumbnail's button runs the same command; five teeth need the large cross.
    f.dialogs.modalActions.enqueue(chooseTeeth({"zs1", "zs2", "zs3", "zs4", "zs5"}));
    QTest::mouseClick(f.area->thumbnailPanel(0)->ASActiveButton3, Qt::LeftButton);
    const QByteArray second = f.stored(picture, QStringLiteral("方向")).toByteArray();
    // Five teeth give a 107 x 34 mark.
    QCOMPARE(decoded(second).size(), QSize(107, 34));
    QCOMPARE(fileBytes(fw), second);
    // Still one row: the second mark replaced the first in the same row instead of adding one.
    QCOMPARE(f.pictureCount(), qint64(1));
    QCOMPARE(f.dialogs.texts(QStringLiteral("error")), QStringList());
    // The bool adds 1 for each modal dialog shown with the caption 符号生成; one is expected per mark.
    int generators = 0;
    for (const ScriptedDialogs::Shown &shown : f.dialogs.shown)
        generators += shown.kind == QStringLiteral("modal") && shown.caption == QStringLiteral("符号生成");
    QCOMPARE(generators, 2);
    f.paint();
    // The mark view stretches the 107 x 34 mark to its 65 x 27 box, as the Stretch case in the
    // cache test does.
    QCOMPARE(f.area->largePanel(0)->ImageEnDBView2->shownImage().size(), QSize(65, 27));
}

void TestPictureArea::markWithoutSymbolKeepsTheRowInEdit()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    // A mark is already stored, so the test can show that a cancelled dialog leaves it untouched.
    const QByteArray mark = jpegOf(QImage(57, 27, QImage::Format_RGB32), 90);
    const qint64 picture = f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))), mark);
    f.showPatient(patient);
    QGuiApplication::clipboard()->setImage(testPicture(QSize(20, 20))); // gone once the dialog opens

    // Typing a caption puts the row in Edit before the mark command runs.
    f.area->ASActiveButton4Click();
    type(f.area->DBMemo2(), QStringLiteral("上颌"));
    f.dialogs.modalActions.enqueue(closeBox());
    f.area->ASActiveButton2Click();

    // With no symbol chosen, the clipboard holds nothing usable, which gives this error text.
    QCOMPARE(f.dialogs.texts(QStringLiteral("error")), QStringList{QStringLiteral("Unsupported clipboard format")});
    QCOMPARE(f.stored(picture, QStringLiteral("方向")).toByteArray(), mark);
    // The row stays in Edit, with the typed caption still unposted.
    QCOMPARE(f.pictures.state(), db::RecordSet::State::Edit);
    QVERIFY(!QFile::exists(f.program.paths().inProgramDir(QStringLiteral("fw.bmp"))));

    // The caption typed before is still saved by the next post.
    f.area->ASActiveButton5Click();
    // Closing the caption panel posts the row: the caption is stored, the old mark is kept, and
    // the panel hides.
    QCOMPARE(f.stored(picture, QStringLiteral("说明")).toString(), QStringLiteral("上颌"));
    QCOMPARE(f.stored(picture, QStringLiteral("方向")).toByteArray(), mark);
    QVERIFY(!f.area->RzPanel20()->isVisible());
}

void TestPictureArea::markFileThatCannotBeWritten()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    const qint64 picture = f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))));
    f.showPatient(patient);
    // A folder in the way of the file fails the write for any user, root included.
    QVERIFY(QDir(f.program.paths().programDir).mkdir(QStringLiteral("fw.bmp")));

    // A single tooth is enough to reach the file write.
    f.dialogs.modalActions.enqueue(chooseTeeth({QStringLiteral("yx2")}));
    f.area->ASActiveButton2Click();

    const QStringList errors = f.dialogs.texts(QStringLiteral("error"));
    // Exactly one error, and it names the file.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.constFirst().contains(QStringLiteral("fw.bmp")), qPrintable(errors.constFirst()));
    // The mark column stays null when the file write fails, and the row stays in Edit.
    QVERIFY(f.stored(picture, QStringLiteral("方向")).isNull());
    QCOMPARE(f.pictures.state(), db::RecordSet::State::Edit);
}

void TestPictureArea::markOnVisitWithoutPictures()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    f.showPatient(patient);
    // The empty set still offers its first panel with the buttons.
    QVERIFY(f.area->largePanel(0)->isLive());
    QVERIFY(f.area->largePanel(0)->ASActiveButton2->isVisible());

    f.dialogs.modalActions.enqueue(chooseTeeth({QStringLiteral("zx6")}));
    QTest::mouseClick(f.area->largePanel(0)->ASActiveButton2, Qt::LeftButton);

    QCOMPARE(f.dialogs.texts(QStringLiteral("error")), QStringList());
    // Marking on an empty set appends and posts a new row.
    QCOMPARE(f.pictureCount(), qint64(1));
    // After the post the current row is the new one, so its ID reads back the stored row.
    const qint64 id = f.pictures.fieldByName(u"ID").asInteger();
    // The new row takes the visit's ID and holds only the mark; picture and caption stay null.
    QCOMPARE(f.stored(id, QStringLiteral("诊断ID")).toLongLong(), visit);
    QCOMPARE(decoded(f.stored(id, QStringLiteral("方向")).toByteArray()).size(), QSize(57, 27));
    QVERIFY(f.stored(id, QStringLiteral("图像")).isNull());
    QVERIFY(f.stored(id, QStringLiteral("说明")).isNull());
}

void TestPictureArea::largeViewPendingPicture_data()
{
    QTest::addColumn<QString>("before"); // what is under way when the large view opens
    QTest::addColumn<QString>("after");  // what the user does after it closed
    QTest::addColumn<QString>("finish"); // how the row is left
    QTest::addColumn<bool>("stored");
    // An empty string skips that step. No edit and a move leave the turned picture shown but not
    // stored.
    QTest::newRow("no edit: shown, never stored") << "" << "" << "move" << false;
    QTest::newRow("caption typed first: stored on closing the panel") << "caption" << "" << "closeCaption" << true;
    QTest::newRow("caption typed first: stored on moving") << "caption" << "" << "move" << true;
    QTest::newRow("caption typed afterwards: the edit drops it") << "" << "caption" << "closeCaption" << false;
    // A mark cancelled before the large view leaves the row in Edit but unmodified; moving away
    // still stores the turned picture.
    QTest::newRow("row left in edit by a cancelled mark: stored on moving") << "cancelledMark" << "" << "move" << true;
    // With no finish step, the post made by the mark stores the turned picture.
    QTest::newRow("stored by a mark made afterwards") << "caption" << "mark" << "" << true;
}

void TestPictureArea::largeViewPendingPicture()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, finish);
    QFETCH(bool, stored);
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    const QByteArray original = jpegOf(testPicture(QSize(640, 480)));
    // The old caption 旧 lets the test see where typed text lands.
    const qint64 picture = f.addPicture(visit, original, {}, QStringLiteral("旧"));
    // A second picture gives panel 1 to move to.
    f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))));
    f.showPatient(patient);
    DBPictureView *view = f.area->largePanel(0)->ImageEnDBView1;

    // Opening the caption panel and typing puts the row in Edit before the large view opens.
    if (before == QStringLiteral("caption")) {
        f.area->ASActiveButton4Click();
        type(f.area->DBMemo2(), QStringLiteral("新"));
    } else if (before == QStringLiteral("cancelledMark")) {
        f.dialogs.modalActions.enqueue(closeBox());
        f.area->ASActiveButton2Click();
        QCOMPARE(f.pictures.state(), db::RecordSet::State::Edit);
        QVERIFY(!f.pictures.isModified());
    }

    QString caption;
    // The double-click on the picture view opens the large view, and the queued action turns the
    // picture once and closes it.
    f.dialogs.modalActions.enqueue(turnRightOnce(&caption));
    QTest::mouseDClick(view, Qt::LeftButton);
    // The title shows the picture's size before the turn.
    QCOMPARE(caption, QStringLiteral("图像调整 大小:640 X 480"));
    // The panel shows the turned picture at once.
    QVERIFY(view->hasPendingPicture());
    // The turned picture is 480 x 640, shown at 173 x 231 as in the upright case of
    // picturesOfRowsShown.
    QCOMPARE(view->shownImage().size(), QSize(173, 231));

    // Typing after the view closed puts the row into Edit, which drops the pending picture, so
    // only the caption is stored.
    if (after == QStringLiteral("caption")) {
        f.area->ASActiveButton4Click();
        type(f.area->DBMemo2(), QStringLiteral("新"));
        QVERIFY(!view->hasPendingPicture());
    } else if (after == QStringLiteral("mark")) {
        f.dialogs.modalActions.enqueue(chooseTeeth({QStringLiteral("ys4")}));
        f.area->ASActiveButton2Click();
    }
    // closeCaption posts through the caption panel's close button; move clicks panel 1's picture
    // to leave the row.
    if (finish == QStringLiteral("closeCaption"))
        f.area->ASActiveButton5Click();
    else if (finish == QStringLiteral("move"))
        QTest::mouseClick(f.area->largePanel(1)->ImageEnDBView1, Qt::LeftButton);

    // Only the cancelled mark reports an error, the same clipboard error as in
    // markWithoutSymbolKeepsTheRowInEdit.
    QCOMPARE(f.dialogs.texts(QStringLiteral("error")),
             before == QStringLiteral("cancelledMark") ? QStringList{"Unsupported clipboard format"} : QStringList());
    const QByteArray now = f.stored(picture, QStringLiteral("图像")).toByteArray();
    // A stored turn is 480 x 640 and was encoded at quality 100.
    if (stored) {
        const QImage turned = decoded(now);
        QCOMPARE(turned.size(), QSize(480, 640));
        QCOMPARE(firstQuantValue(now), 1); // quality 100
        // The red corner went from top left to top right.
        QVERIFY(near(turned.pixel(470, 10), qRgb(255, 0, 0), 40));
        // The top left now has the base colour, checked within a tolerance of 40.
        QVERIFY(near(turned.pixel(10, 10), qRgb(40, 120, 200), 40));
    } else {
        // Without a store the bytes are exactly the original ones, so nothing was encoded again.
        QCOMPARE(now, original);
    }
    if (before == QStringLiteral("caption") || after == QStringLiteral("caption"))
        QCOMPARE(f.stored(picture, QStringLiteral("说明")).toString(), QStringLiteral("新旧")); // typed before the old one
    // Every path ends with the row posted.
    QCOMPARE(f.pictures.state(), db::RecordSet::State::Browse);

    // Back on the picture: what is stored is what is shown.
    QVERIFY(f.pictures.first());
    // After returning to the row no pending picture is left. The view shows 173 x 231 for a stored
    // turn, or the original 640 x 480 at 304 x 228 (304·480/640 = 228).
    QVERIFY(!view->hasPendingPicture());
    QCOMPARE(view->shownImage().size(), stored ? QSize(173, 231) : QSize(304, 228));
}

void TestPictureArea::captionSavedBeforeMoving()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    const qint64 first = f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))));
    f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))), {}, QStringLiteral("第二张"));
    f.showPatient(patient);

    // The caption button on panel 0 opens the caption panel for row 0.
    QTest::mouseClick(f.area->largePanel(0)->ASActiveButton4, Qt::LeftButton);
    QVERIFY(f.area->RzPanel20()->isVisible());
    f.area->DBMemo2()->setFocus();
    type(f.area->DBMemo2(), QStringLiteral("左上"));
    // Typing puts the row in Edit.
    QCOMPARE(f.pictures.state(), db::RecordSet::State::Edit);

    // Moving to row 1 posts row 0's caption before the set leaves it.
    QTest::mouseClick(f.area->largePanel(1)->ImageEnDBView1, Qt::LeftButton);

    QCOMPARE(f.stored(first, QStringLiteral("说明")).toString(), QStringLiteral("左上"));
    // The label on panel 0 shows the stored caption at once.
    QCOMPARE(f.area->largePanel(0)->DBText1->text(), QStringLiteral("左上"));
    // The panel stays open and now edits the second picture's caption.
    QVERIFY(f.area->RzPanel20()->isVisible());
    // The caption panel moves onto panel 1 and loads that row's caption.
    QCOMPARE(f.area->RzPanel20()->parentWidget(), f.area->largePanel(1)->ImageEnDBView1);
    QCOMPARE(f.area->DBMemo2()->toPlainText(), QStringLiteral("第二张"));
}

void TestPictureArea::enlargedMarkFollowsThePointer()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))), jpegOf(QImage(57, 27, QImage::Format_RGB32)));
    f.showPatient(patient);
    PicturePanel *panel = f.area->largePanel(0);
    // The enlarged mark view is hidden until the pointer enters the small one.
    QVERIFY(!panel->ImageEnDBView3->isVisible());

    // Entering the small mark view at (2, 2) shows the enlarged view.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(panel->ImageEnDBView2, &enter);
    QVERIFY(panel->ImageEnDBView3->isVisible());
    f.paint();
    // ActualSize ignores its box, so the 57 x 27 mark is shown as it is.
    QCOMPARE(panel->ImageEnDBView3->shownImage().size(), QSize(57, 27)); // actual size

    // Leaving the enlarged mark keeps it; leaving the small one hides it.
    QEvent leave(QEvent::Leave);
    // A Leave sent to the enlarged view keeps it; only a Leave on the small view hides it.
    QApplication::sendEvent(panel->ImageEnDBView3, &leave);
    QVERIFY(panel->ImageEnDBView3->isVisible());
    QApplication::sendEvent(panel->ImageEnDBView2, &leave);
    QVERIFY(!panel->ImageEnDBView3->isVisible());
}

void TestPictureArea::detachedGridShowsNothing()
{
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))));
    f.showPatient(patient);
    // The caption panel is opened first so the test can show that detaching hides it too.
    f.area->ASActiveButton4Click();

    // Detaching unbinds only the large grid; its panels go dead and the caption panel hides.
    f.shared->setPictureGridAttached(false);
    QVERIFY(!f.area->largePanel(0)->isLive());
    QVERIFY(!f.area->largePanel(0)->ImageEnDBView1->isVisible());
    QVERIFY(!f.area->RzPanel20()->isVisible());
    QVERIFY(f.area->thumbnailPanel(0)->isLive()); // the strip stays bound
    // With the grid detached, the large-view action opens no modal dialog.
    f.ui.N4->trigger();
    QCOMPARE(f.dialogs.texts(QStringLiteral("modal")), QStringList());

    // The visit set in browse state binds it again.
    Q_EMIT f.visits.afterScroll();
    QVERIFY(f.shared->pictureGridAttached());
    QVERIFY(f.area->largePanel(0)->isLive());
    QVERIFY(f.area->RzPanel20()->isVisible());
}

void TestPictureArea::damagedPicture_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("somethingShown");
    // The damaged rows are cut from a good 320 x 240 JPEG.
    const QByteArray good = jpegOf(testPicture(QSize(320, 240)));
    QTest::newRow("图像 not a JPEG") << "图像" << QByteArray("not a picture at all") << false;
    QTest::newRow("图像 header cut off") << "图像" << good.left(40) << false;
    // Half the bytes still decode into part of the picture, which is shown.
    QTest::newRow("图像 cut inside the picture data: what is there") << "图像" << good.left(good.size() / 2) << true;
    QTest::newRow("方向 not a JPEG") << "方向" << QByteArray("\xFF\xD8\xFF\xE0 junk", 9) << false;
}

void TestPictureArea::damagedPicture()
{
    QFETCH(QString, column);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, somethingShown);
    PictureFixture f;
    const qint64 patient = f.addPatient();
    const qint64 visit = f.addVisit(patient);
    // For 图像 the damaged bytes are the picture and no mark is added; otherwise a good picture gets
    // the damaged bytes as its mark.
    if (column == QStringLiteral("图像"))
        f.addPicture(visit, bytes);
    else
        f.addPicture(visit, jpegOf(testPicture(QSize(64, 48))), bytes);
    f.showPatient(patient);
    // Two paints: the second must not decode again. The count is 1 for a damaged picture and 2 for
    // a good picture with a damaged mark.
    f.paint();
    f.paint();

    PicturePanel *panel = f.area->largePanel(0);
    // The check uses the view bound to the damaged column.
    DBPictureView *view = column == QStringLiteral("图像") ? panel->ImageEnDBView1 : panel->ImageEnDBView2;
    QCOMPARE(!view->shownImage().isNull(), somethingShown);
    // The thumbnail shares the decode, so it shows something exactly when the large view does.
    if (column == QStringLiteral("图像"))
        QCOMPARE(!f.area->thumbnailPanel(0)->ImageEnDBVect1->shownImage().isNull(), somethingShown);
    // Unreadable bytes are tried once, not at every paint.
    QCOMPARE(f.area->pictureCache().decodeCount(), column == QStringLiteral("图像") ? 1 : 2);

    // The large view of an unreadable picture says why and opens nothing.
    f.ui.N4->trigger();
    // Only a picture that shows nothing is checked here: one error and no large view opened.
    if (column == QStringLiteral("图像") && !somethingShown) {
        QCOMPARE(f.dialogs.texts(QStringLiteral("error")).size(), 1);
        QCOMPARE(f.dialogs.texts(QStringLiteral("modal")), QStringList());
    }
}

// QTEST_MAIN supplies main, which creates the application object and runs every slot of the class.
QTEST_MAIN(TestPictureArea)
#include "tst_picturearea.moc"
