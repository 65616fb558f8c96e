/*
 * Passes the command line to editor::start and returns its result as the exit status.
 */
#include "editor/command_line.h"

int main(int argc, char** argv) { return editor::start(argc, argv); }
