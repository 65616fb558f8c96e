// The renderer's bytes, exactly: what a change costs, and the colour and attribute codes.

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>

#include "platform/terminal/renderer.h"
#include "tests/terminal/emulator.h"
#include "tests/terminal/frames.h"

namespace {

using platform::ColourProfile;

// The first frame's clear: to the black of a blank cell on a colour screen (not the terminal's
// own background, which may be white), to the default rendition without colour.
const std::string clear = "\x1b[0;40m\x1b[2J";
const std::string clear_true_colour = "\x1b[0;48;2;0;0;0m\x1b[2J";
const std::string clear_mono = "\x1b[0m\x1b[2J";

const std::string& clear_for(ColourProfile colours) {
    switch (colours) {
    case ColourProfile::true_colour:
        return clear_true_colour;
    case ColourProfile::monochrome:
        return clear_mono;
    default:
        return clear;
    }
}

// Renders `frame` on a terminal that knows nothing yet, and returns the bytes.
std::string first_render(const platform::ScreenFrame& frame, const platform::TerminalTraits& traits,
                         platform::TerminalState* state = nullptr) {
    platform::TerminalState shown = platform::unknown_terminal();
    std::string bytes;
    platform::render(frame, traits, shown, bytes);
    if (state != nullptr) {
        *state = shown;
    }
    return bytes;
}

std::string render_next(const platform::ScreenFrame& frame, const platform::TerminalTraits& traits,
                        platform::TerminalState& shown) {
    std::string bytes;
    platform::render(frame, traits, shown, bytes);
    return bytes;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

int count_matches(const std::string& text, const char* pattern) {
    std::regex re(pattern);
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(Renderer, BlankScreenNeedsOnlyTheClearAndAnUnchangedFrameNothing) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::TerminalState shown;
    EXPECT_EQ(first_render(frames::blank(), traits, &shown), clear);
    EXPECT_EQ(render_next(frames::blank(), traits, shown), "");

    platform::ScreenFrame menu = frames::menu(0);
    render_next(menu, traits, shown);
    EXPECT_EQ(render_next(menu, traits, shown), "");
}

TEST(Renderer, OneCellChangeIsAMoveAnSgrAndTheGlyph) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::TerminalState shown;
    platform::ScreenFrame frame = frames::blank();
    first_render(frame, traits, &shown);
    frames::put(frame, 10, 5, "A", 0x1E);
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[6;11H\x1b[93;44mA");
    // Another cell in the same colours further along the row: a short move, no SGR.
    frames::put(frame, 20, 5, "B", 0x1E);
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[9CB");
}

TEST(Renderer, BlankWithAnotherForegroundLooksTheSameAndIsNotSent) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::TerminalState shown;
    platform::ScreenFrame frame = frames::menu(0);
    first_render(frame, traits, &shown);
    frames::at(frame, 60, 12) = 0x1C20; // a blank in the body: foreground 12 instead of 7
    frames::at(frame, 0, 0) = 0x0F00;   // code 0 is a blank too
    EXPECT_EQ(render_next(frame, traits, shown), "");
}

TEST(Renderer, ShortSameColourGapIsResentInsteadOfAMove) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::TerminalState shown;
    platform::ScreenFrame frame = frames::blank();
    frames::put(frame, 0, 3, "abcdefghijklmnop", 0x17);
    first_render(frame, traits, &shown);
    frames::put(frame, 10, 3, "X", 0x17);
    frames::put(frame, 12, 3, "Z", 0x17);
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[6DXlZ");
    // A gap in other colours must not be re-sent: it would take the pen's colours.
    frames::put(frame, 5, 7, "a", 0x17);
    frames::put(frame, 6, 7, "b", 0x4F);
    frames::put(frame, 7, 7, "c", 0x17);
    render_next(frame, traits, shown);
    frames::put(frame, 5, 7, "A", 0x17);
    frames::put(frame, 7, 7, "C", 0x17);
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[6GA\x1b[CC");
}

TEST(Renderer, HighlightBarMoveIsTwoRowsOfOneMoveOneSgrAndTheCells) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::TerminalState shown;
    first_render(frames::menu(0), traits, &shown);
    std::string row9;
    std::string row10;
    platform::ScreenFrame next = frames::menu(1);
    for (int x = frames::menu_left + 1; x < frames::menu_right; ++x) {
        row9 += static_cast<char>(frames::at(next, x, 9) & 0xFF);
        row10 += static_cast<char>(frames::at(next, x, 10) & 0xFF);
    }
    std::string expected = "\x1b[10;14H\x1b[37;44m" + row9 + "\x1b[11;14H\x1b[97;41m" + row10;
    EXPECT_EQ(render_next(next, traits, shown), expected);

    // Without Unicode the same, but for switching G0 back from the frame's line set once.
    auto ascii = frames::traits(ColourProfile::sixteen, false);
    first_render(frames::menu(0), ascii, &shown);
    std::string bytes = render_next(next, ascii, shown);
    EXPECT_EQ(count(bytes, "\x1b(B"), 1);
    EXPECT_EQ(bytes.size(), expected.size() + 3);
}

TEST(Renderer, FirstMenuFrameSendsOnlyWhatIsNotBlankOnBlack) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::ScreenFrame menu = frames::menu(0);
    std::string bytes = first_render(menu, traits);
    // One cursor position per window row (the shadow over the blank screen changes nothing),
    // and an SGR only where the colours change: the clear's, the frame's, then into the body
    // (or the bar) and back out on each of the six rows.
    EXPECT_EQ(bytes.substr(0, clear.size()), clear);
    EXPECT_EQ(count_matches(bytes, "\x1b\\[[0-9;]*[HABCDG]"), 8);
    EXPECT_EQ(count_matches(bytes, "\x1b\\[[0-9;]*m"), 1 + 1 + 6 * 2);
    Emulator emulator(80, 25, true);
    emulator.feed(bytes);
    EXPECT_EQ(emulator.glyph(frames::menu_left, frames::menu_top), U'\u250C');
    EXPECT_EQ(emulator.glyph(frames::menu_left + 2, frames::menu_top + 6), U'E');
}

struct ColourCase {
    const char* what;
    ColourProfile colours;
    uint8_t attribute;
    const char* sgr; // after the clear
};

constexpr ColourCase colour_cases[] = {
    {"black on black", ColourProfile::sixteen, 0x00, "30"},
    {"blue", ColourProfile::sixteen, 0x01, "34"},
    {"green", ColourProfile::sixteen, 0x02, "32"},
    {"cyan", ColourProfile::sixteen, 0x03, "36"},
    {"red", ColourProfile::sixteen, 0x04, "31"},
    {"magenta", ColourProfile::sixteen, 0x05, "35"},
    {"brown", ColourProfile::sixteen, 0x06, "33"},
    {"light grey", ColourProfile::sixteen, 0x07, "37"},
    {"dark grey", ColourProfile::sixteen, 0x08, "90"},
    {"light blue", ColourProfile::sixteen, 0x09, "94"},
    {"light green", ColourProfile::sixteen, 0x0A, "92"},
    {"light cyan", ColourProfile::sixteen, 0x0B, "96"},
    {"light red", ColourProfile::sixteen, 0x0C, "91"},
    {"light magenta", ColourProfile::sixteen, 0x0D, "95"},
    {"yellow", ColourProfile::sixteen, 0x0E, "93"},
    {"white", ColourProfile::sixteen, 0x0F, "97"},
    {"on blue", ColourProfile::sixteen, 0x17, "37;44"},
    {"on green", ColourProfile::sixteen, 0x27, "37;42"},
    {"on cyan", ColourProfile::sixteen, 0x37, "37;46"},
    {"on red", ColourProfile::sixteen, 0x47, "37;41"},
    {"on magenta", ColourProfile::sixteen, 0x57, "37;45"},
    {"on brown", ColourProfile::sixteen, 0x67, "37;43"},
    {"on light grey", ColourProfile::sixteen, 0x70, "30;47"},
    {"blinking white", ColourProfile::sixteen, 0x8F, "5;97"},
    {"blinking black on grey", ColourProfile::sixteen, 0xF0, "5;30;47"},
    {"8: grey", ColourProfile::eight_bold, 0x07, "37"},
    {"8: dark grey", ColourProfile::eight_bold, 0x08, "1;30"},
    {"8: light blue", ColourProfile::eight_bold, 0x09, "1;34"},
    {"8: yellow on red", ColourProfile::eight_bold, 0x4E, "1;33;41"},
    {"8: blinking brown", ColourProfile::eight_bold, 0x86, "5;33"},
    {"24: brown", ColourProfile::true_colour, 0x06, "38;2;170;85;0"},
    {"24: white on blue", ColourProfile::true_colour, 0x1F, "38;2;255;255;255;48;2;0;0;170"},
    {"24: light red on grey", ColourProfile::true_colour, 0x7C, "38;2;255;85;85;48;2;170;170;170"},
    {"mono: normal", ColourProfile::monochrome, 0x07, ""},
    {"mono: bright", ColourProfile::monochrome, 0x0F, "1"},
    {"mono: dark grey is normal", ColourProfile::monochrome, 0x08, ""},
    {"mono: blue on black underlined", ColourProfile::monochrome, 0x01, "4"},
    {"mono: bright underline", ColourProfile::monochrome, 0x09, "1;4"},
    {"mono: a frame, blue on grey, plain", ColourProfile::monochrome, 0x71, ""},
    {"mono: a body, grey on blue, plain", ColourProfile::monochrome, 0x17, ""},
    {"mono: a bar, white on red, reverse", ColourProfile::monochrome, 0x4F, "1;7"},
    {"mono: a box on cyan, reverse", ColourProfile::monochrome, 0x30, "7"},
    {"mono: a box on green, reverse", ColourProfile::monochrome, 0x2A, "1;7"},
    {"mono: black on grey, reverse", ColourProfile::monochrome, 0x70, "7"},
    {"mono: blinking reverse", ColourProfile::monochrome, 0xF0, "7;5"},
    {"mono: blinking", ColourProfile::monochrome, 0x87, "5"},
};

TEST(Renderer, ColourAndAttributeCodes) {
    for (const ColourCase& c : colour_cases) {
        SCOPED_TRACE(c.what);
        platform::ScreenFrame frame = frames::blank();
        frames::at(frame, 0, 0) = frames::cell('X', c.attribute);
        std::string sgr = c.sgr[0] == '\0' ? "" : std::string("\x1b[") + c.sgr + "m";
        EXPECT_EQ(first_render(frame, frames::traits(c.colours)),
                  clear_for(c.colours) + "\x1b[H" + sgr + "X");
    }
}

TEST(Renderer, MonochromeInvisibleCellsShowNothing) {
    auto traits = frames::traits(ColourProfile::monochrome);
    // A foreground equal to its background shows nothing, as on the colour screen.
    for (uint8_t attribute : std::initializer_list<uint8_t>{0x00, 0x11, 0x77, 0x80, 0xC4}) {
        platform::ScreenFrame frame = frames::blank();
        frames::put(frame, 3, 3, "secret", attribute);
        EXPECT_EQ(first_render(frame, traits), clear_mono) << static_cast<int>(attribute);
    }
}

TEST(Renderer, SgrCarriesOnlyWhatChanged) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::TerminalState shown;
    platform::ScreenFrame frame = frames::blank();
    frames::put(frame, 0, 0, "a", 0x1F);
    frames::put(frame, 1, 0, "b", 0x1E); // foreground only
    frames::put(frame, 2, 0, "c", 0x9E); // blink only
    frames::put(frame, 3, 0, "d", 0x2E); // blink off, background
    EXPECT_EQ(first_render(frame, traits, &shown),
              clear + "\x1b[H\x1b[97;44ma\x1b[93mb\x1b[5mc\x1b[25;42md");
}

TEST(Renderer, CursorMovesAndVisibility) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::TerminalState shown;
    platform::ScreenFrame frame = frames::blank();
    frame.cursor = {.x = 3, .y = 4, .visible = true};
    EXPECT_EQ(first_render(frame, traits, &shown), clear + "\x1b[5;4H\x1b[?25h");
    frame.cursor.x = 5;
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[6G");
    frame.cursor.y = 5;
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[B");
    frame.cursor = {.x = 0, .y = 0, .visible = true};
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[H");
    frame.cursor.visible = false;
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[?25l");
    EXPECT_EQ(render_next(frame, traits, shown), "");
}

TEST(Renderer, FallbackDrawsLinesInTheDecSetAndSwitchesBackOnlyForLowerCase) {
    auto traits = frames::traits(ColourProfile::sixteen, false);
    platform::ScreenFrame frame = frames::blank();
    frames::put(frame, 0, 0, "\xC9\xCD\xBB AB \xDA\xC4\xBF ab", 0x07);
    EXPECT_EQ(first_render(frame, traits), clear + "\x1b[H\x1b[37m\x1b(0lqk AB lqk \x1b(Bab");
}

TEST(Renderer, SmallTerminalShowsThePartThatFitsOrANotice) {
    platform::ScreenFrame frame = frames::menu(0); // rows 8 to 16
    auto small = frames::traits(ColourProfile::sixteen, true, 80, 24);
    platform::TerminalState shown;
    std::string partial = first_render(frame, small, &shown);
    Emulator emulator(80, 24, true);
    emulator.feed(partial);
    EXPECT_EQ(emulator.glyph(frames::menu_left, frames::menu_top), U'\u250C');

    // Something drawn on row 24 would be cut off: the notice instead, until a resize.
    frames::put(frame, 0, 24, "status", 0x70);
    std::string notice = render_next(frame, small, shown);
    // The notice in the terminal's own colours, readable on any background.
    EXPECT_EQ(notice, clear_mono + "\x1b[HTerminal too small: needs 80 x 25, has 80 x 24");
    EXPECT_EQ(render_next(frame, small, shown), "");
    // Narrower, it is broken between its parts, so all of it shows.
    auto narrow = frames::traits(ColourProfile::sixteen, true, 20, 10);
    EXPECT_EQ(render_next(frame, narrow, shown),
              clear_mono + "\x1b[HTerminal too small:\x1b[2Hneeds 80 x 25,\x1b[3Hhas 20 x 10");
    auto forty = frames::traits(ColourProfile::sixteen, true, 40, 10);
    EXPECT_EQ(render_next(frame, forty, shown),
              clear_mono + "\x1b[HTerminal too small: needs 80 x 25,\x1b[2Hhas 40 x 10");

    auto full = frames::traits(ColourProfile::sixteen);
    Emulator big(80, 25, true);
    big.feed(render_next(frame, full, shown));
    EXPECT_EQ(big.glyph(0, 24), U's');
    EXPECT_EQ(big.glyph(frames::menu_left, frames::menu_top), U'\u250C');
}

TEST(Renderer, ChangedTraitsRedrawInFull) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::TerminalState shown;
    platform::ScreenFrame frame = frames::menu(0);
    std::string first = first_render(frame, traits, &shown);
    shown.valid = false; // a resize or a resume: the terminal's contents are unknown
    EXPECT_EQ(render_next(frame, traits, shown), first);
    auto mono = frames::traits(ColourProfile::monochrome);
    EXPECT_EQ(render_next(frame, mono, shown).substr(0, clear_mono.size()), clear_mono);
}

} // namespace
