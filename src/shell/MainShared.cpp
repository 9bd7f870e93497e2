#include "shell/MainShared.h"

#include "platform/database/RecordSet.h"
#include "shell/MainForm.h"

#include <QToolButton>
#include <QWidget>

namespace tessaly {

MainShared::MainShared(AppContext &ctx, MainForm &form, db::RecordSet &patients, db::RecordSet &visits,
                       db::RecordSet &pictures, QWidget *owner)
    : QObject(owner),
      context(ctx),
      ui(form),
      ADOQueryUserInfo(patients),
      ADOQueryMaster(visits),
      ADOQueryPic(pictures),
      window(owner)
{
}

void MainShared::setPictureGridAttached(bool attached)
{
    if (m_pictureGridAttached == attached)
        return;
    m_pictureGridAttached = attached;
    Q_EMIT pictureGridAttachmentChanged(attached);
}

void MainShared::enableRecordButtons(const db::RecordSet &changed)
{
    const bool editing = ADOQueryUserInfo.isEditing() || ADOQueryMaster.isEditing();
    const bool browsing = changed.state() == db::RecordSet::State::Browse && !editing;
    ui.sbAdd->setEnabled(browsing);
    ui.sbEdit->setEnabled(browsing);
    ui.sbDel->setEnabled(browsing);
    ui.sbCancel->setEnabled(editing);
    ui.sbSave->setEnabled(editing);
}

} // namespace tessaly
