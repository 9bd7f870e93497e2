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
#include "shell/MainShared.h"
#include "shell/panels/CameraPanel.h"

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

Snapshot::Snapshot(MainShared &shared, CameraPanel &ui, TCapture &capture, ShutterDetector &shutter)
    : m_shared(shared), m_ui(ui), m_capture(capture), m_shutter(shutter)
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
    // The pictures area adds the row; the frame is taken for it once it is there.
    if (!m_shared.addPicture)
        return m_shared.context.report(Status::failure(QStringLiteral("没有图像区,不能拍照!")));
    return m_shared.context.report(m_shared.addPicture([this](db::RecordSet &row) { return storeFrame(row); }));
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
    return pictures.fieldByName(u"图像").setBytes(*encoded);
}

} // namespace tessaly
