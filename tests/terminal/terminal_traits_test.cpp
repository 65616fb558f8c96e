// Terminal detection: the environment of real setups to the traits the renderer and the session
// use. Each row is a setup an operator has; the cases include the ones that tell a forced UTF-8,
// an ignored COLORTERM and an ignored NO_COLOR from the right answer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "platform/host/locale.h"
#include "platform/terminal/render/renderer.h"
#include "platform/terminal/terminal_traits.h"
#include "tests/terminal/emulator.h"
#include "tests/terminal/frames.h"
#include "tests/terminal/terminal_entries.h"
#include "tests/unit/scoped_env.h"
#include "tests/unit/temp_dir.h"

namespace {

using platform::ColourProfile;
using platform::TerminalEnvironment;
using platform::TerminalFamily;

TerminalEnvironment env(const char* term, const char* lang, const char* colorterm = nullptr,
                        const char* no_color = nullptr) {
    TerminalEnvironment e;
    e.term = term;
    e.lang = lang;
    e.colorterm = colorterm;
    e.no_color = no_color;
    return e;
}

TerminalEnvironment with_tmux(TerminalEnvironment e) {
    e.tmux = "/tmp/tmux-0/default,1,0";
    return e;
}

TerminalEnvironment with_sty(TerminalEnvironment e) {
    e.screen_session = "4242.pts-1.host";
    return e;
}

TerminalEnvironment on_console(TerminalEnvironment e, bool unicode) {
    e.linux_virtual_console = true;
    e.console_unicode_known = true;
    e.console_unicode = unicode;
    return e;
}

// The environment of a terminal whose entry the database has.
TerminalEnvironment with_entry(const entries::Entry& entry, const char* lang = "C.UTF-8") {
    TerminalEnvironment e = env(entry.term, lang);
    e.capabilities = entry.capabilities;
    return e;
}

// What detection makes of a terminal, in a few words: R rep, A rep beyond ASCII, E ech,
// B bce, S scroll regions, K application keypad, P bracketed paste, L the DEC line set,
// Q the kitty keyboard query, N LF as keypad Enter, M mouse reports, T the window title, W left and
// right margins (a rectangle scrolls), G G0 back to ASCII before any character beyond ASCII, D an
// erase leaves the default foreground.
std::string modes(const platform::TerminalTraits& t) {
    std::string m;
    for (auto [on, letter] : {std::pair{t.repeat_character, 'R'},
                              {t.repeat_beyond_ascii, 'A'},
                              {t.erase_characters, 'E'},
                              {t.background_colour_erase, 'B'},
                              {t.scroll_regions, 'S'},
                              {t.keypad_application, 'K'},
                              {t.bracketed_paste, 'P'},
                              {t.dec_line_drawing, 'L'},
                              {t.kitty_keyboard_query, 'Q'},
                              {t.keypad_enter_line_feed, 'N'},
                              {t.mouse, 'M'},
                              {t.title, 'T'},
                              {t.rectangle_scroll, 'W'},
                              {t.line_set_takes_low_byte, 'G'},
                              {!t.erase_keeps_foreground, 'D'}}) {
        if (on) {
            m += letter;
        }
    }
    return m;
}

struct OperatorSetup {
    const char* name;
    TerminalEnvironment environment;
    TerminalFamily family;
    ColourProfile colours;
    bool utf8;
    const char* modes;
};

void expect_setups(const OperatorSetup* begin, const OperatorSetup* end) {
    for (const OperatorSetup* s = begin; s != end; ++s) {
        SCOPED_TRACE(s->name);
        platform::TerminalTraits t = platform::detect_terminal(s->environment);
        EXPECT_EQ(t.family, s->family);
        EXPECT_EQ(t.colours, s->colours);
        EXPECT_EQ(t.utf8, s->utf8);
        EXPECT_EQ(modes(t), s->modes);
    }
}

// With the terminal's entry: what the entry has and nothing it lacks, but for the rows of the
// family table and what tmux is known to do.
TEST(TerminalTraits, TheEntrySaysWhatTheTerminalHas) {
    using F = TerminalFamily;
    using C = ColourProfile;
    const OperatorSetup setups[] = {
        {"xterm-256color", with_entry(entries::xterm_256color), F::xterm, C::sixteen, true,
         "EBSKPQM"},
        {"xterm-256color, C locale: the line set", with_entry(entries::xterm_256color, "C"),
         F::xterm, C::sixteen, false, "EBSKPLQM"},
        // No REP in its entry: rows came out short on it.
        {"rxvt-unicode", with_entry(entries::rxvt_unicode), F::xterm, C::sixteen, true, "EBSPQM"},
        {"st: no kent, no application keypad", with_entry(entries::st), F::xterm, C::sixteen, true,
         "EBSPQM"},
        // Not in the table before: now bracketed paste, from its entry the rest.
        {"mlterm: eight colours, no application keypad", with_entry(entries::mlterm), F::xterm,
         C::eight_bold, true, "EBSPQM"},
        // No bce: no erase and no scroll in the background colour. RGB: true colour.
        {"kitty", with_entry(entries::kitty), F::xterm, C::true_colour, true, "ESPQM"},
        {"alacritty: LF is keypad Enter", with_entry(entries::alacritty), F::xterm, C::sixteen,
         true, "EBSKPLQNM"},
        {"tmux-256color outside tmux", with_entry(entries::tmux), F::tmux, C::sixteen, true,
         "SPLQM"},
        {"tmux-256color inside tmux", with_tmux(with_entry(entries::tmux)), F::tmux, C::sixteen,
         true, "EBSPLQNM"},
        {"xterm-256color inside tmux: REP of ASCII only",
         with_tmux(with_entry(entries::xterm_256color)), F::xterm, C::sixteen, true, "EBSPQNM"},
        {"screen", with_entry(entries::screen), F::screen, C::eight_bold, true, "SPLMG"},
        {"screen inside tmux", with_tmux(with_entry(entries::screen)), F::screen, C::eight_bold,
         true, "EBSPLNMG"},
        {"the Linux console's name inside tmux: LF as keypad Enter",
         with_tmux(with_entry(entries::linux_console)), F::linux_console, C::eight_bold, true,
         "EBPNM"},
        {"the Linux console", with_entry(entries::linux_console), F::linux_console, C::eight_bold,
         true, "EBP"},
        {"the Linux console in 8-bit mode", on_console(with_entry(entries::linux_console), false),
         F::linux_console, C::eight_bold, false, "EBPL"},
        {"vt100", with_entry(entries::vt100, "C"), F::vt100, C::monochrome, false, "KPL"},
    };
    expect_setups(std::begin(setups), std::end(setups));
}

TerminalEnvironment answered(TerminalEnvironment e, const platform::TerminalAnswers& answers) {
    e.answers = answers;
    return e;
}

// What the answers to the first frame's questions prove, where TERM says the same for all of
// them: REP only where it drew, the title only where the terminal named a kind that keeps a
// stack of titles, a multiplexer by its kind whatever TERM and TMUX say.
TEST(TerminalTraits, TheAnswersProveWhatTermCannot) {
    using F = TerminalFamily;
    using C = ColourProfile;
    using entries::answers;
    const auto xterm = with_entry(entries::xterm_256color);
    platform::TerminalAnswers ascii_only_in_c = answers(true, false);
    ascii_only_in_c.column_count = 1; // in the C locale the second question is not asked
    const OperatorSetup setups[] = {
        {"xterm: REP after any character, the title", answered(xterm, entries::repeats_all),
         F::xterm, C::sixteen, true, "RAEBSKPLQMT"},
        {"xterm in the C locale: one question",
         answered(with_entry(entries::xterm_256color, "C"), ascii_only_in_c), F::xterm, C::sixteen,
         false, "REBSKPLQM"},
        {"mosh saying xterm-256color: no REP, no title stack, erases in the default foreground",
         answered(xterm, answers(false, false, 1, 10)), F::xterm, C::sixteen, true, "EBSKPQMD"},
        {"tmux saying xterm-256color, TMUX unset: tmux's rules, numeric keypad",
         answered(xterm, entries::repeats_ascii), F::xterm, C::sixteen, true, "REBSPLQNM"},
        {"GNU screen -T xterm-256color: no REP, no mouse, numeric keypad",
         answered(xterm, answers(false, false, 83, 40900)), F::xterm, C::sixteen, true, "ESPLQG"},
        {"GNU screen inside tmux (TMUX inherited): screen's rules, not tmux's",
         answered(with_tmux(with_entry(entries::screen)), answers(false, false, 83, 40900)),
         F::screen, C::eight_bold, true, "SPLG"},
        {"screen inside tmux before the answer", with_tmux(with_entry(entries::screen)), F::screen,
         C::eight_bold, true, "EBSPLNMG"},
        {"GNU screen -T xterm-256color before the answer: known by STY", with_sty(xterm), F::xterm,
         C::sixteen, true, "EBSKPQMG"},
        {"xterm started from a shell in GNU screen (STY inherited)",
         answered(with_sty(xterm), entries::repeats_all), F::xterm, C::sixteen, true,
         "RAEBSKPLQMT"},
        {"st: REP shown, no kind named", answered(with_entry(entries::st), answers(true, true)),
         F::xterm, C::sixteen, true, "RAEBSPQM"},
        {"qterminal: no title stack", answered(xterm, answers(true, true, 0, 115)), F::xterm,
         C::sixteen, true, "RAEBSKPQM"},
        {"zutty: no title stack", answered(xterm, answers(true, true, 64, 0)), F::xterm, C::sixteen,
         true, "RAEBSPLQM"},
        {"alacritty keeps its title stack",
         answered(with_entry(entries::alacritty), answers(true, true, 0, 1700)), F::xterm,
         C::sixteen, true, "RAEBSKPLQNMT"},
        {"rxvt-unicode: no REP shown",
         answered(with_entry(entries::rxvt_unicode), answers(false, false, 85, 95)), F::xterm,
         C::sixteen, true, "EBSPQM"},
    };
    expect_setups(std::begin(setups), std::end(setups));

    // The operator's word stands over the answers, and over asking.
    TerminalEnvironment e = answered(xterm, entries::repeats_all);
    e.terminal_override = "-rep";
    platform::TerminalTraits t = platform::detect_terminal(e);
    EXPECT_EQ(modes(t), "EBSKPLQMT");
    EXPECT_FALSE(t.ask_repeat);
    EXPECT_TRUE(platform::detect_terminal(with_entry(entries::rxvt_unicode)).ask_repeat)
        << "asked, whatever the entry says";
    e = with_entry(entries::rxvt_unicode);
    e.terminal_override = "+rep";
    EXPECT_EQ(modes(platform::detect_terminal(e)), "REBSPQM") << "taken without proof";
}

// Without an entry: only what every member of the family has; an unknown name gets plain
// output.
TEST(TerminalTraits, WithoutAnEntryTheFamilyStandsIn) {
    using F = TerminalFamily;
    using C = ColourProfile;
    const OperatorSetup setups[] = {
        {"xterm, UTF-8", env("xterm-256color", "en_US.UTF-8"), F::xterm, C::sixteen, true, "ESPQM"},
        {"xterm, C locale", env("xterm", "C"), F::xterm, C::sixteen, false, "ESPLQM"},
        {"xterm, Latin-1", env("xterm", "de_DE.ISO-8859-1"), F::xterm, C::sixteen, false, "ESPLQM"},
        {"xterm, COLORTERM truecolor", env("xterm-256color", "C.UTF-8", "truecolor"), F::xterm,
         C::true_colour, true, "ESPQM"},
        {"kitty, COLORTERM 24bit", env("xterm-kitty", "C.UTF-8", "24bit"), F::xterm, C::true_colour,
         true, "ESPQM"},
        {"xterm, COLORTERM something else", env("xterm", "C.UTF-8", "yes"), F::xterm, C::sixteen,
         true, "ESPQM"},
        {"xterm, NO_COLOR", env("xterm-256color", "C.UTF-8", nullptr, "1"), F::xterm, C::monochrome,
         true, "ESPQM"},
        {"xterm, NO_COLOR beats truecolor", env("xterm", "C.UTF-8", "truecolor", "yes"), F::xterm,
         C::monochrome, true, "ESPQM"},
        {"xterm, NO_COLOR empty", env("xterm", "C.UTF-8", nullptr, ""), F::xterm, C::sixteen, true,
         "ESPQM"},
        {"rxvt", env("rxvt-unicode-256color", "C.UTF-8"), F::xterm, C::sixteen, true, "ESPQM"},
        {"alacritty", env("alacritty", "C.UTF-8"), F::xterm, C::sixteen, true, "ESPLQNM"},
        {"tmux", env("tmux-256color", "C.UTF-8"), F::tmux, C::sixteen, true, "SPLQM"},
        {"tmux, C locale, truecolor", env("tmux", "C", "truecolor"), F::tmux, C::true_colour, false,
         "SPLQM"},
        {"screen", env("screen", "C.UTF-8"), F::screen, C::sixteen, true, "SPLMG"},
        {"screen in tmux", with_tmux(env("screen-256color", "C.UTF-8")), F::screen, C::sixteen,
         true, "EBSPLNMG"},
        {"screen ignores truecolor", env("screen", "C.UTF-8", "truecolor"), F::screen, C::sixteen,
         true, "SPLMG"},
        {"Linux console, UTF-8", env("linux", "C.UTF-8"), F::linux_console, C::eight_bold, true,
         "EBP"},
        {"Linux console, C locale", env("linux", "C"), F::linux_console, C::eight_bold, true,
         "EBP"},
        {"Linux console, POSIX, seen as one", on_console(env("linux", "POSIX"), true),
         F::linux_console, C::eight_bold, true, "EBP"},
        {"Linux console in 8-bit mode", on_console(env("linux", "C.UTF-8"), false),
         F::linux_console, C::eight_bold, false, "EBPL"},
        {"Linux console, NO_COLOR", env("linux", "C", nullptr, "1"), F::linux_console,
         C::monochrome, true, "EBP"},
        {"vt100", env("vt100", "C"), F::vt100, C::monochrome, false, "PL"},
        {"vt220, UTF-8", env("vt220", "C.UTF-8"), F::vt100, C::monochrome, true, "PL"},
        {"xterm-mono", env("xterm-mono", "C.UTF-8"), F::vt100, C::monochrome, true, "PL"},
        {"a -m terminal", env("wy50-m", "C"), F::vt100, C::monochrome, false, "PL"},
        {"unknown TERM", env("ansi", "C.UTF-8"), F::unknown, C::sixteen, true, "P"},
        {"unknown TERM, C locale", env("cons25", "C"), F::unknown, C::sixteen, false, "P"},
    };
    expect_setups(std::begin(setups), std::end(setups));
}

// TARNWICK_TERMINAL, read by the same words as the table, has the last word; words it does not
// understand are named in one message and left out.
TEST(TerminalTraits, TheOperatorsWordsHaveTheLastWord) {
    struct Case {
        const char* words;
        const char* modes;
        const char* problem; // a part of the message; null: none
    };
    const Case cases[] = {
        {"-rep,-scroll,+paste", "EBKPQM", nullptr},
        {"-rep-all", "EBSKPQM", nullptr},
        {"+rep-all,-bce -ech", "RASKPQM", nullptr},
        {"lines,-paste,-kitty,lf-enter", "EBSKLNM", nullptr}, // no sign: adds
        {"", "EBSKPQM", nullptr},
        {" , ,", "EBSKPQM", nullptr},
        {"-rep,+colour,-scroll", "EBKPQM", "\"colour\" not understood"},
        {"+REP", "EBSKPQM", "\"REP\""},
        {"-mouse", "EBSKPQ", nullptr},
        {"-title,+mouse", "EBSKPQM", nullptr},
        {"+margins", "EBSKPQMW", nullptr},
        {"-rep,\x1b[2J", "EBSKPQM", "\"?[2J\""},
        {"-rep,\xc2\x9b"
         "2J",
         "EBSKPQM", "\"??2J\""}, // a C1 CSI in UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        TerminalEnvironment e = with_entry(entries::xterm_256color);
        e.terminal_override = c.words;
        EXPECT_EQ(modes(platform::detect_terminal(e)), c.modes);
        std::string problem = platform::terminal_override_problems(c.words);
        if (c.problem == nullptr) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            EXPECT_NE(problem.find("TARNWICK_TERMINAL"), std::string::npos) << problem;
            EXPECT_NE(problem.find("scroll"), std::string::npos) << "the words it knows";
            EXPECT_EQ(problem.find('\x1b'), std::string::npos);
        }
    }
    EXPECT_EQ(platform::terminal_override_problems(nullptr), "");

