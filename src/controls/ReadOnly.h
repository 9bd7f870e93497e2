#pragma once

class QWidget;

namespace tessaly {

// Makes an input control read-only or writable, whatever its kind: line edits, text edits, date
// boxes and combo boxes (a read-only combo box keeps the focus and Tab/Enter but opens no list and
// takes no typing).
void setReadOnly(QWidget *control, bool readOnly);
bool isReadOnly(const QWidget *control);

} // namespace tessaly
