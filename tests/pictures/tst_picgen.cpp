// The tooth-position symbol dialog: its toggles, the bitmap it leaves on the clipboard, and the
// clipboard after every way of closing it.

#include "pictures/TfmpicGen.h"
#include "platform/text/Fonts.h"

#include <QClipboard>
#include <QFrame>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tessaly;

namespace {

// Where things lie on the two crosses, written out here rather than taken from the dialog.
struct Cross {
    // Pixel size of the whole symbol bitmap. symbol() and alignment() require the clipboard image
    // to be exactly this size.
    int width, height;
    int row, rowEnd;       // horizontal line: columns 0..rowEnd
    int column, columnTop; // vertical line: rows columnTop..height-1
    // Left-quadrant strings end at column leftEnd and right-quadrant strings start at column
    // rightStart. lowerTop is the top row of the lower strings.
    int leftEnd, rightStart, lowerTop;
};
// In the small cross, the horizontal line is row 13, columns 0 to 56 (the full width of 57). The
// vertical line is column 28, rows 0 to 26 (the full height). Left strings end at 26, right
// strings start at 30, and lower strings start at row 14.
constexpr Cross kSmall{57, 27, 13, 56, 28, 0, 26, 30, 14};
// In the large cross, the horizontal line runs to column 105, so column 106 on row 16 stays white.
// The vertical line at column 52 starts at row 1, so (52,0) stays white. symbol() checks both
// pixels.
constexpr Cross kLarge{107, 34, 16, 105, 52, 1, 50, 56, 17};

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// True for a pixel on either line. In kSmall, (28,5) lies on the vertical line and (40,13) on the
// horizontal one. In kLarge, (106,16) is off the cross because rowEnd is 105.
bool onCross(const Cross &c, int x, int y)
{
    return (y == c.row && x <= c.rowEnd) || (x == c.column && y >= c.columnTop);
}

// The box a quadrant's digits must stay in: up to the line end / from the line start, above the
// horizontal line / from the lower text's top down. A glyph may overhang its advance by one
// pixel (the foot of a 2), which still leaves a white column beside the vertical line.
QRect quadrantBox(const Cross &c, const QString &prefix)
{
    // The first letter of a prefix picks the side ('z' is left) and the second picks the half ('s'
    // is upper). So "zx" is the lower-left quadrant and "ys" the upper-right.
    const bool left = prefix.startsWith(u'z');
    const bool upper = prefix.endsWith(u's');
    // Worked for kSmall: the upper-right box is x 29..56, y 0..12. The lower-left box is x 0..26,
    // y 14..26. Column 29 is the one-pixel overhang allowed before rightStart.
    const int x0 = left ? 0 : c.rightStart - 1;
    const int x1 = left ? c.leftEnd : c.width - 1;
    const int y0 = upper ? 0 : c.lowerTop;
    const int y1 = upper ? c.row - 1 : c.height - 1;
    return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// Bounding box of the black pixels in a region, the cross left out.
QRect inkBox(const QImage &image, const Cross &c, const QRect &region)
{
    // A default QRect is empty, and uniting unit rectangles grows it. A region with no black
    // pixels therefore returns an empty box, which callers test with isEmpty().
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            // Cross pixels are skipped because the lines run through the quadrant boxes' edges.
            // Only exact black counts as ink, so a grey pixel would not widen the box.
            if (!onCross(c, x, y) && image.pixel(x, y) == kBlack)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Returns an empty string when the images match. Sizes are checked first so the pixel loop never
// reads past the smaller image. After that, the first mismatch is reported in row-major order.
QString firstDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("first difference at %1,%2").arg(x).arg(y);
        }
    }
    return {};
}

