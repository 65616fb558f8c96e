/*
 * Tests of the text-mode boxes that toolkit draws over the screen: confirm_box, message_box,
 * status_line and status_line_at. A typical test puts known cells on the screen, queues its keys
 * or clicks, calls the box, then compares the recorded frame with a picture built here by
 * painted() and the final screen with the one before. Input has to be queued before the call,
 * because confirm_box and message_box return only once they have read what they wait for. Their
 * looks are therefore read from key_frames(), while status_line takes no input and is read from
 * presented_frames() and the live buffer. A status line also stays open as a window, so its tests
 * close it before comparing the screen.
 */
#include <cstring>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using platform::headless::key_frames;
using platform::headless::presented_frames;
using platform::headless::push_keys;

// The two attribute constants below follow from these colours, background in the high four bits
// and foreground in the low: frame 3 and 14 give 0x3E, body 1 and 15 give 0x1F. Change a colour
// here and the matching constant has to change too.
constexpr toolkit::ColorScheme test_scheme = {.frame_bg = 3,
                                              .frame_fg = 14,
                                              .highlight_bg = 5,
                                              .highlight_fg = 13,
                                              .body_bg = 1,
                                              .body_fg = 15};
constexpr toolkit::ColorScheme zero_scheme{};
constexpr uint8_t frame_attribute = 0x3E;
constexpr uint8_t body_attribute = 0x1F;

// All four edges belong to the frame, so {29, 9, 52, 11} is 24 columns wide and 3 rows high. Only
// left is tested for "none"; the other members are then ignored.
struct Rect {
    int left, top, right, bottom; // left -1: none
};
struct RowRun {
    int y, from, to; // from -1: none
};
struct Column {
    int x, from, to; // x -1: none
};

uint16_t at(const platform::TextBuffer& cells, int x, int y) {
    return cells[platform::cell_index(x, y)];
}
// The writable twin of the function above: it returns a reference so that painted() can darken or
// replace a cell in place.
uint16_t& at(platform::TextBuffer& cells, int x, int y) {
    return cells[platform::cell_index(x, y)];
}
// A cell holds its attribute in the high byte and its character in the low one: make('O', 0x1F) is
// 0x1F4F.
uint16_t make(unsigned char c, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | c);
}

// The character of cell (x, y) of `frame` drawn in `style` (1 single, else double lines): its
// corners, edges, or a blank inside.
unsigned char frame_glyph(Rect frame, int style, int x, int y) {
    // The order within each set is top left, top right, bottom left, bottom right, horizontal,
    // vertical; the indices below depend on it.
    const char* set = style == 1 ? "\xDA\xBF\xC0\xD9\xC4\xB3" : "\xC9\xBB\xC8\xBC\xCD\xBA";
    // The cast keeps codes above 0x7F positive. Where char is signed, 0xDA would otherwise widen
    // to a negative number and spill into the attribute byte in make().
    auto glyph = [&](int i) { return static_cast<unsigned char>(set[i]); };
    bool top = y == frame.top;
    bool bottom = y == frame.bottom;
    bool left = x == frame.left;
    bool right = x == frame.right;
    if (top || bottom) {
        // Corners are picked before the horizontal edge, since a corner cell lies on a side as
        // well as on the top or bottom row.
        return left ? glyph(top ? 0 : 2) : right ? glyph(top ? 1 : 3) : glyph(4);
    }
    return left || right ? glyph(5) : ' ';
}

