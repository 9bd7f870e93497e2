#pragma once

#include <QObject>

namespace tessaly {

struct AppContext;
struct MainForm;
namespace db {
class RecordSet;
}

// What the areas of the main window share: the context, the controls and the three record sets
// of the patient → visit → picture chain.
class MainShared : public QObject {
    Q_OBJECT
public:
    MainShared(AppContext &context, MainForm &ui, db::RecordSet &patients, db::RecordSet &visits,
               db::RecordSet &pictures, QWidget *window);

    AppContext &context;
    MainForm &ui;
    db::RecordSet &ADOQueryUserInfo;
    db::RecordSet &ADOQueryMaster;
    db::RecordSet &ADOQueryPic;
    QWidget *const window;

    // Whether the large picture grid shows the picture set. Adding a patient detaches it until a
    // visit is current again.
    bool pictureGridAttached() const { return m_pictureGridAttached; }
    void setPictureGridAttached(bool attached);

    // 保存 and 取消 are enabled while the patient or the visit is being edited, whichever of the
    // two changed state last: a visit whose post failed after its patient was saved can still be
    // saved again or given up.
    void enableSaveAndCancel();

Q_SIGNALS:
    void pictureGridAttachmentChanged(bool attached);

private:
    bool m_pictureGridAttached = true;
};

} // namespace tessaly
