/*
 * Matches a process against a program name, comparing either its executable path or its argv[0]
 * with the name without regard to ASCII case. A field matches by its file-name part or by its
 * whole text.
 */
#include "platform/processes/ProcessName.h"

#include "platform/processes/ProcessList.h"

namespace tessaly::processes {

QString fileNamePart(const QString &path)
{
    qsizetype start = 0;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        // ':' also separates, so "C:\Snap\SNAP.EXE" and "C:SNAP.EXE" both give "SNAP.EXE".
        if (c == u'/' || c == u'\\' || c == u':') {
            start = i + 1;
            break;
        }
    }
    return path.mid(start);
}

QString upperAscii(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        // Only ASCII letters are folded; every other character must match exactly.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return upper;
}

bool nameMatches(const QString &processName, const QString &programName)
{
    if (processName.isEmpty() || programName.isEmpty())
        return false;
    const QString wanted = upperAscii(programName);
    return upperAscii(fileNamePart(processName)) == wanted || upperAscii(processName) == wanted;
}

bool matches(const ProcessEntry &process, const QString &programName)
{
    return nameMatches(process.executablePath, programName)
           || nameMatches(process.argv0, programName);
}

} // namespace tessaly::processes
