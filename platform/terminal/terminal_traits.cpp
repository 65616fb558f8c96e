#include "platform/terminal/terminal_traits.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "platform/host/locale.h"

namespace platform {
namespace {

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

void set_capability(Capability c, bool on, TerminalTraits& t) {
    switch (c) {
    case Capability::rep:
        t.repeat_character = on;
        t.repeat_beyond_ascii = t.repeat_beyond_ascii && on;
        break;
    case Capability::rep_all:
        t.repeat_beyond_ascii = on;
        t.repeat_character = t.repeat_character || on;
        break;
    case Capability::ech:
        t.erase_characters = on;
        break;
    case Capability::bce:
        t.background_colour_erase = on;
        break;
    case Capability::scroll:
        t.scroll_regions = on;
        break;
    case Capability::keypad:
        t.keypad_application = on;
        break;
    case Capability::paste:
        t.bracketed_paste = on;
        break;
    case Capability::lines:
        t.dec_line_drawing = on;
        break;
    case Capability::kitty:
        t.kitty_keyboard_query = on;
        break;
    case Capability::lf_enter:
        t.keypad_enter_line_feed = on;
        break;
    case Capability::mouse:
        t.mouse = on;
        break;
    case Capability::title:
        t.title = on;
        break;
    case Capability::margins:
        t.rectangle_scroll = on;
        break;
    case Capability::cursor:
        t.show_attention = on;
        break;
    }
}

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

// Applies the words of `list`; words not understood are left out.
void apply_words(std::string_view list, TerminalTraits& t) {
    for_each_word(list, [&t](bool on, std::string_view w) {
        if (const CapabilityWord* c = find_word(w)) {
            set_capability(c->capability, on, t);
        }
    });
}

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
// - xterm kin: many terminals say "xterm" (PuTTY, mintty, VTE, konsole), and some of them ignore
//   charset switching in UTF-8 mode, so the DEC line set is trusted only without UTF-8.
// - tmux and screen draw what they are sent with their own renderer, so charset switching works
//   in any mode.
// - The line set goes in through G0 (ESC ( 0 and ESC ( B) also where the entry shifts to G1
//   (smacs SO, after enacs ESC ) 0): those terminals take the same designation for G0.
// - Colourless terminals come first, so "xterm-mono" is one of them.
constexpr std::array<FamilyRow, 10> families = {{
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
            "set there would outlive the program"},
    {.family = TerminalFamily::xterm,
     .names = {"st", "st-*"},
     .colours = ColourProfile::sixteen,
     .common = xterm_kin,
     .true_colour_when_offered = true,
     .dec_line_drawing_in_utf8 = false,
     .refinement = "-keypad,+kitty,-title",
     .why = "st's application keypad sends the VT100 digit codes for the keypad's arrows, so "
            "they would type digits; it ignores the kitty keyboard query; it keeps no stack of "
            "titles (its entry has tsl), so a title set there would outlive the program"},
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
     .dec_line_drawing_in_utf8 = false,
     .refinement = "+lf-enter,+kitty",
     .why = "alacritty sends LF for keypad Enter in either keypad mode (its entry says ESC O M); "
            "it answers the kitty keyboard query"},
    {.family = TerminalFamily::xterm,
     .names = {"xterm*", "putty*", "foot*", "kitty*", "wezterm*", "konsole*", "gnome*", "vte*"},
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

// Inside tmux (TMUX set, whatever TERM says) the pane is tmux's own emulation: it erases and
// scrolls in the current background and erases characters (its entries have neither bce nor
// ech), repeats a character of ASCII (REP) but no other, and draws '+' ',' '-' '.' '0' as arrows
// and a block while the line set is selected, as its own entry's acsc says. Its keypad sends LF
// for keypad Enter in numeric mode and ESC O M in application mode, where the navigation keys
// stay themselves: under its own names (its entry has smkx, but no kent) the application
// keypad, under another name LF read as Enter where the keypad stays numeric. It reports the
// mouse in the SGR form, and keeps no stack of titles.
constexpr std::string_view inside_tmux = "+bce,+ech,+rep,-rep-all,+paste,+mouse,-title";
constexpr std::string_view inside_tmux_keypad = "+keypad";
static_assert(every_word_known(inside_tmux) && every_word_known(inside_tmux_keypad));
constexpr std::string_view tmux_line_set_letters = "+,-.0`afghijklmnopqrstuvwxyz{|}~";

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

// ESCDELAY's milliseconds; -1 for unset, empty, not a number or out of 0-10000.
int escape_delay_of(const char* text) {
    if (!set_and_not_empty(text)) {
        return -1;
    }
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= 0 && value <= 10000 ? static_cast<int>(value) : -1;
}

// The parent of process `pid` and whether it is a mosh server, from /proc/PID/stat:
// "pid (comm) state ppid ...", comm possibly holding spaces and parentheses, so read up to the
// last ')'. False where the file cannot be read or parsed.
bool read_parent(long pid, long& parent, bool& mosh_server) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
        return false;
    }
    char stat[512];
    size_t n = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    stat[n] = '\0';
    const char* open = std::strchr(stat, '(');
    const char* close = std::strrchr(stat, ')');
    if (open == nullptr || close == nullptr || close < open) {
        return false;
    }
    mosh_server =
        std::string_view(open + 1, static_cast<size_t>(close - open - 1)) == "mosh-server";
    return std::sscanf(close + 1, " %*c %ld", &parent) == 1;
}

LocaleEnvironment locale_of(const TerminalEnvironment& environment) {
    return {
        .lc_all = environment.lc_all, .lc_ctype = environment.lc_ctype, .lang = environment.lang};
}

} // namespace