    // The cursor shown on the point of attention is the operator's word alone.
    TerminalEnvironment e = with_entry(entries::xterm_256color);
    platform::TerminalTraits without = platform::detect_terminal(e);
    EXPECT_FALSE(without.show_attention);
    e.terminal_override = "+cursor";
    without.show_attention = true;
    EXPECT_EQ(platform::detect_terminal(e), without) << "+cursor changes nothing else";
}

// Left and right margins only where the terminal answered that their mode can be set (1 or 2),
// and the question only of a kind that answers it without showing it (zutty and qterminal print
// a 'p'), never through a multiplexer, whose kind answers for it or whose variable is set.
TEST(TerminalTraits, MarginsOnlyWhereTheTerminalSaysItHasThem) {
    struct Case {
        const char* what;
        int kind, version; // -1: no kind named
        int mode;          // the mode report's state; -1: none came
        bool tmux;
        const char* sty;
        bool asked, margins;
    };
    const Case cases[] = {
        {"before any answer", -1, -1, -1, false, nullptr, false, false},
        {"xterm named, not yet answered", 41, 379, -1, false, nullptr, true, false},
        {"xterm: the mode is reset", 41, 379, 2, false, nullptr, false, true},
        {"the mode is set", 41, 379, 1, false, nullptr, false, true},
        {"the mode is not known", 41, 379, 0, false, nullptr, false, false},
        {"VTE: the mode is fixed off", 65, 7006, 4, false, nullptr, false, false},
        {"the mode is fixed on: cannot be put back", 41, 379, 3, false, nullptr, false, false},
        {"mlterm", 24, 279, 2, false, nullptr, false, true},
        {"libvterm", 0, 100, 2, false, nullptr, false, true},
        {"zutty prints the question: not asked", 64, 0, -1, false, nullptr, false, false},
        {"qterminal likewise", 0, 115, -1, false, nullptr, false, false},
        {"st names no kind", -1, -1, -1, false, nullptr, false, false},
        {"tmux by its answer", 84, 0, -1, false, nullptr, false, false},
        {"GNU screen by its answer", 83, 40900, -1, false, nullptr, false, false},
        {"mosh", 1, 10, -1, false, nullptr, false, false},
        {"TMUX set, the answer passed through", 41, 379, 2, true, nullptr, false, false},
        {"STY set, the answer passed through", 41, 379, 2, false, "12.pts-1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalEnvironment e = with_entry(entries::xterm_256color);
        if (c.kind >= 0) {
            e.answers = entries::answers(true, true, c.kind, c.version);
        }
        e.answers.margins_mode = c.mode;
        e.screen_session = c.sty;
        if (c.tmux) {
            e = with_tmux(e);
        }
        platform::TerminalTraits t = platform::detect_terminal(e);
        EXPECT_EQ(t.ask_margins, c.asked);
        EXPECT_EQ(t.rectangle_scroll, c.margins);
        e.terminal_override = c.margins ? "-margins" : "+margins"; // the operator's word last
        t = platform::detect_terminal(e);
        EXPECT_EQ(t.rectangle_scroll, !c.margins);
        EXPECT_FALSE(t.ask_margins) << "nothing asked where the operator has said";
    }
}

// The entries of the machine's database are what the tests take them to be (where it has them):
// the tests above then speak of the real terminals.
TEST(TerminalTraits, TheDatabaseEntriesAreAsTheTestsTakeThem) {
    int found = 0;
    for (const entries::Entry& entry : entries::all) {
        SCOPED_TRACE(entry.term);
        platform::TerminalCapabilities caps = platform::read_terminal_capabilities(entry.term);
        if (!caps.found) {
            continue; // not in this machine's database
        }
        ++found;
        EXPECT_EQ(caps, entry.capabilities);
    }
    EXPECT_GT(found, 0) << "not one of the entries is in the database";
    EXPECT_FALSE(platform::read_terminal_capabilities("no-such-terminal-here").found);
    for (const char* name : {"", "../../etc/passwd", "/usr/share/terminfo/x/xterm", "x\ty", ".x"}) {
        EXPECT_FALSE(platform::read_terminal_capabilities(name).found) << name;
    }
    EXPECT_FALSE(platform::read_terminal_capabilities(nullptr).found);
}

// The keys an entry spells, as the decoder is given them: where the machine has st's entry, its
// Insert and Delete (ESC [ 4 h, ESC [ P), and xterm's Delete as the built-in reading has it.
TEST(TerminalTraits, TheEntrysKeysAreRead) {
    auto spelt = [](const platform::EntryKeys& keys, uint8_t scan) {
        for (const platform::EntryKey& key : keys) {
            if (key.scan == scan) {
                return std::string(key.bytes.data(), key.size);
            }
        }
        return std::string();
    };
    // st sends ESC [ 4 h and ESC [ P for Insert and Delete with the keypad numeric, whatever its
    // entry spells (the machine's may say ESC [ 2 ~ and ESC [ 3 ~): the family table adds them.
    TerminalEnvironment st = with_entry(entries::st);
    st.keys = platform::read_entry_keys("st-256color");
    platform::EntryKeys keys = platform::keys_of(st);
    std::set<std::pair<std::string, uint8_t>> spelt_all;
    for (const platform::EntryKey& key : keys) {
        spelt_all.emplace(std::string(key.bytes.data(), key.size), key.scan);
    }
    EXPECT_TRUE(spelt_all.count({"\x1b[4h", 0x52}));
    EXPECT_TRUE(spelt_all.count({"\x1b[P", 0x53}));
    if (platform::read_terminal_capabilities("xterm-256color").found) {
        platform::EntryKeys xterm = platform::read_entry_keys("xterm-256color");
        EXPECT_EQ(spelt(xterm, 0x53), "\x1b[3~");
        EXPECT_EQ(spelt(xterm, 0x86), "\x1b[24~") << "F12";
    }
    EXPECT_EQ(platform::read_entry_keys("no-such-terminal-here"), platform::EntryKeys{});
    EXPECT_EQ(platform::read_entry_keys(nullptr), platform::EntryKeys{});
}

TEST(TerminalTraits, TheLocaleVariableThatSetlocaleWouldUseDecides) {
    struct Case {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        {"C", nullptr, "en_US.UTF-8", false},      // LC_ALL first
        {"", "en_US.UTF-8", "C", true},            // an empty one does not count
        {nullptr, "POSIX", "en_US.UTF-8", false},  // then LC_CTYPE
        {nullptr, nullptr, "C.utf8", true},        // then LANG
        {nullptr, nullptr, nullptr, false},        // none: the C locale
        {nullptr, nullptr, "en_US.UTF-16", false}, // a codeset that only starts the same
        {nullptr, nullptr, "en_US", false},        // no codeset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.lc_all ? c.lc_all : "-") << " / " << (c.lc_ctype ? c.lc_ctype : "-")
                     << " / " << (c.lang ? c.lang : "-"));
        TerminalEnvironment e = env("xterm", c.lang);
        e.lc_all = c.lc_all;
        e.lc_ctype = c.lc_ctype;
        EXPECT_EQ(
            platform::locale_is_utf8({.lc_all = e.lc_all, .lc_ctype = e.lc_ctype, .lang = e.lang}),
            c.utf8);
        EXPECT_EQ(platform::detect_terminal(e).utf8, c.utf8);
    }
}

