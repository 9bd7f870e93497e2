#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QString>

#include <array>

class QPushButton;
class QToolButton;

namespace tessaly {

// "符号生成": the user presses the teeth of the four quadrants and gets a tooth-position symbol,
// the chosen tooth numbers written around a black cross on a white bitmap. The symbol leaves the
// dialog only through the clipboard: opening empties it, "确定" puts the bitmap there, any other
// way of closing leaves it empty. Callers create it per use, run it modally and read the clipboard.
class TfmpicGen : public QDialog {
    Q_OBJECT
public:
    explicit TfmpicGen(QWidget *owner = nullptr);

    // Quadrant strings as they are written: the left ones from the highest tooth down to 1, the
    // right ones from 1 up, so that each 1 stands next to the vertical line.
    struct Quadrants {
        QString upperLeft;
        QString upperRight;
        QString lowerLeft;
        QString lowerRight;
    };

    // The quadrant strings of the toggles that are down now.
    Quadrants quadrantStrings() const;

    // The symbol for these strings: the small 57 x 27 cross while no string is longer than four
    // digits, the large 107 x 34 cross otherwise.
    static QImage MakeSymbol(const Quadrants &quadrants);
    // The bare cross the symbol is drawn on.
    static QImage SymbolTemplate(bool large);
    // The face the tooth numbers are written in: 9 pt on the 96-dpi bitmap, no antialiasing.
    static QFont SymbolFont();

private Q_SLOTS:
    void Button1Click();

private:
    using Quadrant = std::array<QToolButton *, 8>; // tooth 1 first

    void FormCreate();
    static QString Collect(const Quadrant &toggles);

    Quadrant m_zs{};
    Quadrant m_ys{};
    Quadrant m_zx{};
    Quadrant m_yx{};
    QPushButton *m_button1 = nullptr;
};

} // namespace tessaly
