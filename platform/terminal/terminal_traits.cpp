#include "platform/terminal/terminal_traits.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "platform/host/locale.h"
#include "platform/host/portable.h"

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
    case Capability::rep: // the operator's word stands: nothing is asked
        t.repeat_character = on;
        t.repeat_beyond_ascii = t.repeat_beyond_ascii && on;
        t.ask_repeat = false;
        break;
    case Capability::rep_all: // on: as rep; off: REP of ASCII still as proven
        t.repeat_beyond_ascii = on;
        t.repeat_character = t.repeat_character || on;
        t.ask_repeat = t.ask_repeat && !on;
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
// version ; ... c) and differ from what their name claims; `version` -1 for any.
struct KnownKind {
    int kind;
    int version;
    Kind is;
    bool lines_in_utf8; // it draws the DEC line set faithfully in UTF-8 mode too
    std::string_view words;
    std::string_view why;
};

constexpr std::array<KnownKind, 10> known_kinds = {{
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
     .why = "mosh ignores charset switching in UTF-8 mode and keeps no stack of titles"},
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
     .why = "xterm"},
    {.kind = 65,
     .version = -1,
     .is = Kind::other,
     .lines_in_utf8 = true,
     .words = "",
     .why = "VTE (GNOME Terminal, xfce4-terminal and their kin)"},
    {.kind = 1,
     .version = 4000,
     .is = Kind::other,
     .lines_in_utf8 = true,
     .words = "",
     .why = "kitty"},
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
}};

constexpr bool kind_words_known(const KnownKind& k) { return every_word_known(k.words); }
static_assert(std::ranges::all_of(known_kinds, kind_words_known));

const KnownKind* kind_of(const TerminalAnswers& answers) {
    if (!answers.identified) {
        return nullptr;
    }
    for (const KnownKind& k : known_kinds) {
        if (k.kind == answers.kind && (k.version < 0 || k.version == answers.version)) {
            return &k;
        }
    }
    return nullptr;
}

// Whether the position reports show that REP draws: after a character of ASCII, the first
// report is a column on (from 1: the character and its repeat); after one beyond ASCII, the
// second is two columns on from the first.
void take_repeat_proof(const TerminalAnswers& answers, TerminalTraits& t) {
    if (!t.ask_repeat) {
        return;
    }
    t.repeat_character = answers.column_count >= 1 && answers.columns[0] == 3;
    t.repeat_beyond_ascii = t.repeat_character && t.utf8 && answers.column_count >= 2 &&
                            answers.columns[1] == answers.columns[0] + 2;
}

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
    if (!proc_available()) {
        return false;
    }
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
    e.xterm_version = std::getenv("XTERM_VERSION");
    e.screen_session = std::getenv("STY");
    // The entry is read once for a TERM: the adapter's kind and the session both ask.
    static std::string read_for;
    static TerminalCapabilities read;
    static EntryKeys keys;
    static bool any_read = false;
    std::string term = e.term != nullptr ? e.term : "";
    if (!any_read || term != read_for) {
        read = read_terminal_capabilities(e.term, &keys);
        read_for = term;
        any_read = true;
    }
    e.capabilities = read;
    e.keys = keys;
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

EntryKeys keys_of(const TerminalEnvironment& environment) {
    EntryKeys keys = environment.keys;
    const FamilyRow& row = family_of(environment.term != nullptr ? environment.term : "");
    auto free = std::ranges::find(keys, uint8_t{0}, &EntryKey::size);
    for (const FamilyKey& own : row.keys) {
        if (own.scan != 0 && free != keys.end() && own.bytes.size() <= free->bytes.size()) {
            std::ranges::copy(own.bytes, free->bytes.begin());
            free->size = static_cast<uint8_t>(own.bytes.size());
            free->scan = own.scan;
            ++free;
        }
    }
    return keys;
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
    t.scroll_regions = caps.scroll_regions;
    t.keypad_application = caps.keypad_application;
    t.dec_line_drawing = caps.line_set;
    t.line_set_letters.add_all(caps.line_set_letters);
    t.mouse = caps.mouse;
    t.title = caps.title;
}

} // namespace