// The Linux console in UTF-8 mode (as consoles start) ignores charset switching: in any locale
// the menu must go out as UTF-8 lines, bright colours as bold on its eight colours.
TEST(TerminalTraits, TheLinuxConsoleGetsRealLinesInEveryLocale) {
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        platform::TerminalTraits traits = platform::detect_terminal(env("linux", locale));
        platform::TerminalState shown = platform::unknown_terminal();
        std::string bytes;
        platform::render(frames::menu(0), traits, shown, bytes);
        EXPECT_EQ(bytes.find("\x1b(0"), std::string::npos) << "a charset switch";
        EXPECT_NE(bytes.find("\u250c"), std::string::npos) << "the frame's corner as UTF-8";
        Emulator emulator(80, 25, true);
        emulator.feed(bytes);
        EXPECT_EQ(emulator.glyph(frames::menu_left, frames::menu_top), U'\u250C');
        VTermScreenCell bar = emulator.cell(frames::menu_left + 2, frames::menu_top + 1);
        EXPECT_TRUE(bar.attrs.bold) << "white as bold light grey";
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&bar.fg));
        EXPECT_EQ(bar.fg.indexed.idx, 7) << "of the eight colours";
    }
}

TEST(TerminalTraits, TheEnvironmentSaysAColourOrAMonochromeAdapter) {
    using platform::AdapterKind;
    struct Case {
        const char* term; // null: unset
        const char* no_colour;
        AdapterKind kind;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, AdapterKind::colour},
        {"linux", nullptr, AdapterKind::colour},
        {nullptr, nullptr, AdapterKind::colour},
        {"vt100", nullptr, AdapterKind::monochrome},
        {"vt220", nullptr, AdapterKind::monochrome},
        {"xterm-mono", nullptr, AdapterKind::monochrome},
        {"wy50-m", nullptr, AdapterKind::monochrome},
        {"vt102", nullptr, AdapterKind::monochrome},
        {"xterm", "1", AdapterKind::monochrome},
        {"xterm", "", AdapterKind::colour}, // set but empty does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "TERM " << (c.term ? c.term : "(unset)") << ", NO_COLOR "
                                        << (c.no_colour ? c.no_colour : "(unset)"));
        EXPECT_EQ(platform::adapter_kind_for(env(c.term, nullptr, nullptr, c.no_colour)), c.kind);
    }
}

