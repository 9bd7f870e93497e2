#pragma once

#include <QPixmap>
#include <QSize>

// The small pictures of the picture area's image buttons and of the large view's toolbar, drawn
// at run time so the program carries no image files.
namespace tessaly::glyphs {

QPixmap orientation(QSize size); // 改变方位: a small cross of quadrants
QPixmap caption(QSize size);     // 添加文字说明: lines of text
QPixmap close(QSize size);       // closes the caption panel

QPixmap save(QSize size);
QPixmap zoomIn(QSize size);
QPixmap zoomOut(QSize size);
QPixmap turnRight(QSize size);
QPixmap turnLeft(QSize size);
QPixmap fitToWindow(QSize size);
QPixmap actualSize(QSize size);

} // namespace tessaly::glyphs
