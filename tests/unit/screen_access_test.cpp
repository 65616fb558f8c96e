/*
 * Checks the toolkit calls that read and write screen cells directly: saving a rectangle, putting
 * it back, shading a shadow's edges and choosing the video mode. The tests put known cells in the
 * platform's memory buffers, call the toolkit and compare the buffers with the expected cells.
 * save_rect hands out a ScreenSave that restore_rect writes back and frees, so the two must pair,
 * and overlapping saves must be restored last first. The mode in toolkit::video_config, which
 * video_init sets, decides which page the calls reach.
 */
#include <unistd.h>

#include <utility>
#include <vector>

#include "fixture.h"

namespace {

using ScreenAccess = ScreenTest;
using Kind = platform::AdapterKind;

// Reads the live buffer, not a stored copy, so it gives the pattern only until something draws
// over that cell.
uint16_t pattern_at(int x, int y) { return platform::colour_buffer[platform::cell_index(x, y)]; }

TEST_F(ScreenAccess, SaveCopiesColumnByColumn) {
    fill_pattern();
    toolkit::ScreenSave* save = toolkit::save_rect(10, 5, 12, 6);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->left, 10);
    EXPECT_EQ(save->top, 5);
    EXPECT_EQ(save->right, 12);
    EXPECT_EQ(save->bottom, 6);
    // The row runs fastest: in this rectangle of two rows, cell (11, 5) is at index (11 - 10) * 2
    // + (5 - 5) = 2. Anything that reads the cells row by row would mix them up.
    const std::pair<int, int> order[] = {{10, 5}, {10, 6}, {11, 5}, {11, 6}, {12, 5}, {12, 6}};
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(save->cells[i], pattern_at(order[i].first, order[i].second)) << "cell " << i;
    }
    // Restoring is also what frees a save, so the test does it even though the screen has not
    // changed.
    toolkit::restore_rect(save);
}

