// The terminal family table and the capability words it is written in, which
// TARNWICK_TERMINAL speaks too: the table to change where a family does more or less than its
// entry says, or a terminal names a kind of its own. Every word is checked when the program is
// built. Read by detect_terminal alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/terminal/terminal_family.h"

namespace platform {

// The capabilities a family row and TARNWICK_TERMINAL speak of, each a word: "+word" gives the
// terminal the capability, "-word" takes it away.
enum class Capability : uint8_t {
    rep,      // REP after a character of ASCII
    rep_all,  // REP after any character (gives rep too; -rep takes both)
    ech,      // ECH
    bce,      // erases and scrolls fill with the current background
    scroll,   // scroll regions with SU and SD
    keypad,   // the application keypad
    paste,    // bracketed paste
    lines,    // the DEC line set
    kitty,    // the kitty keyboard query
    lf_enter, // LF is keypad Enter
    mouse,    // mouse reports in the SGR form
    title,    // a window title to push, set and pop
    margins,  // left and right margins (DECLRMM and DECSLRM): a rectangle scrolls alone
    cursor,   // the cursor shown on the point of attention
};

struct CapabilityWord {
    std::string_view word;
    Capability capability;
};

constexpr std::array<CapabilityWord, 14> capability_words = {{
    {"rep", Capability::rep},
    {"rep-all", Capability::rep_all},
    {"ech", Capability::ech},
    {"bce", Capability::bce},
    {"scroll", Capability::scroll},
    {"keypad", Capability::keypad},
    {"paste", Capability::paste},
    {"lines", Capability::lines},
    {"kitty", Capability::kitty},
    {"lf-enter", Capability::lf_enter},
    {"mouse", Capability::mouse},
    {"title", Capability::title},
    {"margins", Capability::margins},
    {"cursor", Capability::cursor},
}};

// Calls `word(sign, name)` for each word of a list such as "-rep,+paste" (commas or blanks
// between the words; a word without a sign adds).
template <typename F> constexpr void for_each_word(std::string_view list, F word) {
    while (!list.empty()) {
        size_t end = list.find_first_of(", \t");
        std::string_view w = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
        if (w.empty()) {
            continue;
        }
        bool on = w.front() != '-';
        if (w.front() == '+' || w.front() == '-') {
            w.remove_prefix(1);
        }
        word(on, w);
    }
}

constexpr const CapabilityWord* find_word(std::string_view w) {
    for (const CapabilityWord& c : capability_words) {
        if (c.word == w) {
            return &c;
        }
    }
    return nullptr;
}

// Whether every word of `list` is one of capability_words: the table's own lists are checked
// when the program is built, so a misspelt word cannot be dropped unseen.
constexpr bool every_word_known(std::string_view list) {
    bool known = true;
    for_each_word(list,
                  [&known](bool, std::string_view w) { known = known && find_word(w) != nullptr; });
    return known;
}
static_assert(every_word_known("-rep,+rep-all lines"));
static_assert(!every_word_known("-keypd"));

struct FamilyKey {
    std::string_view bytes;
    uint8_t scan = 0;
};

// One terminal family: the TERM names that select it, what every member of it has (where the
// database has no entry for TERM), and what the family adds to or takes from its entry, with
// the reason.
struct FamilyRow {
    TerminalFamily family;
    // TERM values of the family: a name ending in '*' is a prefix ("xterm*": xterm,
    // xterm-256color...), one starting with '*' a suffix, any other is matched whole.
    std::array<std::string_view, 12> names;
    ColourProfile colours;         // without an entry (and without NO_COLOR or COLORTERM)
    std::string_view common;       // without an entry: what every member has
    bool true_colour_when_offered; // COLORTERM truecolor or 24bit is believed
    bool dec_line_drawing_in_utf8; // ESC ( 0 draws lines in UTF-8 mode as well
    std::string_view refinement;   // over the entry (and over `common`)
    std::string_view why;          // why the refinement differs from the entry
    // Characters the terminal's line set shows as something else beyond what its entry's acsc
    // says (and so sent only with G0 back to ASCII).
    std::string_view line_set_letters = "";
    // Keys the terminal sends as neither its entry nor the built-in reading says.
    std::array<FamilyKey, 2> keys{};
};

// What every terminal of xterm's kin has where the database has no entry for it.
constexpr std::string_view xterm_kin = "scroll,ech,lines,mouse";
// What tmux and GNU screen have without an entry.
constexpr std::string_view multiplexer = "scroll,lines,mouse";

// The first row whose names match TERM wins; the last row takes every other TERM. Bracketed
// paste is asked for everywhere (a terminal without the mode ignores the request); the rows
// say where a terminal does more or less than its entry says.
//
// Notes on the choices that are no refinement:
// - xterm kin: many terminals say "xterm" (mintty, VTE, konsole, qterminal, zutty, mosh, tmux and
//   GNU screen under that name), and mosh ignores charset switching in UTF-8 mode, so there the
//   DEC line set (a line or a shade in one byte a cell instead of three) waits for the terminal
//   to name a kind that draws it faithfully in UTF-8 (known_kinds). rxvt-unicode and st turn 'A'
//   to 'G' into arrows and signs in their line sets, and mlterm draws every character sent in it
//   from the set: they keep UTF-8 there. PuTTY, under its own names, is left to UTF-8 as well:
//   its entry says it ignores charset switching in UTF-8 mode (U8).
// - tmux and screen draw what they are sent with their own renderer, so charset switching works
//   in any mode.
// - The line set goes in through G0 (ESC ( 0 and ESC ( B) also where the entry shifts to G1
//   (smacs SO, after enacs ESC ) 0): those terminals take the same designation for G0.
// - Colourless terminals come first, so "xterm-mono" is one of them.
constexpr std::array<FamilyRow, 11> families = {{
    {.family = TerminalFamily::vt100,
     .names = {"vt52*", "vt100*", "vt102*", "vt220*", "vt320*", "vt420*", "vt510*", "vt520*", "*-m",
               "*-mono"},
     .colours = ColourProfile::monochrome,
     .common = "lines",
     .true_colour_when_offered = false,
     .dec_line_drawing_in_utf8 = true,
     .refinement = "",
     .why = ""},
    {.family = TerminalFamily::tmux,
     .names = {"tmux*"},
     .colours = ColourProfile::sixteen,
     .common = multiplexer,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = true,
     .refinement = "+kitty,-title",
     .why = "tmux answers the kitty keyboard query (or ignores it); it keeps no stack of titles, "
            "so a title set there would outlive the program"},
    {.family = TerminalFamily::screen,
     .names = {"screen*"},
     .colours = ColourProfile::sixteen,
     .common = multiplexer,
     .true_colour_when_offered = false,
     .dec_line_drawing_in_utf8 = true,
     .refinement = "-title",
     .why = "GNU screen keeps no stack of titles, so a title set there would outlive the "
            "program"},
    {.family = TerminalFamily::linux_console,
     .names = {"linux*", "con80x25", "con80x30", "con132x25", "con132x43"},
     .colours = ColourProfile::eight_bold,
     .common = "bce,ech,lines",
     .true_colour_when_offered = false,
     .dec_line_drawing_in_utf8 = false,
     .refinement = "-mouse,-title",
     .why = "the Linux console reports the mouse only in the old form, whose coordinates stop "
            "at column 223, and there the mouse belongs to gpm's selection (its entry has "
            "kmous); it has no window title"},
    {.family = TerminalFamily::xterm,
     .names = {"rxvt*"},
     .colours = ColourProfile::sixteen,
     .common = xterm_kin,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .refinement = "-keypad,+kitty,-title",
     .why = "rxvt-unicode's application keypad sends the VT100 digit codes for the keypad's "
            "Home, arrows, End, PgUp and PgDn too, so they would type digits; it ignores the "
            "kitty keyboard query; it keeps no stack of titles (its entry has tsl), so a title "
            "set there would outlive the program",
     .line_set_letters = "ABCDEFG"},
    {.family = TerminalFamily::xterm,
     .names = {"st", "st-*"},
     .colours = ColourProfile::sixteen,
     .common = xterm_kin,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .refinement = "-keypad,+kitty,-title",
     .why = "st's application keypad sends the VT100 digit codes for the keypad's arrows, so "
            "they would type digits; it ignores the kitty keyboard query; it keeps no stack of "
            "titles (its entry has tsl), so a title set there would outlive the program; with "
            "the keypad numeric it sends ESC [ 4 h for Insert and ESC [ P for Delete",
     .line_set_letters = "ABCDEFG",
     .keys = {{{"\x1b[4h", key_insert.plain}, {"\x1b[P", key_delete.plain}}}},
    {.family = TerminalFamily::xterm,
     .names = {"mlterm*"},
     .colours = ColourProfile::sixteen,
     .common = xterm_kin,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .refinement = "-keypad,+kitty",
     .why = "mlterm's application keypad sends the VT100 digit codes for the keypad's Home, "
            "arrows, End, PgUp and PgDn, so they would type digits (its entry has smkx and "
            "kent); it ignores the kitty keyboard query"},
    {.family = TerminalFamily::xterm,
     .names = {"alacritty*"},
     .colours = ColourProfile::sixteen,
     .common = xterm_kin,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = true,
     .refinement = "+lf-enter,+kitty",
     .why = "alacritty sends LF for keypad Enter in either keypad mode (its entry says ESC O M); "
            "it answers the kitty keyboard query"},
    {.family = TerminalFamily::xterm,
     .names = {"putty*"},
     .colours = ColourProfile::sixteen,
     .common = xterm_kin,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .refinement = "+kitty,+title",
     .why = "PuTTY answers the kitty keyboard query or ignores it; it keeps a stack of window "
            "titles"},
    {.family = TerminalFamily::xterm,
     .names = {"xterm*", "foot*", "kitty*", "wezterm*", "konsole*", "gnome*", "vte*"},
     .colours = ColourProfile::sixteen,
     .common = xterm_kin,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .refinement = "+kitty,+title",
     .why = "xterm and its kin answer the kitty keyboard query or ignore it; they keep a stack "
            "of window titles and set one with OSC 0, though xterm's entry has no tsl"},
    {.family = TerminalFamily::unknown,
     .names = {"*"},
     .colours = ColourProfile::sixteen,
     .common = "",
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .refinement = "",
     .why = ""},
}};

constexpr bool row_words_known(const FamilyRow& row) {
    return every_word_known(row.common) && every_word_known(row.refinement);
}
static_assert(std::ranges::all_of(families, row_words_known),
              "a word of the family table that is not a capability word");

// Inside tmux (TMUX set, or its answer, whatever TERM says) the pane is tmux's own emulation:
// it erases and scrolls in the current background and erases characters (its entries have
// neither bce nor ech), repeats a character of ASCII (REP) but no other (which its answer to the
// questions shows), and draws '+' ',' '-' '.' '0' as arrows and a block while the line set is
// selected, as its own entry's acsc says. It reports the mouse in the SGR form, and keeps no
// stack of titles.
constexpr std::string_view inside_tmux = "+bce,+ech,+paste,+mouse,-title";
static_assert(every_word_known(inside_tmux));
constexpr std::string_view tmux_line_set_letters = "+,-.0`afghijklmnopqrstuvwxyz{|}~";

// Inside a multiplexer the terminal outside is unknown, and some send the keypad's digit codes
// for its Home, arrows, End, PgUp and PgDn in the application keypad mode: the keypad stays
// numeric. tmux then sends LF for keypad Enter, read as Enter.
constexpr std::string_view inside_multiplexer = "-keypad";
static_assert(every_word_known(inside_multiplexer));

enum class Kind : uint8_t { tmux, screen, other };

// The terminals that name their kind in the secondary device attributes (ESC [ > kind ;
// version ; ... c) and differ from what their name claims, or answer what others would show;
// `version` -1 for any.
struct KnownKind {
    int kind;
    int version;
    Kind is;
    bool lines_in_utf8; // it draws the DEC line set faithfully in UTF-8 mode too
    std::string_view words;
    std::string_view why;
    // It answers a question about a mode (ESC [ ? mode $ p) and shows nothing of it, so it can
    // be asked whether it takes left and right margins; some terminals print a 'p' for it.
    bool answers_modes = false;
    bool erase_keeps_foreground = true; // see TerminalTraits
};

constexpr std::array<KnownKind, 12> known_kinds = {{
    {.kind = 84,
     .version = -1,
     .is = Kind::tmux,
     .lines_in_utf8 = true,
     .words = "",
     .why = "tmux, under whatever name and with TMUX unset (after ssh, sudo or su)"},
    {.kind = 83,
     .version = -1,
     .is = Kind::screen,
     .lines_in_utf8 = true,
     .words = "-bce,-mouse,-title",
     .why = "GNU screen, also under another name or inside tmux: it erases in the terminal's "
            "default background, holds a lone Esc while any mouse report is asked for, until "
            "the next key, and keeps no stack of titles"},
    {.kind = 1,
     .version = 10,
     .is = Kind::other,
     .lines_in_utf8 = false,
     .words = "-title",
     .why = "mosh ignores charset switching in UTF-8 mode, keeps no stack of titles, and what "
            "it erases takes the default foreground, not the pen's",
     .erase_keeps_foreground = false},
    {.kind = 0,
     .version = 115,
     .is = Kind::other,
     .lines_in_utf8 = false,
     .words = "-title",
     .why = "qterminal keeps no stack of titles"},
    {.kind = 64,
     .version = 0,
     .is = Kind::other,
     .lines_in_utf8 = true,
     .words = "-keypad,-title",
     .why = "zutty's application keypad sends the digit codes for the keypad's Home, arrows, "
            "End, PgUp and PgDn, and it keeps no stack of titles"},
    {.kind = 41,
     .version = -1,
     .is = Kind::other,
     .lines_in_utf8 = true,
     .words = "",
     .why = "xterm",
     .answers_modes = true},
    {.kind = 65,
     .version = -1,
     .is = Kind::other,
     .lines_in_utf8 = true,
     .words = "",
     .why = "VTE (GNOME Terminal, xfce4-terminal and their kin)",
     .answers_modes = true},
    {.kind = 1,
     .version = 4000,
     .is = Kind::other,
     .lines_in_utf8 = true,
     .words = "",
     .why = "kitty",
     .answers_modes = true},
    {.kind = 1,
     .version = 115,
     .is = Kind::other,
     .lines_in_utf8 = true,
     .words = "",
     .why = "konsole"},
    {.kind = 0,
     .version = 1700,
     .is = Kind::other,
     .lines_in_utf8 = true,
     .words = "",
     .why = "alacritty"},
    {.kind = 24,
     .version = -1,
     .is = Kind::other,
     .lines_in_utf8 = false,
     .words = "",
     .why = "mlterm, which draws every character sent in the line set from it",
     .answers_modes = true},
    {.kind = 0,
     .version = 100,
     .is = Kind::other,
     .lines_in_utf8 = false,
     .words = "",
     .why = "libvterm, the terminal inside editors and test harnesses",
     .answers_modes = true},
}};

constexpr bool kind_words_known(const KnownKind& k) { return every_word_known(k.words); }
static_assert(std::ranges::all_of(known_kinds, kind_words_known));

} // namespace platform
