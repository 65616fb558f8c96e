#pragma once
// Every exit status of tarnwick-config, in the editor and with the script options.

#include "toolkit/toolkit.h"

namespace editor {

// Done: "Exit and save" wrote the file, or a script option did its work (--check: the file is
// good or absent).
constexpr int status_saved = 0;
// The file was refused, could not be loaded, or its path cannot be used, and nothing was drawn;
// or a script option's output could not be written.
constexpr int status_rejected = 1;
// The file could not be written; the old one is as it was.
constexpr int status_not_saved = 2;
// No terminal to run the editor on, or the terminal went away. The terminal session raises it
// itself (its exit_no_terminal, under platform/terminal/), below the editor, which never sees it
// returned.
constexpr int status_no_terminal = 3;
// No graphics card: toolkit::video_init(1) ends the program with it (toolkit/screen_access.cpp).
// The editor asks only for a text mode, so it never raises it.
constexpr int status_no_graphics_card = toolkit::no_graphics_card_status;
// The command line is wrong; nothing was read or written.
constexpr int status_usage = 64;
// A --set value was refused; nothing was written.
constexpr int status_bad_value = 65;
// What was asked for could not be written on standard output (a full disk, a closed output).
constexpr int status_no_output = 74;

} // namespace editor
