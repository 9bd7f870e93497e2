#pragma once

#include <QTextEdit>

namespace tessaly {

// The notes editor: a QTextEdit whose clipboard and drag-and-drop data is RTF with the pictures
// embedded, and whose paste and drop embed a bitmap as a picture of the document, as a rich-edit
// control does. Its own keys, context menu and drops all go through here.
class RichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit RichEdit(QWidget *parent = nullptr);

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

} // namespace tessaly