TEST_F(ScreenAccess, RestoreGivesBackEveryCellAfterOverwriting) {
    struct Case {
        const char* what;
        int16_t left, top, right, bottom;
    };
    const Case cases[] = {
        {"one cell", 40, 12, 40, 12},
        {"a window", 5, 3, 40, 12},
        {"a column", 79, 0, 79, 24},
        {"the whole screen", 0, 0, 79, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_pattern();
        platform::TextBuffer before = platform::colour_buffer;
        toolkit::ScreenSave* save = toolkit::save_rect(c.left, c.top, c.right, c.bottom);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(platform::colour_buffer, before); // saving does not touch the screen
        // A foreground from 16 up means blink, so 30 on 5 gives the attribute 0x80 + 5 * 16 + 14 =
        // 0xDE, and '#' is stored as 0xDE23.
        screen::set_text_color(30);
        screen::set_background_color(5);
        for (int y = c.top; y <= c.bottom; ++y) {
            // Text positions are 1-based with the row first; the rectangles are 0-based with the
            // column first. Placing the cursor anew for each row also makes up for the wrap after
            // a run that ends in column 79.
            screen::set_text_position(static_cast<int16_t>(y + 1),
                                      static_cast<int16_t>(c.left + 1));
            // The run is just as wide as the rectangle. Where it ends on cell (79, 24) the wrap is
            // held back, so nothing scrolls; a scroll would move cells outside the saved column,
            // which the restore could not bring back.
            screen::output_text(
                std::string(static_cast<size_t>(c.right - c.left + 1), '#').c_str());
        }
        // Guards the test itself: if the drawing had changed nothing, the comparison after the
        // restore would pass without proving anything.
        EXPECT_NE(platform::colour_buffer, before);
        toolkit::restore_rect(save);
        EXPECT_EQ(platform::colour_buffer, before);
        EXPECT_EQ(platform::heap_live_blocks(), 0);
    }
}

TEST_F(ScreenAccess, NestedSavesRestoredInReverseGiveTheScreenBack) {
    fill_pattern();
    platform::TextBuffer before = platform::colour_buffer;
    toolkit::ScreenSave* outer = toolkit::save_rect(10, 5, 50, 15);
    toolkit::screen_cell(20, 8) = 0x1F41;
    // Cell (20, 8) lies in both rectangles, so this save holds 0x1F41, the value written after the
    // outer save.
    toolkit::ScreenSave* inner = toolkit::save_rect(15, 7, 60, 20);
    toolkit::screen_cell(20, 8) = 0x4E42;
    // Last saved, first restored. The other way round, the inner save would put its 0x1F41 back
    // over the cell the outer one had just repaired.
    toolkit::restore_rect(inner);
    EXPECT_EQ(toolkit::screen_cell(20, 8), 0x1F41);
    toolkit::restore_rect(outer);
    EXPECT_EQ(platform::colour_buffer, before);
}

TEST_F(ScreenAccess, ShadowClearsBackgroundAndBlinkKeepingCharacterAndForeground) {
    struct Case {
        uint16_t cell, shaded;
    };
    // The shading amounts to cell & 0x0FFF: in 0xCE2A the attribute 0xCE loses blink and
    // background 4 and keeps foreground 14, giving 0x0E2A. Light grey on black, 0x0720, has
    // nothing to lose and stays.
    const Case cases[] = {
        {0x1F41, 0x0F41}, {0xCE2A, 0x0E2A}, {0x0720, 0x0720}, {0xFFFF, 0x0FFF}, {0x8000, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.cell);
        toolkit::screen_cell(8, 3) = c.cell;
        toolkit::shadow_rect(8, 3, 8, 3); // the corner is in both runs: shading twice is once
        EXPECT_EQ(toolkit::screen_cell(8, 3), c.shaded);
    }
}

TEST_F(ScreenAccess, ShadowTouchesOnlyTheLastRowAndLastColumn) {
    struct Case {
        const char* what;
        int16_t left, top, right, bottom;
        std::vector<std::pair<int, int>> changed;
    };
    // The shadow is the bottom row from left to right plus the right column from top to bottom.
    // For 3, 2, 6, 4 that is four cells on row 4 and two more in column 6, the corner counting
    // once. An edge that is off the screen is dropped, not pulled back to the last row or column.
    const Case cases[] = {
        {"inside the screen", 3, 2, 6, 4, {{3, 4}, {4, 4}, {5, 4}, {6, 4}, {6, 2}, {6, 3}}},
        {"bottom row off the screen", 77, 22, 79, 25, {{79, 22}, {79, 23}, {79, 24}}},
        {"right column off the screen", 78, 23, 80, 24, {{78, 24}, {79, 24}}},
        {"both off the screen", 78, 23, 81, 26, {}},
        {"negative left and top", -3, -2, 1, 0, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::colour_buffer.fill(0xF141); // every bit the mask clears is set
        toolkit::shadow_rect(c.left, c.top, c.right, c.bottom);
        int changed = 0;
        for (int y = 0; y < platform::screen_rows; ++y) {
            for (int x = 0; x < platform::screen_cols; ++x) {
                if (cell(x, y) != 0xF141) {
                    ++changed;
                    EXPECT_EQ(cell(x, y), 0x0141) << "(" << x << ", " << y << ")";
                }
            }
        }
        // The listed cells differ from one another, so an equal count together with the loop below
        // proves that exactly those cells were shaded.
        EXPECT_EQ(changed, static_cast<int>(c.changed.size()));
        for (auto [x, y] : c.changed) {
            EXPECT_EQ(cell(x, y), 0x0141) << "(" << x << ", " << y << ") not shaded";
        }
    }
}

TEST_F(ScreenAccess, DirectAccessFollowsTheModeInTheVideoConfig) {
    struct Case {
        int16_t mode;
        bool mono;
    };
    const Case cases[] = {{0, false}, {3, false}, {2, false}, {7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        platform::mono_buffer = platform::blank_buffer();
        platform::colour_buffer = platform::blank_buffer();
        // Changes the toolkit's record and not the card, so the page must follow from this field
        // alone. Mode 7 picks the monochrome page; 0, the value before video_init has run, picks
        // the colour page like 2 and 3.
        toolkit::video_config.mode = c.mode;
        platform::TextBuffer& page = c.mono ? platform::mono_buffer : platform::colour_buffer;
        platform::TextBuffer& other = c.mono ? platform::colour_buffer : platform::mono_buffer;

        page[platform::cell_index(10, 5)] = 0x1E58;
        toolkit::ScreenSave* save = toolkit::save_rect(10, 5, 10, 5);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->cells[0], 0x1E58);
        // Wiped so that the value found after the restore must have come from the save.
        page[platform::cell_index(10, 5)] = 0;
        toolkit::restore_rect(save);
        EXPECT_EQ(page[platform::cell_index(10, 5)], 0x1E58);
        // Cell (10, 5) is the bottom right corner of this rectangle, so it is shaded: 0x1E58
        // becomes 0x0E58.
        toolkit::shadow_rect(0, 0, 10, 5);
        EXPECT_EQ(page[platform::cell_index(10, 5)], 0x0E58);
        EXPECT_EQ(other, platform::blank_buffer());
    }
}

TEST_F(ScreenAccess, VideoInitByKindAndAdapter) {
    struct Case {
        Kind adapter;
        int16_t kind;
        int16_t mode;
        bool screen_kept; // kinds other than 0 set no mode, so the screen stays as it was
    };
    // Kinds 2, 3 and -1 report the mode the card is already in, 3 or 7. Kind 0 sets a text mode,
    // which clears the page; the monochrome card has neither 3 nor 2 and so ends up in 7. Kind 1
    // asks for graphics and is left to the tests below.
    const Case cases[] = {
        {Kind::colour, 2, 3, true}, {Kind::monochrome, 2, 7, true}, {Kind::colour, -1, 3, true},
        {Kind::colour, 3, 3, true}, {Kind::colour, 0, 3, false},    {Kind::monochrome, 0, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.kind
                     << (c.adapter == Kind::colour ? " on colour" : " on monochrome"));
        // The layers start afresh for each case, so the recorded mode cannot be one left by the
        // case before.
        toolkit::reset();
        platform::reset(c.adapter);
        screen::reset();
        fill_pattern();
        // Both pages hold the same cells, so one copy in `before` serves whichever page the card
        // shows.
        platform::mono_buffer = platform::colour_buffer;
        platform::TextBuffer before = platform::colour_buffer;
        EXPECT_EQ(toolkit::video_init(c.kind), c.mode);
        EXPECT_EQ(toolkit::video_config.mode, c.mode);
        EXPECT_EQ(platform::visible_buffer() == before, c.screen_kept);
    }
}

// Cards the terminal never is, so that the order in which video_init tries the modes shows:
// graphics 18, 16, 4, then 8; text 3, then 2, then 7. Each takes the first the card has, from
// whatever mode the card is in, and clears the screen.
TEST_F(ScreenAccess, VideoInitTakesTheFirstModeTheCardHasInItsOrder) {
    struct Case {
        int16_t kind;
        int16_t start;
        uint32_t modes;
        int16_t chosen;
    };
    constexpr auto card = platform::mode_bits;
    // The order in which a card's modes are listed does not count: the third card names 8 before
    // 4, yet 4 is chosen. Starting in mode 7 or 18 gives that mode no preference either, as 18
    // with 2 and 7 on offer goes to 2.
    const Case cases[] = {
        {1, 3, card({3, 2, 18, 16, 4, 8}), 18},
        {1, 3, card({3, 16, 8, 4}), 16},
        {1, 3, card({3, 8, 4}), 4},
        {1, 3, card({3, 8}), 8},
        {1, 7, card({7, 4, 18}), 18},
        {0, 2, card({2, 3}), 3},
        {0, 18, card({18, 2}), 2},
        {0, 18, card({18, 2, 7}), 2},
        {0, 18, card({18, 7}), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "video_init(" << c.kind << ") on a card in mode "
                                        << c.start << " whose first choice is " << c.chosen);
        toolkit::reset();
        platform::reset();
        // Comes after platform::reset, which would otherwise put the standard card back in place
        // of this one.
        platform::adapter_configure(Kind::colour, {.start = c.start, .accepted = c.modes});
        screen::reset();
        fill_pattern();
        platform::mono_buffer = platform::colour_buffer;
        EXPECT_EQ(toolkit::video_init(c.kind), c.chosen);
        EXPECT_EQ(toolkit::video_config.mode, c.chosen);
        EXPECT_EQ(platform::visible_buffer(), platform::blank_buffer());
    }
}

// EXPECT_EXIT runs its block in a child process, so neither the exit nor the redirected output
// reaches the test program. The pattern is anchored at both ends: the message must be all that is
// printed.
TEST_F(ScreenAccess, GraphicsRequestWithoutAGraphicsModeEndsWithStatusTen) {
    for (Kind adapter : {Kind::colour, Kind::monochrome}) {
        platform::reset(adapter);
        // The message goes to standard output; the death test reads standard error.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                toolkit::video_init(1);
            },
            testing::ExitedWithCode(10),
            "^This program requires a Hercules, CGA, EGA, or VGA graphics card\\.\n$");
    }
}