// What a one-line box over `under` looks like: the shadow runs darkened, the frame in frame
// colours, the body line " text " in body colours from body_left.
platform::TextBuffer painted(platform::TextBuffer under, const std::string& line, int body_left,
                             int row, Rect frame, int style, RowRun shade_row, Column shade_col) {
    // The layers go on in the order shadow, frame, text, each over the one before. The screen is
    // taken by value, so the caller's copy stays as it was and can still serve to check what the
    // box puts back.
    if (shade_row.from >= 0) {
        for (int x = shade_row.from; x <= shade_row.to; ++x) {
            // Clearing the top four bits turns the background black and keeps the foreground and
            // the character: 0x3E41 becomes 0x0E41. Doing it twice changes nothing, so the corner
            // cell that the row run and the column run share comes out right.
            at(under, x, shade_row.y) &= 0x0FFF;
        }
    }
    if (shade_col.x >= 0) {
        for (int y = shade_col.from; y <= shade_col.to; ++y) {
            at(under, shade_col.x, y) &= 0x0FFF;
        }
    }
    if (frame.left >= 0) {
        for (int x = frame.left; x <= frame.right; ++x) {
            for (int y = frame.top; y <= frame.bottom; ++y) {
                // The inside is filled with blanks in the frame's colours too. The body line must
                // cover all of it, or the leftover cells would be expected in frame colours.
                at(under, x, y) = make(frame_glyph(frame, style, x, y), frame_attribute);
            }
        }
    }
    for (size_t i = 0; i < line.size(); ++i) {
        at(under, body_left + static_cast<int>(i), row) =
            make(static_cast<unsigned char>(line[i]), body_attribute);
    }
    return under;
}

// Every differing cell, so a failure shows where the screens part.
std::string differences(const platform::TextBuffer& got, const platform::TextBuffer& want) {
    std::string out;
    int shown = 0;
    for (int y = 0; y < platform::screen_rows; ++y) {
        for (int x = 0; x < platform::screen_cols; ++x) {
            // The count goes up only for cells that differ, because && stops at equal ones. After
            // twelve entries nothing more is added, which keeps the message of a wholly wrong
            // screen readable.
            if (at(got, x, y) != at(want, x, y) && shown++ < 12) {
                char one[64];
                std::snprintf(one, sizeof one, " (%d,%d) got %04X want %04X", x, y, at(got, x, y),
                              at(want, x, y));
                out += one;
            }
        }
    }
    return out;
}

using ConfirmBox = ScreenTest;

