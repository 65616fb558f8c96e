// Terminal detection: the environment of real setups to the traits the renderer and the session
// use. Each row is a setup an operator has; the cases include the ones that tell a forced UTF-8,
// an ignored COLORTERM and an ignored NO_COLOR from the right answer.

#include <gtest/gtest.h>

#include "platform/host/locale.h"
#include "platform/terminal/render/renderer.h"
#include "platform/terminal/terminal_traits.h"
#include "tests/terminal/emulator.h"
#include "tests/terminal/frames.h"

namespace {

using platform::ColourProfile;
using platform::TerminalEnvironment;
using platform::TerminalFamily;

struct OperatorSetup {
    const char* name;
    TerminalEnvironment environment;
    TerminalFamily family;
    ColourProfile colours;
    bool utf8;
    bool dec_line_drawing;
    bool background_colour_erase;
    bool keypad_application;
    bool bracketed_paste;
    bool kitty_keyboard_query;
};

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

TerminalEnvironment on_console(TerminalEnvironment e, bool unicode) {
    e.linux_virtual_console = true;
    e.console_unicode_known = true;
    e.console_unicode = unicode;
    return e;
}

TEST(TerminalTraits, EachSetupGetsItsFamilyGlyphsColoursAndModes) {
    using F = TerminalFamily;
    using C = ColourProfile;
    const OperatorSetup setups[] = {
        // name, environment, family, colours, utf8, dec lines, bce, keypad, paste, kitty
        {"xterm, UTF-8", env("xterm-256color", "en_US.UTF-8"), F::xterm, C::sixteen, true, false,
         true, true, true, true},
        {"xterm, C locale", env("xterm", "C"), F::xterm, C::sixteen, false, true, true, true, true,
         true},
        {"xterm, no locale at all", env("xterm", nullptr), F::xterm, C::sixteen, false, true, true,
         true, true, true},
        {"xterm, POSIX locale", env("xterm", "POSIX"), F::xterm, C::sixteen, false, true, true,
         true, true, true},
        {"xterm, utf8 spelt small", env("xterm", "de_DE.utf8@euro"), F::xterm, C::sixteen, true,
         false, true, true, true, true},
        {"xterm, Latin-1", env("xterm", "de_DE.ISO-8859-1"), F::xterm, C::sixteen, false, true,
         true, true, true, true},
        {"xterm, COLORTERM truecolor", env("xterm-256color", "C.UTF-8", "truecolor"), F::xterm,
         C::true_colour, true, false, true, true, true, true},
        {"kitty, COLORTERM 24bit", env("xterm-kitty", "C.UTF-8", "24bit"), F::xterm, C::true_colour,
         true, false, true, true, true, true},
        {"xterm, COLORTERM something else", env("xterm", "C.UTF-8", "yes"), F::xterm, C::sixteen,
         true, false, true, true, true, true},
        {"xterm, NO_COLOR", env("xterm-256color", "C.UTF-8", nullptr, "1"), F::xterm, C::monochrome,
         true, false, true, true, true, true},
        {"xterm, NO_COLOR beats truecolor", env("xterm", "C.UTF-8", "truecolor", "yes"), F::xterm,
         C::monochrome, true, false, true, true, true, true},
        {"xterm, NO_COLOR empty", env("xterm", "C.UTF-8", nullptr, ""), F::xterm, C::sixteen, true,
         false, true, true, true, true},
        {"rxvt", env("rxvt-unicode-256color", "C.UTF-8"), F::xterm, C::sixteen, true, false, true,
         true, true, true},
        {"tmux", env("tmux-256color", "C.UTF-8"), F::tmux, C::sixteen, true, true, true, true, true,
         true},
        {"tmux, C locale, truecolor", env("tmux", "C", "truecolor"), F::tmux, C::true_colour, false,
         true, true, true, true, true},
        {"screen", env("screen", "C.UTF-8"), F::screen, C::sixteen, true, true, false, true, true,
         false},
        {"screen in tmux", with_tmux(env("screen-256color", "C.UTF-8")), F::screen, C::sixteen,
         true, true, true, true, true, false},
        {"screen ignores truecolor", env("screen", "C.UTF-8", "truecolor"), F::screen, C::sixteen,
         true, true, false, true, true, false},
        {"Linux console, UTF-8", env("linux", "C.UTF-8"), F::linux_console, C::eight_bold, true,
         false, true, false, false, false},
        {"Linux console, C locale", env("linux", "C"), F::linux_console, C::eight_bold, true, false,
         true, false, false, false},
        {"Linux console, POSIX, seen as one", on_console(env("linux", "POSIX"), true),
         F::linux_console, C::eight_bold, true, false, true, false, false, false},
        {"Linux console in 8-bit mode", on_console(env("linux", "C.UTF-8"), false),
         F::linux_console, C::eight_bold, false, true, true, false, false, false},
        {"Linux console, NO_COLOR", env("linux", "C", nullptr, "1"), F::linux_console,
         C::monochrome, true, false, true, false, false, false},
        {"vt100", env("vt100", "C"), F::vt100, C::monochrome, false, true, false, true, false,
         false},
        {"vt100 in tmux", with_tmux(env("vt100", "C")), F::vt100, C::monochrome, false, true, false,
         true, true, false},
        {"Linux console name in tmux", with_tmux(env("linux", "C.UTF-8")), F::linux_console,
         C::eight_bold, true, false, true, false, true, false},
        {"vt220, UTF-8", env("vt220", "C.UTF-8"), F::vt100, C::monochrome, true, true, false, true,
         false, false},
        {"vt102", env("vt102", "C"), F::vt100, C::monochrome, false, true, false, true, false,
         false},
        {"xterm-mono", env("xterm-mono", "C.UTF-8"), F::vt100, C::monochrome, true, true, false,
         true, false, false},
        {"a -m terminal", env("wy50-m", "C"), F::vt100, C::monochrome, false, true, false, true,
         false, false},
        {"unknown TERM", env("ansi", "C.UTF-8"), F::unknown, C::sixteen, true, false, false, false,
         false, false},
        {"unknown TERM, C locale", env("cons25", "C"), F::unknown, C::sixteen, false, true, false,
         false, false, false},
    };
    for (const OperatorSetup& s : setups) {
        SCOPED_TRACE(s.name);
        platform::TerminalTraits t = platform::detect_terminal(s.environment);
        EXPECT_EQ(t.family, s.family);
        EXPECT_EQ(t.colours, s.colours);
        EXPECT_EQ(t.utf8, s.utf8);
        EXPECT_EQ(t.dec_line_drawing, s.dec_line_drawing);
        EXPECT_EQ(t.background_colour_erase, s.background_colour_erase);
        EXPECT_EQ(t.keypad_application, s.keypad_application);
        EXPECT_EQ(t.bracketed_paste, s.bracketed_paste);
        EXPECT_EQ(t.kitty_keyboard_query, s.kitty_keyboard_query);
    }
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

TEST(TerminalTraits, NoTerminalToRunOn) {
    EXPECT_TRUE(platform::terminal_unusable(env(nullptr, "C")));
    EXPECT_TRUE(platform::terminal_unusable(env("", "C")));
    EXPECT_TRUE(platform::terminal_unusable(env("dumb", "C")));
    EXPECT_FALSE(platform::terminal_unusable(env("dumb-ish", "C")));
    EXPECT_FALSE(platform::terminal_unusable(env("vt100", "C")));
}

} // namespace

namespace {

// REP after a character beyond ASCII: xterm and its kin repeat it, tmux does not, also where it
// is named xterm (TMUX tells it apart).
TEST(TerminalTraits, RepeatBeyondAsciiOnlyWhereTheTerminalRepeatsEveryCharacter) {
    struct Case {
        const char* name;
        TerminalEnvironment environment;
        bool repeat;
        bool beyond_ascii;
    };
    const Case cases[] = {
        {"xterm", env("xterm-256color", "C.UTF-8"), true, true},
        {"xterm inside tmux", with_tmux(env("xterm-256color", "C.UTF-8")), true, false},
        {"tmux", with_tmux(env("tmux-256color", "C.UTF-8")), false, false},
        {"the Linux console", env("linux", "C.UTF-8"), false, false},
    };
    for (const Case& c : cases) {
        platform::TerminalTraits t = platform::detect_terminal(c.environment);
        EXPECT_EQ(t.repeat_character, c.repeat) << c.name;
        EXPECT_EQ(t.repeat_beyond_ascii, c.beyond_ascii) << c.name;
    }
}

} // namespace
