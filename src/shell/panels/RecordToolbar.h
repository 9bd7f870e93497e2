#pragma once

class QToolButton;

namespace tessaly {

// The record toolbar of the header: the patient records' buttons, enabled by the shell as the
// patient and visit sets change state.
struct RecordToolbar {
    QToolButton *sbAdd = nullptr;
    QToolButton *sbEdit = nullptr;
    QToolButton *sbCancel = nullptr;
    QToolButton *sbDel = nullptr;
    QToolButton *sbSave = nullptr;
    QToolButton *sbFind = nullptr;
};

} // namespace tessaly