// Each case gives the requested place and the geometry that must result, worked out by hand
// instead of by the toolkit's own arithmetic. With column 70 asked for, the 22 cells of the body
// have to start at 56: they end at 77, the frame is at 78 and the shadow at 79, the last column.
// Row 24 becomes 22 in the same way, with the frame's bottom on 23 and the shadow on 24.
TEST_F(ConfirmBox, PlacementAndDecorationByStyleAndShadow) {
    const std::string twenty = "Overwrite the file ?"; // 20 characters
    // Longer than any box can show. With frame and shadow, 75 characters, 2 blanks, 2 frame
    // columns and 1 shadow column make exactly 80; without them 77 characters and 2 blanks fill
    // columns 1 to 79.
    const std::string long_text(78, 'L');
    struct Case {
        const char* what;
        std::string text;
        int col, row, style, shadow;
        std::string shown; // the body line
        // The position of the first cell of `shown`, which is the leading blank; the text itself
        // starts one column further right.
        int body_left, body_row;
        Rect frame;
        RowRun shade_row;
        Column shade_col;
    } cases[] = {
        // clang-format off
        {"centred, double, shadow: row 10, columns 30 to 51", twenty, -1, -1, 2, 1,
         " " + twenty + " ", 30, 10, {29, 9, 52, 11}, {12, 30, 53}, {53, 10, 12}},
        {"placed, single, no shadow", "Sure?", 5, 3, 1, 0, " Sure? ", 5, 3, {4, 2, 12, 4},
         {-1, -1, -1}, {-1, -1, -1}},
        {"style 0, no shadow: the body row only", "Sure?", 5, 3, 0, 0, " Sure? ", 5, 3,
         {-1, 0, 0, 0}, {-1, -1, -1}, {-1, -1, -1}},
        {"style 0, shadow: the row below, one column right", "Sure?", 5, 3, 0, 1, " Sure? ", 5, 3,
         {-1, 0, 0, 0}, {4, 6, 12}, {12, 4, 4}},
        {"any other style draws double lines", "Sure?", 5, 3, 7, 0, " Sure? ", 5, 3,
         {4, 2, 12, 4}, {-1, -1, -1}, {-1, -1, -1}},
        {"too far right: moved left until the shadow fits", twenty, 70, 5, 2, 1,
         " " + twenty + " ", 56, 5, {55, 4, 78, 6}, {7, 56, 79}, {79, 5, 7}},
        {"negative col: at the left edge, frame on column 0", "Sure?", -9, 3, 1, 0, " Sure? ", 1,
         3, {0, 2, 8, 4}, {-1, -1, -1}, {-1, -1, -1}},
        {"row too low: raised until the shadow fits", "Sure?", 5, 24, 2, 1, " Sure? ", 5, 22,
         {4, 21, 12, 23}, {24, 5, 13}, {13, 22, 24}},
        {"row 0 with a frame: row 1", "Sure?", 5, 0, 1, 0, " Sure? ", 5, 1, {4, 0, 12, 2},
         {-1, -1, -1}, {-1, -1, -1}},
        {"too long: cut to the 75 characters that fit", long_text, -1, -1, 2, 1,
         " " + std::string(75, 'L') + " ", 1, 10, {0, 9, 78, 11}, {12, 1, 79}, {79, 10, 12}},
        {"bare and too long: cut to 77", long_text, -1, 0, 0, 0, " " + std::string(77, 'L') + " ",
         1, 0, {-1, 0, 0, 0}, {-1, -1, -1}, {-1, -1, -1}},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        fill_pattern();
        // Taken after the pattern is drawn: it is both the background for the expected picture and
        // what the screen must return to.
        const platform::TextBuffer before = platform::colour_buffer;
        push_keys({'y'});
        EXPECT_EQ(toolkit::confirm_box(c.text.c_str(), static_cast<int16_t>(c.col),
                                       static_cast<int16_t>(c.row), static_cast<int16_t>(c.style),
                                       static_cast<int16_t>(c.shadow), &test_scheme),
                  1);
        // An assertion that ends the test, because the lines below index the first frame.
        ASSERT_EQ(key_frames().size(), 1u);
        platform::TextBuffer want = painted(before, c.shown, c.body_left, c.body_row, c.frame,
                                            c.style, c.shade_row, c.shade_col);
        EXPECT_EQ(key_frames()[0].cells, want) << differences(key_frames()[0].cells, want);
        EXPECT_EQ(platform::colour_buffer, before) << differences(platform::colour_buffer, before);
        EXPECT_EQ(platform::heap_live_blocks(), 0);
    }
}

// The position in the test's name is row 11, column 31, counted from 1, and is that of the leading
// blank. Counted from 0 that is cell (30, 10), and the 'O' follows at column 31.
TEST_F(ConfirmBox, CentredExampleWritesItsLineFromTextPosition11_31) {
    platform::headless::push_text("n");
    toolkit::confirm_box("Overwrite the file ?", -1, -1, 2, 1, &test_scheme);
    const auto& shown = key_frames().at(0);
    EXPECT_EQ(at(shown.cells, 31, 10), make('O', body_attribute));
    EXPECT_EQ(at(shown.cells, 30, 10), make(' ', body_attribute));
    EXPECT_FALSE(shown.cursor.visible);
}

TEST_F(ConfirmBox, OnlyYOrNInEitherCaseAnswers) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        int16_t answer;
    } cases[] = {
        {"y", {'y'}, 1},
        {"Y", {'Y'}, 1},
        {"n", {'n'}, 0},
        {"N", {'N'}, 0},
        {"Enter, Esc, arrows and other letters wait",
         {toolkit::key_enter, toolkit::key_esc, toolkit::key_up, toolkit::key_down, 'x', 0x1500,
          'n'},
         0},
    };
    // In the last case six keys must be read without an answer before the 'n' ends the wait. That
    // makes seven frames, one for each key read, and they must all look alike.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        fill_pattern();
        const platform::TextBuffer before = platform::colour_buffer;
        for (uint16_t key : c.keys) {
            platform::headless::push_key(key);
        }
        EXPECT_EQ(toolkit::confirm_box("Continue?", -1, -1, 1, 1, &test_scheme), c.answer);
        // Nothing left over shows that the answer came from the last key and that the earlier ones
        // were read and dropped.
        EXPECT_EQ(platform::headless::codes_left(), 0u);
        ASSERT_EQ(key_frames().size(), c.keys.size());
        for (const auto& frame : key_frames()) {
            EXPECT_EQ(frame.cells, key_frames()[0].cells); // the box stays up while it waits
        }
        EXPECT_EQ(platform::colour_buffer, before);
        EXPECT_EQ(toolkit::window_stack.depth, 0);
    }
}

