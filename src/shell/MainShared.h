#pragma once

#include "platform/base/Status.h"

#include <QObject>

#include <functional>

namespace tessaly {

struct AppContext;
struct RecordToolbar;
namespace db {
class RecordSet;
}

// What the areas of the main window share: the context, the record toolbar and the three record
// sets of the patient → visit → picture chain. Each area's own controls are given to it apart.
class MainShared : public QObject {
    Q_OBJECT
public:
    MainShared(AppContext &context, RecordToolbar &toolbar, db::RecordSet &patients, db::RecordSet &visits,
               db::RecordSet &pictures, QWidget *window);

    AppContext &context;
    RecordToolbar &toolbar;
    db::RecordSet &ADOQueryUserInfo;
    db::RecordSet &ADOQueryMaster;
    db::RecordSet &ADOQueryPic;
    QWidget *const window;

    // Whether the large picture grid shows the picture set. Adding a patient detaches it until a
    // visit is current again.
    bool pictureGridAttached() const { return m_pictureGridAttached; }
    void setPictureGridAttached(bool attached);

    // Enables the record buttons after a change of state of changed, the patient or the visit set:
    // 新增, 修改 and 删除 while it is browsing, 保存 and 取消 while it is being edited. Whichever set
    // changed last, nothing is offered that would drop the other set's unsaved row, and that
    // row can always be saved or given up (a visit refused after its patient was saved).
    void enableRecordButtons(const db::RecordSet &changed);

    // Adds a picture to the current visit; the pictures area does it, whoever asks (a snapshot).
    // fill gives the new row its picture; the row is then stored, or dropped when fill or the
    // store fails.
    std::function<Status(const std::function<Status(db::RecordSet &)> &fill)> addPicture;

Q_SIGNALS:
    void pictureGridAttachmentChanged(bool attached);

private:
    bool m_pictureGridAttached = true;
};

} // namespace tessaly
