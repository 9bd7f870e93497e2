/*
 * Draws the header band that tops the program's fixed-size dialogs, and sets such a dialog up
 * around it. The constructor places the title and header labels at fixed pixel positions right of
 * the logo. paintEvent fills the whole band with a vertical gradient from m_top to m_bottom, then
 * draws the logo over that fill in a fixed box. setUpFixedDialog fixes the dialog's flags, size
 * and font. It then makes the band a child of the dialog across its full width, with a gradient
 * from white to the given colour.
 */
#include "shell/DialogHeaderPanel.h"

#include <QDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tessaly {

namespace {

// The logo: a tooth drawn in the clinic's teal.
void paintLogo(QPainter &painter, const QRectF &box)
{
    // save and restore keep the antialiasing, pen and brush set here from carrying over into
    // whatever the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    // Every point is a fraction of the box, so the tooth scales with it: in the 46 by 48 box at
    // (10, 12), the start point lies at (33, 19.68). The outline runs from the top middle round
    // the left crown and down the left root, up to the notch at 0.62 of the height, down the right
    // root and back over the right crown to the start.
    QPainterPath tooth;
    tooth.moveTo(x + 0.50 * w, y + 0.16 * h);
    tooth.cubicTo(x + 0.30 * w, y + 0.02 * h, x + 0.04 * w, y + 0.08 * h, x + 0.08 * w, y + 0.38 * h);
    tooth.cubicTo(x + 0.12 * w, y + 0.62 * h, x + 0.22 * w, y + 0.96 * h, x + 0.32 * w, y + 0.96 * h);
    tooth.cubicTo(x + 0.42 * w, y + 0.96 * h, x + 0.42 * w, y + 0.62 * h, x + 0.50 * w, y + 0.62 * h);
    tooth.cubicTo(x + 0.58 * w, y + 0.62 * h, x + 0.58 * w, y + 0.96 * h, x + 0.68 * w, y + 0.96 * h);
    tooth.cubicTo(x + 0.78 * w, y + 0.96 * h, x + 0.88 * w, y + 0.62 * h, x + 0.92 * w, y + 0.38 * h);
    tooth.cubicTo(x + 0.96 * w, y + 0.08 * h, x + 0.70 * w, y + 0.02 * h, x + 0.50 * w, y + 0.16 * h);
    painter.setPen(QPen(QColor(0, 128, 128), 2));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPath(tooth);
    painter.restore();
}

} // namespace

// Both labels have this panel as parent, so the panel owns and deletes them; they sit at x 64,
// just right of the logo's box, which ends at x 56.
DialogHeaderPanel::DialogHeaderPanel(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_header(new QLabel(this))
{
    setObjectName(QStringLiteral("DialogHeaderPanel"));
    setFixedHeight(kHeight);

    m_title->setObjectName(QStringLiteral("Label1"));
    QFont titleFont(QStringLiteral("宋体"));
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(0, 128, 128));
    m_title->setPalette(titlePalette);
    // The title takes the top 20 pixels beside the logo; the header text starts at y 26, and its
    // 45 pixels end at 71, inside the band's 73.
    m_title->setGeometry(64, 6, 420, 20);

    m_header->setObjectName(QStringLiteral("Label2"));
    QFont headerFont(QStringLiteral("宋体"));
    headerFont.setPixelSize(12);
    m_header->setFont(headerFont);
    QPalette headerPalette = m_header->palette();
    headerPalette.setColor(QPalette::WindowText, QColor(41, 139, 134));
    m_header->setPalette(headerPalette);
    m_header->setGeometry(64, 26, 420, 45);
    // Top alignment keeps the header text's first line at the top of its box instead of centring
    // the lines vertically.
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void DialogHeaderPanel::setGradient(const QColor &top, const QColor &bottom)
{
    m_top = top;
    m_bottom = bottom;
    // update schedules a repaint, so the new colours show at the next paint without the caller
    // asking for one.
    update();
}

void DialogHeaderPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The gradient runs from y 0 to the widget's height, so the top colour meets the top edge and
    // the bottom colour meets the bottom edge at any height.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_top);
    gradient.setColorAt(1, m_bottom);
    painter.fillRect(rect(), gradient);
    paintLogo(painter, QRectF(10, 12, 46, 48));
}

// Only the bottom colour is a parameter; the band always fades from white.
DialogHeaderPanel *setUpFixedDialog(QDialog &dialog, const QString &name, const QString &title, const QSize &size,
                                    const QColor &bottom)
{
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    // CustomizeWindowHint with only the title and close hints leaves out the minimise and maximise
    // buttons; MSWindowsFixedSizeDialogHint asks Windows for a frame that cannot be resized.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(size);
    QFont base(QStringLiteral("宋体"));
    base.setPixelSize(12);
    dialog.setFont(base);
    auto *header = new DialogHeaderPanel(&dialog);
    // The band is in no layout, so its width is set by hand to the dialog's; it is the dialog's
    // child, and the dialog owns it.
    header->setGeometry(0, 0, size.width(), DialogHeaderPanel::kHeight);
    header->setGradient(QColor(255, 255, 255), bottom);
    return header;
}

} // namespace tessaly
