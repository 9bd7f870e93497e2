#include "controls/PasswordEdit.h"

namespace tessaly {

PasswordEdit::PasswordEdit(QWidget *parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    // The mask is an asterisk whatever the style would draw.
    setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

} // namespace tessaly
