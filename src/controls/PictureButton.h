#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace tessaly {

// A frameless button that is only its picture. It never takes the keyboard focus, so a command
// started from it acts on whatever control or record was current; under the pointer the picture
// moves 2 pixels up and left.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Fit { Stretch, Proportional, Center };

    explicit PictureButton(QWidget *parent = nullptr);

    void setPicture(const QPixmap &picture);
    const QPixmap &picture() const { return m_picture; }
    void setFit(Fit fit);
    // The hint doubles as the accessible name, as for any image button.
    void setHint(const QString &hint);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPixmap m_picture;
    Fit m_fit = Fit::Stretch;
    bool m_hover = false;
};

} // namespace tessaly
