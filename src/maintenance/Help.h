#pragma once

#include <QString>

namespace tessaly {

struct AppContext;

// The program's help document, among the program's read-only files (Paths::resourceDir).
inline QString helpFileName() { return QStringLiteral("Tessaly牙科.html"); }

// The main window's header link "帮助": opens the help document in the desktop's viewer for it.
// A missing document or a desktop that cannot show it is reported in the error box.
void openHelp(const AppContext &context);

} // namespace tessaly
