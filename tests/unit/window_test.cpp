/*
 * Checks the toolkit's frames and windows by reading the headless screen back cell by cell. A
 * typical test fills the page, takes a snapshot, opens windows, and compares what was drawn, what
 * window_stack saved and what closing puts back. Windows form a stack: close_window takes no
 * argument and ends the latest open, so each open needs its own close, even one that could save
 * nothing or was refused. Tests may leave windows open, since the fixture's teardown resets the
 * toolkit and then checks that no heap block remains.
 */
#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using toolkit::window_stack;
using Windows = ToolkitTest;

constexpr uint16_t dot_on_green = 0x2E2E; // '.', yellow on green: the shadow turns it to 0x0E2E

TEST_F(Windows, DrawFrameDrawsEachStyleAndSize) {
    struct Case {
        const char* what;
        int16_t right;
        int16_t bottom;
        int16_t style;
        const char* rows;
    };
    // The top left corner is fixed at (10, 5), so right 14 and bottom 8 make 5 columns by 4 rows.
    // Style 1 alone gives single lines here; 0, 2, 9 and -1 all come out double, so an unknown
    // style still draws a frame.
    const Case cases[] = {
        {"single, 5 x 4", 14, 8, 1, R"(
┌───┐
│   │
│   │
└───┘
)"},
        {"two columns: corners and verticals only", 11, 8, 1, R"(
┌┐
││
││
└┘
)"},
        {"two rows: no middle line", 14, 6, 1, R"(
┌───┐
└───┘
)"},
        {"style 2", 14, 8, 2, R"(
╔═══╗
║   ║
║   ║
╚═══╝
)"},
        {"style 0 draws double lines", 14, 6, 0, R"(
╔═══╗
╚═══╝
)"},
        {"style 9 draws double lines", 14, 6, 9, R"(
╔═══╗
╚═══╝
)"},
        {"style -1 draws double lines", 14, 6, -1, R"(
╔═══╗
╚═══╝
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        fill_pattern();
        Snapshot before = snapshot();
        // The last two arguments are foreground, then background: 14 and 3 make the attribute 3 *
        // 16 + 14 = 0x3E. The loop below expects it inside the frame as well as on its lines.
        toolkit::draw_frame(10, 5, c.right, c.bottom, c.style, 14, 3);
        EXPECT_EQ(text_plane(10, 5, c.right, c.bottom), c.rows);
        for (int y = 5; y <= c.bottom; ++y) {
            for (int x = 10; x <= c.right; ++x) {
                EXPECT_EQ(attribute(x, y), 0x3E) << x << ", " << y;
            }
        }
        EXPECT_EQ(changed_outside(platform::visible_buffer(), before, 10, 5, c.right, c.bottom), 0);
        EXPECT_EQ(current_attribute(), 0x3E) << "the frame colours stay current";
    }
}

TEST_F(Windows, OpenWindowSavesShadesFramesTitlesAndBlanks) {
    fill(dot_on_green);
    // The corners name the body, 0-based and inclusive: 20 columns by 6 rows. The frame goes one
    // cell outside it, at columns 19 and 40 and rows 4 and 11.
    toolkit::open_window(1, 1, "Main", &menu_colours, 20, 5, 39, 10);

    ASSERT_EQ(window_stack.depth, 1);
    const toolkit::ScreenSave* save = window_stack.windows[0];
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->left, 19);
    EXPECT_EQ(save->top, 4);
    EXPECT_EQ(save->right, 41);
    EXPECT_EQ(save->bottom, 12);
    // The saved area is 41 - 19 + 1 = 23 columns by 12 - 4 + 1 = 9 rows. Had the save come after
    // the drawing, closing would put the window itself back.
    for (int i = 0; i < 23 * 9; ++i) {
        ASSERT_EQ(save->cells[i], dot_on_green) << "saved before anything was drawn, cell " << i;
    }

    EXPECT_EQ(text_plane(18, 3, 42, 13), R"(
.........................
.┌ Main ──────────────┐..
.│                    │..
.│                    │..
.│                    │..
.│                    │..
.│                    │..
.│                    │..
.└────────────────────┘..
.........................
.........................
)");
    // The shadow is the frame's rectangle moved one cell right and one down, seen where the frame
    // does not cover it: column 41 from row 5, and row 12 from column 20. Cells (41, 4) and (19,
    // 12) are saved but stay green.
    EXPECT_EQ(colour_plane(Plane::background, 18, 3, 42, 13), R"(
2222222222222222222222222
2777777777777777777777722
2711111111111111111111702
2711111111111111111111702
2711111111111111111111702
2711111111111111111111702
2711111111111111111111702
2711111111111111111111702
2777777777777777777777702
2200000000000000000000002
2222222222222222222222222
)");
    // Shading clears the background and keeps the foreground, 0x2E becoming 0x0E, so the shadow
    // cannot be told from its surroundings in this plane.
    EXPECT_EQ(colour_plane(Plane::foreground, 18, 3, 42, 13), R"(
EEEEEEEEEEEEEEEEEEEEEEEEE
E1111111111111111111111EE
E1777777777777777777771EE
E1777777777777777777771EE
E1777777777777777777771EE
E1777777777777777777771EE
E1777777777777777777771EE
E1777777777777777777771EE
E1111111111111111111111EE
EEEEEEEEEEEEEEEEEEEEEEEEE
EEEEEEEEEEEEEEEEEEEEEEEEE
)");
    EXPECT_EQ(current_attribute(), body_attribute) << "the body colours stay current";
}

