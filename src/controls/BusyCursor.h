#pragma once

#include <QApplication>

namespace tessaly {

// The wait cursor for as long as it lives: work on a whole database file, or a password's hash,
// which takes a moment on purpose.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace tessaly
