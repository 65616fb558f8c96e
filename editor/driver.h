#pragma once
// The program driver: loads TARNWICK.CFG, runs the edit loop on the main menu and writes the
// record back on "Exit and save".

#include <cstdint>

#include "editor/exit_status.h"
#include "editor/settings.h"
#include "screen/text_screen.h"
#include "toolkit/toolkit.h"

namespace editor {

constexpr int menu_line_size = 80;           // a drawn line holds at most 79 characters
constexpr int setting_lines = setting_count; // one line for each setting, in their order
constexpr int16_t input_max_len = value_max_len;

// Line `k` (0 to setting_lines - 1) of the main menu as it was last built: a label and the value
// it shows, NUL-terminated within menu_line_size. Empty before the first showing.
const char* menu_line(int k);

// Runs the editor from start to exit and returns its exit status (exit_status.h). Everything the
// operator sees comes from the toolkit's windows, each closed again before the next step, so at the
// end the screen and the cursor are as they were at the start. A message for standard output is
// written only after the terminal session has ended. `given` is the file or directory named on the
// command line, or null for the usual place (see locate_config).
int run(const char* given = nullptr);

} // namespace editor
