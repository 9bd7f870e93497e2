#pragma once

// A stand-in for the program's RTF reader in the report tests: enough RTF for the plain-text
// documents the engine itself writes (font table skipped, \uN?, \'hh, \par, \fsN, \b, \i), so
// the engine's tests do not depend on the full reader. Text comes out in the document's default
// face at the size and style the RTF gives.

#include <QByteArrayView>
#include <QTextCursor>
#include <QTextDocument>

namespace tessaly::test {

inline void readTestRtf(QByteArrayView rtf, QTextDocument &document)
{
    QString text;
    int depth = 0;
    int skipFrom = -1; // depth of a destination group being skipped
    int fallback = 0;  // characters still to drop after \uN
    int halfPoints = 0;
    bool bold = false;
    bool italic = false;
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            if (skipFrom == depth)
                skipFrom = -1;
            --depth;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            if (skipFrom >= 0)
                continue;
            if (fallback > 0)
                --fallback;
            else
                text += QLatin1Char(c);
            continue;
        }
        // A control word or symbol.
        if (i + 1 >= n)
            break;
        const char next = rtf[i + 1];
        if (next == '\\' || next == '{' || next == '}') {
            if (skipFrom < 0)
                text += QLatin1Char(next);
            ++i;
            continue;
        }
        if (next == '\'') {
            i += 3;
            if (skipFrom < 0 && fallback > 0)
                --fallback;
            continue;
        }
        if (next == '*') {
            skipFrom = skipFrom < 0 ? depth : skipFrom;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && ((rtf[j] >= 'a' && rtf[j] <= 'z') || (rtf[j] >= 'A' && rtf[j] <= 'Z')))
            ++j;
        const QByteArray word = rtf.sliced(i + 1, j - i - 1).toByteArray();
        qsizetype k = j;
        if (k < n && (rtf[k] == '-' || (rtf[k] >= '0' && rtf[k] <= '9'))) {
            ++k;
            while (k < n && rtf[k] >= '0' && rtf[k] <= '9')
                ++k;
        }
        const bool hasParam = k > j;
        const int param = hasParam ? rtf.sliced(j, k - j).toByteArray().toInt() : 1;
        if (k < n && rtf[k] == ' ')
            ++k;
        i = k - 1;
        if (skipFrom >= 0)
            continue;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info") {
            skipFrom = depth;
        } else if (word == "u") {
            text += QChar(char16_t(param < 0 ? param + 65536 : param));
            fallback = 1;
        } else if (word == "par") {
            text += QLatin1Char('\n');
        } else if (word == "fs") {
            halfPoints = param;
        } else if (word == "b") {
            bold = param != 0;
        } else if (word == "i") {
            italic = param != 0;
        }
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);

    QFont font = document.defaultFont();
    if (halfPoints > 0)
        font.setPointSizeF(halfPoints / 2.0);
    font.setBold(bold);
    font.setItalic(italic);
    QTextCharFormat format;
    format.setFont(font);
    document.clear();
    QTextCursor cursor(&document);
    cursor.insertText(text, format);
}

} // namespace tessaly::test
