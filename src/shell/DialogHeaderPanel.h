#pragma once

#include <QColor>
#include <QWidget>

class QDialog;
class QLabel;

namespace tessaly {

// The 73-pixel band across the top of the login, main, search, maintenance and report windows:
// a vertical gradient, the logo at the left, the clinic's name as title (Label1) and the
// three-line clinic header text beneath it (Label2). Owners place further controls on it.
class DialogHeaderPanel : public QWidget {
    Q_OBJECT
public:
    explicit DialogHeaderPanel(QWidget *parent = nullptr);

    void setGradient(const QColor &top, const QColor &bottom);
    QLabel *titleLabel() const { return m_title; }
    QLabel *headerLabel() const { return m_header; }

    static constexpr int kHeight = 73;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_top{255, 255, 255};
    QColor m_bottom{198, 226, 236};
    QLabel *m_title;
    QLabel *m_header;
};

// Makes dialog one of the program's fixed-size windows: title, caption and close button only, the
// given size, 宋体 at 12 pixels, and the header band across its top fading to bottom. Returns
// the header for its texts.
DialogHeaderPanel *setUpFixedDialog(QDialog &dialog, const QString &name, const QString &title, const QSize &size,
                                    const QColor &bottom);

} // namespace tessaly
