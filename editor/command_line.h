#pragma once
// The command line: tarnwick-config [OPTION]... [PATH]. Without options it starts the editor;
// the options for scripts read or change the file without a terminal.

#include <string>
#include <string_view>
#include <vector>

#include "editor/settings.h"

namespace editor {

enum class Mode { edit, help, version, print, get, set, check };

struct CommandLine {
    Mode mode;
    const char* path;               // the file or directory given, or null for the usual place
    const Setting* asked;           // --get's setting
    std::vector<Assignment> assign; // the --set assignments, in the order given
    bool escapes;                   // -e: values with \xHH and \\ escapes
    bool no_mouse;                  // --no-mouse: the editor leaves the mouse to the terminal
};

// Reads argv into `line`. Returns an empty string, or the problem as one line for the user.
std::string parse_command_line(int argc, const char* const* argv, CommandLine& line);

// The program: parses the command line and runs what it asks for; returns the exit status.
int start(int argc, const char* const* argv);

} // namespace editor
