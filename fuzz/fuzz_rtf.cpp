// The RTF reader on any bytes: a note as it comes out of the database, and the same bytes pasted
// into text that is already there. What the reader made must lay out, write back and read again.

#include "FuzzTarget.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace tessaly::fuzz::rtf {

std::string fuzzOne(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    // A note opened in the editor, then shown.
    QTextDocument document;
    const Status read = richtext::readRtf(input, &document);
    TESSALY_FUZZ_EXPECT(!document.isModified());
    if (input.isEmpty())
        TESSALY_FUZZ_EXPECT(read && document.isEmpty());
    document.setTextWidth(400);
    TESSALY_FUZZ_EXPECT(document.size().isValid());

    // Saved again: our own RTF is complete, keeps the text, and settles after one round.
    const QByteArray written = richtext::writeRtf(document);
    QTextDocument again;
    TESSALY_FUZZ_EXPECT(richtext::readRtf(written, &again));
    TESSALY_FUZZ_EXPECT(again.toPlainText() == document.toPlainText());
    TESSALY_FUZZ_EXPECT(richtext::writeRtf(again) == written);

    // Pasted over a selection: the text around it stays, and one undo takes the paste back.
    QTextDocument note;
    const QString before = u"前文 before|after 后文"_s;
    note.setPlainText(before);
    QTextCursor cursor(&note);
    cursor.setPosition(int(before.indexOf(u'|')));
    cursor.setPosition(int(before.indexOf(u'|')) + 1, QTextCursor::KeepAnchor);
    (void)richtext::insertRtf(input, cursor);
    const QString pasted = note.toPlainText();
    TESSALY_FUZZ_EXPECT(pasted.startsWith(u"前文 before"_s) && pasted.endsWith(u"after 后文"_s));
    note.undo();
    TESSALY_FUZZ_EXPECT(note.toPlainText() == before);
    return {};
}

} // namespace tessaly::fuzz::rtf