TerminalEnvironment terminal_environment() {
    TerminalEnvironment e;
    e.term = std::getenv("TERM");
    e.colorterm = std::getenv("COLORTERM");
    e.escape_delay_ms = escape_delay_of(std::getenv("ESCDELAY"));
    e.over_ssh = set_and_not_empty(std::getenv("SSH_CONNECTION")) ||
                 set_and_not_empty(std::getenv("SSH_TTY"));
    e.mosh_among_ancestors = mosh_server_among_ancestors;
    e.no_color = std::getenv("NO_COLOR");
    LocaleEnvironment locale = locale_environment();
    e.lc_all = locale.lc_all;
    e.lc_ctype = locale.lc_ctype;
    e.lang = locale.lang;
    e.tmux = std::getenv("TMUX");
    e.terminal_override = std::getenv("TARNWICK_TERMINAL");
    // The entry is read once for a TERM: the adapter's kind and the session both ask.
    static std::string read_for;
    static TerminalCapabilities read;
    static bool any_read = false;
    std::string term = e.term != nullptr ? e.term : "";
    if (!any_read || term != read_for) {
        read = read_terminal_capabilities(e.term);
        read_for = term;
        any_read = true;
    }
    e.capabilities = read;
    return e;
}

bool mosh_server_among_ancestors() {
    long pid = static_cast<long>(getppid());
    for (int depth = 0; depth < 64 && pid > 1; ++depth) {
        long parent = 0;
        bool mosh_server = false;
        if (!read_parent(pid, parent, mosh_server)) {
            return false;
        }
        if (mosh_server) {
            return true;
        }
        if (parent == pid) {
            return false;
        }
        pid = parent;
    }
    return false;
}

int escape_delay_for(const TerminalEnvironment& environment) {
    if (environment.escape_delay_ms >= 0) {
        return environment.escape_delay_ms;
    }
    bool network = environment.over_ssh || (environment.mosh_among_ancestors != nullptr &&
                                            environment.mosh_among_ancestors());
    return network ? network_escape_delay_ms : local_escape_delay_ms;
}

AdapterKind adapter_kind_for(const TerminalEnvironment& environment) {
    return detect_terminal(environment).colours == ColourProfile::monochrome
               ? AdapterKind::monochrome
               : AdapterKind::colour;
}

bool terminal_unusable(const TerminalEnvironment& environment) {
    return !set_and_not_empty(environment.term) || std::strcmp(environment.term, "dumb") == 0;
}

namespace {

ColourProfile colours_of(const TerminalCapabilities& caps) {
    return caps.colours >= 16  ? ColourProfile::sixteen
           : caps.colours >= 8 ? ColourProfile::eight_bold
                               : ColourProfile::monochrome;
}

// What the entry says, in the traits' terms.
void take_capabilities(const TerminalCapabilities& caps, TerminalTraits& t) {
    t.colours = colours_of(caps);
    t.background_colour_erase = caps.background_colour_erase;
    t.erase_characters = caps.erase_characters;
    t.repeat_character = caps.repeat_character;
    t.repeat_beyond_ascii = caps.repeat_character;
    t.scroll_regions = caps.scroll_regions;
    t.keypad_application = caps.keypad_application;
    t.dec_line_drawing = caps.line_set;
    t.line_set_letters.add_all(caps.line_set_letters);
    t.mouse = caps.mouse;
    t.title = caps.title;
}

} // namespace

TerminalTraits detect_terminal(const TerminalEnvironment& environment) {
    std::string_view term = environment.term != nullptr ? environment.term : "";
    const FamilyRow& row = family_of(term);
    const TerminalCapabilities& caps = environment.capabilities;
    TerminalTraits t;
    t.family = row.family;
    t.background_colour_erase = false;
    t.dec_line_drawing = false;
    t.bracketed_paste = true;
    if (caps.found) {
        take_capabilities(caps, t);
    } else {
        t.colours = row.colours;
        apply_words(row.common, t);
    }
    apply_words(row.refinement, t);
    if (set_and_not_empty(environment.tmux)) {
        apply_words(inside_tmux, t);
        if (row.family == TerminalFamily::tmux || row.family == TerminalFamily::screen) {
            apply_words(inside_tmux_keypad, t);
        }
        t.keypad_enter_line_feed = t.keypad_enter_line_feed || !t.keypad_application;
        for (char c : tmux_line_set_letters) {
            t.line_set_letters.add(static_cast<unsigned char>(c));
        }
    }

    std::string_view colorterm = environment.colorterm != nullptr ? environment.colorterm : "";
    bool offered =
        row.true_colour_when_offered && (colorterm == "truecolor" || colorterm == "24bit");
    if (t.colours != ColourProfile::monochrome && (caps.direct_colour || offered)) {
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
    t.dec_line_drawing = t.dec_line_drawing && (!t.utf8 || row.dec_line_drawing_in_utf8);
    if (environment.terminal_override != nullptr) {
        apply_words(environment.terminal_override, t);
    }
    return t;
}

std::string terminal_override_words() {
    std::string words;
    for (const CapabilityWord& c : capability_words) {
        words += words.empty() ? "" : ", ";
        words += c.word;
    }
    return words;
}

std::string terminal_override_problems(const char* text) {
    if (text == nullptr) {
        return {};
    }
    std::string bad;
    for_each_word(text, [&bad](bool, std::string_view w) {
        if (find_word(w) == nullptr) {
            bad += bad.empty() ? "\"" : ", \"";
            // Shown as typed, but never a control character.
            for (char c : w.substr(0, 40)) {
                bad += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
            }
            bad += '"';
        }
    });
    if (bad.empty()) {
        return {};
    }
    return "TARNWICK_TERMINAL: " + bad +
           " not understood, ignored (words: +name or -name, name one of " +
           terminal_override_words() + ").";
}

} // namespace platform
