// The cursor-move planner on its own: from where the cursor stands to a cell, with the row the
// cell is on, which bytes it sends and what it says they cost.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/terminal/render/cursor_moves.h"
#include "tests/terminal/frames.h"

namespace {

using platform::ColourProfile;
namespace rendering = platform::rendering;

// Foreground 7 in the low four bits, background 0 in the high four; the pen set up in the test
// below has to match this for cells to be re-sent.
constexpr uint8_t grey_on_black = 0x07;

// One move and the exact bytes expected for it. The length of sends is also the expected cost, so
// a case needs no separate number.
struct MoveCase {
    const char* what;
    int cx, cy; // the cursor; -1: not known
    int x, y;
    const char* row;   // CP437 text of row y from column 0 in grey on black; null: no row
    bool pen_fits_row; // false: the pen stands on another background, so no cell is re-sent
    const char* sends;
    // False also gives the terminal the DEC line-drawing set, through frames::traits.
    bool utf8 = true;
    // The charset selected before the move, which has to be the same after it.
    bool dec_graphics = false;
};

// Each expectation rests on byte counts. From column 10 to 13 "klm" takes 3 bytes and ESC [ 3 C
// takes 4, so the cells win; two line glyphs in UTF-8 take 6 against 4, so they lose. From column
// 70 to 1, ESC [ 69 D takes 5 and ESC [ 2 G takes 4. From row 20 to 10, ESC [ 10 A and ESC [ 11 H
// both take 5, and CUP is expected.
const MoveCase move_cases[] = {
    {"nothing known: home", -1, -1, 0, 0, nullptr, true, "\x1b[H"},
    {"nothing known: CUP", -1, -1, 9, 4, nullptr, true, "\x1b[5;10H"},
    {"only the row known: CR first", -1, 4, 0, 5, nullptr, true, "\r\n"},
    {"past the last column: CR, then along", -1, 3, 5, 3, "abcdefgh", true, "\r\x1b[5C"},
    {"a short gap is re-sent", 10, 3, 13, 3, "abcdefghijklmnop", true, "klm"},
    {"not in another pen", 10, 3, 13, 3, "abcdefghijklmnop", false, "\x1b[3C"},
    {"nor without the row", 10, 3, 13, 3, nullptr, true, "\x1b[3C"},
    {"nor where UTF-8 glyphs cost more", 10, 3, 12, 3, "abcdefghij\xC4\xC4\xC4", true, "\x1b[2C"},
    {"far right: CUF, as CHA costs no less", 0, 3, 70, 3, nullptr, true, "\x1b[70C"},
    {"back two: BS", 10, 3, 8, 3, nullptr, true, "\b\b"},
    {"back five: CUB", 10, 3, 5, 3, nullptr, true, "\x1b[5D"},
    {"back to near the left: CHA", 70, 3, 1, 3, nullptr, true, "\x1b[2G"},
    {"up one: RI", 5, 3, 5, 2, nullptr, true, "\x1bM"},
    {"down two: LF", 5, 3, 5, 5, nullptr, true, "\n\n"},
    {"up three: CUU", 5, 8, 5, 5, nullptr, true, "\x1b[3A"},
    {"down ten: CUD", 5, 3, 5, 13, nullptr, true, "\x1b[10B"},
    {"up fifteen to near the top: VPA", 5, 20, 5, 5, nullptr, true, "\x1b[6d"},
    {"CUP where a move costs the same", 0, 20, 0, 10, nullptr, true, "\x1b[11H"},
    {"to the next line's start: CR LF and the cells", 10, 3, 2, 4, "ab", true, "\r\nab"},
    {"ASCII: letters not re-sent in the DEC set", 0, 3, 3, 3, "abcd", true, "\x1b[3C", false, true},
    {"ASCII: line letters re-sent in the DEC set", 0, 3, 3, 3, "\xC4\xC4\xC4\xC4", true, "qqq",
     false, true},
};

TEST(CursorMoves, EachMoveSendsTheCheapestBytesAndCostsWhatItSends) {
    for (const MoveCase& c : move_cases) {
        SCOPED_TRACE(c.what);
        platform::TerminalTraits traits = frames::traits(ColourProfile::sixteen, c.utf8);
        platform::ScreenFrame frame = frames::blank();
        if (c.row != nullptr) {
            frames::put(frame, 0, c.y, c.row, grey_on_black);
        }
        rendering::Row row{.cells = platform::row_of(frame.cells, c.y),
                           .traits = &traits,
                           .columns = 80,
                           .changed = {},
                           .looks = {}};
        // The row is built in every case but handed over only when the case has text; a null row
        // leaves the planner no cells to re-send.
        const rendering::Row* given = c.row != nullptr ? &row : nullptr;

        platform::TerminalState shown = platform::unknown_terminal();
        shown.traits = traits;
        // Background 1 differs from the row's 0, so re-sent cells would change colour on the
        // screen.
        shown.pen = {.fg = 7,
                     .bg = static_cast<int8_t>(c.pen_fits_row ? 0 : 1),
                     .bold = false,
                     .underline = false,
                     .reverse = false,
                     .blink = false};
        shown.dec_graphics = c.dec_graphics;
        shown.cursor_x = c.cx;
        shown.cursor_y = c.cy;

        // Planned before go_to runs, since go_to moves the cursor recorded in shown.
        rendering::Move planned =
            rendering::plan_move(c.cx, c.cy, c.x, c.y, given, rendering::resend_pen_of(shown));
        std::string out;
        rendering::go_to(c.x, c.y, given, shown, out);
        EXPECT_EQ(out, c.sends);
        EXPECT_EQ(planned.bytes, static_cast<int>(std::strlen(c.sends)));
        EXPECT_EQ(shown.cursor_x, c.x);
        EXPECT_EQ(shown.cursor_y, c.y);
        // Cells can therefore be re-sent only if they are right in the set already selected: 0xC4
        // goes out as 'q' in the DEC set, but the letters "abc" would turn into other glyphs
        // there.
        EXPECT_EQ(shown.dec_graphics, c.dec_graphics) << "a move never switches the charset";
    }
}

TEST(CursorMoves, NoMoveWhereTheCursorStandsAndMoveCostCountsTheMoveAlone) {
    platform::TerminalTraits traits = frames::traits(ColourProfile::sixteen);
    platform::ScreenFrame frame = frames::blank();
    rendering::Row row{.cells = platform::row_of(frame.cells, 0),
                       .traits = &traits,
                       .columns = 80,
                       .changed = {},
                       .looks = {}};
    platform::TerminalState shown = platform::unknown_terminal();
    shown.traits = traits;
    shown.cursor_x = 7;
    shown.cursor_y = 2;
    std::string out;
    // The cursor already stands at (7, 2), so even a single byte here would be waste.
    rendering::go_to(7, 2, &row, shown, out);
    EXPECT_EQ(out, "");

    rendering::ResendPen pen = rendering::resend_pen_of(shown);
    EXPECT_EQ(rendering::move_cost(row, 2, 7, 7, pen), 0);
    // A target column of -1 stands for no target and costs nothing, unlike a starting column of
    // -1, which is an unknown position.
    EXPECT_EQ(rendering::move_cost(row, 2, 7, -1, pen), 0) << "no changed cell left";
    // 40 - 7 = 33 columns to go, and the sequence is 5 bytes long; re-sending the cells between
    // would take 33.
    EXPECT_EQ(rendering::move_cost(row, 2, 7, 40, pen), 5) << "ESC [ 33 C";
    // From an unknown column the CR adds one byte and the count starts at column 0, so it is 40
    // instead of 33.
    EXPECT_EQ(rendering::move_cost(row, 2, -1, 40, pen), 6) << "CR ESC [ 40 C";
}

} // namespace