TEST_F(ConfirmBox, PutsTheCursorVisibilityBack) {
    // Both starting states are needed: a box that simply switched the cursor on at the end would
    // pass with the first alone.
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible before" : "hidden before");
        FreshScreen fresh(*this);
        screen::display_cursor(visible ? 1 : 0);
        push_keys({'y'});
        toolkit::confirm_box("Continue?", -1, -1, 2, 1, &test_scheme);
        EXPECT_FALSE(key_frames().at(0).cursor.visible);
        EXPECT_EQ(platform::hardware_cursor.visible, visible);
    }
}

TEST_F(ConfirmBox, LeavesAnOpenWindowAndTheStackAlone) {
    toolkit::open_window(1, 1, "Below", &test_scheme, 10, 5, 60, 15);
    // Taken with the window already open, so the comparison covers the window's own cells as well.
    // The depth must still be 1 afterwards: the box leaves no entry of its own on the stack.
    const platform::TextBuffer before = platform::colour_buffer;
    push_keys({'y'});
    toolkit::confirm_box("Continue?", -1, -1, 2, 1, &test_scheme);
    EXPECT_EQ(toolkit::window_stack.depth, 1);
    EXPECT_EQ(platform::colour_buffer, before);
}

TEST_F(ConfirmBox, WithoutMemoryForTheSaveStillAsksAndAnswers) {
    for (int nth : {1, 2}) { // the record, then the cell copy
        SCOPED_TRACE(nth);
        FreshScreen fresh(*this);
        fill_pattern();
        platform::heap_fail_at(nth);
        // Esc comes first because 0 is also what a box giving up at once might return. The two
        // frames expected below prove that it read both keys and that the 'n' gave the answer.
        push_keys({toolkit::key_esc, 'n'});
        EXPECT_EQ(toolkit::confirm_box("Continue?", -1, -1, 2, 1, &test_scheme), 0);
        ASSERT_EQ(key_frames().size(), 2u);
        // Nothing to give back: the box stays drawn, and nothing leaks.
        EXPECT_EQ(platform::colour_buffer, key_frames()[0].cells);
        // This matters most when the second allocation fails: the record has been obtained by then
        // and has to be released although there is no copy to go with it.
        EXPECT_EQ(platform::heap_live_blocks(), 0);
        EXPECT_TRUE(platform::hardware_cursor.visible);
    }
}

// A missing text is an empty one, for every box.
TEST_F(ConfirmBox, NullTextsAreEmpty) {
    toolkit::message_scheme = test_scheme;
    toolkit::status_scheme = test_scheme;
    fill_pattern();
    const platform::TextBuffer before = platform::colour_buffer;
    // The 'y' answers the confirm box and the 'k' dismisses the message box. The status line reads
    // no key, and its window is the one counted and closed at the end.
    push_keys({'y', 'k'});
    EXPECT_EQ(toolkit::confirm_box(nullptr, -1, -1, 2, 1, &test_scheme), 1);
    toolkit::message_box(nullptr);
    toolkit::status_line(nullptr);
    ASSERT_EQ(key_frames().size(), 2u);
    // With no text the body is just its two blanks, at columns 40 and 41, so the double right edge
    // stands at 42.
    EXPECT_EQ(at(key_frames()[0].cells, 40, 10), make(' ', body_attribute));
    EXPECT_EQ(at(key_frames()[0].cells, 41, 10), make(' ', body_attribute));
    EXPECT_EQ(at(key_frames()[0].cells, 42, 10) & 0xFF, 0xBA) << "an empty box: two blanks";
    EXPECT_EQ(at(key_frames()[1].cells, 40, 8), make(' ', body_attribute));
    EXPECT_EQ(toolkit::window_stack.depth, 1);
    toolkit::close_window();
    EXPECT_EQ(platform::colour_buffer, before);
}

