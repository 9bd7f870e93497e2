#pragma once

#include <QLineEdit>

namespace tessaly {

// A one-line box that shows "*" for every character typed and hands its text over unmasked.
class PasswordEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PasswordEdit(QWidget *parent = nullptr);
};

} // namespace tessaly
