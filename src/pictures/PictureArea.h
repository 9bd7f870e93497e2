#pragma once

#include "pictures/PictureCache.h"
#include "platform/base/Status.h"

#include <QObject>

#include <functional>

class QPlainTextEdit;

namespace tessaly {

struct PictureGridPanel;

class CtrlGrid;
class DBPictureView;
class GradientPanel;
class MainShared;
class PictureButton;
class PicturePanel;
class ThumbnailPanel;
namespace db {
class PlainTextLink;
class RecordSet;
} // namespace db

// The pictures of the current visit on the main window: the large grid of 2 x 2 panels
// (DBCtrlGrid1) and the strip of eight thumbnails (DBCtrlGrid2), both over the picture set
// ADOQueryPic and so always on the same current row; deleting, the large view, orientation marks
// and captions. The panels are named DBCtrlGrid1Panel0..3 and DBCtrlGrid2Panel0..7 and hold
// their controls under the form's names (ImageEnDBView1, ASActiveButton2, ...). The caption panel
// RzPanel20 with DBMemo2 and ASActiveButton5 exists once: it edits the current row and lies on
// the panel of that row.
class PictureArea : public QObject {
    Q_OBJECT
public:
    explicit PictureArea(MainShared &shared, PictureGridPanel &ui);
    ~PictureArea() override;

    // A new picture row belongs to the current visit.
    void ADOQueryPicNewRecord(db::RecordSet &pictures);
    // A picture changed in the large view goes into the row as it is posted.
    Status ADOQueryPicBeforePost(db::RecordSet &pictures);

    void N3Click(); // 删除
    void N4Click(); // 大图
    void ImageEnDBView1DblClick();
    void ASActiveButton2Click(); // 改变方位 (also ASActiveButton3)
    void ASActiveButton4Click(); // 添加文字说明
    void ASActiveButton5Click(); // closes the caption panel
    void ImageEnDBView2MouseEnter(int panel);
    void ImageEnDBView2MouseLeave(int panel);

    // Lays the rows onto the large grid again and paints it now (after a snapshot).
    void repaintPictureGrid();
    // The current visit changed: its pictures are shown.
    void ADOQueryMasterAfterScroll();
    // A new picture of the current visit, its picture given by fill.
    Status addPicture(const std::function<Status(db::RecordSet &)> &fill);

    CtrlGrid &DBCtrlGrid1() const { return *m_grid1; }
    CtrlGrid &DBCtrlGrid2() const { return *m_grid2; }
    PicturePanel *largePanel(int index) const;
    ThumbnailPanel *thumbnailPanel(int index) const;
    // ImageEnDBView1 of the current row's panel; null when the large grid shows no row.
    DBPictureView *currentPictureView() const;
    GradientPanel *RzPanel20() const { return m_captionPanel; }
    QPlainTextEdit *DBMemo2() const { return m_memo; }
    PictureButton *ASActiveButton5() const { return m_closeCaption; }
    bool captionPanelOpen() const { return m_captionOpen; }
    PictureCache &pictureCache() { return m_cache; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCaptionPanel();
    void showError(const Status &status);

    MainShared &m_shared;
    PictureGridPanel &m_ui;
    PictureCache m_cache;
    CtrlGrid *m_grid1 = nullptr;
    CtrlGrid *m_grid2 = nullptr;
    GradientPanel *m_captionPanel = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    PictureButton *m_closeCaption = nullptr;
    db::PlainTextLink *m_captionLink = nullptr;
    bool m_captionOpen = false;
};

} // namespace tessaly