using MessageBox = ScreenTest;

TEST_F(MessageBox, FiveCharacterExampleOnRow8) {
    toolkit::message_scheme = test_scheme;
    fill_pattern();
    const platform::TextBuffer before = platform::colour_buffer;
    push_keys({'a'});
    toolkit::message_box("Saved");
    // " Saved " is 7 cells, columns 37 to 43. The frame goes round it at 36 and 44, on rows 7 to
    // 9, and the shadow falls on column 45 and row 10.
    platform::TextBuffer want =
        painted(before, " Saved ", 37, 8, {36, 7, 44, 9}, 2, {10, 37, 45}, {45, 8, 10});
    ASSERT_EQ(key_frames().size(), 1u);
    EXPECT_EQ(key_frames()[0].cells, want) << differences(key_frames()[0].cells, want);
    EXPECT_EQ(at(key_frames()[0].cells, 37, 8), make(' ', body_attribute)); // text from (9, 38)
    EXPECT_FALSE(key_frames()[0].cursor.visible);
    EXPECT_EQ(platform::colour_buffer, before);
    EXPECT_TRUE(platform::hardware_cursor.visible);
}

TEST_F(MessageBox, AnyKeyDismissesItAndIsNotPassedOn) {
    struct Case {
        const char* what;
        uint16_t key;
    } cases[] = {
        {"a letter", 'q'},
        {"Enter", toolkit::key_enter},
        {"Esc", toolkit::key_esc},
        {"an arrow", toolkit::key_up},
        {"F1", 0x3B00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        toolkit::message_scheme = test_scheme;
        fill_pattern();
        const platform::TextBuffer before = platform::colour_buffer;
        // The 'z' is there to be left behind: one code remaining shows that the box took exactly
        // one key, whichever kind it was.
        push_keys({c.key, 'z'});
        toolkit::message_box("Done");
        EXPECT_EQ(platform::headless::codes_left(), 1u); // only the 'z' is left
        EXPECT_EQ(platform::colour_buffer, before);
        EXPECT_EQ(toolkit::window_stack.depth, 0);
    }
}

TEST_F(MessageBox, LongTextIsCutToTheScreen) {
    // The lengths lie on both sides of the limit of 75 characters, where text, two blanks, frame
    // and shadow fill the 80 columns; 100 is well beyond it.
    for (int length : {73, 74, 75, 76, 100}) {
        SCOPED_TRACE(length);
        FreshScreen fresh(*this);
        fill_pattern();
        const platform::TextBuffer before = platform::colour_buffer;
        std::string text(static_cast<size_t>(length), 'm');
        push_keys({'a'});
        toolkit::message_box(text.c_str());
        EXPECT_EQ(platform::colour_buffer, before);
        const auto& shown = key_frames().at(0).cells;
        // The frame's bottom is on row 9, so row 10 carries the shadow, and a darkened cell has no
        // background bits left.
        EXPECT_EQ(at(shown, 79, 10) & 0xF000, 0); // the shadow reaches the last column at most
        int ms = 0;
        for (int x = 0; x < platform::screen_cols; ++x) {
            // Only the character is compared, as this test sets no scheme for the box. The
            // background pattern must therefore have no 'm' on row 8 outside the box, or it would
            // be counted too.
            ms += (at(shown, x, 8) & 0xFF) == 'm' ? 1 : 0;
        }
        EXPECT_EQ(ms, std::min(length, 75));
    }
}

// With the first allocation failing there is no saved copy, so the box must remain on the screen
// after its key: the final buffer equals the frame recorded while it waited.
TEST_F(MessageBox, WithoutMemoryForTheSaveStillWaitsForItsKey) {
    fill_pattern();
    platform::heap_fail_at(1);
    push_keys({'a'});
    toolkit::message_box("Done");
    EXPECT_EQ(platform::headless::codes_left(), 0u);
    EXPECT_EQ(platform::colour_buffer, key_frames().at(0).cells);
    EXPECT_EQ(platform::heap_live_blocks(), 0);
}

using StatusLine = ScreenTest;

TEST_F(StatusLine, TwentyCharacterExampleIsPresentedAndStaysOpen) {
    toolkit::status_scheme = test_scheme;
    fill_pattern();
    const platform::TextBuffer before = platform::colour_buffer;
    const char* text = "Reading the log ...."; // 20 characters
    ASSERT_EQ(std::strlen(text), 20u);
    toolkit::status_line(text);

    EXPECT_EQ(toolkit::window_stack.depth, 1);
    EXPECT_TRUE(key_frames().empty());
    ASSERT_EQ(presented_frames().size(), 1u);
    // A status line has a blank after its text but none before it. The 21 cells run from column 30
    // to 50, between single frame lines at 29 and 51, with the shadow at 52.
    platform::TextBuffer want = painted(before, std::string(text) + " ", 30, 10, {29, 9, 51, 11}, 1,
                                        {12, 30, 52}, {52, 10, 12});
    EXPECT_EQ(presented_frames()[0].cells, want) << differences(presented_frames()[0].cells, want);
    EXPECT_EQ(platform::colour_buffer, want);
    // The text starts at column 30 and has 20 characters, which puts the cursor on the closing
    // blank at 50.
    EXPECT_EQ(platform::hardware_cursor.x, 50); // just after the text
    EXPECT_EQ(platform::hardware_cursor.y, 10);
    EXPECT_TRUE(platform::hardware_cursor.visible);

    toolkit::close_window();
    EXPECT_EQ(platform::colour_buffer, before);
    EXPECT_EQ(platform::heap_live_blocks(), 0);
}

TEST_F(StatusLine, AnEmptyTextLeavesTheCursorInTheBody) {
    for (const char* text : {"", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(text != nullptr ? "empty" : "null");
        FreshScreen fresh(*this);
        // Puts the text position somewhere else first, so that finding the cursor at (40, 10)
        // afterwards can only be the work of status_line.
        screen::set_text_position(3, 3);
        toolkit::status_line(text);
        EXPECT_EQ(row_text(10, 39, 41), "\xB3 \xB3");
        EXPECT_EQ(platform::hardware_cursor.x, 40) << "just after the empty text";
        EXPECT_EQ(platform::hardware_cursor.y, 10);
        toolkit::close_window();
    }
}

TEST_F(StatusLine, TwoInARowAreTwoWindowsClosedInReverse) {
    fill_pattern();
    const platform::TextBuffer before = platform::colour_buffer;
    toolkit::status_line("First");
    // The second box has its text on row 11 and its frame on rows 10 to 12, so it overlaps the
    // first one. What it saves includes part of the first box, which is why the windows have to
    // close last to first: closing once must give this picture, closing twice the original one.
    const platform::TextBuffer one = platform::colour_buffer;
    toolkit::status_line_at("Second, lower", 11);
    EXPECT_EQ(toolkit::window_stack.depth, 2);
    EXPECT_EQ(row_text(11, 34, 46), "Second, lower");
    toolkit::close_window();
    EXPECT_EQ(platform::colour_buffer, one);
    toolkit::close_window();
    EXPECT_EQ(platform::colour_buffer, before);
}

TEST_F(StatusLine, AnyRowAndLengthStaysOnTheScreen) {
    for (int length : {0, 1, 74, 75, 76, 77, 200}) {
        // The two extremes are the limits of int16_t, the type of the row argument, where careless
        // arithmetic on the row would overflow. The values in between sit around the top and
        // bottom rows of the screen.
        for (int row : {-32768, -1, 0, 1, 22, 23, 24, 25, 32767}) {
            FreshScreen fresh(*this);
            toolkit::status_scheme = test_scheme;
            fill_pattern();
            const platform::TextBuffer before = platform::colour_buffer;
            std::string text(static_cast<size_t>(length), 's');
            toolkit::status_line_at(text.c_str(), static_cast<int16_t>(row));
            int ss = 0;
            for (int i = 0; i < platform::screen_cells; ++i) {
                uint16_t now = platform::colour_buffer[static_cast<size_t>(i)];
                // The whole cell is compared, attribute included, so a background cell that merely
                // holds an 's' is not counted.
                ss += now == make('s', body_attribute) ? 1 : 0;
            }
            // One more character fits than in the other boxes, as there is a single blank: 76 + 1
            // + 2 frame columns + 1 shadow column = 80.
            EXPECT_EQ(ss, std::min(length, 76)) << "length " << length << " row " << row;
            toolkit::close_window();
            ASSERT_EQ(platform::colour_buffer, before) << "length " << length << " row " << row;
        }
    }
}

using ZeroSchemes = ScreenTest;

// Until the application fills them, the schemes are all zero: frame and text black on black.
TEST_F(ZeroSchemes, DrawBlackOnBlack) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; zero_scheme is
        // reachable as a constant of the namespace. The message box and the status line take their
        // schemes from the toolkit's globals, so this test depends on those still being zero when
        // it runs.
        void (*show)();
        // Tells where to find the picture: a box that waits is recorded when it reads its key, the
        // status line when it is presented. The 'y' queued below goes unread for the status line.
        bool waits;
    } cases[] = {
        {"message box", [] { toolkit::message_box("Hello"); }, true},
        {"confirm box", [] { toolkit::confirm_box("Hello", -1, -1, 2, 1, &zero_scheme); }, true},
        {"status line", [] { toolkit::status_line("Hello"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        push_keys({'y'});
        c.show();
        const auto& shown = c.waits ? key_frames().at(0).cells : presented_frames().at(0).cells;
        // Row 8 for the message box, row 10 for the others; the frame corner and the text.
        int row = c.waits && c.what[0] == 'm' ? 8 : 10;
        bool found_text = false;
        for (int x = 0; x < platform::screen_cols; ++x) {
            uint16_t cell = at(shown, x, row);
            if ((cell & 0xFF) == 'H') {
                found_text = true;
                EXPECT_EQ(cell >> 8, 0);
            }
            // Accepts the vertical edge of either line style, as the status line has single lines
            // and the other two double ones.
            if ((cell & 0xFF) == 0xBA || (cell & 0xFF) == 0xB3) {
                EXPECT_EQ(cell >> 8, 0);
            }
        }
        // Without this the test would also pass for a box that drew nothing, since the colour
        // checks run only on cells that were found.
        EXPECT_TRUE(found_text);
    }
}

} // namespace

namespace {

// A line break inside a box's text would move output to the next row, outside what the box saved.
TEST(BoxLineBreaks, ShowAsBlanksAndTheScreenComesBack) {
    // This test is a plain TEST without the ScreenTest fixture, so it sets up the toolkit,
    // platform and screen state itself and resets all three again at the end, so that nothing
    // carries over into later tests.
    toolkit::reset();
    platform::reset(platform::AdapterKind::colour);
    screen::reset();
    toolkit::video_init(2);
    for (int i = 0; i < platform::screen_cells; ++i) {
        // Neighbouring cells get different values (7, 38, 69 and so on), so a cell put back in the
        // wrong place shows up in the comparison.
        platform::colour_buffer[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 31 + 7);
    }
    platform::TextBuffer before = platform::colour_buffer;
    // One key for each box that waits: 'y' for the confirm box, 'x' for the message box. The
    // status line needs close_window() instead.
    platform::headless::push_keys({'y', 'x'});
    EXPECT_EQ(toolkit::confirm_box("Line one\nline two", -1, -1, 1, 1, &toolkit::menu_scheme), 1);
    toolkit::message_box("Two\nlines");
    toolkit::status_line("Status\nline");
    toolkit::close_window();
    EXPECT_EQ(platform::colour_buffer, before);
    const auto& frames = platform::headless::key_frames();
    ASSERT_EQ(frames.size(), 2u);
    // Frame 1 is the message box with its text on row 8. A real line break would continue at
    // column 0 of row 9, left of the box, where nothing would restore the cell.
    EXPECT_EQ(frames[1].cells[platform::cell_index(0, 9)],
              before[platform::cell_index(0, 9)]); // where the text after the break would go
    toolkit::reset();
    platform::reset();
    screen::reset();
}

} // namespace

namespace {

// A click queues two events, the press and the letting go; the frame counts in the tests below
// rely on that.
void push_click(int x, int y) {
    platform::headless::push_click(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

} // namespace

// "Replace (Y/N)? Say Yes or No, Nick" centred on row 10: its text starts at column 24.
TEST_F(ConfirmBox, AClickOnAYOrNWordOfItsTextAnswers) {
    constexpr const char* text = "Replace (Y/N)? Say Yes or No, Nick";
    constexpr int first = 24;
    // Finds the column of the first match of `word`. "Y/" is at offset 9 of the text, so it gives
    // column 33. The word must occur in the text, since strstr would otherwise return null.
    auto column = [](const char* word) {
        return first + static_cast<int>(std::strstr(text, word) - text);
    };
    struct Case {
        const char* what;
        std::vector<int> clicks; // columns on row 10
        int16_t answer;
    } cases[] = {
        {"the Y of (Y/N)", {column("Y/")}, 1},
        {"the N of (Y/N)", {column("N)")}, 0},
        {"the last letter of Yes", {column("Yes") + 2}, 1},
        {"No", {column("No,")}, 0},
        {"other words, the blanks and the frame wait",
         {column("Nick"), column("Say"), column("(Y"), first - 1, first - 2, 0, column("No,")},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        for (int x : c.clicks) {
            push_click(x, 10);
        }
        EXPECT_EQ(toolkit::confirm_box(text, -1, -1, 1, 1, &test_scheme), c.answer);
        // Each event read gives one frame, and the last click answers on its press, so its letting
        // go is never read: one click makes 1 frame, the seven clicks of the last case make 13.
        ASSERT_EQ(key_frames().size(), 2 * c.clicks.size() - 1) << "the press answers";
        EXPECT_EQ(at(key_frames()[0].cells, first, 10) & 0xFF, 'R');
        // The letting go of the answering click is still queued here and must not become the first
        // event of the next case.
        platform::headless::reset();
    }
    // A click on the row above, where the frame is, does not answer.
    FreshScreen fresh(*this);
    push_click(column("Y/"), 9);
    platform::headless::push_key('y');
    EXPECT_EQ(toolkit::confirm_box(text, -1, -1, 1, 1, &test_scheme), 1);
    // The press and the letting go on the frame row are both read without effect, then the 'y'
    // answers.
    EXPECT_EQ(key_frames().size(), 3u);
}

// "Done" on row 8: the box, frame and shadow included, reaches columns 36 to 44, rows 7 to 10.
TEST_F(MessageBox, APressOnItDismissesItButNotOffItTheWheelOrALetGo) {
    toolkit::message_scheme = test_scheme;
    platform::headless::push_wheel(1, 1, true);
    platform::headless::push_mouse(
        {.x = 1, .y = 1, .button = platform::MouseButton::left, .pressed = false, .modifiers = 0});
    push_click(60, 20); // off the box: nothing
    push_click(40, 8);
    toolkit::message_box("Done");
    // The wheel, the lone letting go, the press and letting go at (60, 20), and the press at (40,
    // 8) that ends the wait.
    EXPECT_EQ(key_frames().size(), 5u);
    EXPECT_EQ(platform::headless::codes_left(), 1u); // the click's let go is left
}
