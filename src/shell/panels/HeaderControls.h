#pragma once

class QLabel;

namespace tessaly {

class DialogHeaderPanel;
class HeaderLink;

// The main window's header: the clinic's name and header text, and its links. The program's
// own window handles the links.
struct HeaderControls {
    DialogHeaderPanel *header = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    // The links, named on the form Label12, Label26, Label29, Label8 and Label38 (their
    // objectNames and handlers' names keep those).
    HeaderLink *linkClinicName = nullptr;     // 企业名称设置
    HeaderLink *linkPrintPreview = nullptr;   // 打印预览
    HeaderLink *linkMaintenance = nullptr;    // 数据维护
    HeaderLink *linkCameraSettings = nullptr; // 摄像设置
    HeaderLink *linkHelp = nullptr;           // 帮助
};

} // namespace tessaly