// The symbol as it should be: the cross of the table, each string at its place in the symbol face.
QImage expectedSymbol(const Cross &c, const QString &upperLeft, const QString &upperRight,
                      const QString &lowerLeft, const QString &lowerRight)
{
    // Uses RGB32, the same format symbolFor converts the clipboard image to, so firstDifference
    // compares pixel values like with like.
    QImage image(c.width, c.height, QImage::Format_RGB32);
    image.fill(kWhite);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (onCross(c, x, y))
                image.setPixel(x, y, kBlack);
        }
    }
    // Uses the dialog's own symbol font so the glyph shapes match. The metrics are bound to the
    // image, so advances follow the image's resolution and not the screen's.
    const QFont font = TfmpicGen::SymbolFont();
    const QFontMetrics metrics(font, &image);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText places text by its baseline, so adding the ascent puts the top of the text cell at
    // 'top'.
    const auto write = [&](const QString &text, int x, int top) {
        painter.drawText(QPoint(x, top + metrics.ascent()), text);
    };
    // Left strings are right-aligned: a string with an advance of 18 in the small cross starts at
    // 26 - 18 = 8 and ends at 26. An empty string has no advance and draws nothing.
    write(upperLeft, c.leftEnd - metrics.horizontalAdvance(upperLeft), 0);
    write(upperRight, c.rightStart, 0);
    write(lowerLeft, c.leftEnd - metrics.horizontalAdvance(lowerLeft), c.lowerTop);
    write(lowerRight, c.rightStart, c.lowerTop);
    return image;
}

// Builds toggle object names in the order given, so teeth("zs", {6, 1, 3}) yields "zs6", "zs1",
// "zs3". This lets rows press teeth out of order.
QStringList teeth(const QString &prefix, std::initializer_list<int> numbers)
{
    QStringList names;
    for (int n : numbers)
        names << prefix + QString::number(n);
    return names;
}

} // namespace

// Each slot tests the dialog from a fresh instance. symbolFor returns the clipboard image that
// results from pressing the given toggles.
class TestPicGen : public QObject {
    Q_OBJECT

private:
    // Opens the dialog, presses the toggles in this order and then "确定"; the clipboard's bitmap.
    QImage symbolFor(const QStringList &pressed);

private Q_SLOTS:
    void initTestCase();
    void init();
    void window();
    void toggles_data();
    void toggles();
    void symbolFontFitsTheCrosses();
    void symbol_data();
    void symbol();
    void alignment_data();
    void alignment();
    void clipboard_data();
    void clipboard();
};

void TestPicGen::initTestCase()
{
    // Runs once, before any dialog is constructed.
    installFontsAndTranslations();
}

void TestPicGen::init()
{
    // Known text is placed on the clipboard before each test. clipboard() can then tell that
    // constructing the dialog empties it, rather than finding it empty already.
    QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
}

QImage TestPicGen::symbolFor(const QStringList &pressed)
{
    // A new dialog each call, so every toggle starts up whatever earlier calls pressed.
    TfmpicGen dialog;
    dialog.show();
    for (const QString &name : pressed) {
        auto *toggle = dialog.findChild<QToolButton *>(name);
        if (!toggle)
            qFatal("no toggle %s", qPrintable(name));
        // Each click flips a checkable toggle. A name listed twice therefore leaves that toggle up
        // again.
        QTest::mouseClick(toggle, Qt::LeftButton);
    }
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    // Aborts the whole run, not just one row, because the clipboard image that follows would not
    // belong to this press sequence.
    if (dialog.isVisible() || dialog.result() != QDialog::Accepted)
        qFatal("确定 did not close the dialog");
    // Converted so every pixel can be compared exactly with kBlack, kWhite and the RGB32
    // reference, whatever format the clipboard returns.
    return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
}

void TestPicGen::window()
{
    TfmpicGen dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("符号生成"));
    QCOMPARE(dialog.size(), QSize(346, 122));
    // Equal minimum and maximum sizes keep the dialog at its fixed 346 by 122.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // The title bar may offer only the close box.
    QVERIFY(
        !(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    auto *panel = dialog.findChild<QFrame *>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(36, 24, 272, 42));
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(241, 249, 254));

    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("Button1"));
    QVERIFY(ok);
    QCOMPARE(ok->geometry(), QRect(235, 81, 75, 25));
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QCOMPARE(ok->accessibleName(), QStringLiteral("确定"));
    QVERIFY(ok->isDefault());
}

