/*
 * Ties the visit's picture record set (ADOQueryPic) to two control grids of panels built over that
 * one set, and handles the picture actions: deleting the current row, opening its picture in a
 * modal large view, stamping an orientation mark made by a generator dialog, and editing a
 * caption. The constructor installs the set's new-row and before-post hooks, builds each grid's
 * panels through a factory that connects their buttons and views, and connects the menu actions
 * and the visit set's scrolls. Every panel draws through the one PictureCache, whose decode box
 * follows the first large view's size through eventFilter. A single caption panel is moved onto
 * whichever large panel is current.
 */
#include "pictures/PictureArea.h"

#include "controls/PictureButton.h"
#include "pictures/CtrlGrid.h"
#include "pictures/DBPictureView.h"
#include "pictures/GradientPanel.h"
#include "pictures/PictureGlyphs.h"
#include "pictures/PicturePanel.h"
#include "pictures/TfmBigPic.h"
#include "pictures/TfmpicGen.h"
#include "pictures/ThumbnailPanel.h"
#include "platform/database/RecordSet.h"
#include "platform/dbcontrols/FieldLink.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/jpeg/JpegCodec.h"
#include "shell/AppContext.h"
#include "shell/MainShared.h"
#include "shell/SessionRights.h"
#include "shell/TqimuDM.h"
#include "shell/panels/PictureGridPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QPlainTextEdit>
#include <QWidget>