namespace {

void add_letters(std::string_view letters, AsciiSet& set) {
    for (char c : letters) {
        set.add(static_cast<unsigned char>(c));
    }
}

// What a multiplexer changes: by its answer first (GNU screen inside tmux inherits TMUX, and tmux
// under another name may have lost it), then by TMUX and the TERM names; then what the kind the
// terminal named adds or takes away, and the title only once it named one.
void apply_multiplexer_and_kind(const TerminalEnvironment& environment, const FamilyRow& row,
                                const KnownKind* kind, TerminalTraits& t) {
    Kind is = kind != nullptr ? kind->is : Kind::other;
    bool tmux = is == Kind::tmux || (is != Kind::screen && set_and_not_empty(environment.tmux));
    if (tmux) {
        apply_words(inside_tmux, t);
        add_letters(tmux_line_set_letters, t.line_set_letters);
    }
    if (tmux || is == Kind::screen || row.family == TerminalFamily::tmux ||
        row.family == TerminalFamily::screen) {
        apply_words(inside_multiplexer, t);
        t.keypad_enter_line_feed = t.keypad_enter_line_feed || tmux;
    }
    t.title = t.title && environment.answers.identified;
    if (kind != nullptr) {
        apply_words(kind->words, t);
    }
}

void apply_colours(const TerminalEnvironment& environment, const FamilyRow& row,
                   TerminalTraits& t) {
    std::string_view colorterm = environment.colorterm != nullptr ? environment.colorterm : "";
    bool offered =
        row.true_colour_when_offered && (colorterm == "truecolor" || colorterm == "24bit");
    if (t.colours != ColourProfile::monochrome &&
        (environment.capabilities.direct_colour || offered)) {
        t.colours = ColourProfile::true_colour;
    }
    if (set_and_not_empty(environment.no_color)) {
        t.colours = ColourProfile::monochrome;
    }
}

// UTF-8 or not, and then the line set: in UTF-8 only where the family or the kind draws it
// faithfully there.
void apply_glyphs(const TerminalEnvironment& environment, const FamilyRow& row,
                  const KnownKind* kind, TerminalTraits& t) {
    t.utf8 = locale_is_utf8(locale_of(environment));
    if (row.family == TerminalFamily::linux_console) {
        // The console's own mode decides, not the locale: a console in UTF-8 mode shows UTF-8
        // (and ignores charset switching) whatever the locale. Consoles start in UTF-8 mode.
        t.utf8 = !(environment.linux_virtual_console && environment.console_unicode_known &&
                   !environment.console_unicode);
    }
    bool faithful_in_utf8 = kind != nullptr ? kind->lines_in_utf8 : row.dec_line_drawing_in_utf8;
    t.dec_line_drawing = t.dec_line_drawing && (!t.utf8 || faithful_in_utf8);
    if (t.dec_line_drawing) {
        // tmux may hide under any name until it answers, and it draws these as arrows and a
        // block while the line set is selected.
        add_letters(tmux_line_set_letters, t.line_set_letters);
        add_letters(row.line_set_letters, t.line_set_letters);
    }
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
    const KnownKind* kind = kind_of(environment.answers);
    apply_multiplexer_and_kind(environment, row, kind, t);
    apply_colours(environment, row, t);
    apply_glyphs(environment, row, kind, t);
    take_repeat_proof(environment.answers, t);
    // Left and right margins only on xterm itself, which the real-terminal step shows drawing
    // them: its XTERM_VERSION, and no multiplexer between (one started in xterm keeps the
    // variable, and draws no margins), by its variables or by its answer.
    bool multiplexed = set_and_not_empty(environment.tmux) ||
                       set_and_not_empty(environment.screen_session) ||
                       (kind != nullptr && kind->is != Kind::other);
    t.rectangle_scroll = row.family == TerminalFamily::xterm &&
                         set_and_not_empty(environment.xterm_version) && !multiplexed;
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
            // Shown as typed, but never a control character, C1 ones in UTF-8 (0xC2 0x9B is
            // CSI) included: a byte outside printable ASCII is a '?'.
            for (char c : w.substr(0, 40)) {
                auto byte = static_cast<unsigned char>(c);
                bad += byte < 0x20 || byte >= 0x7F ? '?' : c;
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
