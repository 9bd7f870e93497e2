#pragma once

class QFrame;
class QLabel;
class QTextEdit;
class QToolButton;
class QWidget;

namespace tessaly {

class PictureButton;

// The visit's two notes with their buttons, the format toolbar and the enlarged editor. The
// visit records store the notes: they are handed the three editors.
struct NotesPanel {
    QTextEdit *RxRichEdit1 = nullptr; // 医生诊断
    QTextEdit *RxRichEdit2 = nullptr; // 治疗方案
    QToolButton *LbSpeedButton4 = nullptr;
    QToolButton *LbSpeedButton5 = nullptr;
    QToolButton *LbSpeedButton6 = nullptr;
    QToolButton *LbSpeedButton7 = nullptr;
    QToolButton *LbSpeedButton8 = nullptr;
    QToolButton *LbSpeedButton9 = nullptr;

    // Format toolbar.
    QFrame *RzPanel16 = nullptr;
    QWidget *RzToolbar1 = nullptr;
    QToolButton *RzToolButton1 = nullptr;
    QToolButton *RzToolButton2 = nullptr;
    QToolButton *RzToolButton3 = nullptr;
    QToolButton *RzToolButton4 = nullptr;
    QToolButton *RzToolButton5 = nullptr;
    QToolButton *RzToolButton7 = nullptr;
    QToolButton *RzToolButton8 = nullptr;
    QToolButton *RzToolButton9 = nullptr;
    QToolButton *RzToolButton10 = nullptr;
    QToolButton *RzToolButton11 = nullptr;
    QToolButton *RzToolButton12 = nullptr;

    // Enlarged editor and its shadow.
    QFrame *RzPanel18 = nullptr;
    QLabel *RzPanel19 = nullptr;
    QToolButton *LbSpeedButton2 = nullptr;
    QToolButton *LbSpeedButton3 = nullptr;
    PictureButton *ASActiveButton8 = nullptr;
    QTextEdit *RxRichEdit3 = nullptr;
    QFrame *RzPanel17 = nullptr;
};

} // namespace tessaly
