#pragma once

#include <QLabel>

namespace tessaly {

// A label in a dialog header that acts as a link: pure red under the pointer, RGB 128, 64, 64
// otherwise; a click reports clicked().
class HeaderLink : public QLabel {
    Q_OBJECT
public:
    HeaderLink(const QString &text, QWidget *parent);

    static QColor restColor() { return {128, 64, 64}; }
    static QColor hoverColor() { return {255, 0, 0}; }

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setColor(const QColor &color);
};

} // namespace tessaly
