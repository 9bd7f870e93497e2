#pragma once

class QComboBox;
class QGroupBox;
class QLineEdit;

namespace tessaly {

// The patient panel: the current patient's fields.
struct PatientPanel {
    QGroupBox *RzPanel4 = nullptr;
    QLineEdit *DBEdit1 = nullptr;       // 患者姓名
    QComboBox *RzDBComboBox1 = nullptr; // 性别
    QLineEdit *DBEdit2 = nullptr;       // 年龄
    QLineEdit *DBEdit3 = nullptr;       // 手机电话
    QLineEdit *DBEdit7 = nullptr;       // 保险号码
    QLineEdit *DBEdit5 = nullptr;       // 家庭电话
    QLineEdit *DBEdit4 = nullptr;       // 联系地址
};

} // namespace tessaly
