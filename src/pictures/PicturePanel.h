#pragma once

#include "pictures/CtrlGridPanel.h"

class QLabel;

namespace tessaly {

class DBPictureView;
class PictureButton;
class PictureCache;
namespace db {
class RecordSet;
}

// A panel of the large picture grid: the picture, its orientation mark (small, and enlarged
// while the pointer is over it), the two image buttons and the caption strip. The controls
// other than the picture lie on the picture view, placed relative to it; the buttons keep to its
// top right corner and the caption strip to its bottom edge.
class PicturePanel : public CtrlGridPanel {
    Q_OBJECT
public:
    PicturePanel(db::RecordSet &set, PictureCache &cache, QWidget *parent = nullptr);

    DBPictureView *ImageEnDBView1 = nullptr; // 图像, fitted
    DBPictureView *ImageEnDBView2 = nullptr; // 方向, stretched
    DBPictureView *ImageEnDBView3 = nullptr; // 方向 at actual size, hidden
    PictureButton *ASActiveButton2 = nullptr; // 改变方位
    PictureButton *ASActiveButton4 = nullptr; // 添加文字说明
    QLabel *DBText1 = nullptr;               // 说明

protected:
    void showRow() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    db::RecordSet &m_set;
};

} // namespace tessaly
