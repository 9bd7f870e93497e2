/*
 * Runs pdftotext -bbox on a PDF and parses its HTML output on standard output with one pattern
 * that matches page tags and word tags in document order. Points are turned into millimetres, and
 * each word records the index of the last page tag seen before it. PdfText holds the result, with
 * find and allText to query the words, and insideWithin compares two boxes with a margin.
 */
#pragma once

// Reads a PDF back with poppler's pdftotext -bbox: the pages' sizes and every word with its box,
// in millimetres from the page's top-left corner.

#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace tessaly::test {

struct PdfWord {
    int page = 0;
    QString text;
    QRectF box; // millimetres
};

struct PdfText {
    bool ok = false;
    QString error;
    QList<QSizeF> pages; // millimetres
    QList<PdfWord> words;

    // Only whole words that equal the text exactly are returned, in document order.
    QList<PdfWord> find(const QString &text) const
    {
        QList<PdfWord> out;
        for (const PdfWord &w : words) {
            if (w.text == text)
                out.append(w);
        }
        return out;
    }
    QString allText() const
    {
        QStringList out;
        for (const PdfWord &w : words)
            out.append(w.text);
        // Words are joined with single blanks, so line and page breaks do not show.
        return out.join(QLatin1Char(' '));
    }
};

inline bool havePdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

inline PdfText readPdfText(const QString &path)
{
    PdfText out;
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // Waits up to 30 s; on a timeout or a nonzero exit, standard error becomes the error and ok
    // stays false.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        out.error = QString::fromUtf8(process.readAllStandardError());
        return out;
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // One point is 1/72 inch, so an A4 width of 595.276 pt gives about 210 mm.
    constexpr double mmPerPt = 25.4 / 72.0;
    static const QRegularExpression tag(QString::fromLatin1(
        R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Only the page alternative fills group 1, so an empty group 1 means a word tag.
        if (m.capturedLength(1) > 0) {
            out.pages.append(QSizeF(m.captured(1).toDouble() * mmPerPt, m.captured(2).toDouble() * mmPerPt));
            continue;
        }
        QString text = m.captured(7);
        // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" rather than "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const QPointF a(m.captured(3).toDouble() * mmPerPt, m.captured(4).toDouble() * mmPerPt);
        const QPointF b(m.captured(5).toDouble() * mmPerPt, m.captured(6).toDouble() * mmPerPt);
        // Page numbers start at 0; a word seen before any page tag would get -1.
        out.words.append({int(out.pages.size()) - 1, text, QRectF(a, b)});
    }
    out.ok = true;
    return out;
}

// True when inner lies inside outer, each side allowed to stick out by tolerance.
inline bool insideWithin(const QRectF &inner, const QRectF &outer, double tolerance)
{
    // Each side of the inner box may reach past the outer box by at most tolerance millimetres.
    return inner.left() >= outer.left() - tolerance && inner.top() >= outer.top() - tolerance
        && inner.right() <= outer.right() + tolerance && inner.bottom() <= outer.bottom() + tolerance;
}

} // namespace tessaly::test