void TestPicGen::toggles_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("row");
    // Columns are listed for tooth 1 first. On the left they fall from 116 to 0, so tooth 8 sits
    // at the outer edge. On the right they rise from 140, leaving a gap in the middle.
    QTest::addColumn<QList<int>>("columns"); // of teeth 1 to 8
    const QList<int> left{116, 99, 82, 66, 49, 33, 16, 0};
    const QList<int> right{140, 156, 173, 189, 206, 222, 239, 256};
    QTest::newRow("upper left runs 8 to 1 towards the middle") << "zs" << 0 << left;
    QTest::newRow("upper right runs 1 to 8 from the middle") << "ys" << 0 << right;
    QTest::newRow("lower left runs 8 to 1 towards the middle") << "zx" << 24 << left;
    QTest::newRow("lower right runs 1 to 8 from the middle") << "yx" << 24 << right;
}

void TestPicGen::toggles()
{
    QFETCH(QString, prefix);
    QFETCH(int, row);
    QFETCH(QList<int>, columns);

    TfmpicGen dialog;
    auto *panel = dialog.findChild<QFrame *>(QStringLiteral("Panel1"));
    for (int tooth = 1; tooth <= 8; ++tooth) {
        const QString name = prefix + QString::number(tooth);
        auto *toggle = dialog.findChild<QToolButton *>(name);
        QVERIFY2(toggle, qPrintable(name));
        QCOMPARE(toggle->parentWidget(), panel);
        // Every toggle is 15 by 17. For example, zx3 must lie at (82,24) and ys8 at (256,0).
        QCOMPARE(toggle->geometry(), QRect(columns[tooth - 1], row, 15, 17));
        QCOMPARE(toggle->text(), QString::number(tooth));
        QCOMPARE(toggle->accessibleName(), QString::number(tooth));
        QVERIFY(toggle->isCheckable());
        QVERIFY2(!toggle->isChecked(), "every toggle is up when the dialog opens");
        // With no focus, clicking a toggle never takes focus from the default button, so Enter
        // still reaches it.
        QCOMPARE(toggle->focusPolicy(), Qt::NoFocus);
        QCOMPARE(toggle->palette().color(QPalette::ButtonText), QColor(128, 64, 64));
        QVERIFY(toggle->font().bold());
    }
}

