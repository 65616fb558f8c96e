#pragma once
// What the terminal database's entries of the terminals the program is tried on say, as far as
// detection reads them, so that tests can give a terminal's capabilities without the database.
// terminal_traits_test checks each against the machine's database where it has the entry.

#include <string_view>

#include "platform/terminal/terminal_traits.h"

namespace entries {

inline platform::AsciiSet letters(std::string_view acsc_keys) {
    platform::AsciiSet set;
    for (char c : acsc_keys) {
        set.add(static_cast<unsigned char>(c));
    }
    return set;
}

// The acsc keys of xterm's entry, and of those that also map '+' ',' '-' '.' '0' (tmux's).
constexpr std::string_view xterm_acsc = "`afgijklmnopqrstuvwxyz{|}~";
constexpr std::string_view full_acsc = "+,-.0`afghijklmnopqrstuvwxyz{|}~";

struct Entry {
    const char* term;
    platform::TerminalCapabilities capabilities;
};

inline platform::TerminalCapabilities capabilities(int colours, bool bce, bool ech, bool rep,
                                                   bool scroll, bool keypad, std::string_view acsc,
                                                   bool direct = false) {
    return {.found = true,
            .colours = colours,
            .direct_colour = direct,
            .background_colour_erase = bce,
            .erase_characters = ech,
            .repeat_character = rep,
            .scroll_regions = scroll,
            .keypad_application = keypad,
            .line_set = !acsc.empty(),
            .line_set_letters = letters(acsc),
            .mouse = false,
            .title = false};
}

// An entry with kmous or XM (`mouse`), and tsl with fsl (`title`).
inline platform::TerminalCapabilities with(platform::TerminalCapabilities caps, bool mouse,
                                           bool title) {
    caps.mouse = mouse;
    caps.title = title;
    return caps;
}

// term, then colours, bce, ech, rep, csr with indn and rin, smkx with ESC = and kent, the acsc
// keys, RGB or Tc; then whether it has kmous or XM, and tsl with fsl.
inline const Entry xterm_256color{
    "xterm-256color",
    with(capabilities(256, true, true, true, true, true, xterm_acsc), true, false)};
inline const Entry rxvt_unicode{
    "rxvt-unicode-256color",
    with(capabilities(256, true, true, false, true, true, "+,-.0`afghijklmnopqrstuvwxyz{|}~"), true,
         true)};
inline const Entry st{"st-256color", with(capabilities(256, true, true, false, true, false,
                                                       "+,-.0`afghijklmnopqrstuvwxyz{|}~"),
                                          true, true)};
inline const Entry mlterm{
    "mlterm", with(capabilities(8, true, true, true, true, true, "0`afghjklmnopqrstuvwxyz{|}~"),
                   true, false)};
inline const Entry kitty{
    "xterm-kitty",
    with(capabilities(256, false, true, true, true, false, full_acsc, true), true, true)};
inline const Entry alacritty{
    "alacritty", with(capabilities(256, true, true, true, true, true, xterm_acsc), true, true)};
inline const Entry tmux{
    "tmux-256color",
    with(capabilities(256, false, false, false, true, false, full_acsc), true, true)};
inline const Entry screen{
    "screen", with(capabilities(8, false, false, false, true, false, full_acsc), true, false)};
inline const Entry linux_console{"linux", with(capabilities(8, true, true, false, false, false,
                                                            "+,-.0`afghijklmnopqrstuvwxyz{|}~"),
                                               true, false)};
inline const Entry vt100{
    "vt100", capabilities(0, false, false, false, false, true, "`afgjklmnopqrstuvwxyz{|}~")};

// The answers to the first frame's questions of a terminal whose REP draws (after ASCII only,
// or after any character), and the kind it names itself by (-1: it names none).
inline platform::TerminalAnswers answers(bool repeat, bool repeat_beyond_ascii, int kind = -1,
                                         int version = 0) {
    platform::TerminalAnswers a;
    a.column_count = 2;
    a.columns = {static_cast<int16_t>(repeat ? 3 : 2),
                 static_cast<int16_t>((repeat ? 3 : 2) + (repeat_beyond_ascii ? 2 : 1))};
    a.identified = kind >= 0;
    a.kind = kind;
    a.version = kind >= 0 ? version : -1;
    return a;
}
inline const platform::TerminalAnswers repeats_all = answers(true, true, 41, 379);  // xterm's
inline const platform::TerminalAnswers repeats_ascii = answers(true, false, 84, 0); // tmux's

inline const Entry all[] = {xterm_256color, rxvt_unicode, st,     mlterm,        kitty,
                            alacritty,      tmux,         screen, linux_console, vt100};

} // namespace entries