namespace tessaly {

// The QObject parent is the main window, so the area is deleted with it; shared and ui are held by
// reference and must outlive it.
PictureArea::PictureArea(MainShared &shared, PictureGridPanel &ui) : QObject(shared.window), m_shared(shared), m_ui(ui)
{
    db::RecordSet &pictures = shared.ADOQueryPic;

    // Both hooks capture this, so they call into this area for as long as the set keeps them.
    pictures.onNewRecord = [this](db::RecordSet &set) { ADOQueryPicNewRecord(set); };
    pictures.beforePost = [this](db::RecordSet &set) { return ADOQueryPicBeforePost(set); };

    // The factory runs once per panel slot; index is captured so a hover on a panel acts on that
    // same panel later.
    m_grid1 = new CtrlGrid(ui.DBCtrlGrid1, pictures, 2, 2, [this, &pictures](QWidget *container, int index) {
        auto *panel = new PicturePanel(pictures, m_cache, container);
        panel->setObjectName(QStringLiteral("DBCtrlGrid1Panel%1").arg(index));
        connect(panel->ASActiveButton2, &PictureButton::clicked, this, &PictureArea::ASActiveButton2Click);
        connect(panel->ASActiveButton4, &PictureButton::clicked, this, &PictureArea::ASActiveButton4Click);
        connect(panel->ImageEnDBView1, &DBPictureView::doubleClicked, this, &PictureArea::ImageEnDBView1DblClick);
        // Entering either ImageEnDBView2 or ImageEnDBView3 shows ImageEnDBView3, while only
        // leaving ImageEnDBView2 hides it.
        connect(panel->ImageEnDBView2, &DBPictureView::mouseEntered, this, [this, index] { ImageEnDBView2MouseEnter(index); });
        connect(panel->ImageEnDBView3, &DBPictureView::mouseEntered, this, [this, index] { ImageEnDBView2MouseEnter(index); });
        connect(panel->ImageEnDBView2, &DBPictureView::mouseLeft, this, [this, index] { ImageEnDBView2MouseLeave(index); });
        return panel;
    });
    m_grid2 = new CtrlGrid(ui.DBCtrlGrid2, pictures, 8, 1, [this, &pictures](QWidget *container, int index) {
        auto *panel = new ThumbnailPanel(pictures, m_cache, container);
        panel->setObjectName(QStringLiteral("DBCtrlGrid2Panel%1").arg(index));
        // The thumbnail's ASActiveButton3 shares the orientation-mark handler with the large
        // panels' ASActiveButton2.
        connect(panel->ASActiveButton3, &PictureButton::clicked, this, &PictureArea::ASActiveButton2Click);
        return panel;
    });
    // Both grids get the same context menu, the same move hook and the same error report.
    for (CtrlGrid *grid : {m_grid1, m_grid2}) {
        grid->setContextMenu(ui.PopupMenupic);
        // Leaving a row writes what the large view changed in it, as posting does.
        grid->beforeMove = [this] {
            DBPictureView *view = currentPictureView();
            return view ? view->updateRecord() : Status();
        };
        grid->onError = [this](const QString &text) { m_shared.context.dialogs->error(text); };
    }

    // The caption panel: one, on the panel of the current row.
    m_captionPanel = new GradientPanel(ui.DBCtrlGrid1);
    m_captionPanel->setObjectName(QStringLiteral("RzPanel20"));
    // The 15, 56 offset is repeated when placeCaptionPanel moves the panel to another host; it
    // stays hidden until ASActiveButton4 opens it.
    m_captionPanel->setGeometry(15, 56, 264, 89);
    m_captionPanel->hide();
    m_memo = new QPlainTextEdit(m_captionPanel);
    m_memo->setObjectName(QStringLiteral("DBMemo2"));
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setGeometry(6, 24, 251, 59);
    m_memo->setAccessibleName(QStringLiteral("说明"));
    m_closeCaption = new PictureButton(m_captionPanel);
    m_closeCaption->setObjectName(QStringLiteral("ASActiveButton5"));
    m_closeCaption->setPicture(glyphs::close(QSize(14, 14)));
    m_closeCaption->setHint(QStringLiteral("关闭"));
    m_closeCaption->setCursor(Qt::PointingHandCursor);
    m_closeCaption->setGeometry(244, 5, 14, 14);
    // The memo is linked to the 说明 field of the picture set, which is what the caption panel
    // edits.
    m_captionLink = new db::PlainTextLink(pictures, QStringLiteral("说明"), m_memo);
    connect(m_closeCaption, &PictureButton::clicked, this, &PictureArea::ASActiveButton5Click);
    m_grid1->watch(m_captionPanel);
    // After each layout the panel is placed again, so it follows the current row to another panel.
    connect(m_grid1, &CtrlGrid::rowsLaidOut, this, &PictureArea::placeCaptionPanel);

    connect(ui.N3, &QAction::triggered, this, &PictureArea::N3Click);
    connect(ui.N4, &QAction::triggered, this, &PictureArea::N4Click);

    // Pictures are decoded once, large enough for the large grid; thumbnails are made from that.
    QWidget *largest = largePanel(0)->ImageEnDBView1;
    m_cache.setDecodeBox(largest->size());
    largest->installEventFilter(this);

    // The grid starts in the shared attachment state and follows every later change of it.
    m_grid1->setAttached(shared.pictureGridAttached());
    connect(&shared, &MainShared::pictureGridAttachmentChanged, m_grid1, &CtrlGrid::setAttached);
    connect(&shared.ADOQueryMaster, &db::RecordSet::afterScroll, this, &PictureArea::ADOQueryMasterAfterScroll);
    // Other code adds pictures through this function without touching the grids.
    shared.addPicture = [this](const std::function<Status(db::RecordSet &)> &fill) { return addPicture(fill); };
}

void PictureArea::ADOQueryMasterAfterScroll()
{
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    const auto state = visits.state();
    // Only in Browse or Edit is the set reopened; in any other state of the visit set the picture
    // set is left as it was.
    if (state == db::RecordSet::State::Browse || state == db::RecordSet::State::Edit) {
        // The front desk's picture set stays empty: no visit's pictures are read for it.
        const QVariant visit =
            m_shared.context.session.maySeeNotes() ? visits.fieldByName(u"id").value() : QVariant();
        const Status opened = m_shared.context.dm->clinic.openPicturesOf(m_shared.ADOQueryPic, visit);
        // A failed open is reported, but the reattachment below still runs.
        if (!opened)
            m_shared.context.dialogs->error(opened.error());
    }
    // A visit current again after a new patient was added.
    if (!m_shared.pictureGridAttached() && state == db::RecordSet::State::Browse)
        m_shared.setPictureGridAttached(true);
}

Status PictureArea::addPicture(const std::function<Status(db::RecordSet &)> &fill)
{
    // A non-empty refusal text from the session rights stops the add before the set is touched.
    if (const QString refusal = SessionRights(m_shared.context.session).pictures(); !refusal.isEmpty())
        return Status::failure(refusal);
    db::RecordSet &pictures = m_shared.ADOQueryPic;
    // The set is opened afresh on the current visit: the new row gets its visit from the new-row
    // rule.
    if (Status s = m_shared.context.dm->clinic.openPicturesOf(pictures, m_shared.ADOQueryMaster.fieldByName(u"id").value()); !s)
        return s;
    if (!m_shared.pictureGridAttached())
        m_shared.setPictureGridAttached(true);
    // The new row takes its 诊断ID from ADOQueryPicNewRecord, which reads the visit set's id.
    if (Status s = pictures.append(); !s)
        return s;
    // repaint paints at once instead of queuing, so the new empty row is drawn before fill runs.
    m_ui.DBCtrlGrid1->repaint();
    // fill runs only after the append succeeds and post only when fill succeeds; the first failure
    // is the status returned. For example, a fill that fails leaves the row unposted, and cancel
    // below removes it.
    Status stored = fill(pictures);
    if (stored)
        stored = pictures.post();
    // No row without its picture, and never an older frame in its place.
    if (!stored)
        pictures.cancel();
    return stored;
}

PictureArea::~PictureArea() = default;

// The casts hold because the first grid's factory only makes PicturePanel and the second's only
// ThumbnailPanel.
PicturePanel *PictureArea::largePanel(int index) const { return static_cast<PicturePanel *>(m_grid1->panel(index)); }

ThumbnailPanel *PictureArea::thumbnailPanel(int index) const
{
    return static_cast<ThumbnailPanel *>(m_grid2->panel(index));
}

DBPictureView *PictureArea::currentPictureView() const
{
    // currentPanel may be null, which is why the result can be null.
    auto *panel = static_cast<PicturePanel *>(m_grid1->currentPanel());
    return panel ? panel->ImageEnDBView1 : nullptr;
}

bool PictureArea::eventFilter(QObject *watched, QEvent *event)
{
    // Returning false lets the view handle its own resize as well.
    if (event->type() == QEvent::Resize && watched == largePanel(0)->ImageEnDBView1)
        m_cache.setDecodeBox(largePanel(0)->ImageEnDBView1->size());
    return false;
}

void PictureArea::showError(const Status &status) { m_shared.context.report(status); }

void PictureArea::ADOQueryPicNewRecord(db::RecordSet &pictures)
{
    const QString visit = m_shared.ADOQueryMaster.fieldByName(u"id").asString();
    // With no current visit id, 诊断ID is left unset; the result of setValue is discarded.
    if (!visit.isEmpty())
        (void)pictures.fieldByName(u"诊断ID").setValue(visit);
}

Status PictureArea::ADOQueryPicBeforePost(db::RecordSet &)
{
    // The record argument is unused: the picture comes from the current row's large view, whatever
    // row is posted.
    DBPictureView *view = currentPictureView();
    return view ? view->updateRecord() : Status();
}

void PictureArea::N3Click()
{
    db::RecordSet &pictures = m_shared.ADOQueryPic;
    // Without a picture there is nothing to ask about.
    if (!pictures.isActive() || pictures.isEmpty())
        return;
    // Nothing is deleted unless the user confirms.
    if (!m_shared.context.dialogs->confirm(QStringLiteral("您确认要删除本图片记录吗?"), QStringLiteral("删除确认")))
        return;
    // A failed deletion changes nothing and says nothing; the grids show what the set holds.
    (void)pictures.deleteRow();
}

void PictureArea::N4Click()
{
    DBPictureView *view = currentPictureView();
    if (!view)
        return;
    Result<QImage> shown = view->picture();
    if (!shown) {
        showError(shown.status());
        return;
    }
    // A view showing no picture opens no window, and says nothing.
    if (shown->isNull())
        return;
    // The picture handed to the large view is encoded at quality 100.
    Result<QByteArray> handed = jpeg::encode(*shown, 100);
    if (!handed) {
        showError(handed.status());
        return;
    }

    const db::RecordSet &pictures = m_shared.ADOQueryPic;
    // The row is remembered before the modal window opens, so the check below can tell whether the
    // current row changed meanwhile.
    const int row = pictures.currentIndex();
    Result<QImage> back = QImage();
    {
        // The window lives only in this scope, so it is destroyed before its result is used; a
        // load failure is reported and nothing is shown.
        TfmBigPic big(*m_shared.context.dialogs, *handed, m_shared.window);
        if (!big.loadStatus()) {
            showError(big.loadStatus());
            return;
        }
        m_shared.context.dialogs->runModal(big);
        Result<QByteArray> data = big.pictureJpeg();
        // A missing JPEG keeps its own status instead of being decoded.
        back = data ? jpeg::decode(*data) : Result<QImage>(data.status());
    }
    if (!back) {
        showError(back.status());
        return;
    }
    // The picture belongs to the row it came from; if that row was left meanwhile (a snapshot
    // fired while the window was open) it is not put on another.
    if (view != currentPictureView() || view->row() != row || pictures.currentIndex() != row)
        return;
    // The picture is only pending here; it reaches the record when updateRecord runs, from the
    // before-post hook or from a grid's beforeMove.
    view->setPendingPicture(*back);
}

void PictureArea::ImageEnDBView1DblClick() { N4Click(); }

void PictureArea::ASActiveButton2Click()
{
    db::RecordSet &pictures = m_shared.ADOQueryPic;
    // On a visit without pictures this starts a new row, which the new-row rule ties to it.
    if (!pictures.isEditing()) {
        if (Status s = pictures.edit(); !s) {
            showError(s);
            return;
        }
    }
    QImage symbol;
    {
        TfmpicGen generator(m_shared.window);
        m_shared.context.dialogs->runModal(generator);
        // The generator is expected to leave its mark on the clipboard; the clipboard is read
        // after the dialog has closed.
        symbol = QGuiApplication::clipboard()->image();
    }
    // When the clipboard holds no image the row stays in whatever edit state edit() put it in.
    if (symbol.isNull()) {
        m_shared.context.dialogs->error(QStringLiteral("Unsupported clipboard format"));
        return;
    }
    // The mark also stays on disk as fw.bmp, JPEG data whatever the name says.
    const QString file = m_shared.context.paths.inProgramDir(QStringLiteral("fw.bmp"));
    // The mark is saved at quality 90 and read back into the 方向 field; each step runs only if the
    // one before succeeded, and the last status goes to showError.
    Status s = jpeg::encodeToFile(symbol, 90, file);
    if (s)
        s = pictures.fieldByName(u"方向").loadFromFile(file);
    if (s)
        s = pictures.post();
    showError(s);
}

void PictureArea::ASActiveButton4Click()
{
    m_captionOpen = true;
    // The flag is set first because placeCaptionPanel shows the panel only while it is true.
    placeCaptionPanel();
}

void PictureArea::ASActiveButton5Click()
{
    m_captionOpen = false;
    m_captionPanel->hide();
    db::RecordSet &pictures = m_shared.ADOQueryPic;
    // A caption typed into the memo is posted when the panel closes; other rows are not touched.
    if (pictures.isEditing())
        showError(pictures.post());
}

void PictureArea::placeCaptionPanel()
{
    // A closed panel or a grid without a current row both lead to hiding it.
    auto *panel = m_captionOpen ? static_cast<PicturePanel *>(m_grid1->currentPanel()) : nullptr;
    if (!panel) {
        m_captionPanel->hide();
        return;
    }
    QWidget *host = panel->ImageEnDBView1;
    if (m_captionPanel->parentWidget() != host) {
        // Following the current row to another panel; a caption being typed keeps the keyboard.
        const bool typing = m_captionPanel->isAncestorOf(QApplication::focusWidget());
        m_captionPanel->setParent(host);
        // Coordinates are relative to the new host, so the offset is set again.
        m_captionPanel->move(15, 56);
        m_captionPanel->show();
        // The panel is shown before setFocus, since a hidden widget cannot take focus.
        if (typing)
            m_memo->setFocus();
    }
    // Shown and raised on every layout, so it stays above the host's other children.
    m_captionPanel->show();
    m_captionPanel->raise();
}

void PictureArea::ImageEnDBView2MouseEnter(int panel)
{
    // The guard leaves hovers alone when the grid has no panel at that index.
    if (PicturePanel *p = largePanel(panel)) {
        p->ImageEnDBView3->show();
        p->ImageEnDBView3->raise();
    }
}

void PictureArea::ImageEnDBView2MouseLeave(int panel)
{
    if (PicturePanel *p = largePanel(panel))
        p->ImageEnDBView3->hide();
}

void PictureArea::repaintPictureGrid()
{
    // refresh lays the rows out again; repaint then paints at once instead of waiting for the
    // event loop.
    m_grid1->refresh();
    m_ui.DBCtrlGrid1->repaint();
}

} // namespace tessaly
