#pragma once

#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTextEdit;
class QTimer;
class QToolButton;
class QWidget;

namespace tessaly {

class DialogHeaderPanel;
class HeaderLink;
class PictureButton;

// Every control of the main window, under its component name. The frame builds them all, laid
// out at their design positions; each subsystem's handlers reach their controls through here.
struct MainForm {
    QWidget *window = nullptr;

    // Header: clinic name, header text, links and the record toolbar.
    DialogHeaderPanel *header = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    // The header's links, named on the form Label12, Label26, Label29, Label8 and Label38 (their
    // objectNames and handlers' names keep those).
    HeaderLink *linkClinicName = nullptr;     // 企业名称设置
    HeaderLink *linkPrintPreview = nullptr;   // 打印预览
    HeaderLink *linkMaintenance = nullptr;    // 数据维护
    HeaderLink *linkCameraSettings = nullptr; // 摄像设置
    HeaderLink *linkHelp = nullptr;           // 帮助
    QToolButton *sbAdd = nullptr;
    QToolButton *sbEdit = nullptr;
    QToolButton *sbCancel = nullptr;
    QToolButton *sbDel = nullptr;
    QToolButton *sbSave = nullptr;
    QToolButton *sbFind = nullptr;

    // Patient panel.
    QGroupBox *RzPanel4 = nullptr;
    QLineEdit *DBEdit1 = nullptr;       // 患者姓名
    QComboBox *RzDBComboBox1 = nullptr; // 性别
    QLineEdit *DBEdit2 = nullptr;       // 年龄
    QLineEdit *DBEdit3 = nullptr;       // 手机电话
    QLineEdit *DBEdit7 = nullptr;       // 保险号码
    QLineEdit *DBEdit5 = nullptr;       // 家庭电话
    QLineEdit *DBEdit4 = nullptr;       // 联系地址

    // Visit panel.
    QGroupBox *RzPanel5 = nullptr;
    QTableView *FlatDBGridjd1 = nullptr;
    QMenu *MasertPu = nullptr;
    QAction *N8 = nullptr; // 添加当前患者诊断信息
    QAction *N7 = nullptr; // 删除当前诊断数据
    QDateEdit *RzDBDateTimeEdit1 = nullptr; // 就诊时间
    QLineEdit *DBEdit8 = nullptr;           // 病历号
    QComboBox *RzDBComboBox5 = nullptr;     // 诊断医生
    QComboBox *RzDBComboBox2 = nullptr;     // 主治医生
    QPlainTextEdit *DBMemo1 = nullptr;      // 患者主述
    QTextEdit *RxRichEdit1 = nullptr;       // 医生诊断
    QTextEdit *RxRichEdit2 = nullptr;       // 治疗方案
    QToolButton *LbSpeedButton4 = nullptr;
    QToolButton *LbSpeedButton5 = nullptr;
    QToolButton *LbSpeedButton6 = nullptr;
    QToolButton *LbSpeedButton7 = nullptr;
    QToolButton *LbSpeedButton8 = nullptr;
    QToolButton *LbSpeedButton9 = nullptr;

    // Picture area and the lower page control.
    QWidget *DBCtrlGrid1 = nullptr;
    QMenu *PopupMenupic = nullptr;
    QAction *N3 = nullptr; // 删除
    QAction *N4 = nullptr; // 大图
    QTabWidget *RzPageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // " 操作区 "
    QWidget *TabSheet2 = nullptr; // "缩图记录区"
    QWidget *DBCtrlGrid2 = nullptr;

    // Camera controls.
    QWidget *RzPanel7 = nullptr;
    QToolButton *sbStart = nullptr;
    QToolButton *sbStop = nullptr;
    QToolButton *sbSZ = nullptr;
    QMenu *PopupMenuSPSZ = nullptr;
    QAction *N1 = nullptr; // 视频调整
    QAction *N2 = nullptr; // 视频尺寸
    QAction *N5 = nullptr; // 视频压缩
    QAction *N6 = nullptr; // 支持拉伸
    PictureButton *ASActiveButton1 = nullptr; // snapshot
    QToolButton *SpeedButton1 = nullptr;      // start recording
    QToolButton *SpeedButton2 = nullptr;      // stop recording
    QCheckBox *CheckBox1 = nullptr;           // 按键拍摄开关
    QComboBox *driverList = nullptr;          // hidden, made at start-up

    // Video window and its shadow.
    QFrame *RzPanel9 = nullptr;
    QLabel *RzPanel13 = nullptr;
    QCheckBox *RzCheckBox1 = nullptr; // 适合大小
    PictureButton *ASActiveButton7 = nullptr;
    QWidget *pance = nullptr;
    QFrame *RzPanel10 = nullptr;

    // Camera settings panel and its shadow.
    QFrame *RzPanel14 = nullptr;
    QFrame *RzPanel12 = nullptr;
    QToolButton *LbSpeedButton1 = nullptr; // 保存设置
    PictureButton *ASActiveButton6 = nullptr;
    QTabWidget *RzPageControl2 = nullptr;
    QWidget *TabSheet3 = nullptr;
    QWidget *TabSheet4 = nullptr;
    QWidget *TabSheet5 = nullptr;
    QListWidget *RzListBox1 = nullptr;
    QPushButton *RzButton1 = nullptr; // 测试
    QPushButton *RzButton2 = nullptr; // 停止
    QPushButton *RzButton3 = nullptr; // 清除
    QLineEdit *Edit3 = nullptr;       // 测试时间隔
    QLineEdit *eD = nullptr;
    QLineEdit *eG = nullptr;
    QLineEdit *Edit4 = nullptr; // 拍照窗口名
    QLineEdit *Edit5 = nullptr; // 时间间隔
    QLabel *LaInfo = nullptr;
    QPushButton *Button2 = nullptr; // 开始监听
    QPushButton *Button3 = nullptr; // 结束进程
    QRadioButton *rzRqd1 = nullptr; // 无驱摄像头
    QRadioButton *rzRqd2 = nullptr; // 有驱摄像头

    // Status strip with the hidden last tick.
    QWidget *RzPanel11 = nullptr;
    QLineEdit *Edit2 = nullptr;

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

    // Timers, all off at launch.
    QTimer *Timer1 = nullptr;     // 10 ms, shutter test
    QTimer *TimerPhoto = nullptr; // 10 ms, shutter detector
    QTimer *TimerJC = nullptr;    // watcher

    // Builds every control on window, hidden panels hidden, at the design size 1020 x 723.
    void build(QWidget *window);
};

} // namespace tessaly