// The limit of 6 pixels per digit gives 4 × 6 = 24 ≤ 26 for the small cross and 8 × 6 = 48 ≤ 50
// for the large.
void TestPicGen::symbolFontFitsTheCrosses()
{
    // Four digits must fit the 26 pixels beside the small cross and eight the 50 beside the large.
    const QFont font = TfmpicGen::SymbolFont();
    // Without antialiasing, glyph pixels come out pure black or white, which symbol() requires of
    // every pixel.
    QVERIFY(font.styleStrategy() & QFont::NoAntialias);
    // A one-pixel image gives metrics at image resolution, the same basis expectedSymbol uses.
    QImage probe(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(font, &probe);
    for (char16_t digit = u'1'; digit <= u'8'; ++digit)
        QVERIFY2(metrics.horizontalAdvance(QChar(digit)) <= 6,
                 qPrintable(QStringLiteral("digit %1 is %2 pixels wide in %3")
                                .arg(QChar(digit))
                                .arg(metrics.horizontalAdvance(QChar(digit)))
                                .arg(QFontInfo(font).family())));
}

void TestPicGen::symbol_data()
{
    QTest::addColumn<QStringList>("pressed");
    QTest::addColumn<bool>("large");
    // upper left, upper right, lower left, lower right
    QTest::addColumn<QStringList>("strings");

    // Strings are in quadrant order. Left quadrants read from high tooth to low and right
    // quadrants from low to high, whatever order the toggles were pressed.
    QTest::newRow("no toggle gives the bare small cross")
        << QStringList{} << false << QStringList{"", "", "", ""};
    QTest::newRow("upper right 1 3 6 reads 136")
        << teeth("ys", {1, 3, 6}) << false << QStringList{"", "136", "", ""};
    QTest::newRow("upper left 1 3 6 reads 631 whatever the order pressed")
        << teeth("zs", {6, 1, 3}) << false << QStringList{"631", "", "", ""};
    QTest::newRow("lower left 2 8 reads 82")
        << teeth("zx", {2, 8}) << false << QStringList{"", "", "82", ""};
    QTest::newRow("lower right 7 2 4 reads 247")
        << teeth("yx", {7, 2, 4}) << false << QStringList{"", "", "", "247"};
    QTest::newRow("four in every quadrant stays small")
        << teeth("zs", {1, 2, 3, 4}) + teeth("ys", {5, 6, 7, 8}) + teeth("zx", {1, 3, 5, 7})
               + teeth("yx", {2, 4, 6, 8})
        << false << QStringList{"4321", "5678", "7531", "2468"};
    // More than four teeth in any one quadrant switches the whole symbol to kLarge, including
    // quadrants with a single digit.
    QTest::newRow("five in one quadrant makes all four large")
        << teeth("ys", {1, 2, 3, 4, 5}) + teeth("zs", {1}) + teeth("zx", {8}) + teeth("yx", {3})
        << true << QStringList{"1", "12345", "8", "3"};
    QTest::newRow("all eight upper left read 87654321")
        << teeth("zs", {1, 2, 3, 4, 5, 6, 7, 8}) << true << QStringList{"87654321", "", "", ""};
    QTest::newRow("all 32 down")
        << teeth("zs", {1, 2, 3, 4, 5, 6, 7, 8}) + teeth("ys", {1, 2, 3, 4, 5, 6, 7, 8})
               + teeth("zx", {1, 2, 3, 4, 5, 6, 7, 8}) + teeth("yx", {1, 2, 3, 4, 5, 6, 7, 8})
        << true << QStringList{"87654321", "12345678", "87654321", "12345678"};
    QTest::newRow("a toggle pressed twice is up again")
        << teeth("ys", {1, 2, 2}) << false << QStringList{"", "1", "", ""};
}

void TestPicGen::symbol()
{
    QFETCH(QStringList, pressed);
    QFETCH(bool, large);
    QFETCH(QStringList, strings);
    const QString &upperLeft = strings[0];
    const QString &upperRight = strings[1];
    const QString &lowerLeft = strings[2];
    const QString &lowerRight = strings[3];
    // The expected template decides the bitmap size and every position checked below.
    const Cross &c = large ? kLarge : kSmall;

    const QImage image = symbolFor(pressed);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(c.width, c.height));

    // The cross, one pixel wide, exactly where it belongs; pure black on white everywhere.
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Any grey pixel fails, which would catch antialiased text or lines.
            QVERIFY2(pixel == kBlack || pixel == kWhite,
                     qPrintable(QStringLiteral("grey pixel at %1,%2").arg(x).arg(y)));
            if (onCross(c, x, y))
                QVERIFY2(pixel == kBlack,
                         qPrintable(QStringLiteral("cross broken at %1,%2").arg(x).arg(y)));
        }
    }
    // The pixel loop only checks that cross pixels are black. These two lines confirm that the
    // large cross's lines stop where the table says.
    if (large) {
        QCOMPARE(image.pixel(106, 16), kWhite);
        QCOMPARE(image.pixel(52, 0), kWhite);
    }

    // Each string's digits stay inside its own quadrant; an empty string draws nothing.
    const QList<std::pair<QString, QString>> quadrants{{QStringLiteral("zs"), upperLeft},
                                                       {QStringLiteral("ys"), upperRight},
                                                       {QStringLiteral("zx"), lowerLeft},
                                                       {QStringLiteral("yx"), lowerRight}};
    // Counts black off-cross pixels lying outside every box whose quadrant has a string. An empty
    // quadrant's box does not count, so stray ink there fails.
    int inkOutside = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (onCross(c, x, y) || image.pixel(x, y) != kBlack)
                continue;
            bool inside = false;
            for (const auto &[prefix, digits] : quadrants)
                inside = inside || (!digits.isEmpty() && quadrantBox(c, prefix).contains(x, y));
            inkOutside += inside ? 0 : 1;
        }
    }
    QCOMPARE(inkOutside, 0);
    // Each quadrant's box holds ink exactly when its string is non-empty.
    for (const auto &[prefix, digits] : quadrants)
        QCOMPARE(inkBox(image, c, quadrantBox(c, prefix)).isEmpty(), digits.isEmpty());

    // Finally the whole bitmap must equal the reference drawn from the table and font.
    const QString difference =
        firstDifference(image, expectedSymbol(c, upperLeft, upperRight, lowerLeft, lowerRight));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPicGen::alignment_data()
{
    // Every string here begins (right quadrants) or ends (left quadrants) with tooth 1, so its
    // edge next to the vertical line must be where a lone 1 has it.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("pressed");
    QTest::addColumn<QStringList>("lone1"); // the same quadrant with only tooth 1, same template
    QTest::addColumn<bool>("large");

    // 26 and 30 are kSmall's leftEnd and rightStart. The large rows use 50 and 56 from kLarge.
    QTest::newRow("upper left 631 ends at 26")
        << "zs" << teeth("zs", {1, 3, 6}) << teeth("zs", {1}) << false;
    QTest::newRow("lower left 4321 ends at 26")
        << "zx" << teeth("zx", {1, 2, 3, 4}) << teeth("zx", {1}) << false;
    QTest::newRow("upper right 1234 starts at 30")
        << "ys" << teeth("ys", {1, 2, 3, 4}) << teeth("ys", {1}) << false;
    QTest::newRow("lower right 136 starts at 30")
        << "yx" << teeth("yx", {1, 3, 6}) << teeth("yx", {1}) << false;
    QTest::newRow("upper left 87654321 ends at 50")
        << "zs" << teeth("zs", {1, 2, 3, 4, 5, 6, 7, 8})
        << teeth("zs", {1}) + teeth("ys", {1, 2, 3, 4, 5}) << true;
    QTest::newRow("lower left 54321 ends at 50")
        << "zx" << teeth("zx", {1, 2, 3, 4, 5}) << teeth("zx", {1}) + teeth("yx", {1, 2, 3, 4, 5})
        << true;
    QTest::newRow("upper right 12345678 starts at 56")
        << "ys" << teeth("ys", {1, 2, 3, 4, 5, 6, 7, 8})
        << teeth("ys", {1}) + teeth("zs", {1, 2, 3, 4, 5}) << true;
    QTest::newRow("lower right 12345 starts at 56")
        << "yx" << teeth("yx", {1, 2, 3, 4, 5}) << teeth("yx", {1}) + teeth("zx", {1, 2, 3, 4, 5})
        << true;
}

