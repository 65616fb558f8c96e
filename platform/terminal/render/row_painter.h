#pragma once
// One row of the next frame painted over what the terminal shows: only the cells whose look
// changed, each run the cheapest way (the cells, an erase, a repeat, the DEC set where it pays).

#include <string>

#include "platform/terminal/render/terminal_state.h"

namespace platform::rendering {

// Sends the cells of row y of `next` that the terminal shows otherwise, in the first
// `view_columns`, and updates what `shown` knows of the pen, the charset and the cursor (not
// its cells).
void draw_row(const ScreenFrame& next, int y, int view_columns, TerminalState& shown,
              std::string& out);

} // namespace platform::rendering
