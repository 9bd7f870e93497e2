/*
 * Draws a button made only of a pixmap, placed by its fit mode. The picture is lifted 2 pixels
 * while hovered and faded when disabled. Setters repaint, and enterEvent and leaveEvent keep the
 * hover flag.
 */
#include "controls/PictureButton.h"

#include <QPainter>

namespace tessaly {

PictureButton::PictureButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PictureButton::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void PictureButton::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void PictureButton::setHint(const QString &hint)
{
    setToolTip(hint);
    setAccessibleName(hint);
}

QSize PictureButton::sizeHint() const
{
    // The hint is in device-independent pixels: a 64x64 pixmap at ratio 2 hints 32x32.
    return m_picture.isNull() ? QSize(16, 16) : m_picture.size() / m_picture.devicePixelRatio();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull()) {
        // Without a picture the caption stands in, so the button is still usable.
        painter.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    QRect target = rect();
    const QSize size = m_picture.size() / m_picture.devicePixelRatio();
    // Example: a 100x50 widget with a 40x40 picture. Proportional gives 50x50 centred at x=25;
    // Center gives 40x40 centred. Stretch fills the rect.
    if (m_fit == Fit::Proportional)
        target = QRect(QPoint(), size.scaled(rect().size(), Qt::KeepAspectRatio));
    else if (m_fit == Fit::Center)
        target = QRect(QPoint(), size);
    if (m_fit != Fit::Stretch)
        target.moveCenter(rect().center());
    // The lift applies only while enabled, so a disabled button never moves.
    if (m_hover && isEnabled())
        target.translate(-2, -2);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, m_picture);
}

void PictureButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tessaly