void TestPicGen::alignment()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, pressed);
    QFETCH(QStringList, lone1);
    QFETCH(bool, large);
    const Cross &c = large ? kLarge : kSmall;
    const bool left = prefix.startsWith(u'z');

    const QImage image = symbolFor(pressed);
    const QImage reference = symbolFor(lone1);
    QCOMPARE(image.size(), QSize(c.width, c.height));
    QCOMPARE(reference.size(), QSize(c.width, c.height));
    const QRect ink = inkBox(image, c, quadrantBox(c, prefix));
    const QRect inkOf1 = inkBox(reference, c, quadrantBox(c, prefix));
    QVERIFY(!ink.isEmpty());
    QVERIFY(!inkOf1.isEmpty());
    // A wider ink box shows that more than one digit was drawn.
    QVERIFY2(ink.width() > inkOf1.width(), "the longer string is wider");
    if (left) {
        // The final tooth 1 of a left string must end on the same column as a lone 1.
        QCOMPARE(ink.right(), inkOf1.right());
        // Right-aligned at the line end: the ink of the final 1 stops just before it.
        QVERIFY2(ink.right() < c.leftEnd && ink.right() >= c.leftEnd - 4,
                 qPrintable(QString::number(ink.right())));
        // Positive left ink means the leading digit was not clipped at column 0.
        QVERIFY2(ink.left() > 0, "the string is not cut off at the left edge");
    } else {
        QCOMPARE(ink.left(), inkOf1.left());
        // For kSmall the first ink column must fall within 30..33, and for kLarge within 56..59.
        QVERIFY2(ink.left() >= c.rightStart && ink.left() <= c.rightStart + 3,
                 qPrintable(QString::number(ink.left())));
        // Ink stopping before the last column means the trailing digit was not clipped.
        QVERIFY2(ink.right() < c.width - 1, "the string is not cut off at the right edge");
    }
}

