#pragma once

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTableView;
class QToolButton;

namespace tessaly {

// The visit panel: the patient's visits and the current visit's fields. Its two note editors
// and their buttons belong to the notes (NotesPanel).
struct VisitPanel {
    QGroupBox *RzPanel5 = nullptr;
    QTableView *FlatDBGridjd1 = nullptr;
    QMenu *MasertPu = nullptr;
    QAction *N8 = nullptr;                  // 添加当前患者诊断信息
    QAction *N7 = nullptr;                  // 删除当前诊断数据
    QAction *N9 = nullptr;                  // 本次就诊修改记录
    QAction *N10 = nullptr;                 // 患者修改记录
    QDateEdit *RzDBDateTimeEdit1 = nullptr; // 就诊时间
    QLineEdit *DBEdit8 = nullptr;           // 病历号
    QComboBox *RzDBComboBox5 = nullptr;     // 诊断医生
    QComboBox *RzDBComboBox2 = nullptr;     // 主治医生
    QPlainTextEdit *DBMemo1 = nullptr;      // 患者主述

    // The visit's sign-off: where it stands, and the doctor's two buttons.
    QLabel *lbConfirm = nullptr;      // "已确认: 张医生 2026-01-05 09:30" or "待确认"
    QToolButton *sbConfirm = nullptr; // 确认
    QToolButton *sbAmend = nullptr;   // 修正
    // Who changed the current visit last and when; the history of the visit and of the patient.
    QLabel *LaLastChange = nullptr;
    QToolButton *sbVisitHistory = nullptr;
    QToolButton *sbPatientHistory = nullptr;
};

} // namespace tessaly
