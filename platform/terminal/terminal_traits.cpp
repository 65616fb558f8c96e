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
#include "platform/terminal/terminal_families.h"

namespace platform {
namespace {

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
    case Capability::margins: // the operator's word stands: nothing is asked
        t.rectangle_scroll = on;
        t.ask_margins = false;
        break;
    case Capability::cursor:
        t.show_attention = on;
        break;
    }
}

// Applies the words of `list`; words not understood are left out.
void apply_words(std::string_view list, TerminalTraits& t) {
    for_each_word(list, [&t](bool on, std::string_view w) {
        if (const CapabilityWord* c = find_word(w)) {
            set_capability(c->capability, on, t);
        }
    });
}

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
    // GNU screen by its answer; before one (or where it named a kind not in the table), by its
    // name or STY.
    t.line_set_takes_low_byte = kind != nullptr ? is == Kind::screen
                                                : row.family == TerminalFamily::screen ||
                                                      set_and_not_empty(environment.screen_session);
    if (kind != nullptr) {
        apply_words(kind->words, t);
        t.erase_keeps_foreground = kind->erase_keeps_foreground;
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

// Left and right margins where the terminal has said it has their mode (state 1 or 2: it can
// be set; 0 unknown, 3 and 4 fixed), asked only of a kind that answers without showing the
// question, and never through a multiplexer (its answer would be the terminal's outside, and
// it draws no margins itself).
void take_margins_proof(const TerminalEnvironment& environment, const FamilyRow& row,
                        const KnownKind* kind, TerminalTraits& t) {
    bool multiplexed = set_and_not_empty(environment.tmux) ||
                       set_and_not_empty(environment.screen_session) ||
                       row.family == TerminalFamily::tmux || row.family == TerminalFamily::screen ||
                       (kind != nullptr && kind->is != Kind::other);
    int state = environment.answers.margins_mode;
    bool askable = kind != nullptr && kind->answers_modes && !multiplexed;
    t.rectangle_scroll = askable && (state == 1 || state == 2);
    t.ask_margins = askable && state < 0;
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
    take_margins_proof(environment, row, kind, t);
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
