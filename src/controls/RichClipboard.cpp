#include "controls/RichClipboard.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QUrl>

#include <array>

namespace tessaly::RichClipboard {

namespace {

// What other programs call RTF on the clipboard; the first is the one we write.
const std::array<QString, 2> &rtfMimeTypes()
{
    static const std::array<QString, 2> types{QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};
    return types;
}

QImage imageOf(const QVariant &resource)
{
    switch (resource.typeId()) {
    case QMetaType::QImage: return resource.value<QImage>();
    case QMetaType::QPixmap: return resource.value<QPixmap>().toImage();
    case QMetaType::QByteArray: return QImage::fromData(resource.toByteArray());
    default: return {};
    }
}

} // namespace

const QString &rtfMimeType() { return rtfMimeTypes().front(); }

QMimeData *mimeDataFromSelection(const QTextCursor &selection)
{
    const QTextDocument *source = selection.document();
    if (!source || !selection.hasSelection())
        return nullptr;
    const QTextDocumentFragment fragment = selection.selection();

    // The selection as a document of its own, with the pictures it shows, so the RTF carries them.
    QTextDocument copy;
    copy.setDefaultFont(source->defaultFont());
    QTextCursor(&copy).insertFragment(fragment);
    QVariant onlyPicture;
    int pictures = 0;
    bool text = false;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment run = it.fragment();
            if (!run.charFormat().isImageFormat()) {
                text = true;
                continue;
            }
            const QUrl name(run.charFormat().toImageFormat().name());
            const QVariant resource = source->resource(QTextDocument::ImageResource, name);
            if (resource.isValid())
                copy.addResource(QTextDocument::ImageResource, name, resource);
            pictures += run.length();
            onlyPicture = resource;
        }
    }

    auto *data = new QMimeData;
    data->setData(rtfMimeType(), richtext::writeRtf(copy));
    data->setHtml(fragment.toHtml());
    data->setText(fragment.toPlainText().remove(QChar::ObjectReplacementCharacter));
    // A picture alone goes as a bitmap too, for programs that take no RTF.
    if (pictures == 1 && !text) {
        const QImage image = imageOf(onlyPicture);
        if (!image.isNull())
            data->setImageData(image);
    }
    return data;
}

bool canInsert(const QMimeData *source, bool acceptRichText)
{
    if (!source)
        return false;
    for (const QString &type : rtfMimeTypes()) {
        if (source->hasFormat(type))
            return true;
    }
    return source->hasImage() || (acceptRichText && source->hasHtml()) || source->hasText();
}

bool insert(QTextCursor &cursor, const QMimeData *source, bool acceptRichText)
{
    if (!source || cursor.isNull())
        return false;
    for (const QString &type : rtfMimeTypes()) {
        if (source->hasFormat(type)) {
            // Damaged RTF still gives what could be read of it, as a rich-edit control's paste does.
            (void)richtext::insertRtf(source->data(type), cursor);
            return true;
        }
    }
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        if (!image.isNull()) {
            // The picture becomes a resource of the document, so it is written out with the text.
            cursor.beginEditBlock();
            cursor.removeSelectedText();
            cursor.insertImage(image, QStringLiteral("clipimage-%1").arg(image.cacheKey()));
            cursor.endEditBlock();
            return true;
        }
    }
    if (acceptRichText && source->hasHtml()) {
        cursor.insertFragment(QTextDocumentFragment::fromHtml(source->html(), cursor.document()));
        return true;
    }
    if (source->hasText()) {
        // Plain text takes the format at the caret, as typed text does.
        cursor.insertText(source->text());
        return true;
    }
    return false;
}

void copy(const QTextEdit &editor)
{
    if (QMimeData *data = mimeDataFromSelection(editor.textCursor()))
        QGuiApplication::clipboard()->setMimeData(data);
}

void cut(QTextEdit &editor)
{
    QTextCursor cursor = editor.textCursor();
    if (editor.isReadOnly() || !cursor.hasSelection())
        return;
    copy(editor);
    cursor.removeSelectedText();
    editor.setTextCursor(cursor);
    editor.ensureCursorVisible();
}

void paste(QTextEdit &editor)
{
    if (editor.isReadOnly())
        return;
    QTextCursor cursor = editor.textCursor();
    if (insert(cursor, QGuiApplication::clipboard()->mimeData(), editor.acceptRichText())) {
        editor.setTextCursor(cursor);
        editor.ensureCursorVisible();
    }
}

} // namespace tessaly::RichClipboard
