#pragma once
// Mouse reports: what the terminal sends for a button or the wheel once the session has asked
// for them (ESC [ ? 1000 h with the SGR form, ESC [ ? 1006 h), and the older three-byte form a
// terminal without the SGR form sends instead.

#include <string_view>

#include "platform/terminal/keys/input_event.h"

namespace platform {

// An SGR report: `params` is what came between ESC [ and the final byte ("<b;x;y"), `final` is
// M (pressed) or m (let go). A well-formed report of a button or the wheel becomes a mouse
// event; motion and buttons beyond the wheel give nothing. True when `params` had the report's
// form at all (so it is no key).
bool put_sgr_mouse(std::string_view params, char final, InputEvents& events);

// A report in the three-byte form (ESC [ M, then the button, column and row, each plus 32).
void put_x10_mouse(const uint8_t (&bytes)[3], InputEvents& events);

} // namespace platform
