// The settings file on any content. The input is the file; the section and key names read from
// it are the program's own and ones found in the input. A value written must read back as it
// was, and no other key may change.
//
// IniFile reads and writes its file itself and has no parser apart from that, so the input is
// written to a file in a RAM-backed folder first.

#include "FuzzTarget.h"

#include "platform/profile/IniFile.h"
#include "platform/text/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstring>

using namespace Qt::StringLiterals;

namespace tessaly::fuzz::ini {

namespace {

QString settingsPath()
{
    static const QTemporaryDir folder(QDir(u"/dev/shm"_s).exists() ? u"/dev/shm/tessaly-fuzz-XXXXXX"_s
                                                                    : QDir::tempPath() + u"/tessaly-fuzz-XXXXXX"_s);
    return folder.filePath(u"qimu.dll"_s);
}

// The first "[name]" and the first "key=" of the content, up to the line end.
QByteArrayView firstSection(QByteArrayView content)
{
    const qsizetype open = content.indexOf('[');
    if (open < 0)
        return {};
    QByteArrayView rest = content.sliced(open + 1);
    const qsizetype end = rest.indexOf('\n');
    if (end >= 0)
        rest = rest.first(end);
    const qsizetype close = rest.lastIndexOf(']');
    return IniFile::trimmed(close >= 0 ? rest.first(close) : rest);
}

QByteArrayView firstKey(QByteArrayView content)
{
    const qsizetype eq = content.indexOf('=');
    if (eq < 0)
        return {};
    const qsizetype lineStart = content.first(eq).lastIndexOf('\n') + 1;
    return IniFile::trimmed(content.sliced(lineStart, eq - lineStart));
}

// A name that can stand in a "[name]" or "name=" line and be found there again.
bool writableName(const QString &name)
{
    const QByteArray bytes = text::toGbk(name);
    if (bytes.isEmpty() || IniFile::isBlank(bytes.front()) || IniFile::isBlank(bytes.back()))
        return false;
    for (char c : bytes) {
        if (c == '[' || c == ']' || c == '=' || c == '\r' || c == '\n')
            return false;
    }
    return true;
}

// A value that reads back as written: on one line, within the length read, with no blanks or
// double quotes around it that the reader drops.
bool writableValue(const QString &value)
{
    if (value.contains(u'\r') || value.contains(u'\n'))
        return false;
    const QByteArray bytes = text::toGbk(value);
    if (bytes.size() > IniFile::kMaxValueBytes)
        return false;
    if (!bytes.isEmpty() && (IniFile::isBlank(bytes.front()) || IniFile::isBlank(bytes.back())))
        return false;
    return !(bytes.size() >= 2 && bytes.front() == '"' && bytes.back() == '"');
}

bool sameName(const QString &a, const QString &b)
{
    const QByteArray x = text::toGbk(a), y = text::toGbk(b);
    return x.size() == y.size() && qstrnicmp(x.constData(), x.size(), y.constData(), y.size()) == 0;
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::string fuzzOne(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView content(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = settingsPath();
    {
        QFile file(path);
        TESSALY_FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        TESSALY_FUZZ_EXPECT(file.write(content.data(), content.size()) == content.size());
    }
    const IniFile settings(path);

    const QList<QString> sections{u"camara"_s, text::fromGbk(firstSection(content)),
                                  text::fromGbk(content.last(qMin<qsizetype>(6, content.size())))};
    const QList<QString> keys{u"low"_s, text::fromGbk(firstKey(content)),
                              text::fromGbk(content.first(qMin<qsizetype>(6, content.size())))};
    const QString missing = u"\u0001missing"_s;

    QList<QString> before;
    for (const QString &section : sections) {
        for (const QString &key : keys) {
            const QString value = settings.readString(section, key, missing);
            TESSALY_FUZZ_EXPECT(value.size() <= IniFile::kMaxValueBytes);
            TESSALY_FUZZ_EXPECT(!value.contains(u'\n'));
            // The fallback comes back only for a key that is not there.
            if (value != missing)
                TESSALY_FUZZ_EXPECT(settings.readString(section, key, u"other"_s) == value);
            before.append(value);
        }
    }

    // The value: what follows the last '=' of the input, read as typed text.
    const qsizetype eq = content.lastIndexOf('=');
    QString value = QString::fromUtf8(eq >= 0 ? content.sliced(eq + 1) : content);
    if (const qsizetype end = value.indexOf(u'\n'); end >= 0)
        value.truncate(end);
    value.remove(u'\r');
    const QString &section = sections[1];
    const QString &key = keys[1];
    if (!writableName(section) || !writableName(key) || !writableValue(value))
        return {};

    TESSALY_FUZZ_EXPECT(settings.writeString(section, key, value));
    TESSALY_FUZZ_EXPECT(settings.readString(section, key, missing) == value);
    qsizetype at = 0;
    for (const QString &s : sections) {
        for (const QString &k : keys) {
            const QString now = settings.readString(s, k, missing);
            if (!(sameName(s, section) && sameName(k, key)))
                TESSALY_FUZZ_EXPECT(now == before[at]);
            ++at;
        }
    }

    // Writing the same again changes nothing on disk.
    const QByteArray once = fileContent(path);
    TESSALY_FUZZ_EXPECT(settings.writeString(section, key, value));
    TESSALY_FUZZ_EXPECT(fileContent(path) == once);
    return {};
}

} // namespace tessaly::fuzz::ini
