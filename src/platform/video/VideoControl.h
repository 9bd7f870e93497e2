#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::video {

// One adjustable setting of a connected device, as the source dialog shows it: a camera's
// brightness, contrast, gain ..., or a property of the test pattern.
struct VideoControl {
    enum class Kind { Range, Toggle, Choice };

    QString id; // stable key for setControl()
    QString label; // what the dialog shows
    Kind kind = Kind::Range;
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    QStringList choices; // for Choice: index = value
};

} // namespace tessaly::video