void TestPicGen::clipboard_data()
{
    // closeBy names how the dialog is closed. bitmap says whether that way accepts it and leaves
    // an image.
    QTest::addColumn<QString>("closeBy");
    QTest::addColumn<bool>("bitmap");
    QTest::newRow("确定 leaves exactly the bitmap") << "确定" << true;
    QTest::newRow("Enter presses 确定") << "Enter" << true;
    QTest::newRow("close box leaves the clipboard empty") << "close box" << false;
    QTest::newRow("Escape leaves the clipboard empty") << "Escape" << false;
}

void TestPicGen::clipboard()
{
    QFETCH(QString, closeBy);
    QFETCH(bool, bitmap);
    QClipboard *clipboard = QGuiApplication::clipboard();
    // init's text is still present, so the emptiness checked next can only come from the
    // constructor.
    QCOMPARE(clipboard->text(), QStringLiteral("stale"));

    TfmpicGen dialog;
    // Construction alone, before show, clears the clipboard.
    QVERIFY2(clipboard->text().isEmpty(), "opening empties the clipboard");
    QVERIFY(clipboard->image().isNull());

    dialog.show();
    // Waiting for exposure makes sure the clicks and key presses reach a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // ys3 is pressed in every row. Accepting then has a symbol to copy, and rejecting shows that
    // pressing alone puts nothing on the clipboard.
    QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("ys3")), Qt::LeftButton);
    if (closeBy == QStringLiteral("确定"))
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("Button1")),
                          Qt::LeftButton);
    else if (closeBy == QStringLiteral("Enter"))
        QTest::keyClick(&dialog, Qt::Key_Return);
    else if (closeBy == QStringLiteral("Escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    // 确定 and Enter must accept the dialog; the close box and Escape must reject it.
    QCOMPARE(dialog.result(), bitmap ? int(QDialog::Accepted) : int(QDialog::Rejected));

    // An emptied clipboard may have no data at all.
    const QMimeData *data = clipboard->mimeData();
    // Guards against a null QMimeData so formats is simply empty.
    const QStringList formats = data ? data->formats() : QStringList();
    if (bitmap) {
        QVERIFY(data);
        QVERIFY(data->hasImage());
        // Exactly one format, so accepting puts the image alone on the clipboard, with no text
        // alongside.
        QVERIFY2(formats.size() == 1, qPrintable(formats.join(u',')));
        // One tooth in one quadrant keeps the small template, 57 by 27.
        QCOMPARE(clipboard->image().size(), QSize(57, 27));
    } else {
        QVERIFY2(formats.isEmpty(), qPrintable(formats.join(u',')));
        QVERIFY(clipboard->image().isNull());
    }
    // No closing route leaves text, including the stale text from init.
    QVERIFY(clipboard->text().isEmpty());
}

// Generates main, which creates the application object the dialogs and clipboard need, and runs
// every private slot in order.
QTEST_MAIN(TestPicGen)
#include "tst_picgen.moc"
