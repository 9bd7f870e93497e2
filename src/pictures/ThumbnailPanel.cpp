/*
 * Builds one thumbnail-strip panel: a fitted view of field "图像" with an orientation button at the
 * panel's top right. resizeEvent keeps both placed from the panel size, and showRow binds the view
 * to the panel's row or hides it.
 */
#include "pictures/ThumbnailPanel.h"

#include "controls/PictureButton.h"
#include "pictures/DBPictureView.h"
#include "pictures/PictureGlyphs.h"

namespace tessaly {

ThumbnailPanel::ThumbnailPanel(db::RecordSet &set, PictureCache &cache, QWidget *parent)
    : CtrlGridPanel(parent)
{
    ImageEnDBVect1 = new DBPictureView(set, QStringLiteral("图像"), cache, this);
    ImageEnDBVect1->setObjectName(QStringLiteral("ImageEnDBVect1"));
    ImageEnDBVect1->setFit(PictureFit::Fit);
    ImageEnDBVect1->setBackground(QColor(234, 243, 253));
    ImageEnDBVect1->setGeometry(3, 2, 71, 52);
    ImageEnDBVect1->setAccessibleName(QStringLiteral("图像"));

    ASActiveButton3 = new PictureButton(this);
    ASActiveButton3->setObjectName(QStringLiteral("ASActiveButton3"));
    ASActiveButton3->setHint(QStringLiteral("改变方位"));
    ASActiveButton3->setPicture(glyphs::orientation(QSize(13, 13)));
    ASActiveButton3->setCursor(Qt::PointingHandCursor);
    ASActiveButton3->setGeometry(58, 2, 13, 13);

    resize(77, 57);
    showRow();
}

void ThumbnailPanel::resizeEvent(QResizeEvent *event)
{
    CtrlGridPanel::resizeEvent(event);
    // Example: 77 x 57 gives 71 x 52, the constructor's size.
    ImageEnDBVect1->setGeometry(3, 2, std::max(0, width() - 6), std::max(0, height() - 5));
    // 77 - 19 = 58, the constructor's x.
    ASActiveButton3->setGeometry(width() - 19, 2, 13, 13);
}

void ThumbnailPanel::showRow()
{
    // -1 leaves the view without a record when the panel isn't live.
    ImageEnDBVect1->setRow(isLive() ? row() : -1);
    ImageEnDBVect1->setVisible(isLive());
    ASActiveButton3->setVisible(isLive());
}

} // namespace tessaly
