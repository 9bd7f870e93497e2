/*
 * Makes a label act as a link: it shows restColor at rest and hoverColor while the pointer is over
 * it, and it emits clicked on a left-button release inside its rectangle.
 */
#include "shell/HeaderLink.h"

#include <QMouseEvent>

namespace tessaly {

HeaderLink::HeaderLink(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setColor(restColor());
}

void HeaderLink::setColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void HeaderLink::enterEvent(QEnterEvent *event)
{
    setColor(hoverColor());
    QLabel::enterEvent(event);
}

void HeaderLink::leaveEvent(QEvent *event)
{
    setColor(restColor());
    QLabel::leaveEvent(event);
}

void HeaderLink::mouseReleaseEvent(QMouseEvent *event)
{
    // Checking the release point lets a user cancel a click by dragging off the label before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace tessaly
