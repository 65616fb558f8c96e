// The renderer's bytes, exactly: what a change costs, and the colour and attribute codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/render/renderer.h"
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
    EXPECT_EQ(render_next(frame, traits, shown), "\b\b\bA\x1b[CC");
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
    // From the end of one row to the start of the next: LF and back along the row.
    std::string expected = "\x1b[10;14H\x1b[37;44m" + row9 + "\n\x1b[54D\x1b[97;41m" + row10;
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
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[2C");
    frame.cursor.y = 5;
    EXPECT_EQ(render_next(frame, traits, shown), "\n");
    frame.cursor.x = 4;
    EXPECT_EQ(render_next(frame, traits, shown), "\b");
    frame.cursor.y = 4;
    EXPECT_EQ(render_next(frame, traits, shown), "\x1bM");
    frame.cursor = {.x = 0, .y = 6, .visible = true};
    EXPECT_EQ(render_next(frame, traits, shown), "\r\n\n");
    frame.cursor = {.x = 30, .y = 20, .visible = true};
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[21;31H");
    frame.cursor.y = 2;
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[3d"); // shorter than CUU 18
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

// The terminal's answers change the traits after the first frame: what they prove only changes
// how later frames are sent (REP, the line set in UTF-8, the modes), so the picture stays; what
// changes the picture (an erase that is not in the current background) draws it again.
TEST(Renderer, AnswersThatKeepThePictureRedrawNothing) {
    auto unproven = frames::traits(ColourProfile::sixteen);
    unproven.repeat_character = false;
    unproven.repeat_beyond_ascii = false;
    unproven.dec_line_drawing = false;
    platform::ScreenFrame frame = frames::menu(0);
    auto proven = unproven;
    proven.repeat_character = true;
    proven.repeat_beyond_ascii = true;
    proven.dec_line_drawing = true;
    proven.title = true;
    proven.rectangle_scroll = true;
    proven.ask_margins = true;
    proven.keypad_application = !unproven.keypad_application;
    proven.mouse = !unproven.mouse;
    platform::TerminalState shown;
    first_render(frame, unproven, &shown);
    EXPECT_EQ(render_next(frame, proven, shown), "");
    auto screen = proven;
    screen.background_colour_erase = false;
    const std::string clear_default = "\x1b[0m\x1b[2J"; // no erase in a colour: a full draw
    EXPECT_EQ(render_next(frame, screen, shown).substr(0, clear_default.size()), clear_default);
    // Lines went in the set without the switch back, and the answer names a terminal that takes
    // the low byte of what goes beyond ASCII there: drawn again.
    platform::TerminalState lined;
    first_render(frame, proven, &lined);
    auto low_byte = proven;
    low_byte.line_set_takes_low_byte = true;
    EXPECT_NE(render_next(frame, low_byte, lined).find("\x1b[2J"), std::string::npos);
}

} // namespace

namespace {

// The ANSI index of a background in the sixteen-colour profile; the default counts as black.
int background(const VTermColor& c) {
    return VTERM_COLOR_IS_DEFAULT_BG(&c) ? 0 : VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

// Whether `emulator` shows `frame` cell for cell (glyphs and backgrounds) as a first render of it
// does.
void expect_shows(const Emulator& emulator, const platform::ScreenFrame& frame,
                  const platform::TerminalTraits& traits) {
    Emulator reference(traits.columns, traits.rows, traits.utf8);
    reference.feed(first_render(frame, traits));
    for (int y = 0; y < traits.rows; ++y) {
        for (int x = 0; x < traits.columns; ++x) {
            EXPECT_EQ(emulator.glyph(x, y), reference.glyph(x, y)) << x << "," << y;
            EXPECT_EQ(background(emulator.cell(x, y).bg), background(reference.cell(x, y).bg))
                << x << "," << y;
        }
    }
}

// Renders `frames` one after the other on a terminal of `traits`; returns the bytes of each
// after the first, after checking that the emulator shows every frame.
std::vector<std::string> steps_bytes(const std::vector<platform::ScreenFrame>& frames,
                                     const platform::TerminalTraits& traits) {
    platform::TerminalState shown;
    Emulator emulator(traits.columns, traits.rows, traits.utf8);
    emulator.feed(first_render(frames.front(), traits, &shown));
    std::vector<std::string> steps;
    for (size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        steps.push_back(render_next(frames[i], traits, shown));
        emulator.feed(steps.back());
        expect_shows(emulator, frames[i], traits);
    }
    return steps;
}

// A question asked after the first frame, between a save and a restore of the cursor, that a
// terminal might show as a letter where its cursor stands: the next frame draws that cell again
// (and only that, where the cursor is known), so the letter never stays.
TEST(Renderer, ACellForgottenUnderTheCursorIsDrawnAgain) {
    auto traits = frames::traits(ColourProfile::sixteen);
    platform::ScreenFrame frame = frames::menu(0);
    for (bool printed : {true, false}) {
        for (platform::ScreenPoint attention :
             {platform::ScreenPoint{.x = 27, .y = 9}, platform::ScreenPoint{.x = 79, .y = 24}}) {
            SCOPED_TRACE(std::to_string(printed) + " at " + std::to_string(attention.x));
            frame.attention = attention;
            platform::TerminalState shown;
            Emulator emulator(80, 25, true);
            emulator.feed(first_render(frame, traits, &shown));
            emulator.feed(printed ? "\x1b\x37p\x1b\x38" : "\x1b\x37\x1b\x38");
            platform::forget_cell_at_cursor(shown);
            std::string again = render_next(frame, traits, shown);
            emulator.feed(again);
            expect_shows(emulator, frame, traits);
            EXPECT_LE(again.size(), 16U) << "one cell, not the screen: " << again;
        }
    }
    // Where the cursor's place is not known, every cell.
    platform::TerminalState shown;
    first_render(frame, traits, &shown);
    shown.cursor_x = -1;
    platform::forget_cell_at_cursor(shown);
    EXPECT_GT(render_next(frame, traits, shown).size(), 200U);
}

std::string step_bytes(const platform::ScreenFrame& from, const platform::ScreenFrame& to,
                       const platform::TerminalTraits& traits) {
    return steps_bytes({from, to}, traits).back();
}

TEST(Renderer, ListScrollingInItsBoxScrollsTheTerminalAndSendsOnlyTheNewLine) {
    auto capable = frames::capable(frames::traits(ColourProfile::sixteen));
    // Down on the last visible item: everything moves up a line, the bar stays on the last row.
    std::string up = step_bytes(frames::list_box(0, 9), frames::list_box(1, 10), capable);
    EXPECT_EQ(count(up, "\x1b[r"), 0) << "the region stays for the next scroll";
    EXPECT_EQ(count_matches(up, "\x1b\\[[0-9]+;[0-9]+r\x1b\\[S"), 1);
    EXPECT_LT(up.size(), 100U) << up;
    // Up on the first: down a line.
    std::string down = step_bytes(frames::list_box(5, 5), frames::list_box(4, 4), capable);
    EXPECT_EQ(count_matches(down, "\x1b\\[[0-9]+;[0-9]+r\x1b\\[T"), 1);
    EXPECT_LT(down.size(), 100U);

    // Where scroll regions are not trusted, or would move what lies right of the screen, the
    // rows are repainted.
    auto plain = capable;
    plain.scroll_regions = false;
    std::string repainted = step_bytes(frames::list_box(0, 9), frames::list_box(1, 10), plain);
    EXPECT_EQ(count(repainted, "r\x1b["), 0);
    EXPECT_GT(repainted.size(), 2 * up.size());
    auto wide = frames::capable(frames::traits(ColourProfile::sixteen, true, 100, 30));
    EXPECT_EQ(count(step_bytes(frames::list_box(0, 9), frames::list_box(1, 10), wide), "\x1b[r"),
              0);
}

// A list beside another window: where the terminal takes left and right margins, only the
// list's columns scroll (the mode that allows margins on only around the scroll), the window
// beside it staying; elsewhere the rows the list changes are sent again.
TEST(Renderer, AListBesideAWindowScrollsAloneWhereTheTerminalTakesMargins) {
    auto beside = [](int first, int bar) {
        platform::ScreenFrame frame = frames::list_box(first, bar);
        for (int y = 2; y <= 18; ++y) {
            frames::put(frame, 2, y, "a window here", 0x70);
        }
        return frame;
    };
    auto capable = frames::capable(frames::traits(ColourProfile::sixteen));
    auto margins = capable;
    margins.rectangle_scroll = true;
    for (int lines : {1, -1}) {
        SCOPED_TRACE(lines);
        platform::ScreenFrame from = lines > 0 ? beside(0, 9) : beside(5, 5);
        platform::ScreenFrame to = lines > 0 ? beside(1, 10) : beside(4, 4);
        std::string rectangle = step_bytes(from, to, margins);
        std::string rows = step_bytes(from, to, capable);
        // The columns of the names, where anything changes.
        EXPECT_EQ(count_matches(rectangle, "\x1b\\[\\?69h\x1b\\[23;36s"), 1) << rectangle;
        EXPECT_EQ(count(rectangle, "\x1b[s\x1b[?69l"), 1)
            << "the margins and their mode back at once";
        EXPECT_EQ(count(rows, "?69h"), 0);
        EXPECT_LT(rectangle.size(), rows.size()) << rectangle << "\n" << rows;
    }
    // A list alone: the margins are taken only where they pay.
    EXPECT_LE(step_bytes(frames::list_box(0, 9), frames::list_box(1, 10), margins).size(),
              step_bytes(frames::list_box(0, 9), frames::list_box(1, 10), capable).size());
}

TEST(Renderer, ConsecutiveScrollsKeepTheRegionWhichNoOtherStepTrips) {
    auto capable = frames::capable(frames::traits(ColourProfile::sixteen));
    // Three Downs on the last visible item, then changes on both sides of the region's margins
    // (LF from its bottom row or RI from its top row would scroll it, CUD and CUU stop there),
    // then Up on the first item: the other direction, in the same region.
    std::vector<platform::ScreenFrame> steps = {frames::list_box(0, 9), frames::list_box(1, 10),
                                                frames::list_box(2, 11), frames::list_box(3, 12)};
    platform::ScreenFrame marked = steps.back();
    for (int y : {3, 4, 5, 13, 14, 15, 16}) {
        frames::at(marked, 60, y) = frames::cell('*', 0x0E);
    }
    steps.push_back(marked);
    for (int y : {16, 14, 13, 5, 4, 3}) {
        frames::at(marked, 61, y) = frames::cell('#', 0x0E);
        steps.push_back(marked);
    }
    steps.push_back(frames::list_box(2, 2));
    std::vector<std::string> bytes = steps_bytes(steps, capable);
    EXPECT_EQ(count_matches(bytes[0], "\x1b\\[[0-9]+;[0-9]+r\x1b\\[S"), 1);
    for (size_t i : {size_t{1}, size_t{2}}) {
        EXPECT_EQ(count_matches(bytes[i], "\x1b\\[[0-9]*;?[0-9]*r"), 0) << i;
        EXPECT_EQ(count(bytes[i], "\x1b[S"), 1) << i;
        EXPECT_LT(bytes[i].size(), bytes[0].size()) << i;
    }

    // A full redraw (the terminal's size changed back and forth) resets the region first.
    platform::TerminalState shown;
    first_render(frames::list_box(0, 9), capable, &shown);
    render_next(frames::list_box(1, 10), capable, shown);
    auto taller = capable;
    taller.rows = 30;
    std::string redraw = render_next(frames::list_box(1, 10), taller, shown);
    EXPECT_EQ(redraw.find("\x1b[r"), redraw.find("\x1b[2J") - 3) << redraw;
    EXPECT_FALSE(platform::region_set(shown));
}

TEST(Renderer, BlankRunsAreErasedInTheBackgroundColourWhereTheTerminalDoesSo) {
    auto capable = frames::capable(frames::traits(ColourProfile::sixteen));
    platform::ScreenFrame before = frames::blank();
    frames::put(before, 0, 3, "a long line of text that will be erased in part", 0x1F);
    platform::ScreenFrame after = before;
    frames::put(after, 10, 3, "                    ", 0x1F); // a gap in the middle: ECH
    frames::put(after, 0, 5, "end", 0x2F);
    frames::recolour(after, 5, 3, 79, 0x2F); // blanks to the end of the row: EL
    std::string bytes = step_bytes(before, after, capable);
    EXPECT_EQ(count_matches(bytes, "\x1b\\[[0-9]+X"), 1);
    EXPECT_EQ(count(bytes, "\x1b[K"), 1);
    EXPECT_EQ(count(bytes, "    "), 0);

    // Without background-colour erase an erase would show the terminal's default colours:
    // blanks go as spaces (or repeated ones).
    auto no_bce = capable;
    no_bce.background_colour_erase = false;
    std::string spaces = step_bytes(before, after, no_bce);
    EXPECT_EQ(count_matches(spaces, "\x1b\\[[0-9]*[XK]"), 0);
}

// A blank shows only its background: its SGR sets that, and a foreground only where the glyph
// after the blanks takes the same background and would otherwise need an SGR of its own.
TEST(Renderer, BlanksSetTheirBackgroundAndAForegroundOnlyForWhatFollows) {
    auto capable = frames::capable(frames::traits(ColourProfile::sixteen));
    struct Case {
        const char* what;
        const char* blanks; // at column 10 of row 4, over a blank screen
        uint8_t blank_attribute;
        const char* glyph; // right after them
        uint8_t glyph_attribute;
        std::vector<std::string> sgrs;
    };
    const Case cases[] = {
        {"text on the blanks' background: its foreground comes with theirs",
         "     ",
         0x17,
         "x",
         0x1E,
         {"\x1b[93;44m"}},
        {"a glyph on another background sets its own",
         "     ",
         0x47,
         "y",
         0x1F,
         {"\x1b[41m", "\x1b[97;44m"}},
        {"nothing after them: the background alone", "     ", 0x27, "", 0x00, {"\x1b[42m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScreenFrame after = frames::blank();
        frames::put(after, 10, 4, c.blanks, c.blank_attribute);
        frames::put(after, 15, 4, c.glyph, c.glyph_attribute);
        std::string bytes = step_bytes(frames::blank(), after, capable);
        std::vector<std::string> sgrs;
        std::regex sgr("\x1b\\[[0-9;]*m");
        for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
             it != std::sregex_iterator(); ++it) {
            sgrs.push_back(it->str());
        }
        EXPECT_EQ(sgrs, c.sgrs) << bytes;
    }

    // Blanks to the end of a row after text: the erase goes out with the background alone.
    platform::ScreenFrame before = frames::blank();
    frames::put(before, 0, 2, "abcdefgh", 0x1F);
    platform::ScreenFrame after = frames::blank();
    frames::put(after, 0, 2, "ab", 0x1F);
    std::string bytes = step_bytes(before, after, capable);
    EXPECT_NE(bytes.find("\x1b[40m\x1b[K"), std::string::npos) << bytes;
}

TEST(Renderer, RunsOfOneGlyphAreRepeatedWhereTheTerminalRepeatsThem) {
    auto capable = frames::capable(frames::traits(ColourProfile::sixteen));
    platform::ScreenFrame frame = frames::blank();
    frames::put(frame, 0, 1, "xxxxxxxxxxxxxxxxxxxx", 0x1E);
    frames::put(frame, 0, 2, "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD", 0x1E); // double lines
    std::string bytes = step_bytes(frames::blank(), frame, capable);
    EXPECT_EQ(count(bytes, "x\x1b[19b"), 1);
    EXPECT_EQ(count(bytes, "\xE2\x95\x90\x1b[9b"), 1);
    // Where the terminal repeats only ASCII (tmux), a glyph beyond it goes out each time.
    auto ascii_only = capable;
    ascii_only.repeat_beyond_ascii = false;
    EXPECT_EQ(count(step_bytes(frames::blank(), frame, ascii_only), "\xE2\x95\x90"), 10);
    auto plain = frames::traits(ColourProfile::sixteen);
    EXPECT_EQ(count_matches(step_bytes(frames::blank(), frame, plain), "\x1b\\[[0-9]*b"), 0);
}

TEST(Renderer, LineGlyphsGoAsOneByteInTheDecSetWhereUtf8TerminalsDrawItFaithfully) {
    auto capable = frames::capable(frames::traits(ColourProfile::sixteen));
    platform::ScreenFrame frame = frames::blank();
    frames::put(frame, 0, 0, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF tab", 0x07); // a frame's top
    std::string bytes = step_bytes(frames::blank(), frame, capable);
    EXPECT_EQ(count(bytes, "\x1b(0lq\x1b[5bk \x1b(Btab"), 1);
    // A double line has no DEC form: UTF-8. After it on the same run of text, the DEC set is
    // named again before a line letter.
    frames::put(frame, 0, 0, "\xDA\xCD\xC4\xC4\xC4", 0x07);
    platform::TerminalState shown;
    first_render(frames::blank(), capable, &shown);
    shown.dec_graphics = false;
    std::string mixed = render_next(frame, capable, shown);
    EXPECT_EQ(count(mixed, "\xE2\x95\x90\x1b(0q"), 1) << mixed;
    // The Linux console in UTF-8 ignores the DEC set: UTF-8 only.
    auto console = capable;
    console.dec_line_drawing = false;
    EXPECT_EQ(count(step_bytes(frames::blank(), frame, console), "\x1b(0"), 0);
}

// The offset of the first byte beyond ASCII sent while G0 is the DEC line set, -1 where none is.
long beyond_ascii_in_line_set(const std::string& bytes) {
    bool line_set = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 3, "\x1b(0") == 0 || bytes.compare(i, 3, "\x1b(B") == 0) {
            line_set = bytes[i + 2] == '0';
            i += 2;
        } else if (line_set && static_cast<unsigned char>(bytes[i]) >= 0x80) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// GNU screen draws a character beyond ASCII sent while the line set is selected as the low byte
// of its code point from the set (a double line as P, Q, T and W): there each goes with G0 back
// to ASCII, in the first frame and in the changes after it, while the single lines and the
// shade still go in the set; elsewhere the bytes stay as they were.
TEST(Renderer, WhereTheLineSetTakesTheLowByteNothingBeyondAsciiGoesInIt) {
    auto screen = frames::capable(frames::traits(ColourProfile::sixteen));
    screen.line_set_takes_low_byte = true;
    platform::ScreenFrame desk = frames::blank();
    for (int y = 0; y < 25; ++y) {
        frames::put(desk, 0, y, std::string(80, '\xB1').c_str(), 0x17); // the shaded desk
    }
    platform::ScreenFrame box = desk; // a message box on it, and what else goes beyond ASCII
    frames::put(box, 20, 9, "\xC9\xCD\xCD\xCD\xB5 Note \xC6\xCD\xCD\xCD\xBB", 0x1F);
    frames::put(box, 20, 10, "\xBA \xDA\xC4\xBF caf\x82 \x01 \xB0\xB2\xDB \xBA", 0x1F);
    frames::put(box, 20, 11, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
                0x1F);
    platform::ScreenFrame changed = box; // a double line between two long single ones
    frames::put(changed, 21, 10, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBA\xC4\xC4\xC4\xC4\xC4\xC4", 0x1F);
    auto stream = [&](const platform::TerminalTraits& traits) {
        std::vector<std::string> steps = steps_bytes({desk, box, changed}, traits);
        return first_render(desk, traits) + steps[0] + steps[1];
    };
    std::string bytes = stream(screen);
    EXPECT_EQ(beyond_ascii_in_line_set(bytes), -1) << bytes;
    EXPECT_EQ(beyond_ascii_in_line_set(first_render(changed, screen)), -1);
    EXPECT_EQ(count(bytes, "\x1b(0a\x1b[79b"), 1) << "the shade in one byte";
    EXPECT_EQ(count(bytes, "\x1b(0q\x1b[6b\x1b(B\xE2\x95\x91\x1b(0q\x1b[5b"), 1) << bytes;

    auto xterm = screen;
    xterm.line_set_takes_low_byte = false;
    EXPECT_NE(beyond_ascii_in_line_set(stream(xterm)), -1)
        << "elsewhere no switch back for what the set does not map";
}

// Whether the pen has a foreground other than the default after the SGR parameters `params`
// (as "0;37;44"), where it had one before if `coloured`.
bool foreground_after(const std::string& params, bool coloured) {
    std::vector<int> p;
    for (size_t at = 0; at <= params.size();) {
        size_t semi = std::min(params.find(';', at), params.size());
        p.push_back(semi == at ? 0 : std::stoi(params.substr(at, semi - at)));
        at = semi + 1;
    }
    for (size_t k = 0; k < p.size(); ++k) {
        bool set = (p[k] >= 30 && p[k] <= 38) || (p[k] >= 90 && p[k] <= 97);
        coloured = set || (coloured && p[k] != 0 && p[k] != 39);
        if (p[k] == 38 || p[k] == 48) { // 5;n or 2;r;g;b follow
            k += k + 1 < p.size() && p[k + 1] == 5 ? 2U : 4U;
        }
    }
    return coloured;
}

// The erases (ED, EL, ECH, SU, SD) in `bytes` sent while the pen has a foreground other than the
// default: the offset of the first, -1 where there is none.
long erase_with_a_foreground(const std::string& bytes) {
    bool coloured = false;
    for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
        size_t end = bytes.find_first_not_of("0123456789;?", i + 2);
        if (end == std::string::npos) {
            break;
        }
        char final = bytes[end];
        if (final == 'm') {
            coloured = foreground_after(bytes.substr(i + 2, end - i - 2), coloured);
        } else if (coloured && std::string("JKXST").find(final) != std::string::npos) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// mosh leaves the default foreground in what ED, EL, ECH and the scrolls erase, where others keep
// the pen's; a blank's foreground shows where a block cursor stands on it (the prompt's field),
// so there every erase goes with the default foreground: the cells then hold the same on both.
TEST(Renderer, WhereAnEraseLeavesTheDefaultForegroundEveryEraseGoesWithIt) {
    auto mosh = frames::capable(frames::traits(ColourProfile::sixteen));
    mosh.erase_keeps_foreground = false;
    platform::ScreenFrame prompt = frames::menu(0);
    frames::put(prompt, 10, 11, " ASCII output path: ", 0x17);
    for (int x = 30; x < 70; ++x) {
        frames::at(prompt, x, 11) = frames::cell(' ', 0x4F); // the field, white on red
    }
    prompt.cursor = {.x = 30, .y = 11, .visible = true};
    platform::ScreenFrame line_end = prompt; // a blank run to the end of the row: EL
    for (int x = 20; x < 80; ++x) {
        frames::at(line_end, x, 12) = frames::cell(' ', 0x4F);
    }
    frames::put(line_end, 10, 12, "Log file:", 0x4F);
    const std::vector<std::pair<const char*, std::vector<platform::ScreenFrame>>> walks = {
        {"the prompt opens, and its field goes", {frames::menu(0), prompt, line_end, prompt}},
        {"a list scrolls both ways",
         {frames::list_box(0, 9), frames::list_box(1, 10), frames::list_box(0, 0)}},
    };
    for (const auto& [what, walk] : walks) {
        SCOPED_TRACE(what);
        std::vector<std::string> steps = steps_bytes(walk, mosh);
        std::string bytes = first_render(walk.front(), mosh);
        for (const std::string& step : steps) {
            bytes += step;
        }
        EXPECT_NE(count_matches(bytes, "\x1b\\[[0-9]*[KXST]"), 0) << "erases still used";
        EXPECT_EQ(erase_with_a_foreground(bytes), -1) << testing::PrintToString(bytes);
        auto xterm = mosh;
        xterm.erase_keeps_foreground = true;
        EXPECT_NE(erase_with_a_foreground(first_render(walk.front(), xterm) +
                                          steps_bytes(walk, xterm).front()),
                  -1)
            << "elsewhere the pen's foreground stays";
    }
}

// A frame with the cursor hidden and the point of attention on (x, y).
platform::ScreenFrame attending(platform::ScreenFrame frame, int x, int y) {
    frame.attention = {.x = static_cast<int16_t>(x), .y = static_cast<int16_t>(y)};
    return frame;
}

TEST(Renderer, AHiddenCursorIsLeftOnThePointOfAttentionHoweverTheFrameIsPainted) {
    auto plain = frames::traits(ColourProfile::sixteen);
    auto capable = frames::capable(plain);
    platform::ScreenFrame text = frames::blank();
    frames::put(text, 0, 3, "a long line of text that will be erased in part", 0x1F);
    platform::ScreenFrame erased = text;
    frames::put(erased, 10, 3, "                    ", 0x1F);
    frames::recolour(erased, 5, 3, 79, 0x2F);
    platform::ScreenFrame repeated = frames::blank();
    frames::put(repeated, 0, 1, "xxxxxxxxxxxxxxxxxxxx", 0x1E);
    auto margins = capable;
    margins.rectangle_scroll = true;
    auto beside_a_window = [](platform::ScreenFrame frame) {
        for (int y = 2; y <= 18; ++y) {
            frames::put(frame, 2, y, "a window here", 0x70);
        }
        return frame;
    };
    const int item = frames::menu_left + 2; // an entry's first character
    struct Case {
        const char* what;
        platform::TerminalTraits traits;
        platform::ScreenFrame before; // rendered first, its point of attention as given
        platform::ScreenFrame after;
        const char* painted_by; // what the step's bytes must hold, so the way is really taken
    };
    const Case cases[] = {
        {"the bar moves down a row", plain, attending(frames::menu(0), item, 9),
         attending(frames::menu(1), item, 10), "\x1b\\[97;41m"},
        {"the bar moves up: the last row painted is not the bar's", plain,
         attending(frames::menu(3), item, 12), attending(frames::menu(2), item, 11),
         "97;41m[\\s\\S]*37;44m"},
        {"the list scrolls up in its region", capable, attending(frames::list_box(0, 9), 22, 14),
         attending(frames::list_box(1, 10), 22, 14), "\x1b\\[S"},
        {"the list scrolls down", capable, attending(frames::list_box(5, 5), 22, 5),
         attending(frames::list_box(4, 4), 22, 5), "\x1b\\[T"},
        {"a list beside a window scrolls in a rectangle", margins,
         attending(beside_a_window(frames::list_box(0, 9)), 22, 14),
         attending(beside_a_window(frames::list_box(1, 10)), 22, 14), "\x1b\\[\\?69h"},
        {"blank runs are erased", capable, attending(text, 0, 3), attending(erased, 0, 5),
         "\x1b\\[[0-9]+X"},
        {"a run of one glyph is repeated", capable, attending(frames::blank(), 70, 20),
         attending(repeated, 0, 1), "\x1b\\[19b"},
        {"nothing changes but the point", plain, attending(frames::menu(1), item, 10),
         attending(frames::menu(1), 13, 8), "\x1b\\["},
        {"without UTF-8, lines in the DEC set", frames::traits(ColourProfile::sixteen, false),
         attending(frames::menu(0), item, 9), attending(frames::menu(4), item, 13), "\x1b\\(B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool shown_too : {false, true}) {
            SCOPED_TRACE(shown_too ? "+cursor" : "hidden");
            platform::TerminalTraits traits = c.traits;
            traits.show_attention = shown_too;
            Emulator emulator(80, 25, traits.utf8);
            platform::TerminalState shown;
            emulator.feed(first_render(c.before, traits, &shown));
            EXPECT_EQ(emulator.cursor().col, c.before.attention.x) << "the first frame";
            EXPECT_EQ(emulator.cursor().row, c.before.attention.y) << "the first frame";
            std::string step = render_next(c.after, traits, shown);
            emulator.feed(step);
            EXPECT_GE(count_matches(step, c.painted_by), 1) << step;
            EXPECT_EQ(emulator.cursor().col, c.after.attention.x);
            EXPECT_EQ(emulator.cursor().row, c.after.attention.y);
            EXPECT_EQ(emulator.cursor_visible(), shown_too);
            EXPECT_EQ(render_next(c.after, traits, shown), "") << "a parked cursor stays";

            // What the parking costs over the same step with the cursor left where it fell.
            platform::ScreenFrame before = c.before;
            platform::ScreenFrame after = c.after;
            before.attention = after.attention = {};
            traits.show_attention = false;
            std::string unparked = step_bytes(before, after, traits);
            if (!shown_too) {
                EXPECT_LE(step.size(), unparked.size() + 8) << step << "\n" << unparked;
            }
        }
    }
}

TEST(Renderer, TheCursorShownOrOffTheViewOutranksThePointOfAttention) {
    auto traits = frames::traits(ColourProfile::sixteen);
    traits.show_attention = true;
    platform::TerminalState shown;
    Emulator emulator(80, 25, true);
    // A shown cursor stands where it is.
    platform::ScreenFrame frame = attending(frames::menu(0), 14, 9);
    frame.cursor = {.x = 30, .y = 20, .visible = true};
    emulator.feed(first_render(frame, traits, &shown));
    EXPECT_EQ(emulator.cursor().col, 30);
    EXPECT_EQ(emulator.cursor().row, 20);
    // Hidden with no point: it stays where it was drawn, and is hidden though +cursor asks.
    frame.cursor.visible = false;
    frame.attention = {};
    EXPECT_EQ(render_next(frame, traits, shown), "\x1b[?25l");

    // A point the terminal does not show (80 x 24, the point on row 24) moves nothing.
    auto short_terminal = frames::traits(ColourProfile::sixteen, true, 80, 24);
    platform::TerminalState small;
    Emulator short_emulator(80, 24, true);
    platform::ScreenFrame low = attending(frames::blank(), 10, 5);
    short_emulator.feed(first_render(low, short_terminal, &small));
    EXPECT_EQ(render_next(attending(low, 10, 24), short_terminal, small), "");
}

} // namespace
