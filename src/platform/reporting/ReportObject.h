#pragma once

#include "platform/reporting/ReportFont.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tessaly::reporting {

// One named object of a report page. All lengths are millimetres; positions are measured from
// the top-left corner of the page's printable area, so an object may reach into the margins.
// Which fields matter depends on the kind:
//  - Text: text, font, alignment, wordWrap, textColor, padding, clipped, frame edges and pen;
//  - RichText: rtf (an RTF document, laid out by the caller's reader), font (used when the
//    designer turns typed text into RTF), padding, clipped, frame edges and pen;
//  - Picture: image, scaled into rect (keepAspectRatio: as large as fits, from the top-left
//    corner; otherwise stretched), smooth;
//  - Line: from rect's top-left corner by (width, height), drawn with the pen;
//  - Mark: image drawn at its own size, one image pixel per 1/96 inch, from rect's top-left.
struct ReportObject {
    enum class Kind { Text, RichText, Picture, Line, Mark };

    // One pixel at 96 per inch, the unit Windows reports think in.
    static constexpr double kPixelMm = 25.4 / 96.0;

    Kind kind = Kind::Text;
    QString name;
    QRectF rect;

    QString text;
    QByteArray rtf;
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    QColor textColor = Qt::black;
    QMarginsF padding{2 * kPixelMm, kPixelMm, 2 * kPixelMm, kPixelMm};
    bool clipped = true;

    Qt::Edges frame;
    double penWidth = kPixelMm;
    QColor penColor = Qt::black;

    QImage image;
    bool keepAspectRatio = true;
    bool smooth = false;

    static ReportObject makeText(QString name, QRectF rect, ReportFont font, QString text = {});
    static ReportObject makeRichText(QString name, QRectF rect, ReportFont font, QByteArray rtf = {});
    static ReportObject makePicture(QString name, QRectF rect);
    static ReportObject makeMark(QString name, QPointF topLeft);
    static ReportObject makeLine(QString name, QPointF from, QSizeF extent);

    bool isTextual() const { return kind == Kind::Text || kind == Kind::RichText; }
    bool hasImage() const { return kind == Kind::Picture || kind == Kind::Mark; }

    // The area the object covers on the page: its rect, but a mark with an image takes the
    // image's own size, and a line's rect is normalised.
    QRectF frameRect() const;
    // Where a picture's image lands inside its box (an empty rect without an image).
    QRectF pictureTarget() const;
    // An image's size in millimetres at 96 pixels per inch.
    static QSizeF ownSize(const QImage &image);

    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(QStringView name);
};

} // namespace tessaly::reporting
