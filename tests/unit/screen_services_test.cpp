/*
 * Checks the text screen services: output at a cursor, colours, a text window, wrapping,
 * scrolling, cursor visibility and video modes. A test sets the state through screen:: calls,
 * writes or scrolls, then looks at the platform's cells and cursor. Positions given to the
 * services are 1-based and relative to the text window, while cells are read 0-based from the
 * whole screen, so the expected numbers often differ by one or by the window's offset. Colours,
 * cursor and window persist between calls, which is why loops set them again for each case.
 */
#include <algorithm>
#include <initializer_list>

#include "fixture.h"

namespace {

using ScreenServices = ScreenTest;

// Has to give the same cells as the fixture's fill_pattern, since screens filled by that are
// compared with this. The factor 7919 is odd, so no two of the 2000 cells are equal and a cell
// moved by a scroll shows. Cell 0 is 0x0021 and cell 1 is 7919 + 33 = 0x1F10.
platform::TextBuffer patterned() {
    platform::TextBuffer cells{};
    for (int i = 0; i < platform::screen_cells; ++i) {
        cells[static_cast<size_t>(i)] = static_cast<uint16_t>((i * 7919 + 0x21) & 0xFFFF);
    }
    return cells;
}

// Every cell outside rows top..bottom, columns left..right (0-based, inclusive) still holds the
// pattern.
void expect_pattern_outside(int left, int top, int right, int bottom) {
    platform::TextBuffer pattern = patterned();
    for (int y = 0; y < platform::screen_rows; ++y) {
        for (int x = 0; x < platform::screen_cols; ++x) {
            bool inside = x >= left && x <= right && y >= top && y <= bottom;
            size_t i = platform::cell_index(x, y);
            // Stops at the first wrong cell, so a scroll that spills over gives one message and
            // not hundreds. The failure is not fatal and the calling test goes on.
            if (!inside && platform::colour_buffer[i] != pattern[i]) {
                ADD_FAILURE() << "cell (" << x << ", " << y << ") changed";
                return;
            }
        }
    }
}

TEST_F(ScreenServices, OutputWritesFromTheCursorInTheCurrentColours) {
    // Row 3, column 5 is cell (4, 2). White on blue is 1 * 16 + 15 = 0x1F, so 'H' is stored as
    // 0x1F48, and two characters later the column is 7.
    screen::set_text_position(3, 5);
    screen::set_text_color(15);
    screen::set_background_color(1);
    screen::output_text("Hi");
    EXPECT_EQ(cell(4, 2), 0x1F48);
    EXPECT_EQ(cell(5, 2), 0x1F69);
    EXPECT_EQ(screen::get_text_position().row, 3);
    EXPECT_EQ(screen::get_text_position().column, 7);
}

TEST_F(ScreenServices, AttributeIsBackgroundTimesSixteenPlusForegroundAndBlinkFromSixteenUp) {
    struct Case {
        int16_t fg;
        int32_t bg;
        uint8_t attribute;
    };
    // From 16 up the foreground loses 16 and the blink bit is set: 20 on 2 gives 2 * 16 + 4 + 0x80
    // = 0xA4.
    const Case cases[] = {
        {7, 0, 0x07},  {15, 1, 0x1F}, {0, 7, 0x70},  {14, 4, 0x4E},
        {16, 0, 0x80}, {20, 2, 0xA4}, {31, 7, 0xFF}, {30, 3, 0xBE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fg " << c.fg << " bg " << c.bg);
        screen::set_text_color(c.fg);
        screen::set_background_color(c.bg);
        // The cursor moved on after the last case, so without this the next 'A' would miss cell
        // (0, 0).
        screen::set_text_position(1, 1);
        screen::output_text("A");
        EXPECT_EQ(cell(0, 0), c.attribute << 8 | 'A');
    }
}

TEST_F(ScreenServices, PositionsAreClampedToTheTextWindow) {
    struct Case {
        int16_t top, left, bottom, right; // the text window, 1-based
        int16_t row, column;              // asked for, relative to the window
        int x, y;                         // the cell written, 0-based
    };
    // A position outside the window goes to its nearest edge. In the window 5, 10 to 10, 20,
    // asking for 100, 100 gives row 10, column 20, which is cell (19, 9); asking for 0, 3 gives
    // row 5, column 12, which is cell (11, 4).
    const Case cases[] = {
        {1, 1, 25, 80, 0, 0, 0, 0},      {1, 1, 25, 80, 26, 81, 79, 24},
        {1, 1, 25, 80, -300, 40, 39, 0}, {1, 1, 25, 80, 12, 32767, 79, 11},
        {5, 10, 10, 20, 1, 1, 9, 4},     {5, 10, 10, 20, 100, 100, 19, 9},
        {5, 10, 10, 20, 0, 3, 11, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.top << "," << c.left << "-" << c.bottom
                                        << "," << c.right << " at " << c.row << "," << c.column);
        platform::colour_buffer = platform::blank_buffer();
        screen::set_text_window(c.top, c.left, c.bottom, c.right);
        screen::set_text_position(c.row, c.column);
        screen::output_text("*");
        EXPECT_EQ(cell(c.x, c.y) & 0xFF, '*');
        // Just one cell may differ from blank, so a stray second write or a coloured line from a
        // scroll would fail here.
        EXPECT_EQ(std::count(platform::colour_buffer.begin(), platform::colour_buffer.end(),
                             platform::blank_cell),
                  platform::screen_cells - 1);
    }
}

TEST_F(ScreenServices, PositionIsReportedRelativeToTheWindow) {
    // Setting a window also moves the cursor to its top left corner, reported as 1, 1.
    screen::set_text_window(5, 10, 10, 20);
    EXPECT_EQ(screen::get_text_position().row, 1);
    EXPECT_EQ(screen::get_text_position().column, 1);
    screen::set_text_position(3, 4);
    EXPECT_EQ(screen::get_text_position().row, 3);
    EXPECT_EQ(screen::get_text_position().column, 4);
    // The hardware cursor is 0-based on the whole screen: column (10 - 1) + (4 - 1) = 12 and row
    // (5 - 1) + (3 - 1) = 6.
    EXPECT_EQ(platform::hardware_cursor.x, 12);
    EXPECT_EQ(platform::hardware_cursor.y, 6);
}

TEST_F(ScreenServices, OutputWrapsAtTheRightEdgeOntoTheNextLine) {
    // Two columns are left on this line, so "ab" fits and "c" starts the next one, leaving the
    // cursor at column 2.
    screen::set_text_position(4, 79);
    screen::output_text("abc");
    EXPECT_EQ(row_text(3, 78, 79), "ab");
    EXPECT_EQ(row_text(4, 0, 1), "c ");
    EXPECT_EQ(screen::get_text_position().row, 5);
    EXPECT_EQ(screen::get_text_position().column, 2);
}

TEST_F(ScreenServices, WritingTheLastCellDoesNotScrollUntilMoreOutputComes) {
    fill_pattern();
    screen::set_text_position(25, 80);
    // The wrap is held back after the last cell: the cursor still reports column 80, and the top
    // of the screen has not been lost.
    screen::output_text("X");
    EXPECT_EQ(cell(79, 24) & 0xFF, 'X');
    expect_pattern_outside(79, 24, 79, 24);
    EXPECT_EQ(screen::get_text_position().row, 25);
    EXPECT_EQ(screen::get_text_position().column, 80);

    // Changed while the wrap is pending, to show that the new line takes the colours in force when
    // the scroll happens and not those 'X' was written in.
    screen::set_background_color(2);
    screen::output_text("Y");
    EXPECT_EQ(cell(79, 23) & 0xFF, 'X');
    EXPECT_EQ(row_text(24), "Y" + std::string(79, ' '));
    EXPECT_EQ(attribute(40, 24), 0x27); // scrolled in with the current colours
    // Index 80 is the start of row 1, so the screen has moved up by exactly one row.
    EXPECT_EQ(cell(0, 0), patterned()[80]);
}

TEST_F(ScreenServices, ANewlineAfterAFullLineLeavesOneBlankLineOnEveryRow) {
    // The last row behaves like the others once the held-back wrap happens.
    for (int16_t row : {int16_t{5}, int16_t{25}}) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        platform::colour_buffer = platform::blank_buffer();
        screen::set_text_position(row, 1);
        // On row 5 the full line wraps at once and the newline then moves one further. On row 25
        // the newline first carries out the held wrap and then scrolls again, so '=' ends on
        // 0-based row 22, the blank line on 23 and "next" on 24.
        screen::output_text((std::string(80, '=') + "\nnext").c_str());
        int next = screen::get_text_position().row - 1;
        EXPECT_EQ(row_text(next, 0, 3), "next");
        EXPECT_EQ(row_text(next - 1), std::string(80, ' '));
        EXPECT_EQ(row_text(next - 2), std::string(80, '='));
    }
}

TEST_F(ScreenServices, NewlineScrollsOnlyTheTextWindowInTheCurrentColours) {
    fill_pattern();
    screen::set_text_window(3, 10, 5, 20); // rows 2-4, columns 9-19, 0-based
    screen::set_text_color(14);
    screen::set_background_color(1);
    // Four lines go into a window of three rows, so the third newline scrolls once and "one" is
    // lost off the top. The window call has already put the cursor at the window's start.
    screen::output_text("one\ntwo\nthree\nfour");
    expect_pattern_outside(9, 2, 19, 4);
    EXPECT_EQ(row_text(2, 9, 11), "two"); // the rest of these rows is pattern, moved up
    EXPECT_EQ(row_text(3, 9, 13), "three");
    // The spaces after "four" come from the blank row scrolled in, which replaces the pattern over
    // the full width of the window.
    EXPECT_EQ(row_text(4, 9, 19), "four       ");
    EXPECT_EQ(attribute(19, 4), 0x1E);
    EXPECT_EQ(screen::get_text_position().row, 3);
    EXPECT_EQ(screen::get_text_position().column, 5);
}

TEST_F(ScreenServices, ScrollingMovesTheWindowOneLineAndBringsInABlankLine) {
    struct Case {
        int16_t lines;
        int blank_row;  // 0-based screen row that comes in blank
        int moved_from; // the pattern row now found on row 4 (the window is rows 3-6)
    };
    // Positive counts move the text up, negative ones down. With 2, row 4 receives what was on row
    // 6, and rows 5 and 6 come in blank, of which the last is checked.
    const Case cases[] = {{1, 6, 5}, {-1, 3, 3}, {2, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lines " << c.lines);
        fill_pattern();
        platform::TextBuffer before = platform::colour_buffer;
        screen::set_background_color(4);
        screen::set_text_color(15);
        screen::set_text_window(4, 21, 7, 60); // rows 3-6, columns 20-59
        screen::scroll_text_window(c.lines);
        screen::set_text_window(1, 1, 25, 80);
        expect_pattern_outside(20, 3, 59, 6);
        for (int x = 20; x <= 59; ++x) {
            EXPECT_EQ(cell(x, c.blank_row), 0x4F20);
            EXPECT_EQ(cell(x, 4), before[platform::cell_index(x, c.moved_from)]);
        }
    }
}

TEST_F(ScreenServices, ScrollingByTheWindowsHeightOrMoreBlanksItAll) {
    // The window is 4 rows high, so a count of 4 already leaves no old row to keep. At 30 a plain
    // copy would reach for rows outside the window, whose pattern must not be drawn in.
    for (int16_t lines : std::initializer_list<int16_t>{4, -4, 30, -30}) {
        SCOPED_TRACE(testing::Message() << "lines " << lines);
        fill_pattern();
        screen::set_background_color(2);
        screen::set_text_color(14);
        screen::set_text_window(4, 21, 7, 60); // rows 3-6, columns 20-59
        screen::scroll_text_window(lines);
        screen::set_text_window(1, 1, 25, 80);
        expect_pattern_outside(20, 3, 59, 6);
        for (int y = 3; y <= 6; ++y) {
            EXPECT_EQ(cell(20, y), 0x2E20);
            EXPECT_EQ(cell(59, y), 0x2E20);
        }
    }
}

// The cursor starts visible. Any value other than 0 shows it, but the state is reported as 0 or 1:
// after display_cursor(5) the next call returns 1.
TEST_F(ScreenServices, DisplayCursorReturnsThePreviousState) {
    EXPECT_EQ(screen::display_cursor(0), 1);
    EXPECT_FALSE(platform::hardware_cursor.visible);
    EXPECT_EQ(screen::display_cursor(0), 0);
    EXPECT_EQ(screen::display_cursor(5), 0);
    EXPECT_TRUE(platform::hardware_cursor.visible);
    EXPECT_EQ(screen::display_cursor(1), 1);
}

TEST_F(ScreenServices, VideoModesAreSetOnlyWhenTheAdapterHasThem) {
    struct Case {
        platform::AdapterKind kind;
        int16_t mode;
        int16_t accepted;
        int16_t mode_after;
    };
    using K = platform::AdapterKind;
    // The standard colour card takes 2 and 3, the monochrome one only 7. A refused mode, such as 7
    // on colour, leaves the mode at 3.
    const Case cases[] = {
        {K::colour, 3, 1, 3},     {K::colour, 2, 1, 2},     {K::colour, 7, 0, 3},
        {K::monochrome, 7, 1, 7}, {K::monochrome, 3, 0, 7}, {K::monochrome, 2, 0, 7},
        {K::colour, 18, 0, 3},    {K::colour, 16, 0, 3},    {K::colour, 4, 0, 3},
        {K::colour, 8, 0, 3},     {K::monochrome, 8, 0, 7}, {K::colour, -1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        platform::reset(c.kind);
        screen::reset();
        // A mark that a cleared page loses and an untouched one keeps.
        platform::visible_buffer()[5] = 0x1234;
        // Compares just zero with non-zero, so the test does not tie the service to a particular
        // value for success.
        EXPECT_EQ(screen::set_video_mode(c.mode) != 0, c.accepted != 0);
        screen::VideoConfig config{};
        screen::get_video_config(&config);
        EXPECT_EQ(config.mode, c.mode_after);
        // Setting a mode clears its page; a refused one leaves the screen alone.
        EXPECT_EQ(platform::visible_buffer()[5], c.accepted != 0 ? platform::blank_cell : 0x1234);
    }
}

TEST_F(ScreenServices, OutputGoesToThePageOfTheCurrentMode) {
    platform::reset(platform::AdapterKind::monochrome);
    screen::reset();
    // In mode 7 the text belongs on the monochrome page: 'M' in the starting colours is 0x074D,
    // and the colour page must stay blank.
    screen::output_text("M");
    EXPECT_EQ(platform::mono_buffer[0], 0x074D);
    EXPECT_EQ(platform::colour_buffer[0], platform::blank_cell);
}

TEST_F(ScreenServices, NullTextWritesNothing) {
    // Null counts as no text, so the cursor does not move either.
    screen::output_text(nullptr);
    EXPECT_EQ(platform::colour_buffer, platform::blank_buffer());
    EXPECT_EQ(screen::get_text_position().column, 1);
}

} // namespace
