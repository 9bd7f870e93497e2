#pragma once

#include <QFont>
#include <QString>

namespace tessaly::reporting {

// A font as a report template names it: a Windows face name (mapped to an installed face by the
// program's font substitutions), a size in points or, when pixelSize is above zero, in pixels
// at 96 per inch, and the style.
struct ReportFont {
    QString face = QStringLiteral("Arial");
    double pointSize = 10.0;
    int pixelSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    // The size in points, whichever way it was given.
    double points() const;

    // A Qt font of the face and style, sized in points. Where its pixels come out depends on
    // the paint device it is resolved for; the renderer lays text out at a fixed resolution.
    QFont toQFont() const;
    // The face, point size and style of a font chosen in a font dialog.
    static ReportFont fromQFont(const QFont &font);

    friend bool operator==(const ReportFont &, const ReportFont &) = default;
};

} // namespace tessaly::reporting
