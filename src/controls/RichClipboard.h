#pragma once

class QMimeData;
class QString;
class QTextCursor;
class QTextEdit;

namespace tessaly::RichClipboard {

// The clipboard type our editors exchange their content in: RTF with the pictures embedded.
const QString &rtfMimeType();

// Clipboard data for the cursor's selection: RTF (formats and pictures), HTML and plain text, and
// the bitmap itself when the selection is one picture. Null when nothing is selected.
QMimeData *mimeDataFromSelection(const QTextCursor &selection);

// Whether the data holds something an editor can insert: RTF, a bitmap, HTML (rich editors
// only) or text.
bool canInsert(const QMimeData *source, bool acceptRichText);

// Inserts the data at the cursor, replacing its selection, as one undoable edit. RTF comes first,
// then a bitmap (embedded as a picture of the document), then HTML (rich editors only), then plain
// text in the format at the cursor. False when the data holds nothing insertable.
bool insert(QTextCursor &cursor, const QMimeData *source, bool acceptRichText);

// The editor's copy, cut and paste through the system clipboard, with the data above. Cut and
// paste leave a read-only editor unchanged, as its own keys do.
void copy(const QTextEdit &editor);
void cut(QTextEdit &editor);
void paste(QTextEdit &editor);

} // namespace tessaly::RichClipboard
