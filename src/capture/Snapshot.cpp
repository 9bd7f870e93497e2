#include "capture/Snapshot.h"

#include "capture/CameraProfile.h"
#include "capture/ShutterDetector.h"
#include "capture/TCapture.h"
#include "platform/base/FileWrite.h"
#include "platform/database/RecordSet.h"
#include "platform/dialogs/UserDialogs.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/video/BmpFile.h"
#include "shell/AppContext.h"
#include "shell/MainForm.h"
#include "shell/MainShared.h"
#include "shell/TqimuDM.h"

#include <QDir>
#include <QWidget>

#include <future>

namespace tessaly {

namespace {

constexpr int kJpegQuality = 90;

// Writes one of the snapshot's scratch files. They are overwritten at every snapshot and nothing
// reads them back, so they are not pushed to the disk.
Status writeSnapshotFile(const QString &path, const QByteArray &bytes)
{
    if (Status s = writeScratchFile(path, bytes); !s)
        return Status::failure(s.error() + QStringLiteral(": ") + QDir::toNativeSeparators(path));
    return {};
}

} // namespace

Snapshot::Snapshot(MainShared &shared, TCapture &capture, ShutterDetector &shutter)
    : m_shared(shared), m_capture(capture), m_shutter(shutter)
{
}

bool Snapshot::take()
{
    if (m_running)
        return false;
    // Neither the snapshot's time nor a box it left open counts as a delay of the detector.
    const ShutterDetector::OwnWork work(m_shutter);
    m_running = true;
    const bool stored = takeOnce();
    m_running = false;
    return stored;
}

bool Snapshot::takeOnce()
{
    UserDialogs &dialogs = *m_shared.context.dialogs;
    db::RecordSet &patients = m_shared.ADOQueryUserInfo;
    db::RecordSet &visits = m_shared.ADOQueryMaster;
    db::RecordSet &pictures = m_shared.ADOQueryPic;
    // Whatever is being written is kept first: the patient, the visit, and the picture being
    // captioned, marked or turned, whose set is opened afresh below.
    for (db::RecordSet *set : {&patients, &visits, &pictures}) {
        if (!set->isEditing())
            continue;
        if (const Status posted = set->post(); !posted) {
            m_shared.context.report(posted);
            return false;
        }
    }

    const QVariant visit = visits.fieldByName(u"id").value();
    if (visit.isNull() || visit.toString().isEmpty()) {
        dialogs.information(QStringLiteral("该功能需要在新增或修改状态下进行!"));
        return false;
    }
    if (const Status opened = m_shared.context.dm->clinic.openPicturesOf(pictures, visit); !opened) {
        m_shared.context.report(opened);
        return false;
    }
    if (!m_shared.pictureGridAttached())
        m_shared.setPictureGridAttached(true);

    // The new row gets its visit from the picture set's new-row rule.
    if (const Status appended = pictures.append(); !appended) {
        m_shared.context.report(appended);
        return false;
    }
    m_shared.ui.DBCtrlGrid1->repaint();

    if (const Status stored = storeFrame(pictures); !stored) {
        // No row without its picture, and never an older frame in its place.
        pictures.cancel();
        m_shared.context.report(stored);
        return false;
    }
    return true;
}

Status Snapshot::storeFrame(db::RecordSet &pictures)
{
    const Paths &paths = m_shared.context.paths;
    const QString bitmapPath = paths.inProgramDir(QStringLiteral("1.bmp"));
    const QString jpegPath = paths.inProgramDir(QStringLiteral("1.jpg"));

    // One frame for both files and the row: a newer one may arrive while we work.
    const QImage frame = m_capture.CurrentFrame();
    if (frame.isNull()) {
        return Status::failure(QStringLiteral("视频设备没有开启,无法拍照!"));
    }
    // The bitmap is made and written on a second core while this one encodes the JPEG; the
    // snapshot waits for it, so it ends as it would on one thread, only sooner.
    std::future<Status> bitmap = std::async(std::launch::async, [frame, bitmapPath] {
        return writeSnapshotFile(bitmapPath, video::bmp::encode(frame));
    });
    const Result<QByteArray> encoded = jpeg::encode(frame, kJpegQuality);
    if (const Status written = bitmap.get(); !written)
        return written;
    if (!encoded)
        return encoded.status();
    if (const Status written = writeSnapshotFile(jpegPath, *encoded); !written)
        return written;
    // The row holds exactly the bytes of 1.jpg.
    if (const Status set = pictures.fieldByName(u"图像").setBytes(*encoded); !set)
        return set;
    return pictures.post();
}

} // namespace tessaly
