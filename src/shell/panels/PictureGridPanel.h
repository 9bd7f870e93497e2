#pragma once

class QAction;
class QMenu;
class QTabWidget;
class QWidget;

namespace tessaly {

// The current visit's pictures: the large grid, its menu, and the page control below with the
// thumbnail grid.
struct PictureGridPanel {
    QWidget *DBCtrlGrid1 = nullptr;
    QMenu *PopupMenupic = nullptr;
    QAction *N3 = nullptr; // 删除
    QAction *N4 = nullptr; // 大图
    QTabWidget *RzPageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // " 操作区 "
    QWidget *TabSheet2 = nullptr; // "缩图记录区"
    QWidget *DBCtrlGrid2 = nullptr;
};

} // namespace tessaly
