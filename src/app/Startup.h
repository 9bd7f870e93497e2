#pragma once

namespace tessaly {

// The program's entry: application and title, data module, main window (whose creation runs the
// login), message loop. Returns the process exit code.
int runProgram(int argc, char *argv[]);

} // namespace tessaly
