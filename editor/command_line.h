#pragma once
// The command line: tarnwick-config [OPTION]... [PATH]. Without options it starts the editor;
// the options for scripts read or change the file without a terminal.

#include <string>

#include "editor/options.h"

namespace editor {

// Reads argv into `line`. Returns an empty string, or the problem as one line for the user.
[[nodiscard]] std::string parse_command_line(int argc, const char* const* argv, CommandLine& line);

// The program: parses the command line and runs what it asks for; returns the exit status.
int start(int argc, const char* const* argv);

} // namespace editor
