/*
 * Holds the references that the main window's areas share, and two pieces of shared state. The
 * first is whether the picture grid is attached, which is signalled only when it actually changes.
 * The second is which record buttons are enabled, worked out from the patient and visit sets
 * together.
 */
#include "shell/MainShared.h"

#include "platform/database/RecordSet.h"
#include "shell/panels/RecordToolbar.h"

#include <QToolButton>
#include <QWidget>

namespace tessaly {

MainShared::MainShared(AppContext &ctx, RecordToolbar &buttons, db::RecordSet &patients, db::RecordSet &visits,
                       db::RecordSet &pictures, QWidget *owner)
    : QObject(owner),
      context(ctx),
      toolbar(buttons),
      ADOQueryUserInfo(patients),
      ADOQueryMaster(visits),
      ADOQueryPic(pictures),
      window(owner)
{
}

void MainShared::setPictureGridAttached(bool attached)
{
    // Setting the same value again returns early, so no signal is emitted.
    if (m_pictureGridAttached == attached)
        return;
    m_pictureGridAttached = attached;
    Q_EMIT pictureGridAttachmentChanged(attached);
}

void MainShared::enableRecordButtons(const db::RecordSet &changed)
{
    const bool editing = ADOQueryUserInfo.isEditing() || ADOQueryMaster.isEditing();
    // A set in Browse still counts as not browsing while the other set edits, so 新增 stays
    // disabled.
    const bool browsing = changed.state() == db::RecordSet::State::Browse && !editing;
    toolbar.sbAdd->setEnabled(browsing);
    toolbar.sbEdit->setEnabled(browsing);
    toolbar.sbDel->setEnabled(browsing);
    toolbar.sbCancel->setEnabled(editing);
    toolbar.sbSave->setEnabled(editing);
}

} // namespace tessaly
