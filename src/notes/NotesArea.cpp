#include "notes/NotesArea.h"

#include "controls/PictureButton.h"
#include "controls/RichClipboard.h"
#include "controls/RichEdit.h"
#include "pictures/TfmpicGen.h"
#include "platform/database/RecordSet.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/panels/NotesPanel.h"

#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QToolButton>

namespace tessaly {

NotesArea::NotesArea(MainShared &shared, NotesPanel &ui) : QObject(shared.window), m_shared(shared), m_ui(ui)
{
    // The font dialog's first proposal; afterwards it proposes what was chosen last.
    m_dialogFont = QFont(QStringLiteral("MS Sans Serif"));
    m_dialogFont.setPixelSize(11);

    for (QTextEdit *editor : {ui.RxRichEdit1, ui.RxRichEdit2, ui.RxRichEdit3}) {
        editor->installEventFilter(this);
        routeClipboard(editor);
    }

    // The enlarged editor belongs to the visit it was filled from: before that visit is posted,
    // dropped or left, its text goes back to the visit's own editor and it closes, so it never
    // ends up in another visit.
    connect(&shared.ADOQueryMaster, &db::RecordSet::beforeLeaveRow, this, &NotesArea::closeEnlarged);

    connect(ui.LbSpeedButton4, &QToolButton::clicked, this, &NotesArea::LbSpeedButton4Click);
    connect(ui.LbSpeedButton5, &QToolButton::clicked, this, &NotesArea::LbSpeedButton5Click);
    connect(ui.LbSpeedButton6, &QToolButton::clicked, this, &NotesArea::LbSpeedButton6Click);
    connect(ui.LbSpeedButton7, &QToolButton::clicked, this, &NotesArea::LbSpeedButton7Click);
    connect(ui.LbSpeedButton8, &QToolButton::clicked, this, &NotesArea::LbSpeedButton8Click);
    connect(ui.LbSpeedButton9, &QToolButton::clicked, this, &NotesArea::LbSpeedButton9Click);
    connect(ui.LbSpeedButton2, &QToolButton::clicked, this, &NotesArea::LbSpeedButton2Click);
    connect(ui.LbSpeedButton3, &QToolButton::clicked, this, &NotesArea::LbSpeedButton3Click);
    connect(ui.ASActiveButton8, &PictureButton::clicked, this, &NotesArea::ASActiveButton8Click);

    connect(ui.RzToolButton1, &QToolButton::clicked, this, &NotesArea::RzToolButton1Click);
    connect(ui.RzToolButton2, &QToolButton::clicked, this, &NotesArea::RzToolButton2Click);
    connect(ui.RzToolButton3, &QToolButton::clicked, this, &NotesArea::RzToolButton3Click);
    connect(ui.RzToolButton4, &QToolButton::clicked, this, &NotesArea::RzToolButton4Click);
    connect(ui.RzToolButton5, &QToolButton::clicked, this, &NotesArea::RzToolButton5Click);
    connect(ui.RzToolButton7, &QToolButton::clicked, this, &NotesArea::RzToolButton7Click);
    connect(ui.RzToolButton8, &QToolButton::clicked, this, &NotesArea::RzToolButton8Click);
    connect(ui.RzToolButton9, &QToolButton::clicked, this, &NotesArea::RzToolButton9Click);
    connect(ui.RzToolButton10, &QToolButton::clicked, this, &NotesArea::RzToolButton10Click);
    connect(ui.RzToolButton11, &QToolButton::clicked, this, &NotesArea::RzToolButton11Click);
    connect(ui.RzToolButton12, &QToolButton::clicked, this, &NotesArea::RzToolButton12Click);
}

QString NotesArea::noEditorMessage() { return QStringLiteral("错误信息:光标可能不在编辑区域,\n"); }

// ---- current editor ------------------------------------------------------------------------------

void NotesArea::RxRichEdit1Enter() { m_current = m_ui.RxRichEdit1; }
void NotesArea::RxRichEdit2Enter() { m_current = m_ui.RxRichEdit2; }
void NotesArea::RxRichEdit3Enter() { m_current = m_ui.RxRichEdit3; }

bool NotesArea::eventFilter(QObject *watched, QEvent *event)
{
    const NotesPanel &ui = m_ui;
    if (event->type() == QEvent::FocusIn) {
        if (watched == ui.RxRichEdit1)
            RxRichEdit1Enter();
        else if (watched == ui.RxRichEdit2)
            RxRichEdit2Enter();
        else if (watched == ui.RxRichEdit3)
            RxRichEdit3Enter();
    } else if (event->type() == QEvent::KeyPress) {
        // Only editors that are plain QTextEdits are watched for these keys (see routeClipboard).
        auto *editor = qobject_cast<QTextEdit *>(watched);
        if (editor && !qobject_cast<RichEdit *>(editor)) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Copy)) {
                RichClipboard::copy(*editor);
                return true;
            }
            if (key->matches(QKeySequence::Cut)) {
                RichClipboard::cut(*editor);
                return true;
            }
            if (key->matches(QKeySequence::Paste)) {
                RichClipboard::paste(*editor);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// A plain QTextEdit pastes no bitmap and copies pictures by a name only its own document knows.
// Its clipboard keys and menu entries are therefore taken over here; a RichEdit does all of this
// itself, drag and drop included.
void NotesArea::routeClipboard(QTextEdit *editor)
{
    if (qobject_cast<RichEdit *>(editor))
        return;
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint &at) {
        QMenu *menu = contextMenu(editor, at);
        menu->exec(editor->viewport()->mapToGlobal(at));
        delete menu;
    });
}

