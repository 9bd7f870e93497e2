/*
 * Builds one panel of the large picture grid. The picture view, bound to field "图像", holds every
 * other control as its child: a small stretched view of field "方向", a hidden actual-size view of
 * the same field, two image buttons and a black caption strip. The constructor creates them in
 * stacking order and ends with showRow, so a new panel already shows its row's state. resizeEvent
 * re-places the children from the picture view's own size, and showRow moves all three views to
 * one row and refills the caption.
 */
#include "pictures/PicturePanel.h"

#include "controls/PictureButton.h"
#include "pictures/DBPictureView.h"
#include "pictures/PictureGlyphs.h"
#include "platform/database/RecordSet.h"

#include <QLabel>

namespace tessaly {

namespace {

// The same pale blue is used behind the large picture in TfmBigPic.
const QColor kPictureBackground(234, 243, 253);

// Pointing-hand cursor marks the button as clickable.
PictureButton *imageButton(QWidget *parent, const char *name, const QString &hint, const QPixmap &picture)
{
    auto *button = new PictureButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setHint(hint);
    button->setPicture(picture);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PicturePanel::PicturePanel(db::RecordSet &set, PictureCache &cache, QWidget *parent)
    : CtrlGridPanel(parent), m_set(set)
{
    ImageEnDBView1 = new DBPictureView(set, QStringLiteral("图像"), cache, this);
    ImageEnDBView1->setObjectName(QStringLiteral("ImageEnDBView1"));
    ImageEnDBView1->setFit(PictureFit::Fit);
    ImageEnDBView1->setBackground(kPictureBackground);
    ImageEnDBView1->setWriteQuality(100);
    // 304 x 231 is the 312 x 239 panel less a 4-pixel border on each side, as resizeEvent computes
    // it.
    ImageEnDBView1->setGeometry(4, 4, 304, 231);
    ImageEnDBView1->setAccessibleName(QStringLiteral("图像"));

    // Parented to the picture view, so (1, 1) is its top left corner, and it is hidden whenever
    // the picture view is.
    ImageEnDBView2 = new DBPictureView(set, QStringLiteral("方向"), cache, ImageEnDBView1);
    ImageEnDBView2->setObjectName(QStringLiteral("ImageEnDBView2"));
    ImageEnDBView2->setFit(PictureFit::Stretch);
    ImageEnDBView2->setBackground(Qt::white);
    ImageEnDBView2->setGeometry(1, 1, 65, 27);
    ImageEnDBView2->setAccessibleName(QStringLiteral("方向"));

    DBText1 = new QLabel(ImageEnDBView1);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setWordWrap(true);
    DBText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DBText1->setAutoFillBackground(true);
    QPalette strip = DBText1->palette();
    strip.setColor(QPalette::Window, Qt::black);
    strip.setColor(QPalette::WindowText, Qt::white);
    DBText1->setPalette(strip);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    DBText1->setFont(font);

    ASActiveButton2 = imageButton(ImageEnDBView1, "ASActiveButton2", QStringLiteral("改变方位"),
                                  glyphs::orientation(QSize(13, 13)));
    ASActiveButton4 = imageButton(ImageEnDBView1, "ASActiveButton4", QStringLiteral("添加文字说明"),
                                  glyphs::caption(QSize(14, 14)));

    // Last, so it lies over the others while it is shown.
    ImageEnDBView3 = new DBPictureView(set, QStringLiteral("方向"), cache, ImageEnDBView1);
    ImageEnDBView3->setObjectName(QStringLiteral("ImageEnDBView3"));
    ImageEnDBView3->setFit(PictureFit::ActualSize);
    ImageEnDBView3->setBackground(Qt::white);
    ImageEnDBView3->setGeometry(64, 0, 104, 40);
    ImageEnDBView3->setAccessibleName(QStringLiteral("方向"));
    ImageEnDBView3->hide();

    resize(312, 239);
    showRow();
}

void PicturePanel::resizeEvent(QResizeEvent *event)
{
    CtrlGridPanel::resizeEvent(event);
    // The std::max guards keep the size at zero or more when the panel is under 8 pixels. Example:
    // at 312 x 239 the view is 304 x 231. The buttons then sit at x 272 and 287, and the caption
    // strip's top is at y 217.
    ImageEnDBView1->setGeometry(4, 4, std::max(0, width() - 8), std::max(0, height() - 8));
    const int w = ImageEnDBView1->width();
    const int h = ImageEnDBView1->height();
    ASActiveButton2->setGeometry(w - 32, 4, 13, 13);
    ASActiveButton4->setGeometry(w - 17, 4, 14, 14);
    DBText1->setGeometry(0, h - 14, w, 15);
}

void PicturePanel::showRow()
{
    // A panel that isn't live shows no record: -1 is passed to every view.
    const int shownRow = isLive() ? row() : -1;
    ImageEnDBView1->setRow(shownRow);
    ImageEnDBView2->setRow(shownRow);
    ImageEnDBView3->setRow(shownRow);
    // The enlarged mark is hidden so it can't stay up on a panel with no record.
    if (!isLive())
        ImageEnDBView3->hide();
    // Hiding the picture view also hides the marks, buttons and caption, since they are its
    // children.
    ImageEnDBView1->setVisible(isLive());
    // The field index is looked up by name on each call. Row -1 gives an empty caption.
    const QString text = shownRow >= 0 ? m_set.valueAt(shownRow, m_set.fieldIndex(u"说明")).toString() : QString();
    // Skips setText, and the repaint it brings, when the caption is unchanged.
    if (DBText1->text() != text)
        DBText1->setText(text);
}

} // namespace tessaly
