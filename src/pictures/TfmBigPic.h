#pragma once

#include "platform/base/Status.h"

#include <QByteArray>
#include <QDialog>

class QToolButton;
class QWidget;

namespace tessaly {

class ImageZoomView;
class UserDialogs;

// "图像调整": one picture, large, to zoom, turn by quarter turns and save as a JPEG file. It is
// given the picture as the bytes of a JPEG file and hands its picture back the same way (quality
// 80) after it closes; it closes only through the window's close box.
class TfmBigPic : public QDialog {
    Q_OBJECT
public:
    static constexpr int kJpegQuality = 80;

    // Decodes the picture; the caption tells its size at opening and is not changed later.
    TfmBigPic(UserDialogs &dialogs, const QByteArray &jpeg, QWidget *owner = nullptr);

    // Whether the picture it was given could be read.
    const Status &loadStatus() const { return m_loaded; }
    // The picture as it is now, as the bytes of a JPEG file at quality 80.
    Result<QByteArray> pictureJpeg() const;

    // The file a name chosen in the save dialog is written to: ".jpg" is always added.
    static QString savedFileName(const QString &chosen);

    ImageZoomView *ImageEnVect1 = nullptr;
    QWidget *Panel1 = nullptr; // the toolbar strip
    QToolButton *SpeedButton15 = nullptr; // Save
    QToolButton *SpeedButton1 = nullptr;  // 放大
    QToolButton *SpeedButton2 = nullptr;  // 缩小
    QToolButton *SpeedButton17 = nullptr; // 右转
    QToolButton *SpeedButton18 = nullptr; // 左转
    QToolButton *SpeedButton4 = nullptr;  // 适合窗口大小
    QToolButton *SpeedButton5 = nullptr;  // 实际大小

    void SpeedButton15Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton17Click();
    void SpeedButton18Click();
    void SpeedButton4Click();
    void SpeedButton5Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    UserDialogs &m_dialogs;
    Status m_loaded;
};

} // namespace tessaly
