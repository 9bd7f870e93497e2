#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QWidget>

namespace tessaly::test {

// Text typed into a box as an input method commits it, Chinese included (the key helpers of
// Qt Test know Latin-1 keys only).
inline void typeText(QWidget *box, const QString &text)
{
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(box, &typed);
}

} // namespace tessaly::test
