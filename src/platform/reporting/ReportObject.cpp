/*
 * Factory functions set the kind, name and geometry of each kind of object, alongside geometry
 * helpers and the names kinds carry in saved templates.
 */
#include "platform/reporting/ReportObject.h"

#include <algorithm>

namespace tessaly::reporting {

ReportObject ReportObject::makeText(QString name, QRectF rect, ReportFont font, QString text)
{
    ReportObject o;
    o.kind = Kind::Text;
    o.name = std::move(name);
    o.rect = rect;
    o.font = std::move(font);
    o.text = std::move(text);
    return o;
}

ReportObject ReportObject::makeRichText(QString name, QRectF rect, ReportFont font, QByteArray rtf)
{
    ReportObject o;
    o.kind = Kind::RichText;
    o.name = std::move(name);
    o.rect = rect;
    o.font = std::move(font);
    o.rtf = std::move(rtf);
    return o;
}

ReportObject ReportObject::makePicture(QString name, QRectF rect)
{
    ReportObject o;
    o.kind = Kind::Picture;
    o.name = std::move(name);
    o.rect = rect;
    return o;
}

ReportObject ReportObject::makeMark(QString name, QPointF topLeft)
{
    ReportObject o;
    o.kind = Kind::Mark;
    o.name = std::move(name);
    o.rect = QRectF(topLeft, QSizeF(0, 0));
    return o;
}

ReportObject ReportObject::makeLine(QString name, QPointF from, QSizeF extent)
{
    ReportObject o;
    o.kind = Kind::Line;
    o.name = std::move(name);
    o.rect = QRectF(from, extent);
    return o;
}

QRectF ReportObject::frameRect() const
{
    // A mark's rect has zero size, so once it has an image its frame takes the image's own size at
    // kPixelMm per pixel; a line may have negative extent and is normalized.
    if (kind == Kind::Mark && !image.isNull())
        return QRectF(rect.topLeft(), ownSize(image));
    if (kind == Kind::Line)
        return rect.normalized();
    return rect;
}

QRectF ReportObject::pictureTarget() const
{
    // An empty rect for a missing or zero-sized image, which also keeps the divisions below from
    // dividing by zero.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    if (!keepAspectRatio)
        return rect;
    // Fits the image inside rect without distortion, anchored top-left: a 200 × 100 image in a 50
    // × 50 mm rect scales by 0.25 to 50 × 25 mm.
    const double scale = std::min(rect.width() / image.width(), rect.height() / image.height());
    return QRectF(rect.topLeft(), QSizeF(image.width() * scale, image.height() * scale));
}

QSizeF ReportObject::ownSize(const QImage &image)
{
    return QSizeF(image.width() * kPixelMm, image.height() * kPixelMm);
}

QString ReportObject::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::RichText:
        return QStringLiteral("richtext");
    case Kind::Picture:
        return QStringLiteral("picture");
    case Kind::Line:
        return QStringLiteral("line");
    case Kind::Mark:
        return QStringLiteral("mark");
    }
    return {};
}

std::optional<ReportObject::Kind> ReportObject::kindFromName(QStringView name)
{
    // Inverse of kindName; an unknown name gives nullopt, and a kind left out of this list could
    // never be read back.
    for (Kind k : {Kind::Text, Kind::RichText, Kind::Picture, Kind::Line, Kind::Mark}) {
        if (name == kindName(k))
            return k;
    }
    return std::nullopt;
}

} // namespace tessaly::reporting
