#pragma once

#include "pictures/CtrlGridPanel.h"

namespace tessaly {

class DBPictureView;
class PictureButton;
class PictureCache;
namespace db {
class RecordSet;
}

// A panel of the thumbnail strip: the picture, fitted, and the orientation button. No mark, no
// caption.
class ThumbnailPanel : public CtrlGridPanel {
    Q_OBJECT
public:
    ThumbnailPanel(db::RecordSet &set, PictureCache &cache, QWidget *parent = nullptr);

    DBPictureView *ImageEnDBVect1 = nullptr;  // 图像, fitted
    PictureButton *ASActiveButton3 = nullptr; // 改变方位

protected:
    void showRow() override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace tessaly