// The lone-Esc delay: ESCDELAY where set, else the network's over SSH or from a mosh server,
// else the local one; the process tree is asked only where the variables leave the delay open.
TEST(TerminalTraits, TheEscapeDelayFollowsTheLinkUnlessEscdelaySaysOtherwise) {
    struct Case {
        const char* what;
        const char* escdelay;
        const char* ssh_connection;
        const char* ssh_tty;
        bool mosh;
        int delay;
        bool tree_asked;
    };
    const int local = platform::local_escape_delay_ms;
    const int network = platform::network_escape_delay_ms;
    const Case cases[] = {
        {"local", nullptr, nullptr, nullptr, false, local, true},
        {"SSH_CONNECTION", nullptr, "192.0.2.1 5000 192.0.2.2 22", nullptr, false, network, false},
        {"SSH_TTY", nullptr, nullptr, "/dev/pts/3", false, network, false},
        {"an empty variable says nothing", nullptr, "", "", false, local, true},
        {"a mosh server among the ancestors", nullptr, nullptr, nullptr, true, network, true},
        {"ESCDELAY over SSH", "25", "192.0.2.1 5000 192.0.2.2 22", nullptr, false, 25, false},
        {"ESCDELAY under mosh", "25", nullptr, nullptr, true, 25, false},
        {"ESCDELAY 0 locally", "0", nullptr, nullptr, false, 0, false},
        {"a bad ESCDELAY: as unset, locally", "soon", nullptr, nullptr, false, local, true},
        {"a bad ESCDELAY: as unset, over SSH", "10001", nullptr, "/dev/pts/3", false, network,
         false},
        {"an empty ESCDELAY: as unset", "", nullptr, nullptr, false, local, true},
    };
    static int asked = 0;
    static bool mosh = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv variables;
        variables.set("ESCDELAY", c.escdelay);
        variables.set("SSH_CONNECTION", c.ssh_connection);
        variables.set("SSH_TTY", c.ssh_tty);
        TerminalEnvironment e = platform::terminal_environment();
        EXPECT_EQ(e.mosh_among_ancestors, &platform::mosh_server_among_ancestors);
        asked = 0;
        mosh = c.mosh;
        e.mosh_among_ancestors = [] {
            ++asked;
            return mosh;
        };
        EXPECT_EQ(platform::escape_delay_for(e), c.delay);
        EXPECT_EQ(asked, c.tree_asked ? 1 : 0);
    }
    // This test's own ancestors are no mosh server; none at all is none.
    EXPECT_FALSE(platform::mosh_server_among_ancestors());
    EXPECT_EQ(platform::escape_delay_for(TerminalEnvironment{}), local);
}

