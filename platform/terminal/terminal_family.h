// The families of terminals that detection tells apart: the traits say which one a terminal is,
// and the family table speaks of them.
#pragma once

#include <cstdint>

namespace platform {

enum class TerminalFamily : uint8_t {
    xterm,         // xterm and the terminals that follow it (VTE, kitty, foot, rxvt, PuTTY...)
    tmux,          // tmux: draws what it is sent on whatever terminal it runs in
    screen,        // GNU screen (and tmux when it calls itself screen without saying so)
    linux_console, // the Linux virtual console
    vt100,         // vt100, vt220 and other terminals without colour
    unknown,       // anything else: the cautious choices
};

} // namespace platform
