/*
 * Draws small icons with QPainter onto transparent pixmaps of the size asked for, all antialiased
 * and stroked with round-capped pens, mostly in one ink colour. Each public function hands a
 * drawing lambda to draw, which prepares the pixmap and an inset rectangle; magnifier and turn are
 * the shared helpers behind the zoom and turn pairs. Shapes are placed by fractions of that
 * rectangle, so they grow and shrink with the size.
 */
#include "pictures/PictureGlyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace tessaly::glyphs {

namespace {

const QColor kInk(40, 70, 110);

QPixmap draw(QSize size, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps a stroke on the outer edge inside the pixmap: a 16x16 pixmap gets
    // the rectangle from 0.5 to 15.5.
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5));
    return pixmap;
}

QPen pen(qreal width, const QColor &color = kInk)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPixmap magnifier(QSize size, bool plus)
{
    return draw(size, [plus](QPainter &p, const QRectF &r) {
        // The lens is 62% of the width; with a 16-pixel icon the rectangle is 15 wide, so d is
        // 9.3.
        const qreal d = r.width() * 0.62;
        const QRectF lens(r.left() + 1, r.top() + 1, d, d);
        p.setPen(pen(1.6));
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(lens);
        // The handle starts at 0.36 d along each axis from the centre, about the rim at 45
        // degrees, since the radius is 0.5 d.
        p.drawLine(lens.center() + QPointF(d * 0.36, d * 0.36), r.bottomRight() - QPointF(1, 1));
        // The bar's half-length is a quarter of the lens diameter; only the plus variant adds the
        // upright bar.
        const qreal a = d * 0.25;
        p.drawLine(lens.center() - QPointF(a, 0), lens.center() + QPointF(a, 0));
        if (plus)
            p.drawLine(lens.center() - QPointF(0, a), lens.center() + QPointF(0, a));
    });
}

QPixmap turn(QSize size, bool clockwise)
{
    return draw(size, [clockwise](QPainter &p, const QRectF &r) {
        // The circle is inset by 18% on every side so the arrow head fits within the icon.
        const QRectF arc = r.adjusted(r.width() * 0.18, r.height() * 0.18, -r.width() * 0.18, -r.height() * 0.18);
        p.setPen(pen(1.8));
        p.setBrush(Qt::NoBrush);
        // Three quarters of a circle, open at the top, with the arrow head at its end.
        p.drawArc(arc, clockwise ? 120 * 16 : 60 * 16, clockwise ? 270 * 16 : -270 * 16);
        const QPointF tip = clockwise ? QPointF(arc.center().x() + arc.width() * 0.25, arc.top())
                                      : QPointF(arc.center().x() - arc.width() * 0.25, arc.top());
        const qreal s = r.width() * 0.2;
        // dir mirrors the head: its point lies 0.6 s ahead of tip and its base 0.5 s behind, 1.4 s
        // tall.
        const qreal dir = clockwise ? 1 : -1;
        p.setBrush(kInk);
        QPainterPath head;
        head.moveTo(tip + QPointF(dir * s * 0.6, 0));
        head.lineTo(tip - QPointF(dir * s * 0.5, s * 0.7));
        head.lineTo(tip - QPointF(dir * s * 0.5, -s * 0.7));
        head.closeSubpath();
        p.drawPath(head);
    });
}

} // namespace

QPixmap orientation(QSize size)
{
    return draw(size, [](QPainter &p, const QRectF &r) {
        p.setPen(pen(1.0, QColor(60, 60, 60)));
        p.setBrush(QColor(255, 240, 200));
        p.drawRoundedRect(r, 2, 2);
        p.setPen(pen(1.2, Qt::black));
        // Two lines through the centre, each stopping 2 pixels short of the edge.
        p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
        p.drawLine(QPointF(r.center().x(), r.top() + 2), QPointF(r.center().x(), r.bottom() - 2));
    });
}

QPixmap caption(QSize size)
{
    return draw(size, [](QPainter &p, const QRectF &r) {
        p.setPen(pen(1.0, QColor(60, 60, 60)));
        p.setBrush(QColor(220, 240, 255));
        p.drawRoundedRect(r, 2, 2);
        p.setPen(pen(1.2, QColor(20, 60, 140)));
        // Lines at 32, 52 and 72% of the height; only 0.72 passes the test, so the last line stops
        // 6 pixels from the right instead of 3.
        for (qreal y : {0.32, 0.52, 0.72})
            p.drawLine(QPointF(r.left() + 3, r.top() + r.height() * y),
                       QPointF(r.right() - (y > 0.7 ? 6 : 3), r.top() + r.height() * y));
    });
}

QPixmap close(QSize size)
{
    return draw(size, [](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 60, 50));
        p.drawEllipse(r);
        p.setPen(pen(1.6, Qt::white));
        // The cross is inset by 30% on every side of the disc.
        const QRectF x = r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    });
}

QPixmap save(QSize size)
{
    return draw(size, [](QPainter &p, const QRectF &r) {
        // A rounded body inset by 2 pixels, with a white upper rectangle at 40% of its height and
        // a grey lower one from 60%.
        const QRectF body = r.adjusted(2, 2, -2, -2);
        p.setPen(pen(1.2));
        p.setBrush(QColor(90, 130, 190));
        p.drawRoundedRect(body, 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(body.left() + body.width() * 0.2, body.top(), body.width() * 0.6, body.height() * 0.4));
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(QRectF(body.left() + body.width() * 0.25, body.top() + body.height() * 0.6, body.width() * 0.5,
                          body.height() * 0.4));
    });
}

QPixmap zoomIn(QSize size) { return magnifier(size, true); }
QPixmap zoomOut(QSize size) { return magnifier(size, false); }
QPixmap turnRight(QSize size) { return turn(size, true); }
QPixmap turnLeft(QSize size) { return turn(size, false); }

QPixmap fitToWindow(QSize size)
{
    return draw(size, [](QPainter &p, const QRectF &r) {
        // The frame is inset 2 across and 3 down, and the filled inner rectangle a further 3 on
        // each side.
        const QRectF frame = r.adjusted(2, 3, -2, -3);
        p.setPen(pen(1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
        const QRectF inner = frame.adjusted(3, 3, -3, -3);
        p.setBrush(QColor(90, 130, 190));
        p.drawRect(inner);
    });
}

QPixmap actualSize(QSize size)
{
    return draw(size, [](QPainter &p, const QRectF &r) {
        QFont font;
        // The text is 55% of the rectangle's height: a 16-pixel icon gives 15 times 0.55, rounded
        // to 8.
        font.setPixelSize(qRound(r.height() * 0.55));
        font.setBold(true);
        p.setFont(font);
        p.setPen(kInk);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("1:1"));
    });
}

} // namespace tessaly::glyphs
