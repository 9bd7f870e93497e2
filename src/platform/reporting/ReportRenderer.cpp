/*
 * Paints prepared pages on a QPainter whose units are millimetres from the paper's corner.
 * drawPage can fill the paper white, then shifts the origin by the template margins so object
 * rects, which are measured from the printable area, land in place. It draws objects in list
 * order, so later ones cover earlier ones. drawObject picks a routine by kind, using the
 * QTextDocument the prepared page holds for textual objects. With design frames it adds a dashed
 * outline and, for empty objects, their name. Each object is drawn between save and restore, so
 * its clip, transform and pen do not reach the next object.
 */
#include "platform/reporting/ReportRenderer.h"

#include "platform/reporting/PreparedPage.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tessaly::reporting {

namespace {

using Kind = ReportObject::Kind;

QPen strokePen(const ReportObject &object)
{
    QPen pen(object.penColor, object.penWidth);
    // A flat cap makes lines end exactly at their endpoints instead of running half a pen width
    // past them.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void drawFrame(QPainter &painter, const ReportObject &object)
{
    if (!object.frame || object.penWidth <= 0)
        return;
    const QRectF r = object.rect;
    painter.setPen(strokePen(object));
    if (object.frame & Qt::LeftEdge)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (object.frame & Qt::TopEdge)
        painter.drawLine(r.topLeft(), r.topRight());
    if (object.frame & Qt::RightEdge)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (object.frame & Qt::BottomEdge)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawText(QPainter &painter, const ReportObject &object, QTextDocument *document)
{
    if (!document)
        return;
    // Intersecting keeps any clip the caller has already set.
    if (object.clipped)
        painter.setClipRect(object.rect, Qt::IntersectClip);
    const QRectF inner = object.rect.marginsRemoved(object.padding);
    // The document's height converted to millimetres. For example, with AlignVCenter, 20 mm of
    // inner height and 8 mm of text, top moves down 6 mm.
    const double height = document->size().height() * PreparedPage::kMmPerUnit;
    double top = inner.top();
    if (object.alignment & Qt::AlignVCenter)
        top += (inner.height() - height) / 2;
    else if (object.alignment & Qt::AlignBottom)
        top += inner.height() - height;
    painter.translate(inner.left(), top);
    painter.scale(PreparedPage::kMmPerUnit, PreparedPage::kMmPerUnit);
    QAbstractTextDocumentLayout::PaintContext context;
    // textColor applies only to plain Text; rich text gets black as its default colour.
    context.palette.setColor(QPalette::Text,
                             object.kind == Kind::Text ? object.textColor : QColor(Qt::black));
    document->documentLayout()->draw(&painter, context);
}

// The image reduced to what the device can show of it at the given size, capped at maxDpi.
QImage imageForDevice(const QPainter &painter, const ReportObject &object, QSizeF targetMm, double maxDpi)
{
    // The length of each row of the device transform gives device pixels per millimetre along that
    // axis, including any rotation. For example, a 600 dpi printer gives 23.6 px/mm, capped at
    // 11.8 for a maxDpi of 300; a 50 mm target then needs 591 pixels.
    const QTransform &t = painter.deviceTransform();
    const double capped = maxDpi / 25.4;
    const double pxPerMmX = std::min(std::hypot(t.m11(), t.m12()), capped);
    const double pxPerMmY = std::min(std::hypot(t.m21(), t.m22()), capped);
    const int width = std::max(1, int(std::ceil(targetMm.width() * pxPerMmX)));
    const int height = std::max(1, int(std::ceil(targetMm.height() * pxPerMmY)));
    // Reduce only where it saves real work; small differences are left to the device.
    if (object.image.width() < width * 3 / 2 && object.image.height() < height * 3 / 2)
        return object.image;
    // The aspect ratio is ignored because pictureTarget has already fitted the target's
    // proportions.
    return object.image.scaled(width, height, Qt::IgnoreAspectRatio,
                               object.smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
}

void drawPicture(QPainter &painter, const ReportObject &object, double maxDpi)
{
    const QRectF target = object.pictureTarget();
    if (target.isEmpty())
        return;
    // Set per object, because the painter is shared by every picture on the page.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, object.smooth);
    painter.drawImage(target, imageForDevice(painter, object, target.size(), maxDpi));
}

void drawMark(QPainter &painter, const ReportObject &object)
{
    if (object.image.isNull())
        return;
    // Marks are never smoothed: one image pixel is drawn as 1/96 inch.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(object.rect.topLeft(), ReportObject::ownSize(object.image)), object.image);
}

void drawLine(QPainter &painter, const ReportObject &object)
{
    if (object.penWidth <= 0)
        return;
    painter.setPen(strokePen(object));
    const QPointF from = object.rect.topLeft();
    // The rect's size can be negative; for example, width 30 and height -10 draw a line up and to
    // the right.
    painter.drawLine(QLineF(from, from + QPointF(object.rect.width(), object.rect.height())));
}

bool isEmpty(const ReportObject &object, const QTextDocument *document)
{
    switch (object.kind) {
    case Kind::Text:
        // Only truly empty text counts as empty; text of spaces does not. A line is never empty.
        return object.text.isEmpty();
    case Kind::RichText:
        return !document || document->isEmpty();
    case Kind::Picture:
    case Kind::Mark:
        return object.image.isNull();
    case Kind::Line:
        return false;
    }
    return false;
}

void drawDesignFrame(QPainter &painter, const ReportObject &object, const QTextDocument *document)
{
    if (object.kind == Kind::Line)
        return;
    const QRectF r = ReportRenderer::designRect(object);
    QPen pen(QColor(150, 150, 150), 0, Qt::DashLine);
    // A cosmetic zero-width pen stays one device pixel wide at any zoom.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    if (!isEmpty(object, document))
        return;
    if (object.hasImage())
        painter.fillRect(r, QBrush(QColor(200, 200, 200), Qt::BDiagPattern));
    // The name of an empty object, small and grey, so a person can find it.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(120, 120, 120));
    painter.save();
    painter.translate(r.topLeft());
    // A 16-pixel font scaled by 1/8 comes out 2 mm high. The box is converted back into scaled
    // units; for example, a 40 mm box gives 320 units, and the text fills 316 of them starting at
    // x = 2.
    const double scale = 2.0 / 16.0; // 2 mm high
    painter.scale(scale, scale);
    painter.drawText(QRectF(2, 0, std::max(0.0, r.width() / scale - 4), r.height() / scale),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, object.name);
    painter.restore();
}

} // namespace

void ReportRenderer::drawPage(QPainter &painter, const PreparedPage &page, const Options &options)
{
    const ReportPage &report = page.page();
    painter.save();
    if (options.paper)
        painter.fillRect(QRectF(QPointF(0, 0), report.paperSize), Qt::white);
    // Object rects are measured from the printable area, which starts at the margins.
    painter.translate(report.margins.left(), report.margins.top());
    for (int i = 0; i < report.objects.size(); ++i)
        drawObject(painter, page, i, options);
    painter.restore();
}

void ReportRenderer::drawObject(QPainter &painter, const PreparedPage &page, int index, const Options &options)
{
    const ReportObject &object = page.page().objects[index];
    QTextDocument *document = page.document(index);
    painter.save();
    switch (object.kind) {
    case Kind::Text:
    case Kind::RichText:
        // The inner save undoes drawText's clip and scale, so the frame is drawn in millimetres,
        // unclipped, over the text.
        painter.save();
        drawText(painter, object, document);
        painter.restore();
        drawFrame(painter, object);
        break;
    case Kind::Picture:
        drawPicture(painter, object, options.maxPictureDpi);
        break;
    case Kind::Mark:
        drawMark(painter, object);
        break;
    case Kind::Line:
        drawLine(painter, object);
        break;
    }
    if (options.designFrames)
        drawDesignFrame(painter, object, document);
    painter.restore();
}

QTransform ReportRenderer::millimetres(const QPaintDevice &device)
{
    // Uses the device's logical dpi, which for a high-resolution printer is its printing
    // resolution.
    return QTransform::fromScale(device.logicalDpiX() / 25.4, device.logicalDpiY() / 25.4);
}

QRectF ReportRenderer::designRect(const ReportObject &object)
{
    QRectF r = object.frameRect();
    // An empty mark gets at least 6×4 mm, so it can be seen and picked in the designer.
    if (object.kind == Kind::Mark && object.image.isNull())
        r.setSize(QSizeF(std::max(r.width(), 6.0), std::max(r.height(), 4.0)));
    return r;
}

} // namespace tessaly::reporting
