/*
 * Paints a rounded rectangle filled from m_top at the top to m_bottom at the bottom and outlined
 * in m_border. setColors changes the fill and repaints.
 */
#include "pictures/GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>

namespace tessaly {

GradientPanel::GradientPanel(QWidget *parent) : QFrame(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void GradientPanel::setColors(const QColor &top, const QColor &bottom)
{
    m_top = top;
    m_bottom = bottom;
    update();
}

void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_top);
    gradient.setColorAt(1, m_bottom);
    painter.setBrush(gradient);
    painter.setPen(m_border);
    // The half-pixel inset puts the one-pixel outline on whole pixels inside the widget. The
    // corner radius is 6 pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace tessaly
