#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace tessaly {

class PictureButton;

// The camera: its controls, the video window, the camera settings panel, the status strip and
// the shutter timers.
struct CameraPanel {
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

    // Status strip with the form's last-tick box.
    QWidget *RzPanel11 = nullptr;
    QLineEdit *Edit2 = nullptr;

    // Timers, all off at launch.
    QTimer *Timer1 = nullptr;     // 10 ms, shutter test
    QTimer *TimerPhoto = nullptr; // 10 ms, shutter detector
    QTimer *TimerJC = nullptr;    // watcher
};

} // namespace tessaly
