#pragma once
// The renderer: from the picture a terminal shows and the emulated screen to be shown, the bytes
// that make the terminal show it. Pure: no I/O and no state of its own, so tests can compare the
// bytes, or feed them to a terminal emulator.

#include <string>
#include <vector>

#include "platform/terminal/render/terminal_state.h"
#include "platform/terminal/terminal_traits.h"

namespace platform {

// Appends to `out` the bytes that take the terminal from `shown` to `next` on a terminal of
// `traits`, and updates `shown`. Only cells whose look changes are sent (a blank shows no
// foreground); nothing at all when nothing changed. The only C0 bytes produced are ESC and the
// cursor moves CR, LF (never where it would scroll) and BS.
void render(const ScreenFrame& next, const TerminalTraits& traits, TerminalState& shown,
            std::string& out);

// The notice a terminal of columns x rows gets when drawn cells would be cut off, broken into
// lines that fit `columns` (at least 20 keeps every word whole).
std::vector<std::string> small_terminal_notice_lines(int columns, int rows);

} // namespace platform
