#pragma once

#include <QColor>
#include <QFrame>

namespace tessaly {

// A panel with a rounded flat border over a vertical colour gradient.
class GradientPanel : public QFrame {
    Q_OBJECT
public:
    explicit GradientPanel(QWidget *parent = nullptr);

    void setColors(const QColor &top, const QColor &bottom);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_top{255, 255, 255};
    QColor m_bottom{200, 222, 246};
    QColor m_border{110, 140, 180};
};

} // namespace tessaly
