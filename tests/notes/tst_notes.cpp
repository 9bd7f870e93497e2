// The notes of the main window: current editor, format toolbar, symbols, enlarged editor and the
// picture-aware clipboard of the editors.

#include "controls/PictureButton.h"
#include "controls/ReadOnly.h"
#include "controls/RichEdit.h"
#include "notes/NotesArea.h"
#include "platform/database/RecordSet.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/text/Fonts.h"
#include "shell/MainForm.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"
#include "support/Typing.h"
#include "support/WindowParts.h"

#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace tessaly;

namespace {

// The fixed start of the message shown when a format or edit command finds no current editor;
// noCurrentEditor checks both this prefix and that more text follows it.
const QString kNoEditor = QStringLiteral("错误信息:光标可能不在编辑区域,\n");
// An embedded picture takes one character in the document and appears as this character in
// toPlainText(), so the expected strings below write each picture with it.
const QChar kPicture = QChar::ObjectReplacementCharacter;

// The main window's parts with the notes area, shown and active, on a patient without visits.
struct Main : test::WindowParts {
    // Builds the notes area over the window's parts, opens the patient query on a freshly added
    // patient and shows and activates the window; opened is true only if both the query opened and
    // the window became active, and each test checks it first because the simulated clicks and
    // keys need an active window.
    Main()
    {
        notes = new NotesArea(*shared, ui);
        // The query selects the single patient that addPatient has just inserted, so the window
        // starts on a patient with no visits.
        patients.setSql(QStringLiteral("select * from 患者信息 where id=?"), {addPatient()});
        opened = patients.open().ok();
        window.show();
        window.activateWindow();
        // The && keeps opened false if the query already failed, whatever the activation does.
        opened = opened && QTest::qWaitForWindowActive(&window);
    }

    // A visit being entered: the editors are writable.
    void startVisit() { visitRecords->N8Click(); }