TEST_F(Windows, ABorderlessWindowShadesOneCellInAndShowsNoTitle) {
    fill(dot_on_green);
    // Style 0 draws no top line that could hold the title, so the title passed here must leave no
    // trace.
    toolkit::open_window(0, 1, "Main", &menu_colours, 20, 5, 39, 10);

    const toolkit::ScreenSave* save = window_stack.windows[0];
    ASSERT_NE(save, nullptr);
    EXPECT_EQ((std::vector<int>{save->left, save->top, save->right, save->bottom}),
              (std::vector<int>{20, 5, 40, 11}));
    EXPECT_EQ(text_plane(19, 4, 41, 12), R"(
.......................
.                    ..
.                    ..
.                    ..
.                    ..
.                    ..
.                    ..
.......................
.......................
)");
    // Without a frame the shadow follows the body instead: it begins at column 21 and row 6, one
    // cell in from the body's corner at (20, 5).
    EXPECT_EQ(colour_plane(Plane::background, 19, 4, 41, 12), R"(
22222222222222222222222
21111111111111111111122
21111111111111111111102
21111111111111111111102
21111111111111111111102
21111111111111111111102
21111111111111111111102
22000000000000000000002
22222222222222222222222
)");
}

TEST_F(Windows, EachStyleAndShadowSavesItsOwnArea) {
    struct Case {
        const char* what;
        int16_t style;
        int16_t shadow;
        std::vector<int> saved; // left, top, right, bottom
    };
    // A frame adds one cell on all four sides, a shadow one column at the right and one row at the
    // bottom. With both, right is 39 + 1 + 1 = 41 and bottom 10 + 1 + 1 = 12.
    const Case cases[] = {
        {"frame and shadow", 1, 1, {19, 4, 41, 12}},
        {"frame only", 2, 0, {19, 4, 40, 11}},
        {"shadow only", 0, 1, {20, 5, 40, 11}},
        {"neither", 0, 0, {20, 5, 39, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        fill_pattern();
        Snapshot before = snapshot();
        toolkit::open_window(c.style, c.shadow, "T", &menu_colours, 20, 5, 39, 10);
        const toolkit::ScreenSave* save = window_stack.windows[0];
        ASSERT_NE(save, nullptr);
        EXPECT_EQ((std::vector<int>{save->left, save->top, save->right, save->bottom}), c.saved);
        EXPECT_EQ(changed_outside(platform::visible_buffer(), before, c.saved[0], c.saved[1],
                                  c.saved[2], c.saved[3]),
                  0)
            << "drawn only where saved";
        toolkit::close_window();
        EXPECT_EQ(differences(before), "");
    }
}

// Every window, wherever the caller puts it, gives back every cell and the cursor, and draws
// nowhere it did not save (which would also show a text wrapping onto another row).
TEST_F(Windows, OpenAndCloseGiveBackTheWholeScreenAndTheCursor) {
    struct Case {
        const char* what;
        int16_t style;
        int16_t shadow;
        const char* title;
        int16_t left, top, right, bottom;
    };
    // The table below keeps just the pointer from c_str(), so this string must outlive the loop
    // and stay unchanged.
    const std::string long_title(200, 'T');
    // At the 16-bit edges the frame and shadow positions do not fit the parameters' type: 32767 +
    // 1 is out of range for int16_t. In the last case the width is negative, 20 - 40 + 1 = -19.
    const Case cases[] = {
        {"framed with shadow", 1, 1, "Main", 20, 5, 39, 10},
        {"single row, as the prompt has it", 1, 1, "", 15, 10, 65, 10},
        {"borderless with shadow", 0, 1, "", 0, 0, 10, 3},
        {"frame in column 79: shadow and save cut at the edge", 1, 1, "Edge", 60, 5, 78, 7},
        {"frame on row 24", 2, 1, "", 10, 20, 30, 23},
        {"body in the corner, frame off the screen", 1, 1, "Off", 0, 0, 5, 2},
        {"body at the bottom right", 0, 1, "", 70, 20, 79, 24},
        {"title longer than any line", 1, 1, long_title.c_str(), 10, 5, 20, 6},
        {"body wider than a line", 0, 0, "", 0, 3, 79, 4},
        {"negative positions", 1, 1, "Neg", -10, -3, 5, 2},
        {"entirely left of the screen", 1, 1, "", -30, 5, -10, 8},
        {"entirely below the screen", 1, 1, "", 10, 30, 20, 40},
        {"far right, 16-bit edges", 1, 1, "", 32767, 32767, 32767, 32767},
        {"far left, 16-bit edges", 1, 1, "", -32768, -32768, -32768, -32768},
        {"the whole 16-bit range", 1, 1, "Wide", -32768, -32768, 32767, 32767},
        {"right before left", 1, 1, "", 40, 5, 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        fill_pattern();
        screen::set_text_position(7, 33);
        Snapshot before = snapshot();
        toolkit::open_window(c.style, c.shadow, c.title, &menu_colours, c.left, c.top, c.right,
                             c.bottom);
        EXPECT_EQ(window_stack.depth, 1);
        // A window wholly off the screen must have a record too. The bounds are taken from that
        // record, since clipping differs from case to case.
        const toolkit::ScreenSave* save = window_stack.windows[0];
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(changed_outside(platform::visible_buffer(), before, save->left, save->top,
                                  save->right, save->bottom),
                  0);
        toolkit::close_window();
        EXPECT_EQ(window_stack.depth, 0);
        EXPECT_EQ(differences(before), "");
    }
}

TEST_F(Windows, AShadowAtTheRightEdgeIsCut) {
    fill(dot_on_green);
    // The frame's right side falls in column 79, which leaves no column for the shadow's side. The
    // save therefore ends at 79, not 80, and the shadow shows in row 9 alone.
    toolkit::open_window(1, 1, "", &menu_colours, 60, 5, 78, 7);
    const toolkit::ScreenSave* save = window_stack.windows[0];
    ASSERT_NE(save, nullptr);
    EXPECT_EQ((std::vector<int>{save->left, save->top, save->right, save->bottom}),
              (std::vector<int>{59, 4, 79, 9}));
    EXPECT_EQ(colour_plane(Plane::background, 58, 3, 79, 10), R"(
2222222222222222222222
2777777777777777777777
2711111111111111111117
2711111111111111111117
2711111111111111111117
2777777777777777777777
2200000000000000000000
2222222222222222222222
)");
}

TEST_F(Windows, OverlappingWindowsClosedInReverseGiveBackTheScreen) {
    fill_pattern();
    screen::set_text_position(3, 4);
    Snapshot before = snapshot();
    toolkit::ColorScheme other = {.frame_bg = 2,
                                  .frame_fg = 14,
                                  .highlight_bg = 0,
                                  .highlight_fg = 0,
                                  .body_bg = 5,
                                  .body_fg = 11};
    toolkit::open_window(1, 1, "First", &menu_colours, 10, 5, 40, 15);
    screen::set_text_position(7, 12);
    screen::output_text("written into the first");
    // Taken after the text is written, so closing the second window must bring back the first with
    // its contents, not as it was when opened.
    Snapshot first_open = snapshot();
    // The bodies share columns 30 to 40 and rows 10 to 15, so the second save holds cells of the
    // first window. That is why closes must run in reverse order.
    toolkit::open_window(2, 1, "Second", &other, 30, 10, 60, 20);
    EXPECT_EQ(window_stack.depth, 2);

    toolkit::close_window();
    EXPECT_EQ(differences(first_open), "") << "closing the second shows the first as it was";
    Snapshot want = before;
    want.cursor = first_open.cursor; // where the text written into the first left it
    toolkit::close_window();
    EXPECT_EQ(differences(want), "");
    EXPECT_EQ(window_stack.depth, 0);
}

TEST_F(Windows, CloseWithNoWindowOpenChangesNothing) {
    fill_pattern();
    Snapshot before = snapshot();
    toolkit::close_window();
    toolkit::close_window();
    EXPECT_EQ(window_stack.depth, 0);
    EXPECT_EQ(differences(before), "");

    // The second round makes its extra close after a window has been open, when restoring a
    // leftover entry again would show or the depth could slip below 0.
    toolkit::open_window(1, 1, "", &menu_colours, 10, 5, 20, 8);
    toolkit::close_window();
    toolkit::close_window();
    EXPECT_EQ(differences(before), "");
}

TEST_F(Windows, WindowsBeyondTheTableStayPairedWithTheirCloses) {
    constexpr int windows = toolkit::window_stack_size + 15;
    fill_pattern();
    std::vector<Snapshot> before_open;
    for (int i = 0; i < windows; ++i) {
        screen::set_text_position(static_cast<int16_t>(1 + i % 25), static_cast<int16_t>(1 + i));
        before_open.push_back(snapshot());
        // Position, style and shadow vary with i: 14 gives x 14, y 15, style 2 and no shadow. All
        // windows lie wholly on the screen; x is 0 just for multiples of 60, which have style 0
        // and so no frame to lose.
        auto x = static_cast<int16_t>(i % 60);
        auto y = static_cast<int16_t>(1 + i % 18);
        toolkit::open_window(static_cast<int16_t>(i % 3), static_cast<int16_t>(i % 2), "W",
                             &menu_colours, x, y, static_cast<int16_t>(x + 12),
                             static_cast<int16_t>(y + 3));
    }
    // The depth counts past the end of the table, and the loop below expects windows without a
    // slot there to give back their cells like the others.
    EXPECT_EQ(window_stack.depth, windows);
    for (int i = windows - 1; i >= 0; --i) {
        SCOPED_TRACE("closing window " + std::to_string(i));
        Snapshot want = before_open[static_cast<size_t>(i)];
        want.cursor = platform::hardware_cursor; // closing does not move the cursor
        toolkit::close_window();
        EXPECT_EQ(window_stack.depth, i);
        EXPECT_EQ(differences(want), "");
    }
}

// At the depth limit an open is refused: it draws nothing, and its close gives nothing back, so
// the closes that follow still take the windows below in order.
TEST_F(Windows, OpensBeyondTheDepthLimitAreRefusedButStayPaired) {
    fill_pattern();
    Snapshot before = snapshot();
    toolkit::open_window(1, 0, "Bottom", &menu_colours, 10, 5, 30, 8);
    Snapshot bottom_open = snapshot();
    // Ends because each open below the limit raises the depth. The one-cell windows sit at (70,
    // 20), clear of the bottom window, so they cannot hide damage to it.
    while (window_stack.depth < toolkit::window_depth_limit) {
        toolkit::open_window(0, 0, "", &menu_colours, 70, 20, 70, 20);
    }
    Snapshot at_limit = snapshot();
    for (int i = 0; i < 3; ++i) {
        toolkit::open_window(1, 1, "Refused", &menu_colours, 40, 10, 60, 15);
    }
    EXPECT_EQ(window_stack.depth, toolkit::window_depth_limit);
    EXPECT_EQ(differences(at_limit), "") << "a refused open draws nothing";
    // These closes pair with the three refused opens, so the depth must stay at the limit. If they
    // took real windows instead, the later closes would come out three short.
    for (int i = 0; i < 3; ++i) {
        toolkit::close_window();
    }
    EXPECT_EQ(window_stack.depth, toolkit::window_depth_limit);
    EXPECT_EQ(differences(at_limit), "");
    while (window_stack.depth > 1) {
        toolkit::close_window();
    }
    EXPECT_EQ(differences(bottom_open), "");
    toolkit::close_window();
    EXPECT_EQ(differences(before), "");
}

TEST_F(Windows, AFailedSaveDrawsTheWindowAndClosesWithoutRestoring) {
    for (int failing : {1, 2}) { // the record, then its copy of the cells
        SCOPED_TRACE(failing == 1 ? "no memory for the record" : "no memory for the cells");
        FreshScreen fresh(*this);
        fill_pattern();
        // Set after the screen is prepared, so that the count meets open_window's own allocations:
        // the first is the record, the second the cells.
        platform::heap_fail_at(failing);
        toolkit::open_window(1, 1, "Main", &menu_colours, 20, 5, 39, 10);
        ASSERT_EQ(window_stack.depth, 1);
        // A null entry still takes its place in the stack; it tells the close that there is
        // nothing to restore while keeping opens and closes paired.
        EXPECT_EQ(window_stack.windows[0], nullptr);
        EXPECT_EQ(text_plane(19, 4, 26, 4), "\n┌ Main ─\n") << "drawn all the same";
        Snapshot drawn = snapshot();
        toolkit::close_window();
        EXPECT_EQ(window_stack.depth, 0);
        EXPECT_EQ(differences(drawn), "") << "nothing to give back, the cursor not moved";
        // Checked in each pass so that the trace names the case. When the cells cannot be had, the
        // record already allocated must have been freed.
        EXPECT_EQ(platform::heap_live_blocks(), live_at_start);
    }
}

// Opening leaves the cursor where it stood; closing leaves it where the caller last put it, so
// a program printing below an open status window goes on from its own last line.
TEST_F(Windows, OpenLeavesTheCursorAndCloseDoesNotMoveIt) {
    // Text positions are 1-based with the row first, the cursor 0-based with the column in x: (20,
    // 70) is x 69, y 19.
    screen::set_text_position(20, 70);
    toolkit::open_window(1, 1, "Title", &menu_colours, 10, 5, 20, 8);
    EXPECT_EQ(platform::hardware_cursor.x, 69);
    EXPECT_EQ(platform::hardware_cursor.y, 19);
    screen::set_text_position(15, 1);
    screen::output_text("progress");
    toolkit::close_window();
    // The eight letters of "progress" start in column 0 of row 14 and leave the cursor at x 8.
    // Restoring the position from before the open would give 69, 19.
    EXPECT_EQ(platform::hardware_cursor.x, 8);
    EXPECT_EQ(platform::hardware_cursor.y, 14);
}

// Text that has filled the screen's last cell waits to wrap; a window opened and closed in
// between must not lose that, or the next character overwrites the last cell.
TEST_F(Windows, AHeldWrapSurvivesAWindow) {
    screen::set_text_position(25, 79);
    screen::output_text("AB"); // B in the last cell, the wrap held
    toolkit::open_window(1, 1, "", &menu_colours, 10, 5, 20, 8);
    toolkit::close_window();
    // The held wrap takes effect now: the page scrolls, "AB" moves from row 24 to 23, and C lands
    // in column 0 of the new last line.
    screen::output_text("C");
    EXPECT_EQ(row_text(23, 78, 79), "AB") << "the screen scrolled up a line";
    EXPECT_EQ(row_text(24, 0, 0), "C");
}

// A whole-width body blanks all 80 columns; a whole-width frame has both its sides.
TEST_F(Windows, TheFullWidthIsBlankedAndFramed) {
    fill(dot_on_green);
    toolkit::open_window(0, 0, "", &menu_colours, 0, 3, 79, 3);
    EXPECT_EQ(row_text(3), std::string(80, ' '));
    EXPECT_EQ(attribute(79, 3), body_attribute);
    toolkit::draw_frame(0, 10, 79, 12, 1, 1, 7);
    // Each line is built from strings because a box character takes several bytes in UTF-8 and
    // cannot be repeated as one char. The 78 middles and two sides make 80 columns.
    auto line = [](const char* first, const char* middle, const char* last) {
        std::string text = first;
        for (int i = 0; i < 78; ++i) {
            text += middle;
        }
        return text + last + "\n";
    };
    EXPECT_EQ(text_plane(0, 10, 79, 12),
              "\n" + line("┌", "─", "┐") + line("│", " ", "│") + line("└", "─", "┘"));
}

TEST_F(Windows, ATitleWiderThanTheBodyIsCutBeforeTheCorner) {
    // The body has 6 columns, 20 to 25, so the title with its leading space is cut to " A lon" and
    // the corner keeps column 26.
    toolkit::open_window(1, 0, "A long title", &menu_colours, 20, 5, 25, 6);
    EXPECT_EQ(text_plane(19, 4, 27, 4), "\n┌ A lon┐ \n");
}

TEST_F(Windows, ALineBreakInATitleStaysOnItsRow) {
    fill_pattern();
    Snapshot before = snapshot();
    toolkit::open_window(1, 1, "Two\nlines", &menu_colours, 20, 5, 39, 10);
    // text_plane shows codes below 32 as '?', so the space between the words means a blank was
    // drawn in place of the line break.
    EXPECT_EQ(text_plane(20, 4, 30, 4), "\n Two lines \n");
    // The bounds are the body widened by frame and shadow; a title that really broke its line
    // could have written outside them.
    EXPECT_EQ(changed_outside(platform::visible_buffer(), before, 19, 4, 41, 12), 0);
}

} // namespace
