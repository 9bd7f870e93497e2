#pragma once

#include "shell/panels/BackupPanel.h"
#include "shell/panels/CameraPanel.h"
#include "shell/panels/HeaderControls.h"
#include "shell/panels/NotesPanel.h"
#include "shell/panels/PatientPanel.h"
#include "shell/panels/PictureGridPanel.h"
#include "shell/panels/RecordToolbar.h"
#include "shell/panels/VisitPanel.h"

class QWidget;

namespace tessaly {

// Every control of the main window under its component name: the panels of the areas, each an
// area's own, put together. The frame builds them all, laid out at their design positions; the
// program's window and the tests see the whole, an area only its own panel and what is handed
// to it.
struct MainForm : HeaderControls,
                  RecordToolbar,
                  PatientPanel,
                  VisitPanel,
                  NotesPanel,
                  PictureGridPanel,
                  CameraPanel,
                  BackupPanel {
    QWidget *window = nullptr;

    // Builds every control on window, hidden panels hidden, at the design size 1020 x 723, and
    // below it the backup strip (the window is 1020 x 743).
    void build(QWidget *window);
};

} // namespace tessaly
