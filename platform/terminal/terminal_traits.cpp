#include "platform/terminal/terminal_traits.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host/locale.h"

namespace platform {
namespace {

// One terminal family: the TERM names that select it and what it does.
struct FamilyRow {
    TerminalFamily family;
    // TERM values of the family: a name ending in '*' is a prefix ("xterm*": xterm,
    // xterm-256color...), any other is matched whole.
    std::array<std::string_view, 12> names;
    ColourProfile colours;         // without NO_COLOR or COLORTERM
    bool true_colour_when_offered; // COLORTERM truecolor or 24bit is believed
    bool dec_line_drawing_in_utf8; // ESC ( 0 draws lines in UTF-8 mode as well
    bool background_colour_erase;
    bool scroll_regions;
    bool erase_characters;
    bool repeat_character;
    bool keypad_application;
    bool bracketed_paste;
    bool kitty_keyboard_query;
    bool mouse;
    bool title;
};

// The first row whose names match TERM wins; the last row takes every other TERM.
//
// Notes on the choices:
// - xterm kin: many terminals say "xterm" (PuTTY, mintty, VTE, konsole), and some of them ignore
//   charset switching in UTF-8 mode, so the DEC line set is trusted only without UTF-8.
// - tmux and screen draw what they are sent with their own renderer, so charset switching works
//   in any mode. tmux erases with the current background; GNU screen by default does not, and
//   "screen" may be either of them: background erase is believed only inside tmux.
// - The Linux console: 8 colours with bold for the bright ones; in UTF-8 mode it ignores charset
//   switching; its application keypad sends ESC O S for the keypad '-' (F4 elsewhere), so the
//   keypad stays in numeric mode there (keypad Enter is CR in that mode anyway).
// - The mouse in the SGR form: every xterm kin, tmux and GNU screen report it. The Linux console
//   reports only the old form, and its mouse belongs to the selection of gpm; vt100s have none.
// - The title: xterm and its kin keep a stack of titles (push, set, pop), so the one the operator
//   had comes back. tmux and GNU screen have no stack: a title set there would outlive the
//   program. The Linux console has no title at all.
// - Colourless terminals come first, so "xterm-mono" is one of them; they keep the cautious
//   sequences of a real vt100 (no ECH, no REP).
constexpr std::array<FamilyRow, 6> families = {{
    {.family = TerminalFamily::vt100,
     .names = {"vt52*", "vt100*", "vt102*", "vt220*", "vt320*", "vt420*", "vt510*", "vt520*", "*-m",
               "*-mono"},
     .colours = ColourProfile::monochrome,
     .true_colour_when_offered = false,
     .dec_line_drawing_in_utf8 = true,
     .background_colour_erase = false,
     .scroll_regions = true,
     .erase_characters = false,
     .repeat_character = false,
     .keypad_application = true,
     .bracketed_paste = false,
     .kitty_keyboard_query = false,
     .mouse = false,
     .title = false},
    {.family = TerminalFamily::tmux,
     .names = {"tmux*"},
     .colours = ColourProfile::sixteen,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = true,
     .background_colour_erase = true,
     .scroll_regions = true,
     .erase_characters = true,
     .repeat_character = false,
     .keypad_application = true,
     .bracketed_paste = true,
     .kitty_keyboard_query = true,
     .mouse = true,
     .title = false},
    {.family = TerminalFamily::screen,
     .names = {"screen*"},
     .colours = ColourProfile::sixteen,
     .true_colour_when_offered = false,
     .dec_line_drawing_in_utf8 = true,
     .background_colour_erase = false,
     .scroll_regions = true,
     .erase_characters = true,
     .repeat_character = false,
     .keypad_application = true,
     .bracketed_paste = true,
     .kitty_keyboard_query = false,
     .mouse = true,
     .title = false},
    {.family = TerminalFamily::linux_console,
     .names = {"linux*", "con80x25", "con80x30", "con132x25", "con132x43"},
     .colours = ColourProfile::eight_bold,
     .true_colour_when_offered = false,
     .dec_line_drawing_in_utf8 = false,
     .background_colour_erase = true,
     .scroll_regions = true,
     .erase_characters = true,
     .repeat_character = false,
     .keypad_application = false,
     .bracketed_paste = false,
     .kitty_keyboard_query = false,
     .mouse = false,
     .title = false},
    {.family = TerminalFamily::xterm,
     .names = {"xterm*", "rxvt*", "putty*", "st", "st-*", "alacritty*", "foot*", "kitty*",
               "wezterm*", "konsole*", "gnome*", "vte*"},
     .colours = ColourProfile::sixteen,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .background_colour_erase = true,
     .scroll_regions = true,
     .erase_characters = true,
     .repeat_character = true,
     .keypad_application = true,
     .bracketed_paste = true,
     .kitty_keyboard_query = true,
     .mouse = true,
     .title = true},
    {.family = TerminalFamily::unknown,
     .names = {"*"},
     .colours = ColourProfile::sixteen,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .background_colour_erase = false,
     .scroll_regions = false,
     .erase_characters = false,
     .repeat_character = false,
     .keypad_application = false,
     .bracketed_paste = false,
     .kitty_keyboard_query = false,
     .mouse = false,
     .title = false},
}};

bool name_matches(std::string_view pattern, std::string_view term) {
    if (pattern.empty()) {
        return false;
    }
    if (pattern == "*") {
        return true;
    }
    if (pattern.front() == '*') {
        std::string_view tail = pattern.substr(1);
        return term.size() >= tail.size() && term.substr(term.size() - tail.size()) == tail;
    }
    if (pattern.back() == '*') {
        return term.substr(0, pattern.size() - 1) == pattern.substr(0, pattern.size() - 1);
    }
    return term == pattern;
}

const FamilyRow& family_of(std::string_view term) {
    for (const FamilyRow& row : families) {
        for (std::string_view pattern : row.names) {
            if (name_matches(pattern, term)) {
                return row;
            }
        }
    }
    return families.back();
}

bool set_and_not_empty(const char* value) { return value != nullptr && value[0] != '\0'; }

LocaleEnvironment locale_of(const TerminalEnvironment& environment) {
    return {
        .lc_all = environment.lc_all, .lc_ctype = environment.lc_ctype, .lang = environment.lang};
}

} // namespace

TerminalEnvironment terminal_environment() {
    TerminalEnvironment e;
    e.term = std::getenv("TERM");
    e.colorterm = std::getenv("COLORTERM");
    e.no_color = std::getenv("NO_COLOR");
    LocaleEnvironment locale = locale_environment();
    e.lc_all = locale.lc_all;
    e.lc_ctype = locale.lc_ctype;
    e.lang = locale.lang;
    e.tmux = std::getenv("TMUX");
    return e;
}

AdapterKind adapter_kind_for(const TerminalEnvironment& environment) {
    return detect_terminal(environment).colours == ColourProfile::monochrome
               ? AdapterKind::monochrome
               : AdapterKind::colour;
}

bool terminal_unusable(const TerminalEnvironment& environment) {
    return !set_and_not_empty(environment.term) || std::strcmp(environment.term, "dumb") == 0;
}

TerminalTraits detect_terminal(const TerminalEnvironment& environment) {
    std::string_view term = environment.term != nullptr ? environment.term : "";
    const FamilyRow& row = family_of(term);
    TerminalTraits t;
    t.family = row.family;

    t.colours = row.colours;
    std::string_view colorterm = environment.colorterm != nullptr ? environment.colorterm : "";
    if (row.true_colour_when_offered && (colorterm == "truecolor" || colorterm == "24bit")) {
        t.colours = ColourProfile::true_colour;
    }
    if (set_and_not_empty(environment.no_color)) {
        t.colours = ColourProfile::monochrome;
    }

    t.utf8 = locale_is_utf8(locale_of(environment));
    if (row.family == TerminalFamily::linux_console) {
        // The console's own mode decides, not the locale: a console in UTF-8 mode shows UTF-8
        // (and ignores charset switching) whatever the locale. Consoles start in UTF-8 mode.
        t.utf8 = !(environment.linux_virtual_console && environment.console_unicode_known &&
                   !environment.console_unicode);
    }
    t.dec_line_drawing = !t.utf8 || row.dec_line_drawing_in_utf8;

    t.background_colour_erase = row.background_colour_erase;
    if (row.family == TerminalFamily::screen && set_and_not_empty(environment.tmux)) {
        t.background_colour_erase = true;
    }
    t.scroll_regions = row.scroll_regions;
    t.erase_characters = row.erase_characters;
    t.repeat_character = row.repeat_character;
    // xterm and its kin repeat whatever character came last; tmux, also where it passes for
    // xterm (TMUX set), repeats only ASCII.
    t.repeat_beyond_ascii = row.repeat_character && row.family == TerminalFamily::xterm &&
                            !set_and_not_empty(environment.tmux);
    t.keypad_application = row.keypad_application;
    // Inside tmux the pane is tmux's own emulation, which brackets pastes whatever TERM says.
    t.bracketed_paste = row.bracketed_paste || set_and_not_empty(environment.tmux);
    t.kitty_keyboard_query = row.kitty_keyboard_query;
    t.mouse = row.mouse;
    t.title = row.title && !set_and_not_empty(environment.tmux);
    return t;
}

} // namespace platform
