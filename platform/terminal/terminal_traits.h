#pragma once
// What a terminal can show and which of its modes the session turns on, from the environment
// that names it. One pure function over one table of terminal families: supporting another
// terminal is adding a row. Nothing else in the program reads TERM, COLORTERM, NO_COLOR or TMUX
// (the locale variables are read by the host's locale).

#include <cstdint>

#include "platform/pc/adapter.h"

namespace platform {

enum class TerminalFamily : uint8_t {
    xterm,         // xterm and the terminals that follow it (VTE, kitty, foot, rxvt, PuTTY...)
    tmux,          // tmux: draws what it is sent on whatever terminal it runs in
    screen,        // GNU screen (and tmux when it calls itself screen without saying so)
    linux_console, // the Linux virtual console
    vt100,         // vt100, vt220 and other terminals without colour
    unknown,       // anything else: the cautious choices
};

enum class ColourProfile : uint8_t {
    sixteen,     // foregrounds as SGR 30-37 and 90-97, backgrounds 40-47
    eight_bold,  // bright foregrounds as bold with 30-37 (the Linux console)
    true_colour, // the exact VGA palette through SGR 38;2 and 48;2
    monochrome,  // no colour: normal, bold and reverse video (see the renderer)
};

struct TerminalTraits {
    int columns = 80; // the terminal's size in cells (the session fills these in)
    int rows = 25;
    // Glyphs. `utf8`: the terminal takes (and sends) UTF-8, so all 256 CP437 codes go out as
    // their Unicode forms; otherwise 7-bit ASCII, with boxes through the DEC line set where
    // `dec_line_drawing`, else ASCII stand-ins.
    bool utf8 = false;
    ColourProfile colours = ColourProfile::sixteen;
    TerminalFamily family = TerminalFamily::unknown;
    // ESC ( 0 draws lines in the mode the terminal is in (with `utf8`: in UTF-8 mode too).
    // False on the Linux console in UTF-8 mode, which ignores charset switching.
    bool dec_line_drawing = true;

    // Sequences the renderer may rely on to send fewer bytes.
    bool background_colour_erase = true; // ED, EL and ECH fill with the current background
    bool scroll_regions = false;         // DECSTBM with SU/SD (or IND/RI) scroll just the region
    bool erase_characters = false;       // ECH (ESC [ n X)
    bool repeat_character = false;       // REP (ESC [ n b)
    bool repeat_beyond_ascii = false;    // REP also after a character beyond ASCII (tmux: not)

    // Modes the session turns on, and turns off again on every way out.
    bool keypad_application = false;   // DECKPAM: keypad Enter and digits distinguishable
    bool bracketed_paste = false;      // ESC [ ? 2004 h: pasted text comes between markers
    bool kitty_keyboard_query = false; // ask ESC [ ? u; enable disambiguation when answered
    bool mouse = false; // ESC [ ? 1000 h with the SGR form (1006): buttons and the wheel reported
    bool title = false; // the window title can be pushed, set (OSC 0) and popped (XTWINOPS 22, 23)

    bool operator==(const TerminalTraits&) const = default;
};

// The environment detection reads; a null pointer is an unset variable.
struct TerminalEnvironment {
    const char* term = nullptr;
    const char* colorterm = nullptr;
    const char* no_color = nullptr;
    const char* lc_all = nullptr;
    const char* lc_ctype = nullptr;
    const char* lang = nullptr;
    const char* tmux = nullptr; // set inside tmux, whatever TERM says
    // What the session learns from the terminal device without a round trip: whether it is a
    // Linux virtual console, and if so whether its keyboard is in Unicode mode (which goes with
    // the console's UTF-8 mode). Unknown: as the kernel sets a console up (UTF-8).
    bool linux_virtual_console = false;
    bool console_unicode_known = false;
    bool console_unicode = true;
};

// The environment of this process (the device facts left unknown).
TerminalEnvironment terminal_environment();

// The traits of a terminal in `environment`. Pure.
TerminalTraits detect_terminal(const TerminalEnvironment& environment);

// The adapter a terminal in `environment` is: monochrome where detection finds no colour
// (NO_COLOR set and not empty, or a colourless TERM such as vt100 or one ending in -mono).
AdapterKind adapter_kind_for(const TerminalEnvironment& environment);

// Whether TERM names no terminal the program can run on (unset, empty or "dumb").
bool terminal_unusable(const TerminalEnvironment& environment);

} // namespace platform
