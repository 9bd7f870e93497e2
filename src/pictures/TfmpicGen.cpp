#include "pictures/TfmpicGen.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace tessaly {

namespace {

// The symbol's geometry: where the cross lies and where the four strings go.
struct SymbolLayout {
    QSize size;
    int crossRow;       // horizontal line
    int crossRowEnd;    // last column of the horizontal line
    int crossColumn;    // vertical line
    int crossColumnTop; // first row of the vertical line
    int leftEnd;        // the left strings end here (right-aligned)
    int rightStart;     // the right strings start here
    int lowerTop;       // top of the lower strings; the upper ones start at row 0
};

constexpr SymbolLayout kSmall{{57, 27}, 13, 56, 28, 0, 26, 30, 14};
// The large cross leaves its last column and first row white.
constexpr SymbolLayout kLarge{{107, 34}, 16, 105, 52, 1, 50, 56, 17};

// Room for four digits on either side of the small cross: 26 pixels, so no digit may be wider
// than 6 pixels (the digit width of the Windows face the forms name).
constexpr int kWidestDigit = 6;
constexpr int kLongestSmallString = 4;

// Toggle columns in the panel: the left quadrants from tooth 8 to tooth 1, the right ones from
// tooth 1 to tooth 8.
constexpr std::array<int, 8> kLeftColumns{0, 16, 33, 49, 66, 82, 99, 116};
constexpr std::array<int, 8> kRightColumns{140, 156, 173, 189, 206, 222, 239, 256};
constexpr int kUpperRow = 0;
constexpr int kLowerRow = 24;

int widestDigit(const QFont &font)
{
    QImage probe(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(font, &probe);
    int widest = 0;
    for (char16_t digit = u'1'; digit <= u'8'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

QFrame *redLine(QWidget *panel, const QString &name, const QRect &geometry)
{
    auto *line = new QFrame(panel);
    line->setObjectName(name);
    line->setGeometry(geometry);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
    line->setPalette(palette);
    return line;
}

} // namespace

TfmpicGen::TfmpicGen(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmpicGen"));
    setWindowTitle(QStringLiteral("符号生成"));
    setAccessibleName(windowTitle());
    setFixedSize(346, 122);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(36, 24, 272, 42);
    panel->setAutoFillBackground(true);
    QPalette panelPalette = panel->palette();
    panelPalette.setColor(QPalette::Window, QColor(241, 249, 254));
    panel->setPalette(panelPalette);

    // The same cross as the symbol, in red, between the rows and between the two halves.
    redLine(panel, QStringLiteral("Shape1"), QRect(0, 20, 272, 1));
    redLine(panel, QStringLiteral("Shape2"), QRect(135, 0, 1, 42));

    QFont digitFont(QStringLiteral("MS Sans Serif"));
    digitFont.setPixelSize(11);
    digitFont.setBold(true);
    QPalette digitPalette = palette();
    digitPalette.setColor(QPalette::ButtonText, QColor(128, 64, 64));

    const auto makeQuadrant = [&](Quadrant &toggles, const QString &prefix,
                                  const QString &description, bool left, int row) {
        for (int tooth = 1; tooth <= 8; ++tooth) {
            auto *toggle = new QToolButton(panel);
            const QString caption = QString::number(tooth);
            toggle->setObjectName(prefix + caption);
            toggle->setText(caption);
            toggle->setAccessibleName(caption);
            toggle->setAccessibleDescription(description);
            toggle->setCheckable(true);
            // Speed buttons: a press leaves the keyboard focus on "确定".
            toggle->setFocusPolicy(Qt::NoFocus);
            toggle->setFont(digitFont);
            toggle->setPalette(digitPalette);
            const int x =
                left ? kLeftColumns[std::size_t(8 - tooth)] : kRightColumns[std::size_t(tooth - 1)];
            toggle->setGeometry(x, row, 15, 17);
            toggles[std::size_t(tooth - 1)] = toggle;
        }
    };
    makeQuadrant(m_zs, QStringLiteral("zs"), QStringLiteral("左上"), true, kUpperRow);
    makeQuadrant(m_ys, QStringLiteral("ys"), QStringLiteral("右上"), false, kUpperRow);
    makeQuadrant(m_zx, QStringLiteral("zx"), QStringLiteral("左下"), true, kLowerRow);
    makeQuadrant(m_yx, QStringLiteral("yx"), QStringLiteral("右下"), false, kLowerRow);

    m_button1 = new QPushButton(QStringLiteral("确定"), this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button1->setAccessibleName(m_button1->text());
    m_button1->setGeometry(235, 81, 75, 25);
    m_button1->setDefault(true);
    m_button1->setFocus();
    connect(m_button1, &QPushButton::clicked, this, &TfmpicGen::Button1Click);

    FormCreate();
}

void TfmpicGen::FormCreate()
{
    // Whatever the clipboard held is gone from here on, however the dialog is closed; a caller
    // that finds no bitmap afterwards knows that "确定" was not pressed.
    QGuiApplication::clipboard()->clear();
}

QString TfmpicGen::Collect(const Quadrant &toggles)
{
    QString digits;
    for (const QToolButton *toggle : toggles) {
        if (toggle->isChecked())
            digits += toggle->text();
    }
    return digits;
}

TfmpicGen::Quadrants TfmpicGen::quadrantStrings() const
{
    Quadrants quadrants{Collect(m_zs), Collect(m_ys), Collect(m_zx), Collect(m_yx)};
    std::reverse(quadrants.upperLeft.begin(), quadrants.upperLeft.end());
    std::reverse(quadrants.lowerLeft.begin(), quadrants.lowerLeft.end());
    return quadrants;
}

void TfmpicGen::Button1Click()
{
    QGuiApplication::clipboard()->setImage(MakeSymbol(quadrantStrings()));
    accept();
}

QFont TfmpicGen::SymbolFont()
{
    // The forms' "MS Sans Serif" is taken as it is mapped where its digits fit the crosses;
    // otherwise the first narrow sans face that is installed.
    const std::array faces{
        QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans Narrow"),
        QStringLiteral("WenQuanYi Zen Hei Mono"), QStringLiteral("DejaVu Sans Condensed")};
    QFont narrowest;
    int narrowestWidth = INT_MAX;
    for (const QString &face : faces) {
        QFont font(face);
        font.setPixelSize(12); // 9 pt at 96 dots per inch
        // Pure black on white, and whole-pixel advances, so a string ends exactly where its
        // measured width says and a 1 stands at the same place whatever digits come before it.
        font.setStyleStrategy(QFont::NoAntialias);
        font.setHintingPreference(QFont::PreferFullHinting);
        font.setKerning(false);
        const int width = widestDigit(font);
        if (width <= kWidestDigit)
            return font;
        if (width < narrowestWidth) {
            narrowest = font;
            narrowestWidth = width;
        }
    }
    return narrowest;
}

QImage TfmpicGen::SymbolTemplate(bool large)
{
    const SymbolLayout &layout = large ? kLarge : kSmall;
    QImage image(layout.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int x = 0; x <= layout.crossRowEnd; ++x)
        image.setPixel(x, layout.crossRow, black);
    for (int y = layout.crossColumnTop; y < layout.size.height(); ++y)
        image.setPixel(layout.crossColumn, y, black);
    return image;
}

QImage TfmpicGen::MakeSymbol(const Quadrants &quadrants)
{
    const qsizetype longest = std::max({quadrants.upperLeft.size(), quadrants.upperRight.size(),
                                        quadrants.lowerLeft.size(), quadrants.lowerRight.size()});
    const bool large = longest > kLongestSmallString;
    const SymbolLayout &layout = large ? kLarge : kSmall;
    QImage image = SymbolTemplate(large);

    const QFont font = SymbolFont();
    const QFontMetrics metrics(font, &image);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0));
    // The digits go over the template without a background box, so the cross stays whole.
    painter.setBackgroundMode(Qt::TransparentMode);
    const auto write = [&](const QString &digits, int x, int top) {
        if (!digits.isEmpty())
            painter.drawText(QPoint(x, top + metrics.ascent()), digits);
    };
    write(quadrants.upperLeft, layout.leftEnd - metrics.horizontalAdvance(quadrants.upperLeft), 0);
    write(quadrants.upperRight, layout.rightStart, 0);
    write(quadrants.lowerLeft, layout.leftEnd - metrics.horizontalAdvance(quadrants.lowerLeft),
          layout.lowerTop);
    write(quadrants.lowerRight, layout.rightStart, layout.lowerTop);
    painter.end();
    return image;
}

} // namespace tessaly
