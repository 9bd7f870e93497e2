#pragma once

#include "platform/base/Status.h"

namespace tessaly {

struct CameraPanel;

class MainShared;
class ShutterDetector;
class TCapture;
namespace db {
class RecordSet;
}

// The snapshot: the camera's current frame stored as a new picture of the current visit, and
// written to 1.bmp and 1.jpg in the program folder.
//
// One at a time: a snapshot asked for while one runs (its boxes included) does nothing. Neither
// its duration nor a box it leaves open counts as a press of the camera's button.
class Snapshot {
public:
    Snapshot(MainShared &shared, CameraPanel &ui, TCapture &capture, ShutterDetector &shutter);

    // True when a picture row was stored; false when it was refused or failed (the reason has
    // been shown) or another snapshot is running.
    bool take();

private:
    bool takeOnce();
    // The current frame into 1.bmp, 1.jpg and the new row's picture.
    Status storeFrame(db::RecordSet &pictures);

    MainShared &m_shared;
    CameraPanel &m_ui;
    TCapture &m_capture;
    ShutterDetector &m_shutter;
    bool m_running = false;
};

} // namespace tessaly