TEST(TerminalTraits, NoTerminalToRunOn) {
    EXPECT_TRUE(platform::terminal_unusable(env(nullptr, "C")));
    EXPECT_TRUE(platform::terminal_unusable(env("", "C")));
    EXPECT_TRUE(platform::terminal_unusable(env("dumb", "C")));
    EXPECT_FALSE(platform::terminal_unusable(env("dumb-ish", "C")));
    EXPECT_FALSE(platform::terminal_unusable(env("vt100", "C")));
}

} // namespace

namespace {

// An entry of the operator's own, in the folder TERMINFO names, is read as the library reads it
// for every terminal program (compiled with tic, where the machine has it).
TEST(TerminalTraits, AnEntryInTerminfoIsReadFirst) {
    if (std::system("command -v tic >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no tic on this machine";
    }
    TempDir dir;
    std::string folder = dir.path().string();
    std::string source = folder + "/probe.src";
    std::ofstream(source) << "tarnwick-probe|a terminal of the test,\n"
                             "\tcolors#8, rep=%p1%c\\E[%p2%{1}%-%db, ech=\\E[%p1%dX,\n";
    std::string tic = "tic -x -o '" + folder + "' '" + source + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(tic.c_str()), 0);
    ScopedEnv environment;
    environment.set("TERMINFO", folder.c_str());
    platform::TerminalCapabilities caps = platform::read_terminal_capabilities("tarnwick-probe");
    EXPECT_TRUE(caps.found);
    EXPECT_EQ(caps.colours, 8);
    EXPECT_TRUE(caps.repeat_character);
    EXPECT_TRUE(caps.erase_characters);
    EXPECT_FALSE(caps.background_colour_erase);
    EXPECT_FALSE(caps.line_set);
}

// The DEC line set in tmux maps '0' (a block) and '+' ',' '-' '.' (arrows) as well: they need
// G0 back to ASCII there, wherever TERM says, and since tmux may say xterm and have no TMUX to
// show until it answers, wherever the line set is used at all.
TEST(TerminalTraits, TheLineSetLettersAreTheTerminals) {
    platform::TerminalTraits xterm = platform::detect_terminal(
        answered(with_entry(entries::xterm_256color), entries::repeats_all));
    platform::TerminalTraits tmux = platform::detect_terminal(with_tmux(with_entry(entries::tmux)));
    platform::TerminalTraits xterm_in_tmux =
        platform::detect_terminal(with_tmux(with_entry(entries::xterm_256color)));
    ASSERT_TRUE(xterm.dec_line_drawing);
    for (char c : std::string_view("+,-.0")) {
        EXPECT_TRUE(xterm.line_set_letters.has(static_cast<unsigned char>(c))) << c;
        EXPECT_TRUE(tmux.line_set_letters.has(static_cast<unsigned char>(c))) << c;
        EXPECT_TRUE(xterm_in_tmux.line_set_letters.has(static_cast<unsigned char>(c))) << c;
    }
    for (unsigned c = 0x5F; c < 0x7F; ++c) {
        EXPECT_TRUE(xterm.line_set_letters.has(c)) << c;
    }
    EXPECT_FALSE(xterm.line_set_letters.has('A'));
}

} // namespace
