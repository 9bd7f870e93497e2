// Builds the program's objects in their order and runs the message loop.

#include "app/Startup.h"

int main(int argc, char *argv[]) { return tessaly::runProgram(argc, argv); }