    // A click into an editor: it takes the focus and the caret.
    static void clickInto(QTextEdit *editor)
    {
        // The point (4, 4) lies near the top-left corner of the viewport, inside the text area;
        // tests that need a particular caret set it with select() after the click.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    }

    // A click on a toolbar button, the toolbar shown first as the user would.
    void tool(QToolButton *button)
    {
        // RzPanel16 is the format toolbar and LbSpeedButton5 toggles it (see toolbarToggles), so
        // the toolbar is made visible before one of its buttons is pressed, as a user would have
        // to.
        if (ui.RzPanel16->isHidden())
            QTest::mouseClick(ui.LbSpeedButton5, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Set in the constructor; the tests read currentEditor(), enlargedSource() and contextMenu()
    // through it.
    NotesArea *notes = nullptr;
    // False until the constructor has opened the patient and activated the window.
    bool opened = false;
};

// Distinct bits, so one int in a data row can hold a combination, e.g. Bold | Strike = 1 | 8 = 9.
enum StyleFlag { Bold = 1, Italic = 2, Underline = 4, Strike = 8 };

// Turns a character format into flags: a weight at or above QFont::Bold counts as Bold, so an
// italic underlined character gives 2 | 4 = 6 and plain text gives 0.
int flagsOf(const QTextCharFormat &f)
{
    return (f.fontWeight() >= QFont::Bold ? Bold : 0) | (f.fontItalic() ? Italic : 0)
           | (f.fontUnderline() ? Underline : 0) | (f.fontStrikeOut() ? Strike : 0);
}

// Sets all four properties, the unwanted ones explicitly off, so merging the result over text also
// clears styles; formatOf(Italic) merged over bold text leaves it italic with normal weight.
QTextCharFormat formatOf(int flags)
{
    QTextCharFormat f;
    f.setFontWeight(flags & Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(flags & Italic);
    f.setFontUnderline(flags & Underline);
    f.setFontStrikeOut(flags & Strike);
    return f;
}

// The format of the character at position.
QTextCharFormat formatAt(const QTextEdit *editor, int position)
{
    // QTextCursor::charFormat() gives the format of the character before the cursor, so the cursor
    // is placed one past position; formatAt(editor, 0) reads the first character.
    QTextCursor cursor(editor->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

void select(QTextEdit *editor, int from, int to)
{
    // The anchor goes at from and the position at to, so from == to leaves a bare caret; the
    // cursor is installed in the editor so that toolbar commands and typing act on it.
    QTextCursor cursor(editor->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

void setText(QTextEdit *editor, const QString &text, int caret)
{
    // setPlainText discards any earlier formatting and embedded pictures before the caret is
    // placed.
    editor->setPlainText(text);
    select(editor, caret, caret);
}

// The picture embedded at position, null when there is none or its data is missing.
QImage pictureAt(const QTextEdit *editor, int position)
{
    // Only a character with an image format is a picture; plain text gives a null image.
    const QTextCharFormat format = formatAt(editor, position);
    if (!format.isImageFormat())
        return {};
    // The image format's name is the resource URL under which insertImage registered the picture,
    // so the document resource holds its data.
    const QVariant data =
        editor->document()->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
    // The resource may be stored as a QImage or as a QPixmap; any other type or a missing resource
    // yields a null image.
    if (data.typeId() == QMetaType::QImage)
        return data.value<QImage>();
    if (data.typeId() == QMetaType::QPixmap)
        return data.value<QPixmap>().toImage();
    return {};
}

QImage filled(QSize size, QColor color)
{
    // RGB32 has no alpha channel, so the pixel comparisons in the tests compare opaque colours
    // exactly.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The generator's answer: ys1 down and "确定", or its close box.
std::function<int(QDialog &)> generatorOk()
{
    // Answers the modal dialog by clicking the tool button named ys1 and then the push button
    // named Button1, in that order, and returns the dialog's result to the dialog runner.
    return [](QDialog &dialog) {
        dialog.findChild<QToolButton *>(QStringLiteral("ys1"))->click();
        dialog.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        return dialog.result();
    };
}

std::function<int(QDialog &)> generatorClosed()
{
    // Closes the dialog without either button, as the close box would, so nothing is chosen in it.
    return [](QDialog &dialog) {
        dialog.close();
        return dialog.result();
    };
}

} // namespace

// A clipboard manager: whenever the clipboard is emptied it puts back what it last held.
class ClipboardManager : public QObject {
public:
    // Remembers the clipboard text at construction; on each change, an empty clipboard (no data or
    // no formats) gets the remembered text back, and a clipboard holding text replaces the
    // remembered text, while non-text content leaves it as it was.
    ClipboardManager()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        m_kept = clipboard->text();
        connect(clipboard, &QClipboard::dataChanged, this, [this, clipboard] {
            const QMimeData *data = clipboard->mimeData();
            // Putting the text back raises dataChanged again, but that time the clipboard holds
            // text, so the handler only stores the same text and stops.
            if (!data || data->formats().isEmpty())
                clipboard->setText(m_kept);
            else if (data->hasText())
                m_kept = data->text();
        });
    }

private:
    // The last text seen on the clipboard, the one restored when it is emptied.
    QString m_kept;
};

// The visit list's row, clicked.
void clickVisitRow(QTableView *grid, int row)
{
    // Column 1 of the row is clicked, at the centre of its visible rectangle, so the click selects
    // that row as a user's would.
    const QModelIndex index = grid->model()->index(row, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

class TestNotes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fonts and translations are installed once, before any window of the tests is built.
    void initTestCase() { installFontsAndTranslations(); }
    void noCurrentEditor_data();
    void noCurrentEditor();
    void currentEditorIsTheLastFocused();
    void style_data();
    void style();
    void colourFollowsCurrentEditor();
    void fontDialog();
    void toolbarToggles_data();
    void toolbarToggles();
    void symbol_data();
    void symbol();
    void enlargeAndCopyBack();
    void enlargeWhileOpenSwitchesSource();
    void closeWithoutSource();
    void undoRedo();
    void undoRedoLeaveAReadOnlyNote_data();
    void undoRedoLeaveAReadOnlyNote();
    void symbolCancelledWithAClipboardManager();
    void enlargedTextStaysWithItsVisit_data();
    void enlargedTextStaysWithItsVisit();
    void paste_data();
    void paste();
    void copyAndCutKeepPictures_data();
    void copyAndCutKeepPictures();
    void contextMenuPastesPictures();
    void richEditClipboard();
};

// Each row names a toolbar button by object name and, where the command would open a dialog, the
// kind of dialog that must not have been shown; an empty kind means no such check.
void TestNotes::noCurrentEditor_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("asked"); // a dialog that must not have been shown first
    QTest::newRow("字体设置 asks no font") << "RzToolButton1" << "font";
    QTest::newRow("文字加粗") << "RzToolButton2" << "";
    QTest::newRow("文字倾斜") << "RzToolButton3" << "";
    QTest::newRow("加下划线") << "RzToolButton4" << "";
    QTest::newRow("文字颜色 asks no colour") << "RzToolButton5" << "color";
    QTest::newRow("撤消") << "RzToolButton7" << "";
    QTest::newRow("重做") << "RzToolButton8" << "";
    QTest::newRow("复制 leaves the clipboard") << "RzToolButton9" << "";
    QTest::newRow("剪切") << "RzToolButton10" << "";
    QTest::newRow("粘贴 pastes nowhere") << "RzToolButton11" << "";
}

// With no editor ever focused, each command must show exactly one information message and change
// no editor, no format and no clipboard.
void TestNotes::noCurrentEditor()
{
    QFETCH(QString, button);
    QFETCH(QString, asked);
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    // All three editors hold the same text so that any command that wrongly acted on one of them
    // would show up below.
    for (QTextEdit *editor : {m.ui.RxRichEdit1, m.ui.RxRichEdit2, m.ui.RxRichEdit3})
        editor->setPlainText(QStringLiteral("原文"));
    QGuiApplication::clipboard()->setText(QStringLiteral("剪贴板"));
    // Answers are queued for the font and colour dialogs so that, if one were wrongly shown, it
    // would apply a choice the checks would notice.
    m.dialogs.fontAnswers.enqueue(QFont(QStringLiteral("宋体")));
    m.dialogs.colorAnswers.enqueue(QColor(Qt::red));

    m.tool(m.window.findChild<QToolButton *>(button));

    const QStringList shown = m.dialogs.texts(QStringLiteral("information"));
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.front().startsWith(kNoEditor), qPrintable(shown.front()));
    QVERIFY2(shown.front().size() > kNoEditor.size(), "a description follows the fixed text");
    // Only the font and colour rows name a dialog kind to check.
    if (!asked.isEmpty())
        QVERIFY(m.dialogs.texts(asked).isEmpty());
    for (QTextEdit *editor : {m.ui.RxRichEdit1, m.ui.RxRichEdit2, m.ui.RxRichEdit3}) {
        QCOMPARE(editor->toPlainText(), QStringLiteral("原文"));
        // No character style was added to the first character of any editor.
        QCOMPARE(flagsOf(formatAt(editor, 0)), 0);
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("剪贴板"));
    // Pressing a command does not make an editor current.
    QCOMPARE(m.notes->currentEditor(), nullptr);

    // Hiding the toolbar needs no editor.
    m.tool(m.ui.RzToolButton12);
    // RzToolButton12 hides the toolbar; it works with no current editor and adds no second
    // message.
    QVERIFY(m.ui.RzPanel16->isHidden());
    QCOMPARE(m.dialogs.texts(QStringLiteral("information")).size(), 1);
}

void TestNotes::currentEditorIsTheLastFocused()
{
    // The current editor is the one that last took the focus; it is null only before any editor
    // has been focused.
    Main m;
    QVERIFY(m.opened);
    QCOMPARE(m.notes->currentEditor(), nullptr);

    // Read-only editors (no visit being entered) take the focus and become current too.
    Main::clickInto(m.ui.RxRichEdit2);
    QCOMPARE(m.notes->currentEditor(), m.ui.RxRichEdit2);
    // DBMemo1 is a plain memo, not one of the notes editors, so focusing it leaves the notes'
    // current editor as it was.
    m.ui.DBMemo1->setFocus();
    QCOMPARE(QApplication::focusWidget(), m.ui.DBMemo1);
    QCOMPARE(m.notes->currentEditor(), m.ui.RxRichEdit2); // losing the focus does not clear it

    // m.tool clicks LbSpeedButton5 first (the toolbar is hidden) and then LbSpeedButton6, which
    // enlarges the diagnosis.
    m.tool(m.ui.LbSpeedButton6); // enlarge the diagnosis; the button takes no focus
    QCOMPARE(QApplication::focusWidget(), m.ui.DBMemo1);
    Main::clickInto(m.ui.RxRichEdit3);
    QCOMPARE(m.notes->currentEditor(), m.ui.RxRichEdit3);
    // ASActiveButton8 closes the enlarged editor and hides its panel RzPanel18.
    QTest::mouseClick(m.ui.ASActiveButton8, Qt::LeftButton);
    QVERIFY(m.ui.RzPanel18->isHidden());
    QCOMPARE(m.notes->currentEditor(), m.ui.RxRichEdit3); // kept although hidden

    Main::clickInto(m.ui.RxRichEdit1);
    QCOMPARE(m.notes->currentEditor(), m.ui.RxRichEdit1);
}

// Worked case: in "abcdef" positions 1..3 are "bcd"; with the caret after "c" (position 3) typing
// "x" gives "abcxdef" with "x" at position 3.
void TestNotes::style_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("before");        // flags of "bcd" in "abcdef"
    QTest::addColumn<bool>("selected");     // "bcd" selected, else the caret after "c" and "x" typed
    QTest::addColumn<int>("after");         // flags of the changed text

    // Each command sets its own style and clears the other three rather than toggling, so a second
    // press leaves the style on.
    QTest::newRow("bold clears italic") << "RzToolButton2" << int(Italic) << true << int(Bold);
    QTest::newRow("bold clears underline and strike-out")
        << "RzToolButton2" << int(Underline | Strike) << true << int(Bold);
    QTest::newRow("bold twice stays bold, no toggling") << "RzToolButton2" << int(Bold) << true << int(Bold);
    QTest::newRow("italic clears bold and strike-out") << "RzToolButton3" << int(Bold | Strike) << true << int(Italic);
    QTest::newRow("italic twice stays italic") << "RzToolButton3" << int(Italic) << true << int(Italic);
    QTest::newRow("underline clears all the others")
        << "RzToolButton4" << int(Bold | Italic | Strike) << true << int(Underline);
    QTest::newRow("bold at the caret: typed text bold, not italic")
        << "RzToolButton2" << int(Italic) << false << int(Bold);
    QTest::newRow("italic at the caret: typed text italic, not underlined")
        << "RzToolButton3" << int(Underline) << false << int(Italic);
    QTest::newRow("underline at the caret: typed text underlined only")
        << "RzToolButton4" << int(Bold | Strike) << false << int(Underline);
}

// Puts the before styles on "bcd", then either selects it or places the caret inside it, presses
// one style button and checks the changed text and the untouched neighbours.
void TestNotes::style()
{
    QFETCH(QString, button);
    QFETCH(int, before);
    QFETCH(bool, selected);
    QFETCH(int, after);
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    QTextEdit *editor = m.ui.RxRichEdit1;
    Main::clickInto(editor);
    // The document is filled first, so the merged styles land on positions 1..3, which are "bcd".
    editor->setPlainText(QStringLiteral("abcdef"));
    QTextCursor cursor(editor->document());
    cursor.setPosition(1);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(formatOf(before));
    // Selection 1..4 covers "bcd"; caret 3 sits between "c" and "d".
    if (selected)
        select(editor, 1, 4);
    else
        select(editor, 3, 3);

    m.tool(m.window.findChild<QToolButton *>(button));
    // A toolbar button must not take the focus, or the typing below would not reach the editor.
    QCOMPARE(QApplication::focusWidget(), editor); // the button took no focus

    if (selected) {
        // Positions 1, 2 and 3 are each checked, and the selection must still cover "bcd"
        // afterwards.
        for (int i = 1; i < 4; ++i)
            QCOMPARE(flagsOf(formatAt(editor, i)), after);
        QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("bcd"));
    } else {
        // Only the newly typed "x" takes the new style; the caret format applies to typed text.
        QTest::keyClicks(editor, "x");
        QCOMPARE(editor->toPlainText(), QStringLiteral("abcxdef"));
        QCOMPARE(flagsOf(formatAt(editor, 3)), after);
        QCOMPARE(flagsOf(formatAt(editor, 2)), before); // text already there is untouched
    }
    // The first and last characters ("a" and "f") were never styled and must stay plain in both
    // cases.
    QCOMPARE(flagsOf(formatAt(editor, 0)), 0);
    QCOMPARE(flagsOf(formatAt(editor, editor->toPlainText().size() - 1)), 0);
}

// The colour command acts on whichever editor was focused last, and the colour dialog opens with
// the last colour chosen.
void TestNotes::colourFollowsCurrentEditor()
{
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    QTextEdit *diagnosis = m.ui.RxRichEdit1;
    QTextEdit *plan = m.ui.RxRichEdit2;
    diagnosis->setPlainText(QStringLiteral("诊断文字"));
    plan->setPlainText(QStringLiteral("治疗方案"));

    Main::clickInto(plan);
    // Selection 2..4 in "治疗方案" covers positions 2 and 3, which the checks below read.
    select(plan, 2, 4);
    m.dialogs.colorAnswers.enqueue(QColor(Qt::red));
    m.tool(m.ui.RzToolButton5);
    QCOMPARE(formatAt(plan, 2).foreground().color(), QColor(Qt::red));
    QCOMPARE(formatAt(plan, 3).foreground().color(), QColor(Qt::red));
    // Position 1 lies outside the selection and the diagnosis was not current, so neither has a
    // foreground colour of its own.
    QVERIFY(!formatAt(plan, 1).hasProperty(QTextFormat::ForegroundBrush));
    QVERIFY(!formatAt(diagnosis, 0).hasProperty(QTextFormat::ForegroundBrush));

    // After a click into the diagnosis the same command acts there.
    Main::clickInto(diagnosis);
    select(diagnosis, 0, 2);
    m.dialogs.colorAnswers.enqueue(QColor(Qt::blue));
    m.tool(m.ui.RzToolButton5);
    QCOMPARE(formatAt(diagnosis, 0).foreground().color(), QColor(Qt::blue));
    QCOMPARE(formatAt(plan, 2).foreground().color(), QColor(Qt::red));

    // Cancel changes nothing and the next dialog starts with the last colour chosen.
    select(diagnosis, 2, 4);
    m.tool(m.ui.RzToolButton5);
    QVERIFY(!formatAt(diagnosis, 2).hasProperty(QTextFormat::ForegroundBrush));
    // The three dialogs opened with black, then red (the first choice), then blue (the second).
    QCOMPARE(m.dialogs.colorInitials, (QList<QColor>{Qt::black, Qt::red, Qt::blue}));
}

// The font command sets the base font of the current editor's document, and that base font must
// survive writing to RTF and reading back.
void TestNotes::fontDialog()
{
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    QTextEdit *plan = m.ui.RxRichEdit2;
    // The plan's base font is taken before any command, to prove later that only the current
    // editor changed.
    const QFont planFont = plan->document()->defaultFont();
    Main::clickInto(m.ui.RxRichEdit1);

    QFont kai(QStringLiteral("楷体_GB2312"));
    kai.setPixelSize(16);
    kai.setBold(true);
    // The queued font answers the first font dialog: family, 16 pixels, bold.
    m.dialogs.fontAnswers.enqueue(kai);
    m.tool(m.ui.RzToolButton1);

    // The first proposal is fixed, not taken from the editor.
    QCOMPARE(m.dialogs.fontInitials.size(), 1);
    QCOMPARE(m.dialogs.fontInitials[0].family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(m.dialogs.fontInitials[0].pixelSize(), 11);
    QVERIFY(!m.dialogs.fontInitials[0].bold());

    // The base font of the current editor: typed text without a format of its own shows in it
    // and is written out in it.
    QTextEdit *diagnosis = m.ui.RxRichEdit1;
    QCOMPARE(diagnosis->document()->defaultFont().family(), kai.family());
    QCOMPARE(diagnosis->document()->defaultFont().pixelSize(), 16);
    QVERIFY(diagnosis->document()->defaultFont().bold());
    // The typed "ab" carries no format of its own, so it shows in the document's base font.
    QTest::keyClicks(diagnosis, "ab");
    QTextDocument reread;
    // Writes the document to RTF and reads it into a fresh document, so the checks below see what
    // would be stored.
    QVERIFY(richtext::readRtf(richtext::writeRtf(*diagnosis->document()), &reread).ok());
    QTextCursor storedCursor(&reread);
    // Position 1 reads the format of "a", the first typed character.
    storedCursor.setPosition(1);
    QCOMPARE(storedCursor.charFormat().font().family(), kai.family());
    QVERIFY(storedCursor.charFormat().fontWeight() >= QFont::Bold);
    QCOMPARE(plan->document()->defaultFont(), planFont); // only the current editor

    // Afterwards the dialog proposes the font last chosen; Cancel changes nothing.
    m.tool(m.ui.RzToolButton1);
    QCOMPARE(m.dialogs.fontInitials.size(), 2);
    QCOMPARE(m.dialogs.fontInitials[1].family(), kai.family());
    QCOMPARE(m.dialogs.fontInitials[1].pixelSize(), 16);
    QCOMPARE(diagnosis->document()->defaultFont().family(), kai.family());
}

// Each row is one of the buttons that show and hide the format toolbar RzPanel16; the third lies
// on the enlarged editor's panel.
void TestNotes::toolbarToggles_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("更改文字格式 beside 医生诊断") << "LbSpeedButton5";
    QTest::newRow("更改文字格式 beside 治疗方案") << "LbSpeedButton8";
    QTest::newRow("更改文字方式 on the enlarged editor") << "LbSpeedButton3";
}

// Each toggle shows the toolbar, hides it on a second click, shows it again, and RzToolButton12
// then hides it; none of this may open a dialog.
void TestNotes::toolbarToggles()
{
    QFETCH(QString, button);
    Main m;
    QVERIFY(m.opened);
    auto *toggle = m.window.findChild<QToolButton *>(button);
    // RzPanel18 is shown directly so that LbSpeedButton3 on it is visible and can be clicked.
    m.ui.RzPanel18->show(); // so its title buttons can be clicked
    QVERIFY(m.ui.RzPanel16->isHidden());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(m.ui.RzPanel16->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(m.ui.RzPanel16->isHidden());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTest::mouseClick(m.ui.RzToolButton12, Qt::LeftButton);
    QVERIFY(m.ui.RzPanel16->isHidden());
    QVERIFY(m.dialogs.shown.isEmpty());
}

// Worked case: each editor holds "abcd"; a caret at 2 puts the symbol between "b" and "c", giving
// "ab", picture, "cd", while selection 2..4 replaces "cd", giving "ab" and the picture.
void TestNotes::symbol_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("target");    // 1, 2, 3: RxRichEdit1..3
    QTest::addColumn<int>("focused");   // the editor that has the focus and is current
    QTest::addColumn<bool>("confirmed"); // "确定", else the close box
    QTest::addColumn<bool>("writable");  // a visit is being entered
    QTest::addColumn<int>("selectionEnd"); // the target's selection is 2..selectionEnd
    QTest::addColumn<QString>("expected");

    const QString symbolAtCaret = QStringLiteral("ab") + kPicture + QStringLiteral("cd");
    QTest::newRow("治疗方案's button with the caret in 医生诊断 inserts into 治疗方案")
        << "LbSpeedButton7" << 2 << 1 << true << true << 2 << symbolAtCaret;
    QTest::newRow("医生诊断's button with the caret in 治疗方案 inserts into 医生诊断")
        << "LbSpeedButton4" << 1 << 2 << true << true << 2 << symbolAtCaret;
    QTest::newRow("enlarged editor's button inserts into the enlarged editor")
        << "LbSpeedButton2" << 3 << 1 << true << true << 2 << symbolAtCaret;
    QTest::newRow("the symbol replaces the selection")
        << "LbSpeedButton4" << 1 << 1 << true << true << 4 << QStringLiteral("ab") + kPicture;
    QTest::newRow("generator closed with its close box: nothing")
        << "LbSpeedButton7" << 2 << 2 << false << true << 2 << "abcd";
    QTest::newRow("read-only editor (no visit being entered) takes nothing")
        << "LbSpeedButton4" << 1 << 1 << true << false << 2 << "abcd";
}

// Clicks a symbol button beside one editor while another may hold the focus, answers the symbol
// generator, and checks that only the button's own editor changed and that the focus and current
// editor stay put.
void TestNotes::symbol()
{
    QFETCH(QString, button);
    QFETCH(int, target);
    QFETCH(int, focused);
    QFETCH(bool, confirmed);
    QFETCH(bool, writable);
    QFETCH(int, selectionEnd);
    QFETCH(QString, expected);
    Main m;
    QVERIFY(m.opened);
    if (writable)
        m.startVisit();
    const std::array<QTextEdit *, 3> editors{m.ui.RxRichEdit1, m.ui.RxRichEdit2, m.ui.RxRichEdit3};
    // The enlarged editor's panel is shown so that its symbol button LbSpeedButton2 can be clicked
    // and RxRichEdit3 can take a symbol.
    m.ui.RzPanel18->show();
    for (QTextEdit *editor : editors)
        setText(editor, QStringLiteral("abcd"), 1);
    QTextEdit *into = editors[std::size_t(target - 1)];
    QTextEdit *focus = editors[std::size_t(focused - 1)];
    // The focused editor's caret is set before the target's selection; when target and focus are
    // the same editor, the second select() decides where the symbol goes.
    Main::clickInto(focus);
    select(focus, 1, 1);
    select(into, 2, selectionEnd);
    // Whatever was on the clipboard before is not pasted: the generator empties it.
    QGuiApplication::clipboard()->setText(QStringLiteral("旧的剪贴板内容"));
    // The queued action answers the generator dialog when it is run modally.
    m.dialogs.modalActions.enqueue(confirmed ? generatorOk() : generatorClosed());

    // The button is clicked directly, without showing the format toolbar, since these buttons sit
    // beside their editors.
    QTest::mouseClick(m.window.findChild<QToolButton *>(button), Qt::LeftButton);

    // Exactly one modal dialog was run, with the object name fmpicGen.
    QCOMPARE(m.dialogs.texts(QStringLiteral("modal")), QStringList{QStringLiteral("fmpicGen")});
    QCOMPARE(into->toPlainText(), expected);
    if (expected.contains(kPicture)) {
        const QImage symbol = pictureAt(into, 2);
        QCOMPARE(symbol.size(), QSize(57, 27)); // the small cross, one tooth marked
        // The symbol sits at position 2, so the caret one past it is at 3.
        QCOMPARE(into->textCursor().position(), 3); // the caret follows the symbol
    }
    for (QTextEdit *editor : editors) {
        if (editor != into)
            QCOMPARE(editor->toPlainText(), QStringLiteral("abcd"));
    }
    // The focus and the current editor stay with the editor clicked first even when the symbol
    // went into another one.
    QCOMPARE(QApplication::focusWidget(), focus);
    QCOMPARE(m.notes->currentEditor(), focus);
    QVERIFY(m.dialogs.texts(QStringLiteral("information")).isEmpty());
    // No QDialog remains as a child of the window after the generator has finished.
    QVERIFY(m.window.findChild<QDialog *>() == nullptr); // the generator is gone
}

// Enlarging copies the diagnosis, styles and picture included, into RxRichEdit3; closing copies
// the edited text back into the diagnosis only.
void TestNotes::enlargeAndCopyBack()
{
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    QTextEdit *diagnosis = m.ui.RxRichEdit1;
    QTextEdit *big = m.ui.RxRichEdit3;
    // The diagnosis becomes a bold character at 0, a red one at 1 and a 20 by 10 picture at 2,
    // with no text before them.
    QTextCursor cursor(diagnosis->document());
    cursor.insertText(QStringLiteral("粗"), formatOf(Bold));
    QTextCharFormat red;
    red.setForeground(QColor(Qt::red));
    cursor.insertText(QStringLiteral("红"), red);
    cursor.insertImage(filled(QSize(20, 10), QColor(0, 128, 255)), QStringLiteral("picture"));
    m.ui.RxRichEdit2->setPlainText(QStringLiteral("方案"));

    // LbSpeedButton6 shows both enlarged-editor panels and records the diagnosis as the source.
    QTest::mouseClick(m.ui.LbSpeedButton6, Qt::LeftButton);
    QVERIFY(m.ui.RzPanel18->isVisible());
    QVERIFY(m.ui.RzPanel17->isVisible());
    QCOMPARE(m.notes->enlargedSource(), NotesArea::Source::Diagnosis);
    QCOMPARE(big->toPlainText(), QStringLiteral("粗红") + kPicture);
    QCOMPARE(flagsOf(formatAt(big, 0)), int(Bold));

    // Edit in the enlarged editor, then close it: the diagnosis takes everything back.
    QTextCursor end(big->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("斜"), formatOf(Italic));
    QTest::mouseClick(m.ui.ASActiveButton8, Qt::LeftButton);

    QVERIFY(m.ui.RzPanel18->isHidden());
    QVERIFY(m.ui.RzPanel17->isHidden());
    // Positions in the diagnosis: 0 bold, 1 red, 2 picture, 3 italic, checked one by one below.
    QCOMPARE(diagnosis->toPlainText(), QStringLiteral("粗红") + kPicture + QStringLiteral("斜"));
    QCOMPARE(flagsOf(formatAt(diagnosis, 0)), int(Bold));
    QCOMPARE(formatAt(diagnosis, 1).foreground().color(), QColor(Qt::red));
    QCOMPARE(flagsOf(formatAt(diagnosis, 3)), int(Italic));
    const QImage picture = pictureAt(diagnosis, 2);
    QCOMPARE(picture.size(), QSize(20, 10));
    // The picture's data, not only its place, came back: pixel (5, 5) keeps the fill colour.
    QCOMPARE(QColor(picture.pixel(5, 5)), QColor(0, 128, 255));
    QCOMPARE(m.ui.RxRichEdit2->toPlainText(), QStringLiteral("方案"));
    // Closing does not clear the recorded source.
    QCOMPARE(m.notes->enlargedSource(), NotesArea::Source::Diagnosis); // stays recorded
}

// Enlarging the plan while the diagnosis is enlarged refills the enlarged editor from the plan and
// makes the plan the source, so closing writes only into the plan.
void TestNotes::enlargeWhileOpenSwitchesSource()
{
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    m.ui.RxRichEdit1->setPlainText(QStringLiteral("诊断"));
    m.ui.RxRichEdit2->setPlainText(QStringLiteral("方案"));

    QTest::mouseClick(m.ui.LbSpeedButton6, Qt::LeftButton);
    // The diagnosis text is not copied back at this point; the final check shows it unchanged.
    QTest::mouseClick(m.ui.LbSpeedButton9, Qt::LeftButton); // while open: refilled from 治疗方案
    QCOMPARE(m.ui.RxRichEdit3->toPlainText(), QStringLiteral("方案"));
    QCOMPARE(m.notes->enlargedSource(), NotesArea::Source::Plan);
    m.ui.RxRichEdit3->setPlainText(QStringLiteral("新方案"));
    QTest::mouseClick(m.ui.ASActiveButton8, Qt::LeftButton);
    QCOMPARE(m.ui.RxRichEdit2->toPlainText(), QStringLiteral("新方案"));
    QCOMPARE(m.ui.RxRichEdit1->toPlainText(), QStringLiteral("诊断"));
}

// The panels are shown directly, without an enlarge button, so no source is recorded and closing
// must write nothing into either editor and show no dialog.
void TestNotes::closeWithoutSource()
{
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    m.ui.RxRichEdit1->setPlainText(QStringLiteral("诊断"));
    m.ui.RxRichEdit2->setPlainText(QStringLiteral("方案"));
    m.ui.RzPanel17->show();
    m.ui.RzPanel18->show();
    m.ui.RxRichEdit3->setPlainText(QStringLiteral("放大"));

    QTest::mouseClick(m.ui.ASActiveButton8, Qt::LeftButton);

    QVERIFY(m.ui.RzPanel18->isHidden());
    QVERIFY(m.ui.RzPanel17->isHidden());
    QCOMPARE(m.notes->enlargedSource(), NotesArea::Source::None);
    QCOMPARE(m.ui.RxRichEdit1->toPlainText(), QStringLiteral("诊断"));
    QCOMPARE(m.ui.RxRichEdit2->toPlainText(), QStringLiteral("方案"));
    QVERIFY(m.dialogs.shown.isEmpty());
}

// Undo steps back first through the bold change and then through the typing; redo replays them in
// the same order, and the focus stays in the plan throughout.
void TestNotes::undoRedo()
{
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    QTextEdit *plan = m.ui.RxRichEdit2;
    Main::clickInto(plan);
    // The test expects the three typed characters to be undone and redone together as one step.
    QTest::keyClicks(plan, "abc");
    select(plan, 0, 3);
    m.tool(m.ui.RzToolButton2);
    QCOMPARE(flagsOf(formatAt(plan, 0)), int(Bold));

    m.tool(m.ui.RzToolButton7);
    QCOMPARE(flagsOf(formatAt(plan, 0)), 0);
    QCOMPARE(plan->toPlainText(), QStringLiteral("abc"));
    m.tool(m.ui.RzToolButton7);
    QCOMPARE(plan->toPlainText(), QString());
    m.tool(m.ui.RzToolButton8);
    QCOMPARE(plan->toPlainText(), QStringLiteral("abc"));
    m.tool(m.ui.RzToolButton8);
    QCOMPARE(flagsOf(formatAt(plan, 0)), int(Bold));
    QCOMPARE(QApplication::focusWidget(), plan);
}

// The whole main window over a patient with visits whose notes are stored, the newest current.
struct Clinic {
    // The comma operator runs makeDatabase() first and passes only paths() to the window; program
    // is declared before window, so it is built first and the database exists when the window
    // starts.
    Clinic() : window((program.makeDatabase(), program.paths())) {}

    // Stores a visit for the patient with visit count 1, a case number made from "V" and the
    // diagnosis text, and the diagnosis written as RTF from a plain document; returns the new id,
    // or -1 if none is reported.
    qint64 addVisit(qint64 patient, const QString &diagnosis)
    {
        QTextDocument note;
        note.setPlainText(diagnosis);
        (void)window.dm.ADOCqm.execute("insert into 诊断表 (患者ID, 就诊次数, 病历号, 医生诊断) values (?, ?, ?, ?)",
                                       {patient, 1, QStringLiteral("V%1").arg(diagnosis), richtext::writeRtf(note)});
        return window.dm.ADOCqm.lastInsertId().valueOr(-1);
    }

    // Inserts one patient with a fixed name and returns its id, or -1 if none is reported.
    qint64 addPatient()
    {
        (void)window.dm.ADOCqm.execute("insert into 患者信息 (患者姓名) values ('张三')", {});
        return window.dm.ADOCqm.lastInsertId().valueOr(-1);
    }

    // The patient shown in the window, which has the keyboard.
    bool show(qint64 patient)
    {
        // The patient query is set and the window shown and activated before the query opens; the
        // && skips waiting for activation when the query fails to open.
        window.patients().setSql("select * from 患者信息 where ID=?", {patient});
        window.main().show();
        window.main().activateWindow();
        return window.patients().open().ok() && QTest::qWaitForWindowActive(&window.main());
    }

    QString storedDiagnosis(qint64 visit) { return window.storedDiagnosis(visit); }

    // Same rule as Main::tool, but with click(), which needs no mouse position.
    void tool(QToolButton *button)
    {
        if (window.ui().RzPanel16->isHidden())
            window.ui().LbSpeedButton5->click();
        button->click();
    }

    // Declared before window, since the window's construction uses the database and paths the
    // program makes.
    test::TempProgram program;
    test::ClinicWindow window;
};

// 撤消 and 重做 leave a saved note that shows read-only, as the keyboard does, so the next 修改
// and 保存 store it unchanged.
void TestNotes::undoRedoLeaveAReadOnlyNote_data()
{
    // Each row presses one command on the read-only note after saving; the redo row first undoes
    // the typing while the note is still writable.
    QTest::addColumn<bool>("redo");
    QTest::newRow("撤消") << false;
    QTest::newRow("重做") << true;
}

// A saved note shows read-only; pressing undo or redo on it must not change it, show a dialog or
// leave anything that the next edit and save would store.
void TestNotes::undoRedoLeaveAReadOnlyNote()
{
    QFETCH(bool, redo);
    Clinic c;
    QVERIFY(c.window.loggedIn());
    const qint64 patient = c.addPatient();
    // The visit starts with an empty diagnosis, so the saved text is what was typed or, in the
    // redo row, what remained after the undo.
    const qint64 visit = c.addVisit(patient, QString());
    QVERIFY(c.show(patient));
    MainForm &ui = c.window.ui();
    QTextEdit *diagnosis = ui.RxRichEdit1;
    // sbEdit starts editing the current visit, which makes the notes writable.
    ui.sbEdit->click();
    Main::clickInto(diagnosis);
    QTest::keyClicks(diagnosis, "abc");
    if (redo)
        c.tool(ui.RzToolButton7); // undone while it may be written: the note is empty
    const QString saved = diagnosis->toPlainText();
    ui.sbSave->click();
    QCOMPARE(c.storedDiagnosis(visit), saved);
    // After saving, the note is read-only again, which is the state under test.
    QVERIFY(isReadOnly(diagnosis));

    Main::clickInto(diagnosis);
    QCOMPARE(c.window.main().notes->currentEditor(), diagnosis);
    c.tool(redo ? ui.RzToolButton8 : ui.RzToolButton7);
    QVERIFY(c.window.dialogs.shown.isEmpty());
    QCOMPARE(diagnosis->toPlainText(), saved);
    ui.sbEdit->click();
    ui.sbSave->click();
    QCOMPARE(c.storedDiagnosis(visit), saved);
}

// The symbol generator closed without "确定" pastes nothing, even where a clipboard manager has
// put something old back on the clipboard the generator emptied.
void TestNotes::symbolCancelledWithAClipboardManager()
{
    // The generator is closed without confirming while a clipboard manager restores the old text
    // it emptied; the diagnosis must still read "abcd".
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    setText(m.ui.RxRichEdit1, QStringLiteral("abcd"), 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("旧的牙位"));
    // Built after the old text is set, so that text is what the manager puts back when the
    // clipboard is emptied.
    ClipboardManager manager;
    m.dialogs.modalActions.enqueue(generatorClosed());

    QTest::mouseClick(m.ui.LbSpeedButton4, Qt::LeftButton);

    QCOMPARE(m.dialogs.texts(QStringLiteral("modal")), QStringList{QStringLiteral("fmpicGen")});
    QCOMPARE(m.ui.RxRichEdit1->toPlainText(), QStringLiteral("abcd"));
}

// Text written in the enlarged editor goes to the visit it was opened from, whatever moves,
// saves or gives up that visit while it is open; it never lands in another visit.
void TestNotes::enlargedTextStaysWithItsVisit_data()
{
    // Each row ends the editing of the newest visit in one way; kept tells whether the appended
    // text must be stored with that visit.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("fieldTyped"); // a field of the visit was changed too
    QTest::addColumn<bool>("enlarged");   // written in the enlarged editor, else in place
    QTest::addColumn<bool>("kept");       // the written text is stored with its visit
    QTest::newRow("another visit clicked in the list") << "move" << true << true << true;
    QTest::newRow("another visit clicked, only the enlarged note written") << "move" << false << true << true;
    QTest::newRow("another visit clicked, only the note written in place") << "move" << false << false << true;
    QTest::newRow("保存") << "save" << true << true << true;
    QTest::newRow("取消") << "cancel" << true << true << false;
}

// Edits the newest visit's diagnosis, in place or in the enlarged editor, then moves, saves or
// cancels, and checks that the text went only to that visit and that nothing is left waiting to be
// stored into the visit now current.
void TestNotes::enlargedTextStaysWithItsVisit()
{
    QFETCH(QString, action);
    QFETCH(bool, fieldTyped);
    QFETCH(bool, enlarged);
    QFETCH(bool, kept);
    Clinic c;
    QVERIFY(c.window.loggedIn());
    const qint64 patient = c.addPatient();
    // The second insert gets the larger id, and the visit list is expected to show it first.
    const qint64 older = c.addVisit(patient, "第一次");
    const qint64 newer = c.addVisit(patient, "第二次");
    QVERIFY(c.show(patient));
    MainForm &ui = c.window.ui();
    db::RecordSet &visits = c.window.visits();
    QCOMPARE(visits.fieldByName(u"ID").asInteger(), newer); // newest first

    ui.sbEdit->click();
    // Typing into DBMemo1 changes a field of the visit besides the notes.
    if (fieldTyped)
        test::typeText(ui.DBMemo1, "牙疼");
    QTextEdit *into = ui.RxRichEdit1;
    if (enlarged) {
        QTest::mouseClick(ui.LbSpeedButton6, Qt::LeftButton); // enlarge the diagnosis
        QCOMPARE(ui.RxRichEdit3->toPlainText(), QStringLiteral("第二次"));
        into = ui.RxRichEdit3;
    }
    Main::clickInto(into);
    // The caret moves to the end so the typed text is appended: "第二次" becomes "第二次放大".
    QTextCursor end(into->document());
    end.movePosition(QTextCursor::End);
    into->setTextCursor(end);
    test::typeText(into, "放大");

    // Row 1 of the visit list is the older visit, since the newest comes first.
    if (action == "move")
        clickVisitRow(ui.FlatDBGridjd1, 1);
    else if (action == "save")
        ui.sbSave->click();
    else
        ui.sbCancel->click();
    // None of the three actions may report an error.
    QVERIFY(c.window.dialogs.texts("error").isEmpty());
    // Closed by the person where it is still open.
    if (ui.RzPanel18->isVisible())
        QTest::mouseClick(ui.ASActiveButton8, Qt::LeftButton);

    // Cancel drops the appended text; moving and saving store it with the newer visit, and the
    // older visit never receives it.
    QCOMPARE(c.storedDiagnosis(newer), kept ? QStringLiteral("第二次放大") : QStringLiteral("第二次"));
    QCOMPARE(c.storedDiagnosis(older), QStringLiteral("第一次"));
    const qint64 current = visits.fieldByName(u"ID").asInteger();
    // Only moving changes the current visit, to the older one.
    QCOMPARE(current, action == "move" ? older : newer);
    QCOMPARE(ui.RxRichEdit1->toPlainText(), c.storedDiagnosis(current));
    // Nothing is waiting to be stored into the visit now current.
    if (visits.isEditing()) {
        ui.sbSave->click();
        QCOMPARE(c.storedDiagnosis(current), current == older ? QStringLiteral("第一次") : c.storedDiagnosis(newer));
    }
}

// Worked case: in "abcd" the caret sits at 2 (after "b") or the selection covers 1..3 ("bc");
// pasting a bitmap over the selection gives "a", picture, "d".
void TestNotes::paste_data()
{
    QTest::addColumn<QString>("route"); // toolbar, or the key sequence
    QTest::addColumn<QString>("content"); // bitmap, text
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("expected"); // "ab|cd" with the selection "bc" or the caret after "b"

    const QString picture = QStringLiteral("ab") + kPicture + QStringLiteral("cd");
    QTest::newRow("粘贴 embeds a bitmap as a picture") << "toolbar" << "bitmap" << true << picture;
    QTest::newRow("Ctrl+V embeds a bitmap as a picture") << "Ctrl+V" << "bitmap" << true << picture;
    QTest::newRow("Shift+Insert embeds a bitmap as a picture") << "Shift+Ins" << "bitmap" << true << picture;
    QTest::newRow("粘贴 inserts text at the caret") << "toolbar" << "text" << true << "ab文字cd";
    QTest::newRow("粘贴 replaces the selection") << "toolbar selection" << "bitmap" << true
                                                 << QStringLiteral("a") + kPicture + QStringLiteral("d");
    QTest::newRow("粘贴 into a read-only editor changes nothing") << "toolbar" << "bitmap" << false << "abcd";
    QTest::newRow("Ctrl+V into a read-only editor changes nothing") << "Ctrl+V" << "bitmap" << false << "abcd";
}

// Puts a bitmap or text on the clipboard, pastes by the toolbar or a key sequence, and checks the
// text and, for a picture, its data and that it survives an RTF round trip.
void TestNotes::paste()
{
    QFETCH(QString, route);
    QFETCH(QString, content);
    QFETCH(bool, writable);
    QFETCH(QString, expected);
    Main m;
    QVERIFY(m.opened);
    if (writable)
        m.startVisit();
    QTextEdit *diagnosis = m.ui.RxRichEdit1;
    diagnosis->setPlainText(QStringLiteral("abcd"));
    Main::clickInto(diagnosis);
    // Rows whose route ends in "selection" select "bc"; the others leave a caret after "b".
    if (route.endsWith(QStringLiteral("selection")))
        select(diagnosis, 1, 3);
    else
        select(diagnosis, 2, 2);
    // A 57 by 27 fill whose colour the pasted picture must keep.
    const QImage bitmap = filled(QSize(57, 27), QColor(200, 30, 30));
    if (content == QStringLiteral("bitmap"))
        QGuiApplication::clipboard()->setImage(bitmap);
    else
        QGuiApplication::clipboard()->setText(QStringLiteral("文字"));

    // Both toolbar routes use the paste button; other routes are key sequences given in their text
    // form, such as "Ctrl+V" or "Shift+Ins".
    if (route.startsWith(QStringLiteral("toolbar")))
        m.tool(m.ui.RzToolButton11);
    else
        QTest::keySequence(diagnosis, QKeySequence(route));

    QCOMPARE(diagnosis->toPlainText(), expected);
    // indexOf gives -1 for text and read-only rows, which have no picture and skip the checks
    // below.
    const qsizetype at = expected.indexOf(kPicture);
    if (at >= 0) {
        const QImage pasted = pictureAt(diagnosis, int(at));
        QCOMPARE(pasted.size(), bitmap.size());
        QCOMPARE(QColor(pasted.pixel(10, 10)), QColor(200, 30, 30));
        // Embedded: the picture is written out with the note and read back from it.
        QTextEdit reread;
        QVERIFY(richtext::readRtf(richtext::writeRtf(*diagnosis->document()), reread.document()).ok());
        QCOMPARE(reread.toPlainText(), expected);
        QCOMPARE(pictureAt(&reread, int(at)).size(), bitmap.size());
    }
}

void TestNotes::copyAndCutKeepPictures_data()
{
    QTest::addColumn<QString>("route"); // toolbar or keys
    QTest::addColumn<bool>("cut");
    QTest::newRow("复制 and 粘贴") << "toolbar" << false;
    QTest::newRow("剪切 and 粘贴") << "toolbar" << true;
    QTest::newRow("Ctrl+C and Ctrl+V") << "keys" << false;
    QTest::newRow("Ctrl+X and Ctrl+V") << "keys" << true;
}

// Copies or cuts bold text with a picture from the diagnosis and pastes it into the plan, whose
// document never had the picture, so the picture's data must travel with the clipboard.
void TestNotes::copyAndCutKeepPictures()
{
    QFETCH(QString, route);
    QFETCH(bool, cut);
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    QTextEdit *diagnosis = m.ui.RxRichEdit1;
    QTextEdit *plan = m.ui.RxRichEdit2;
    // The diagnosis becomes "x" at 0, bold "粗" at 1, a 12 by 8 picture at 2 registered only in
    // this document, and "y" at 3.
    QTextCursor cursor(diagnosis->document());
    cursor.insertText(QStringLiteral("x"));
    cursor.insertText(QStringLiteral("粗"), formatOf(Bold));
    cursor.insertImage(filled(QSize(12, 8), QColor(10, 200, 10)), QStringLiteral("only-here"));
    cursor.insertText(QStringLiteral("y"));
    plan->setPlainText(QStringLiteral("[]"));

    Main::clickInto(diagnosis);
    // Selection 1..3 takes the bold character and the picture, leaving "x" and "y" outside.
    select(diagnosis, 1, 3); // 粗 and the picture
    const bool keys = route == QStringLiteral("keys");
    if (keys)
        QTest::keySequence(diagnosis, cut ? QKeySequence::Cut : QKeySequence::Copy);
    else
        m.tool(cut ? m.ui.RzToolButton10 : m.ui.RzToolButton9);
    QCOMPARE(diagnosis->toPlainText(), cut ? QStringLiteral("xy") : QStringLiteral("x粗") + kPicture + "y");
    // The test expects the clipboard's plain text to hold the bold character only, without the
    // picture.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("粗"));

    // Into the other editor, whose document never knew the picture.
    Main::clickInto(plan);
    // The plan holds "[]", and caret 1 sits between the brackets.
    select(plan, 1, 1);
    if (keys)
        QTest::keySequence(plan, QKeySequence::Paste);
    else
        m.tool(m.ui.RzToolButton11);
    // The paste lands between the brackets, with the bold style at position 1 and the picture at 2
    // keeping its size and colour.
    QCOMPARE(plan->toPlainText(), QStringLiteral("[粗") + kPicture + "]");
    QCOMPARE(flagsOf(formatAt(plan, 1)), int(Bold));
    const QImage picture = pictureAt(plan, 2);
    QCOMPARE(picture.size(), QSize(12, 8));
    QCOMPARE(QColor(picture.pixel(3, 3)), QColor(10, 200, 10));
}

// The notes area's context menu offers a paste entry that embeds a clipboard bitmap in a writable
// editor, and offers no enabled paste in a read-only one.
void TestNotes::contextMenuPastesPictures()
{
    Main m;
    QVERIFY(m.opened);
    m.startVisit();
    QTextEdit *plan = m.ui.RxRichEdit2;
    setText(plan, QStringLiteral("ab"), 1);
    QGuiApplication::clipboard()->setImage(filled(QSize(9, 9), Qt::black));

    // The unique_ptr owns the returned menu and deletes it, as does reset() below.
    std::unique_ptr<QMenu> menu(m.notes->contextMenu(plan, QPoint(2, 2)));
    // The paste entry is looked up by the object name "edit-paste" and must also be one of the
    // menu's actions.
    auto *pasteEntry = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
    QVERIFY(pasteEntry);
    QVERIFY2(pasteEntry->isEnabled(), "a bitmap can be pasted");
    QVERIFY(menu->actions().contains(pasteEntry));
    pasteEntry->trigger();
    // The caret was at 1, so the picture lands between "a" and "b".
    QCOMPARE(plan->toPlainText(), QStringLiteral("a") + kPicture + "b");

    // Read-only: no paste to offer.
    setReadOnly(plan, true);
    menu.reset(m.notes->contextMenu(plan, QPoint(2, 2)));
    const auto *readOnlyPaste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
    // The entry may be left out or shown disabled; either passes.
    QVERIFY(!readOnlyPaste || !readOnlyPaste->isEnabled());
}

// Two RichEdit widgets, not shown, copy and paste between each other directly and through the
// paste key, and a read-only one refuses a paste.
void TestNotes::richEditClipboard()
{
    // The editor class the frame can build its editors from: its own copy, paste and keys.
    RichEdit from;
    RichEdit to;
    QTextCursor cursor(from.document());
    cursor.insertText(QStringLiteral("a"));
    cursor.insertImage(filled(QSize(7, 5), QColor(1, 2, 3)), QStringLiteral("mine"));
    from.selectAll();
    from.copy();
    // Copying a selection with a picture puts RTF on the clipboard.
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("text/rtf")));

    // The receiving document never had the picture, so its size must come from the RTF data.
    to.paste();
    QCOMPARE(to.toPlainText(), QStringLiteral("a") + kPicture);
    QCOMPARE(pictureAt(&to, 1).size(), QSize(7, 5));

    // A raw image on the clipboard counts as pasteable and is embedded as a second picture at
    // position 2.
    QGuiApplication::clipboard()->setImage(filled(QSize(4, 4), Qt::red));
    QVERIFY(to.canPaste());
    QTest::keySequence(&to, QKeySequence::Paste);
    QCOMPARE(to.toPlainText(), QStringLiteral("a") + kPicture + kPicture);
    QCOMPARE(pictureAt(&to, 2).size(), QSize(4, 4));

    to.setReadOnly(true);
    to.paste();
    // Three characters remain: "a" and the two pictures.
    QCOMPARE(to.toPlainText().size(), 3);
}

// QTEST_MAIN supplies main(), which runs the TestNotes slots; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestNotes)
#include "tst_notes.moc"
