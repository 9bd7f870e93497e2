#include "platform/profile/IniFile.h"

#include "platform/base/FileWrite.h"
#include "platform/text/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace tessaly {

namespace {

// Section name of a "[name]" line, or a null view for any other line.
QByteArrayView sectionName(QByteArrayView line)
{
    line = IniFile::trimmed(line);
    if (line.size() < 2 || line.front() != '[')
        return {};
    const qsizetype close = line.lastIndexOf(']');
    if (close < 1)
        return {};
    return IniFile::trimmed(line.sliced(1, close - 1));
}

bool sameName(QByteArrayView a, const QByteArray &b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.constData(), b.size()) == 0;
}

QList<QByteArrayView> splitLines(const QByteArray &content)
{
    QList<QByteArrayView> lines;
    QByteArrayView rest(content);
    while (!rest.isEmpty()) {
        const qsizetype nl = rest.indexOf('\n');
        if (nl < 0) {
            lines.append(rest);
            break;
        }
        lines.append(rest.first(nl));
        rest = rest.sliced(nl + 1);
    }
    return lines;
}

QString unableToWrite(const QString &path) { return QStringLiteral("Unable to write to %1").arg(path); }

} // namespace

QString IniFile::readString(const QString &section, const QString &key, const QString &fallback) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const QByteArray content = file.readAll();
    const QByteArray wantedSection = text::toGbk(section);
    const QByteArray wantedKey = text::toGbk(key);

    bool inSection = false;
    for (QByteArrayView line : splitLines(content)) {
        const QByteArrayView name = sectionName(line);
        if (!name.isNull()) {
            inSection = sameName(name, wantedSection);
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || !sameName(trimmed(line.first(eq)), wantedKey))
            continue;
        QByteArrayView value = trimmed(line.sliced(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.sliced(1, value.size() - 2);
        if (value.size() > kMaxValueBytes) {
            value = value.first(kMaxValueBytes);
            // Do not leave half of a two-byte character at the cut.
            qsizetype i = 0;
            while (i < value.size())
                i += static_cast<unsigned char>(value[i]) >= 0x81 ? 2 : 1;
            if (i > value.size())
                value.chop(1);
        }
        return text::fromGbk(value);
    }
    return fallback;
}

QByteArrayView IniFile::trimmed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isBlank(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isBlank(bytes.back()))
        bytes.chop(1);
    return bytes;
}

Status IniFile::writeString(const QString &section, const QString &key, const QString &value) const
{
    QByteArray content;
    {
        QFile existing(m_path);
        if (existing.exists()) {
            if (!existing.open(QIODevice::ReadOnly))
                return Status::failure(unableToWrite(m_path));
            content = existing.readAll();
        }
    }
    const QByteArray wantedSection = text::toGbk(section);
    const QByteArray wantedKey = text::toGbk(key);
    // A line break inside a value would end the line and lose the rest.
    QString oneLine = value;
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    QByteArray stored = text::toGbk(oneLine);
    // A read gives back no more than this; a longer value would come back cut short.
    if (stored.size() > kMaxValueBytes)
        return Status::failure(unableToWrite(m_path)
                               + QStringLiteral(": the value of %1 is longer than %2 bytes").arg(key).arg(kMaxValueBytes));
    // A read drops blanks around a value and one pair of enclosing quotes; a value that has them
    // is written in quotes, so it reads back as it was given.
    if (!stored.isEmpty()
        && (isBlank(stored.front()) || isBlank(stored.back())
            || (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"')))
        stored = '"' + stored + '"';
    const QByteArray newLine = wantedKey + '=' + stored;

    const QList<QByteArrayView> lines = splitLines(content);
    QByteArray out;
    out.reserve(content.size() + newLine.size() + wantedSection.size() + 8);
    bool inSection = false;
    bool sectionFound = false;
    bool written = false;
    qsizetype lastLineOfSection = -1; // position in out after the section's last non-blank line
    for (const QByteArrayView &line : lines) {
        const QByteArrayView name = sectionName(line);
        if (!name.isNull()) {
            if (inSection && !written) {
                out.insert(lastLineOfSection, newLine + "\r\n");
                written = true;
            }
            inSection = sameName(name, wantedSection);
            if (inSection) {
                sectionFound = true;
                lastLineOfSection = -1;
            }
        } else if (inSection && !written) {
            const qsizetype eq = line.indexOf('=');
            if (eq >= 0 && sameName(trimmed(line.first(eq)), wantedKey)) {
                out += newLine;
                out += line.endsWith('\r') ? "\r\n" : "\n";
                written = true;
                continue;
            }
        }
        out += line;
        // The last line had no line end of its own: give it the Windows one.
        out += (&line == &lines.constLast() && !content.endsWith('\n')) ? "\r\n" : "\n";
        if (inSection && !trimmed(line).isEmpty())
            lastLineOfSection = out.size();
    }
    if (!written) {
        // The section's header counts as its last line when it has no other.
        if (sectionFound) {
            out.insert(lastLineOfSection, newLine + "\r\n");
        } else {
            if (!out.isEmpty() && !out.endsWith('\n'))
                out += "\r\n";
            out += '[' + wantedSection + "]\r\n" + newLine + "\r\n";
        }
    }

    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return Status::failure(unableToWrite(m_path));
    if (!replaceFile(m_path, out))
        return Status::failure(unableToWrite(m_path));
    return {};
}

} // namespace tessaly
