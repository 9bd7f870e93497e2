#include "controls/RichEdit.h"

#include "controls/RichClipboard.h"

#include <QMimeData>

namespace tessaly {

RichEdit::RichEdit(QWidget *parent) : QTextEdit(parent) {}

QMimeData *RichEdit::createMimeDataFromSelection() const
{
    QMimeData *mime = RichClipboard::mimeDataFromSelection(textCursor());
    return mime ? mime : new QMimeData;
}

bool RichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return RichClipboard::canInsert(source, acceptRichText());
}

void RichEdit::insertFromMimeData(const QMimeData *source)
{
    // Qt's own insertion refuses a read-only editor; an override has to do the same.
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    if (RichClipboard::insert(cursor, source, acceptRichText())) {
        setTextCursor(cursor);
        ensureCursorVisible();
    }
}

} // namespace tessaly