QMenu *NotesArea::contextMenu(QTextEdit *editor, const QPoint &viewportPosition)
{
    QMenu *menu = editor->createStandardContextMenu(viewportPosition);
    const bool selection = editor->textCursor().hasSelection();
    const bool writable = !editor->isReadOnly();
    const auto replace = [&](const char *name, bool enabled, void (*command)(QTextEdit &)) {
        QAction *standard = menu->findChild<QAction *>(QString::fromLatin1(name));
        if (!standard)
            return;
        // The entry keeps its text and shortcut; only what it does changes.
        auto *own = new QAction(standard->text(), menu);
        own->setObjectName(standard->objectName());
        own->setEnabled(enabled);
        menu->insertAction(standard, own);
        menu->removeAction(standard);
        delete standard;
        connect(own, &QAction::triggered, editor, [editor, command] { command(*editor); });
    };
    replace("edit-cut", writable && selection, [](QTextEdit &e) { RichClipboard::cut(e); });
    replace("edit-copy", selection, [](QTextEdit &e) { RichClipboard::copy(e); });
    replace("edit-paste",
            writable && RichClipboard::canInsert(QGuiApplication::clipboard()->mimeData(), editor->acceptRichText()),
            [](QTextEdit &e) { RichClipboard::paste(e); });
    return menu;
}

// ---- failures ------------------------------------------------------------------------------------

void NotesArea::report(const QString &description)
{
    m_shared.context.dialogs->information(noEditorMessage() + description);
}

QTextEdit *NotesArea::editorOrReport()
{
    if (!m_current)
        report(QStringLiteral("还没有选定要编辑的文字区域,请先在文字区域中点一下。"));
    return m_current;
}

// ---- symbols, toolbar, enlarged editor -----------------------------------------------------------

void NotesArea::insertSymbol(QTextEdit *target)
{
    // The generator hands its bitmap over on the clipboard, which it empties when it opens: closed
    // without "确定" it leaves nothing to paste.
    TfmpicGen generator(m_shared.window);
    // Closed without "确定" nothing is pasted: a clipboard manager may have refilled the
    // emptied clipboard with something old.
    if (m_shared.context.dialogs->runModal(generator) != QDialog::Accepted)
        return;
    // Into the button's own editor at its own caret, whichever editor has the focus.
    RichClipboard::paste(*target);
}

void NotesArea::LbSpeedButton4Click() { insertSymbol(m_ui.RxRichEdit1); }
void NotesArea::LbSpeedButton7Click() { insertSymbol(m_ui.RxRichEdit2); }
void NotesArea::LbSpeedButton2Click() { insertSymbol(m_ui.RxRichEdit3); }

void NotesArea::toggleToolbar()
{
    QFrame *toolbar = m_ui.RzPanel16;
    toolbar->setVisible(toolbar->isHidden());
    if (!toolbar->isHidden())
        toolbar->raise();
}

void NotesArea::LbSpeedButton5Click() { toggleToolbar(); }
void NotesArea::LbSpeedButton8Click() { toggleToolbar(); }
void NotesArea::LbSpeedButton3Click() { toggleToolbar(); }

QTextEdit *NotesArea::sourceEditor() const
{
    switch (m_source) {
    case Source::Diagnosis: return m_ui.RxRichEdit1;
    case Source::Plan: return m_ui.RxRichEdit2;
    case Source::None: break;
    }
    return nullptr;
}

