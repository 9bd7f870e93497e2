/*
 * Shows one JPEG picture large, in a resizable dialog. The picture view fills everything above a
 * 33-pixel toolbar strip. The constructor decodes the given bytes into the view. On failure it
 * stores the status in m_loaded and leaves the view empty and the caption "大图设置". Each toolbar
 * button calls one handler that acts only on the view: doubling or halving the zoom, quarter
 * turns, fit, or zoom 100. Saving and pictureJpeg both encode whatever image the view holds at
 * that moment, at kJpegQuality.
 */
#include "pictures/TfmBigPic.h"

#include "pictures/ImageZoomView.h"
#include "pictures/PictureGlyphs.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/jpeg/JpegCodec.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessaly {

namespace {

const QColor kBackground(234, 243, 253);

} // namespace

TfmBigPic::TfmBigPic(UserDialogs &dialogs, const QByteArray &jpeg, QWidget *owner)
    : QDialog(owner), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TfmBigPic"));
    setWindowTitle(QStringLiteral("大图设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ImageEnVect1 = new ImageZoomView(this);
    ImageEnVect1->setObjectName(QStringLiteral("ImageEnVect1"));
    ImageEnVect1->setBackground(kBackground);
    // Stretch 1 gives the picture all extra height, while the strip keeps its fixed 33 pixels.
    layout->addWidget(ImageEnVect1, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(33);
    Panel1->setAutoFillBackground(true);
    QPalette strip = Panel1->palette();
    strip.setColor(QPalette::Window, kBackground);
    Panel1->setPalette(strip);
    layout->addWidget(Panel1);

    // Buttons are placed by absolute position inside the strip, not by a layout, so they keep
    // their x as the window widens.
    const auto button = [this](const char *name, int x, const QString &hint, const QPixmap &glyph,
                               void (TfmBigPic::*handler)()) {
        auto *b = new QToolButton(Panel1);
        b->setObjectName(QString::fromLatin1(name));
        // 29 high at y 2 leaves 2 pixels above and below in the 33-pixel strip.
        b->setGeometry(x, 2, 26, 29);
        b->setAutoRaise(true);
        // A click leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(QIcon(glyph));
        // The icon is shown at the glyph's own 20 x 20 size, so it is not rescaled.
        b->setIconSize(glyph.size());
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        connect(b, &QToolButton::clicked, this, handler);
        return b;
    };
    const QSize glyph(20, 20);
    SpeedButton15 = button("SpeedButton15", 270, QStringLiteral("Save"), glyphs::save(glyph), &TfmBigPic::SpeedButton15Click);
    SpeedButton1 = button("SpeedButton1", 298, QStringLiteral("放大"), glyphs::zoomIn(glyph), &TfmBigPic::SpeedButton1Click);
    SpeedButton2 = button("SpeedButton2", 324, QStringLiteral("缩小"), glyphs::zoomOut(glyph), &TfmBigPic::SpeedButton2Click);
    SpeedButton17 = button("SpeedButton17", 355, QStringLiteral("右转"), glyphs::turnRight(glyph),
                           &TfmBigPic::SpeedButton17Click);
    SpeedButton18 = button("SpeedButton18", 381, QStringLiteral("左转"), glyphs::turnLeft(glyph),
                           &TfmBigPic::SpeedButton18Click);
    SpeedButton4 = button("SpeedButton4", 418, QStringLiteral("适合窗口大小"), glyphs::fitToWindow(glyph),
                          &TfmBigPic::SpeedButton4Click);
    SpeedButton5 = button("SpeedButton5", 444, QStringLiteral("实际大小"), glyphs::actualSize(glyph),
                          &TfmBigPic::SpeedButton5Click);

    resize(783, 609);
    // Centres the window on the primary screen's free area, and stays put if there is no screen.
    // Example: 783 x 609 has centre (391, 304). On a 1920 x 1040 area with centre (959, 519), the
    // window moves to (568, 215).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Result<QImage> picture = jpeg::decode(jpeg);
    if (!picture) {
        m_loaded = picture.status();
        return;
    }
    // Moving out of the Result avoids copying the decoded image.
    const QImage image = std::move(picture).value();
    ImageEnVect1->setImage(image);
    // The size at opening; turning the picture later leaves the caption as it is.
    setWindowTitle(QStringLiteral("图像调整 大小:%1 X %2").arg(image.width()).arg(image.height()));
}

// Encodes the view's current image each call, so the result follows any turns made since opening.
Result<QByteArray> TfmBigPic::pictureJpeg() const { return jpeg::encode(ImageEnVect1->image(), kJpegQuality); }

// Example: "scan" becomes "scan.jpg".
QString TfmBigPic::savedFileName(const QString &chosen) { return chosen + QStringLiteral(".jpg"); }

void TfmBigPic::SpeedButton15Click()
{
    const QString chosen = m_dialogs.saveFileName(QStringLiteral("保存图像"),
                                                  QStringLiteral("JPEG Bitmap (JPG) (*.jpg)"), QString(),
                                                  UserDialogs::Replacing::Ask);
    // An empty name ends the save without writing anything.
    if (chosen.isEmpty())
        return;
    // An encoding or write failure is reported through the user dialogs, and the window stays
    // open.
    if (Status s = jpeg::encodeToFile(ImageEnVect1->image(), kJpegQuality, savedFileName(chosen)); !s)
        m_dialogs.error(s.error());
}

void TfmBigPic::keyPressEvent(QKeyEvent *event)
{
    // There is no Cancel: only the close box ends the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Each press doubles the zoom, e.g. 100 to 200 to 400. The next handler halves it.
void TfmBigPic::SpeedButton1Click() { ImageEnVect1->setZoom(ImageEnVect1->zoom() * 2); }
void TfmBigPic::SpeedButton2Click() { ImageEnVect1->setZoom(ImageEnVect1->zoom() / 2); }
void TfmBigPic::SpeedButton17Click() { ImageEnVect1->turnRight(); }
void TfmBigPic::SpeedButton18Click() { ImageEnVect1->turnLeft(); }
void TfmBigPic::SpeedButton4Click() { ImageEnVect1->fit(); }
// Zoom 100 is what the button labelled "实际大小" sets.
void TfmBigPic::SpeedButton5Click() { ImageEnVect1->setZoom(100); }

} // namespace tessaly
