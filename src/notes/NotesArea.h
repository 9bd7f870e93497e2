#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QTextEdit>

class QMenu;
class QPoint;

namespace tessaly {

struct NotesPanel;

class MainShared;

// The notes of the visit panel: the diagnosis (RxRichEdit1) and treatment-plan (RxRichEdit2)
// editors, the enlarged editor (RxRichEdit3) with its copy in and copy back, the symbol command
// beside each editor and the floating format toolbar, which acts on the current editor: the one
// of the three that last received the keyboard focus. The window's keyboard preview while the
// two field editors have the focus is the frame's business, not this area's.
class NotesArea : public QObject {
    Q_OBJECT
public:
    // Which field editor the enlarged editor was last filled from.
    enum class Source { None, Diagnosis, Plan };

    explicit NotesArea(MainShared &shared, NotesPanel &ui);

    // Null until one of the three editors has received the focus; never cleared afterwards.
    QTextEdit *currentEditor() const { return m_current; }
    Source enlargedSource() const { return m_source; }

    // The beginning of every message about a command that found no editor to act on.
    static QString noEditorMessage();

    void RxRichEdit1Enter();
    void RxRichEdit2Enter();
    void RxRichEdit3Enter();

    void LbSpeedButton4Click(); // symbol into the diagnosis
    void LbSpeedButton7Click(); // symbol into the treatment plan
    void LbSpeedButton2Click(); // symbol into the enlarged editor
    void LbSpeedButton5Click(); // show or hide the format toolbar
    void LbSpeedButton8Click();
    void LbSpeedButton3Click();
    void LbSpeedButton6Click(); // enlarge the diagnosis
    void LbSpeedButton9Click(); // enlarge the treatment plan
    void ASActiveButton8Click(); // close the enlarged editor, copying back
    // Closes the enlarged editor where it is open, copying back.
    void closeEnlarged();

    void RzToolButton1Click();  // base font
    void RzToolButton2Click();  // bold
    void RzToolButton3Click();  // italic
    void RzToolButton4Click();  // underline
    void RzToolButton5Click();  // text colour
    void RzToolButton7Click();  // undo
    void RzToolButton8Click();  // redo
    void RzToolButton9Click();  // copy
    void RzToolButton10Click(); // cut
    void RzToolButton11Click(); // paste
    void RzToolButton12Click(); // hide the toolbar

    // The context menu of an editor built from QTextEdit itself, its clipboard entries going
    // through the picture-aware clipboard. The caller owns the menu.
    QMenu *contextMenu(QTextEdit *editor, const QPoint &viewportPosition);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Style { Bold, Italic, Underline };

    QTextEdit *editorOrReport();
    void report(const QString &description);
    void setStyle(Style style);
    void insertSymbol(QTextEdit *target);
    void toggleToolbar();
    void enlarge(Source source);
    void copyContent(QTextEdit *from, QTextEdit *to);
    QTextEdit *sourceEditor() const;
    void routeClipboard(QTextEdit *editor);

    MainShared &m_shared;
    NotesPanel &m_ui;
    QPointer<QTextEdit> m_current;
    Source m_source = Source::None;
    // What the font and colour dialogs start with: the last choice, else these.
    QFont m_dialogFont;
    QColor m_dialogColor = Qt::black;
};

} // namespace tessaly