TEST_F(ScreenAccess, RectanglesBeyondTheScreenAreClippedAndStillPair) {
    struct Case {
        const char* what;
        int16_t left, top, right, bottom;
        int16_t saved_left, saved_top, saved_right, saved_bottom;
    };
    // A save records the clipped corners, not those asked for: -5, -3, 2, 1 becomes 0, 0, 2, 1,
    // which is six cells. With nothing left to save the corners are 0, 0, -1, -1, so loops up to
    // right and bottom run no times, and the result is still a save and not null.
    const Case cases[] = {
        {"past the right and bottom", 75, 20, 85, 30, 75, 20, 79, 24},
        {"before the left and top", -5, -3, 2, 1, 0, 0, 2, 1},
        {"all of it and more", -100, -100, 200, 200, 0, 0, 79, 24},
        {"wholly off the screen", 90, 30, 95, 35, 0, 0, -1, -1},
        {"right below left", 10, 5, 8, 6, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_pattern();
        platform::TextBuffer before = platform::colour_buffer;
        toolkit::ScreenSave* save = toolkit::save_rect(c.left, c.top, c.right, c.bottom);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(save->left, c.saved_left);
        EXPECT_EQ(save->top, c.saved_top);
        EXPECT_EQ(save->right, c.saved_right);
        EXPECT_EQ(save->bottom, c.saved_bottom);
        // Covers the whole screen, so a cell the restore wrongly wrote shows up as well as one it
        // missed.
        platform::colour_buffer.fill(0x4E23);
        toolkit::restore_rect(save);
        for (int y = 0; y < platform::screen_rows; ++y) {
            for (int x = 0; x < platform::screen_cols; ++x) {
                // With corners 0, 0, -1, -1 this is false everywhere, so an empty save must leave
                // all the new cells alone.
                bool saved = x >= c.saved_left && x <= c.saved_right && y >= c.saved_top &&
                             y <= c.saved_bottom;
                size_t i = platform::cell_index(x, y);
                ASSERT_EQ(platform::colour_buffer[i], saved ? before[i] : 0x4E23)
                    << "(" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(platform::heap_live_blocks(), 0);
    }
}

TEST_F(ScreenAccess, SaveOutOfMemoryReturnsNullAndFreesWhatItTook) {
    for (int failing : {1, 2}) { // the record, then the copy
        SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
        fill_pattern();
        platform::TextBuffer before = platform::colour_buffer;
        platform::heap_fail_at(failing);
        // Null is the sign of failure. When the second allocation fails the record already exists,
        // and the heap check shows that it was given back.
        EXPECT_EQ(toolkit::save_rect(0, 0, 79, 24), nullptr);
        EXPECT_EQ(platform::heap_live_blocks(), 0);
        EXPECT_EQ(platform::colour_buffer, before);
    }
    toolkit::restore_rect(nullptr); // what a window whose save failed passes on: nothing happens
    EXPECT_EQ(platform::heap_live_blocks(), 0);
}

TEST_F(ScreenAccess, OffScreenCellsReadBlankAndKeepNothing) {
    fill_pattern();
    platform::TextBuffer before = platform::colour_buffer;
    // Taken as plain indexes with 80 cells to a row, some of these would land on real cells: (80,
    // 0) on 80, the start of row 1, and (-1, 1) on 79, the end of row 0. So each coordinate needs
    // its own range check.
    const std::pair<int16_t, int16_t> outside[] = {
        {80, 0}, {-1, 1}, {0, 25}, {5, -1}, {32767, 32767}};
    for (auto [x, y] : outside) {
        // The write must have somewhere to go, as screen_cell gives something to assign to, but
        // the next call has to read blank again.
        toolkit::screen_cell(x, y) = 0x1F41;
        EXPECT_EQ(toolkit::screen_cell(x, y), platform::blank_cell) << x << ", " << y;
    }
    EXPECT_EQ(platform::colour_buffer, before);
}

} // namespace
