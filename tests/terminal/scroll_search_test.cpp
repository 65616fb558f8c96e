// The scroll search on its own: which scroll two frames give, what it saves, and what the scroll
// does to the terminal and to what the renderer knows of it.

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/render/scroll_search.h"
#include "tests/terminal/frames.h"

namespace {

namespace rendering = platform::rendering;

constexpr uint16_t black_blank = 0x0720;
constexpr uint16_t blue_blank = 0x1720;

// Row y filled with letter `letter`, so that any two such rows differ in every cell.
void fill_row(platform::ScreenFrame& frame, int y, char letter) {
    for (int x = 0; x < platform::screen_cols; ++x) {
        frames::at(frame, x, y) = frames::cell(static_cast<uint8_t>(letter), 0x07);
    }
}

platform::TerminalState showing(const platform::ScreenFrame& frame) {
    platform::TerminalState shown = platform::unknown_terminal();
    shown.traits = frames::capable(frames::traits(platform::ColourProfile::sixteen));
    shown.valid = true;
    shown.cells = frame.cells;
    shown.pen.bg = 0;
    return shown;
}

struct ScrollCase {
    const char* what;
    int first, last;   // rows [first, last] of the shown frame hold letters A, B, ...
    int shift;         // the next frame holds shown row y + shift at row y, within [first, last]
    uint16_t incoming; // what the rows not coming back hold in the next frame; 0: a new letter
    uint16_t scrolled_in;
    int view_rows;
    rendering::Scroll expected;
};

// The gain is the cells of the rows that come back (80 each) less the scroll's overhead (14)
// and what the incoming rows cost beyond what they cost anyway.
const ScrollCase scroll_cases[] = {
    {"a list up one line", 5, 14, 1, 0, black_blank, 25, {5, 14, 1, 9 * 80 - 14}},
    {"a list down two lines", 5, 14, -2, 0, black_blank, 25, {5, 14, -2, 8 * 80 - 14}},
    {"the incoming line is what the scroll brings in",
     5,
     14,
     1,
     blue_blank,
     blue_blank,
     25,
     {5, 14, 1, 9 * 80 - 14 + 80}},
    {"only rows in view", 0, 9, 1, 0, black_blank, 6, {0, 5, 1, 5 * 80 - 14}},
    {"two rows changed: no scroll", 5, 6, 1, 0, black_blank, 25, {}},
    {"one row back: no scroll", 5, 14, 9, 0, black_blank, 25, {}},
};

TEST(ScrollSearch, TwoFramesGiveTheScrollThatSavesMost) {
    for (const ScrollCase& c : scroll_cases) {
        SCOPED_TRACE(c.what);
        platform::ScreenFrame before = frames::blank();
        for (int y = c.first; y <= c.last; ++y) {
            fill_row(before, y, static_cast<char>('A' + y - c.first));
        }
        platform::ScreenFrame next = before;
        for (int y = c.first; y <= c.last; ++y) {
            int from = y + c.shift;
            bool back = from >= c.first && from <= c.last;
            if (back) {
                fill_row(next, y, static_cast<char>('A' + from - c.first));
            } else if (c.incoming != 0) {
                for (int x = 0; x < platform::screen_cols; ++x) {
                    frames::at(next, x, y) = c.incoming;
                }
            } else {
                fill_row(next, y, static_cast<char>('a' + y - c.first));
            }
        }
        rendering::Scroll found =
            rendering::find_scroll(next, showing(before), c.view_rows, c.scrolled_in, false);
        EXPECT_EQ(found.lines, c.expected.lines);
        if (c.expected.lines != 0) {
            EXPECT_EQ(found.top, c.expected.top);
            EXPECT_EQ(found.bottom, c.expected.bottom);
            EXPECT_EQ(found.gain, c.expected.gain);
        }
    }
}

TEST(ScrollSearch, AScrollSendsTheRegionAndMovesWhatIsKnownOfTheRows) {
    platform::ScreenFrame frame = frames::blank();
    for (int y = 5; y <= 14; ++y) {
        fill_row(frame, y, static_cast<char>('A' + y - 5));
    }
    for (int lines : {1, -2}) {
        SCOPED_TRACE(lines);
        platform::TerminalState shown = showing(frame);
        std::string out;
        rendering::apply_scroll({.top = 5, .bottom = 14, .lines = lines, .gain = 1}, blue_blank,
                                shown, out);
        EXPECT_EQ(out, lines > 0 ? "\x1b[6;15r\x1b[S" : "\x1b[6;15r\x1b[2T");
        for (int y = 0; y < platform::screen_rows; ++y) {
            int from = y >= 5 && y <= 14 ? y + lines : y;
            uint16_t want = from < 5 || from > 14
                                ? (y >= 5 && y <= 14 ? blue_blank : frames::at(frame, 0, y))
                                : frames::at(frame, 0, from);
            EXPECT_EQ(shown.cells[platform::cell_index(0, y)], want) << "row " << y;
            EXPECT_EQ(shown.cells[platform::cell_index(79, y)], want) << "row " << y;
        }
        EXPECT_EQ(shown.cursor_x, 0) << "setting the region homes the cursor";
        EXPECT_EQ(shown.cursor_y, 0);
        EXPECT_EQ(shown.region_top, 5) << "the region stays set";
        EXPECT_EQ(shown.region_bottom, 14);

        // The next scroll of the same block needs SU or SD alone, and leaves the cursor.
        shown.cursor_x = 7;
        shown.cursor_y = 9;
        out.clear();
        rendering::apply_scroll({.top = 5, .bottom = 14, .lines = lines, .gain = 1}, blue_blank,
                                shown, out);
        EXPECT_EQ(out, lines > 0 ? "\x1b[S" : "\x1b[2T");
        EXPECT_EQ(shown.cursor_x, 7);
        EXPECT_EQ(shown.cursor_y, 9);
        // Another block sets its own region.
        out.clear();
        rendering::apply_scroll({.top = 5, .bottom = 13, .lines = lines, .gain = 1}, blue_blank,
                                shown, out);
        EXPECT_EQ(out, lines > 0 ? "\x1b[6;14r\x1b[S" : "\x1b[6;14r\x1b[2T");
    }
}

TEST(ScrollSearch, TheRegionTheTerminalHasCostsOnlyTheScroll) {
    platform::ScreenFrame before = frames::blank();
    for (int y = 5; y <= 14; ++y) {
        fill_row(before, y, static_cast<char>('A' + y - 5));
    }
    platform::ScreenFrame next = before;
    for (int y = 5; y <= 13; ++y) {
        fill_row(next, y, static_cast<char>('A' + y - 4));
    }
    fill_row(next, 14, 'z');
    platform::TerminalState shown = showing(before);
    EXPECT_EQ(rendering::find_scroll(next, shown, 25, black_blank, false).gain, 9 * 80 - 14);
    shown.region_top = 5;
    shown.region_bottom = 14;
    EXPECT_EQ(rendering::find_scroll(next, shown, 25, black_blank, false).gain, 9 * 80 - 3);
}

TEST(ScrollSearch, ScrolledInCellIsKnownOnlyForAPlainBackground) {
    platform::TerminalState shown = showing(frames::blank());
    shown.pen.bg = 1;
    EXPECT_EQ(rendering::scrolled_in_cell(shown), blue_blank);
    shown.pen.bg = -1;
    EXPECT_EQ(rendering::scrolled_in_cell(shown), 0) << "the terminal's own background";
    shown.pen.bg = 0;
    shown.pen.reverse = true;
    EXPECT_EQ(rendering::scrolled_in_cell(shown), 0) << "terminals differ on an erase in reverse";
    shown.traits.colours = platform::ColourProfile::monochrome;
    shown.pen.reverse = false;
    EXPECT_EQ(rendering::scrolled_in_cell(shown), black_blank);
}

} // namespace