void NotesArea::copyContent(QTextEdit *from, QTextEdit *to)
{
    // Through RTF, as the note is stored, so formats and pictures arrive as they will be saved.
    if (Status s = richtext::readRtf(richtext::writeRtf(*from->document()), to->document()); !s)
        m_shared.context.dialogs->error(s.error());
}

void NotesArea::enlarge(Source source)
{
    NotesPanel &ui = m_ui;
    m_source = source;
    ui.RzPanel17->show();
    ui.RzPanel18->show();
    ui.RzPanel17->raise();
    ui.RzPanel18->raise();
    if (!ui.RzPanel16->isHidden())
        ui.RzPanel16->raise(); // the toolbar floats above everything
    copyContent(sourceEditor(), ui.RxRichEdit3);
}

void NotesArea::LbSpeedButton6Click() { enlarge(Source::Diagnosis); }
void NotesArea::LbSpeedButton9Click() { enlarge(Source::Plan); }

void NotesArea::ASActiveButton8Click()
{
    NotesPanel &ui = m_ui;
    ui.RzPanel18->hide();
    ui.RzPanel17->hide();
    // The source stays recorded: closing again copies back to the same field.
    if (QTextEdit *source = sourceEditor())
        copyContent(ui.RxRichEdit3, source);
}

void NotesArea::closeEnlarged()
{
    NotesPanel &ui = m_ui;
    if (!ui.RzPanel18->isVisible())
        return;
    // Only a visit being edited can have been written in; a read-only note is left as stored.
    if (m_shared.ADOQueryMaster.isEditing()) {
        ASActiveButton8Click();
    } else {
        ui.RzPanel18->hide();
        ui.RzPanel17->hide();
    }
}

// ---- format commands -----------------------------------------------------------------------------

void NotesArea::RzToolButton1Click()
{
    QTextEdit *editor = editorOrReport();
    if (!editor)
        return;
    const std::optional<QFont> chosen = m_shared.context.dialogs->chooseFont(m_dialogFont);
    if (!chosen)
        return;
    m_dialogFont = *chosen;
    // The base font: what text without a face, size or style of its own shows in, and is written
    // out with.
    editor->setFont(*chosen);
    editor->document()->setDefaultFont(*chosen);
}

void NotesArea::setStyle(Style style)
{
    QTextEdit *editor = editorOrReport();
    if (!editor)
        return;
    // Exactly one style: the other flags, strike-out included, are cleared. With nothing
    // selected the format is the one typed text takes at the caret.
    QTextCharFormat format;
    format.setFontWeight(style == Style::Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style == Style::Italic);
    format.setFontUnderline(style == Style::Underline);
    format.setFontStrikeOut(false);
    editor->mergeCurrentCharFormat(format);
}

void NotesArea::RzToolButton2Click() { setStyle(Style::Bold); }
void NotesArea::RzToolButton3Click() { setStyle(Style::Italic); }
void NotesArea::RzToolButton4Click() { setStyle(Style::Underline); }

void NotesArea::RzToolButton5Click()
{
    QTextEdit *editor = editorOrReport();
    if (!editor)
        return;
    const std::optional<QColor> chosen = m_shared.context.dialogs->chooseColor(m_dialogColor);
    if (!chosen || !chosen->isValid())
        return;
    m_dialogColor = *chosen;
    QTextCharFormat format;
    format.setForeground(*chosen);
    editor->mergeCurrentCharFormat(format);
}

void NotesArea::RzToolButton7Click()
{
    // A read-only editor shows a stored note: undo and redo leave it as the keyboard does.
    QTextEdit *editor = editorOrReport();
    if (editor && !editor->isReadOnly())
        editor->undo();
}

void NotesArea::RzToolButton8Click()
{
    QTextEdit *editor = editorOrReport();
    if (editor && !editor->isReadOnly())
        editor->redo();
}

void NotesArea::RzToolButton9Click()
{
    if (QTextEdit *editor = editorOrReport())
        RichClipboard::copy(*editor);
}

void NotesArea::RzToolButton10Click()
{
    if (QTextEdit *editor = editorOrReport())
        RichClipboard::cut(*editor);
}

void NotesArea::RzToolButton11Click()
{
    if (QTextEdit *editor = editorOrReport())
        RichClipboard::paste(*editor);
}

void NotesArea::RzToolButton12Click() { m_ui.RzPanel16->hide(); }

} // namespace tessaly
