#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace tessaly::video {

// The 确定 and 取消 of the camera's dialogs, whatever language Qt's own buttons would speak:
// 确定 accepts the dialog, 取消 leaves it as it was.
inline QDialogButtonBox *okCancelButtons(QDialog &dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

} // namespace tessaly::video
