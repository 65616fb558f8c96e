#include <cstring>
#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using toolkit::key_backspace;
using toolkit::key_down;
using toolkit::key_enter;
using toolkit::key_esc;
using toolkit::key_up;

constexpr uint16_t key_left = 0x4B00;
constexpr uint8_t tab = 9;
constexpr uint8_t line_feed = 10;
constexpr uint8_t del = 127;
constexpr uint8_t grey_prefix = 224; // also what Alt and the keypad give for code 224

// Codes below 256 go to the console as they are (so 224 arrives as a prefix); key codes of 256
// and above as an extended key.
void push(const std::vector<int>& keys) {
    for (int k : keys) {
        if (k < 256) {
            platform::headless::push_code(static_cast<uint8_t>(k));
        } else {
            platform::headless::push_key(static_cast<uint16_t>(k));
        }
    }
}

using Keys = ToolkitTest;

TEST_F(Keys, ReadKeyGivesOrdinaryCodesAndShiftsExtendedOnes) {
    struct Case {
        const char* what;
        std::vector<int> codes;
        uint16_t key;
    };
    const Case cases[] = {
        {"a letter", {'a'}, 'a'},
        {"Enter", {13}, 13},
        {"Esc", {27}, 27},
        {"code 255", {255}, 255},
        {"Up after prefix 0", {0, 0x48}, 0x4800},
        {"Up after prefix 224 is the same key", {grey_prefix, 0x48}, 0x4800},
        {"a 224 typed as a character is a prefix", {grey_prefix, 'x'}, 0x7800},
        {"prefix 0 then 0", {0, 0}, 0},
        {"prefix 224 then 224", {grey_prefix, grey_prefix}, 0xE000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        push(c.codes);
        EXPECT_EQ(toolkit::read_key(), c.key);
        EXPECT_EQ(platform::headless::codes_left(), 0u);
    }
}

using Prompt = ToolkitTest;

TEST_F(Prompt, LaysOutLabelFieldFrameAndShadowAroundRowTen) {
    fill(0x2E2E); // '.', yellow on green
    toolkit::prompt_scheme = menu_colours;
    push({'a', key_enter});
    char buffer[41];
    EXPECT_EQ(toolkit::prompt_line("Log file:", buffer, 40), 1);
    EXPECT_STREQ(buffer, "a");

    ASSERT_EQ(frames().size(), 2u);
    const platform::headless::Frame& first = frames()[0];
    EXPECT_EQ(text_plane(first.cells, 13, 8, 68, 13), R"(
........................................................
.┌───────────────────────────────────────────────────┐..
.│Log file:                                          │..
.└───────────────────────────────────────────────────┘..
........................................................
........................................................
)");
    EXPECT_EQ(colour_plane(first.cells, Plane::background, 13, 8, 68, 13), R"(
22222222222222222222222222222222222222222222222222222222
27777777777777777777777777777777777777777777777777777722
27111111111144444444444444444444444444444444444444441702
27777777777777777777777777777777777777777777777777777702
22000000000000000000000000000000000000000000000000000002
22222222222222222222222222222222222222222222222222222222
)");
    EXPECT_EQ(at(first.cells, 24, 10) >> 8, body_attribute);
    EXPECT_EQ(at(first.cells, 25, 10) >> 8, highlight_attribute);
    EXPECT_EQ(at(first.cells, 64, 10) >> 8, highlight_attribute);
    EXPECT_EQ(at(first.cells, 65, 10) >> 8, body_attribute);
    EXPECT_EQ(first.cursor.x, 25);
    EXPECT_EQ(first.cursor.y, 10);
    EXPECT_TRUE(first.cursor.visible);

    const platform::headless::Frame& second = frames()[1];
    EXPECT_EQ(at(second.cells, 25, 10), 0x4F61) << "'a' at text position (11, 26)";
    EXPECT_EQ(second.cursor.x, 26);
    EXPECT_EQ(current_attribute(), highlight_attribute) << "the field colours stay current";
}

// Each key sequence, from either cursor state, leaves the screen, the cursor and the window stack
// exactly as they were; the last frame is the one waiting for the key that ends the input.
TEST_F(Prompt, KeySequences) {
    struct Case {
        const char* what;
        int16_t max_len;
        std::vector<int> keys;
        int16_t result;
        const char* buffer;
        const char* field; // the field's cells in the last frame, from its first column
        int cursor_x;      // in the last frame
    };
    // "Log file:" with max_len 40: field columns 25 to 64; with max_len 3: 44 to 46.
    const Case cases[] = {
        {"Enter on an empty field", 40, {key_enter}, 0, "", "   ", 25},
        {"Enter after text", 40, {'L', 'o', 'g', key_enter}, 1, "Log", "Log ", 28},
        {"Esc after three characters keeps them",
         40,
         {'a', 'b', 'c', key_esc},
         0,
         "abc",
         "abc ",
         28},
        {"Backspace at the start does nothing",
         40,
         {key_backspace, 'x', key_enter},
         1,
         "x",
         "x ",
         26},
        {"Backspace after two removes the second",
         40,
         {'a', 'b', key_backspace, key_enter},
         1,
         "a",
         "a  ",
         26},
        {"a full field ignores further characters",
         3,
         {'a', 'b', 'c', 'd', 'e', key_enter},
         1,
         "abc",
         "abc ",
         47},
        {"Backspace still works on a full field",
         3,
         {'a', 'b', 'c', 'd', key_backspace, 'x', key_enter},
         1,
         "abx",
         "abx ",
         47},
        {"extended keys, Tab, control codes, DEL and 128-255 are refused",
         40,
         {key_up, key_down, key_left, tab, line_feed, 1, del, 128, 0xE9, 255, 'a', key_enter},
         1,
         "a",
         "a ",
         26},
        {"a typed 224 takes the next code as its scan code",
         40,
         {grey_prefix, 'x', 'b', key_enter},
         1,
         "b",
         "b ",
         26},
        {"max_len 0 takes nothing", 0, {'a', key_enter}, 0, "", " ", 45},
        {"a negative max_len takes nothing", -5, {'a', key_enter}, 0, "", " ", 45},
    };
    for (bool visible : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (visible ? ", cursor shown" : ", cursor hidden"));
            FreshScreen fresh(*this);
            toolkit::prompt_scheme = menu_colours;
            fill_pattern();
            screen::set_text_position(3, 7);
            screen::display_cursor(visible ? 1 : 0);
            Snapshot before = snapshot();
            push(c.keys);
            char buffer[64];
            std::memset(buffer, 'Z', sizeof buffer);
            std::strcpy(buffer, "old");

            EXPECT_EQ(toolkit::prompt_line("Log file:", buffer, c.max_len), c.result);
            EXPECT_STREQ(buffer, c.buffer);
            EXPECT_EQ(differences(before), "");
            EXPECT_EQ(toolkit::window_stack.depth, 0);
            EXPECT_EQ(platform::headless::codes_left(), 0u);

            ASSERT_FALSE(frames().empty());
            for (const auto& frame : frames()) {
                EXPECT_TRUE(frame.cursor.visible);
                EXPECT_EQ(frame.cursor.y, 10);
            }
            const platform::headless::Frame& last = frames().back();
            int field_x = c.max_len == 3 ? 44 : c.max_len == 40 ? 25 : 45;
            int field_end = field_x + static_cast<int>(std::strlen(c.field)) - 1;
            EXPECT_EQ(text_plane(last.cells, field_x, 10, field_end, 10),
                      "\n" + std::string(c.field) + "\n");
            for (int x = field_x; x < field_x + std::max<int>(c.max_len, 0); ++x) {
                EXPECT_EQ(at(last.cells, x, 10) >> 8, highlight_attribute) << "field cell " << x;
            }
            EXPECT_EQ(last.cursor.x, c.cursor_x);
        }
    }
}

// A label and field too long for the row: the window moves left until its frame and shadow fit,
// and when even that is not enough the field is cut (to half the row at the least, the label
// then giving way), so every field cell and the typing in it stay on the screen.
TEST_F(Prompt, AnOversizedPromptMovesOrCutsItsFieldToStayOnTheScreen) {
    struct Case {
        const char* what;
        int label_length;
        int16_t max_len;
        int frame_left;   // column of the frame's top-left corner
        int label_shown;  // label characters on the screen
        int field_length; // highlighted field cells
    };
    const Case cases[] = {
        {"the editor's prompt is centred", 9, 40, 14, 9, 40},
        {"73 fits centred", 18, 55, 2, 18, 55},
        {"74 moves one column left", 19, 55, 1, 19, 55},
        {"75 moves to the left edge", 20, 55, 0, 20, 55},
        {"76 cuts the field", 20, 56, 0, 20, 55},
        {"a long field beside a short label", 4, 200, 0, 4, 71},
        {"a long label keeps half the row for the field", 70, 40, 0, 38, 37},
        {"both far too long", 300, 32767, 0, 38, 37},
        {"no label", 0, 200, 0, 0, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        toolkit::prompt_scheme = menu_colours;
        fill(0x2E2E);
        Snapshot before = snapshot();
        const std::string label(static_cast<size_t>(c.label_length), 'L');
        std::vector<char> buffer(static_cast<size_t>(c.max_len) + 1, 'Z');
        std::vector<int> keys(static_cast<size_t>(c.field_length) + 1, 'x');
        keys.push_back(key_enter);
        push(keys);
        EXPECT_EQ(toolkit::prompt_line(label.c_str(), buffer.data(), c.max_len), 1);
        EXPECT_EQ(std::string(buffer.data()), std::string(static_cast<size_t>(c.field_length), 'x'))
            << "as many characters as the field shows";
        EXPECT_EQ(differences(before), "");

        const platform::headless::Frame& first = frames().at(0);
        EXPECT_EQ(at(first.cells, c.frame_left, 9) & 0xFF, 0xDA);
        int right_frame = c.frame_left + c.label_length + c.max_len + 3;
        right_frame = std::min(right_frame, c.frame_left + c.label_shown + c.field_length + 3);
        ASSERT_LE(right_frame + 1, 79) << "the shadow column is on the screen";
        EXPECT_EQ(at(first.cells, right_frame, 9) & 0xFF, 0xBF);
        EXPECT_EQ(at(first.cells, right_frame + 1, 10) >> 12, 0) << "shadow right of the frame";
        EXPECT_EQ(
            text_plane(first.cells, c.frame_left + 1, 10, c.frame_left + c.label_shown + 1, 10),
            "\n" + std::string(static_cast<size_t>(c.label_shown), 'L') + " \n");
        int field_cells = 0;
        for (int x = 0; x < platform::screen_cols; ++x) {
            field_cells += (at(first.cells, x, 10) >> 8) == highlight_attribute ? 1 : 0;
        }
        EXPECT_EQ(field_cells, c.field_length);
        const platform::headless::Frame& full = frames().at(frames().size() - 2);
        int field_x = c.frame_left + 1 + c.label_shown + 1;
        EXPECT_EQ(at(full.cells, field_x + c.field_length - 1, 10) & 0xFF, 'x')
            << "the last character typed is shown";
        EXPECT_EQ(full.cursor.x, field_x + c.field_length);
    }
}

using ReadLine = ToolkitTest;

TEST_F(ReadLine, KeySequences) {
    struct Case {
        const char* what;
        int16_t max_len;
        std::vector<int> keys;
        const char* buffer;
        const char* shown; // row 4 from column 9, in the current colours; nothing else changed
    };
    const Case cases[] = {
        {"Esc does not end the line", 10, {'a', 'b', key_esc, 'c', key_enter}, "abc", "abc"},
        {"Backspace removes the last character",
         10,
         {'a', 'b', key_backspace, 'c', key_enter},
         "ac",
         "ac"},
        {"Backspace blanks the cell it frees",
         10,
         {'a', 'b', 'c', key_backspace, key_backspace, key_enter},
         "a",
         "a  "},
        {"Backspace at the start does nothing", 10, {key_backspace, 'a', key_enter}, "a", "a"},
        {"a full line refuses more", 2, {'a', 'b', 'c', key_enter}, "ab", "ab"},
        {"max_len 0 still waits for Enter", 0, {'a', key_esc, key_enter}, "", ""},
        {"extended keys, Tab and 128-255 are refused",
         10,
         {key_up, key_down, tab, 200, grey_prefix, 'x', 'd', key_enter},
         "d",
         "d"},
    };
    for (bool visible : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (visible ? ", cursor shown" : ", cursor hidden"));
            FreshScreen fresh(*this);
            fill_pattern();
            screen::set_text_position(5, 10); // cell (9, 4)
            screen::set_text_color(14);
            screen::set_background_color(1);
            screen::display_cursor(visible ? 1 : 0);
            Snapshot before = snapshot();
            push(c.keys);
            char buffer[16];
            std::strcpy(buffer, "old");

            toolkit::read_line(buffer, c.max_len);
            EXPECT_STREQ(buffer, c.buffer);
            EXPECT_EQ(platform::headless::codes_left(), 0u);
            auto length = static_cast<int>(std::strlen(c.shown));
            EXPECT_EQ(row_text(4, 9, 9 + length - 1), c.shown);
            for (int x = 9; x < 9 + length; ++x) {
                EXPECT_EQ(attribute(x, 4), 0x1E) << "in the current colours";
            }
            EXPECT_EQ(changed_outside(platform::visible_buffer(), before, 9, 4, 9 + length - 1, 4),
                      0);
            EXPECT_EQ(platform::hardware_cursor.x, 0) << "at the start of the next line";
            EXPECT_EQ(platform::hardware_cursor.y, 5);
            EXPECT_EQ(platform::hardware_cursor.visible, visible);
            for (const auto& frame : frames()) {
                EXPECT_TRUE(frame.cursor.visible);
            }
        }
    }
}

} // namespace

namespace {

using ReadLineEdge = ToolkitTest;

// At the right edge and on the last row the line stays on its row: screen and buffer agree after
// every key, Backspace blanks the cell it frees, and Enter moves exactly one row (on row 25 the
// screen scrolls once).
TEST_F(ReadLineEdge, TheLineStaysOnItsRowAndEnterMovesOneRow) {
    struct Case {
        const char* what;
        int16_t row, column; // where the line starts, 1-based
        std::vector<int> keys;
        const char* buffer;
        int line_row_after; // 0-based row where the input stands once Enter has been read
        const char* shown;  // that row from the start column to the right edge
        int cursor_x_before_enter;
    };
    const Case cases[] = {
        {"the last column takes a character, the next is refused",
         5,
         78,
         {'a', 'b', 'c', 'd', key_enter},
         "abc",
         4,
         "abc",
         79},
        {"Backspace after the last column",
         5,
         78,
         {'a', 'b', 'c', key_backspace, key_enter},
         "ab",
         4,
         "ab ",
         79},
        {"Backspace twice from the edge",
         5,
         79,
         {'a', 'b', key_backspace, key_backspace, 'z', key_enter},
         "z",
         4,
         "z ",
         79},
        {"on row 25: the last cell and Backspace",
         25,
         79,
         {'a', 'b', key_backspace, key_enter},
         "a",
         23,
         "a ",
         79},
        {"on row 25: a full row scrolls once", 25, 79, {'a', 'b', key_enter}, "ab", 23, "ab", 79},
        {"on row 25 short of the edge", 25, 70, {'a', key_enter}, "a", 23, "a", 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        fill_pattern();
        screen::set_text_position(c.row, c.column);
        push(c.keys);
        char buffer[16];
        toolkit::read_line(buffer, 10);
        EXPECT_STREQ(buffer, c.buffer);
        auto from = static_cast<int>(c.column) - 1;
        EXPECT_EQ(
            row_text(c.line_row_after, from, from + static_cast<int>(std::strlen(c.shown)) - 1),
            c.shown);
        EXPECT_EQ(platform::hardware_cursor.x, 0);
        EXPECT_EQ(platform::hardware_cursor.y, c.line_row_after + 1);
        ASSERT_EQ(frames().size(), c.keys.size());
        const platform::headless::Frame& last = frames().back();
        EXPECT_EQ(last.cursor.x, c.cursor_x_before_enter);
        EXPECT_EQ(last.cursor.y, c.row - 1) << "the cursor stays on the line's row";
    }
}

// Text that has filled the screen's last cell holds its wrap: the line starts at the beginning of
// the next row, which the scroll brings in, and Enter then moves one row more.
TEST_F(ReadLineEdge, AHeldWrapAtTheStartIsTakenFirst) {
    fill_pattern();
    screen::set_text_position(25, 79);
    screen::output_text("XY");
    push({'q', key_enter});
    char buffer[8];
    toolkit::read_line(buffer, 5);
    EXPECT_STREQ(buffer, "q");
    ASSERT_EQ(frames().size(), 2u);
    EXPECT_EQ(frames()[0].cursor.x, 0);
    EXPECT_EQ(frames()[0].cursor.y, 24);
    EXPECT_EQ(row_text(22, 78, 79), "XY");
    EXPECT_EQ(row_text(23, 0, 1), "q ");
    EXPECT_EQ(platform::hardware_cursor.x, 0);
    EXPECT_EQ(platform::hardware_cursor.y, 24);
}

} // namespace

namespace {

// A paste reaches only a text field: the prompt and the line reader tell the console while
// they read, and no longer once they return, so a key read after them takes no paste.
TEST_F(Keys, TextFieldsTellTheConsoleWhileTheyRead) {
    char buffer[41];
    push({'a', key_enter, 'b', key_enter, 'x'});
    toolkit::prompt_line("Name:", buffer, 40);
    toolkit::read_line(buffer, 10);
    toolkit::read_key();
    const auto& frames = platform::headless::key_frames();
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(frames[i].text_entry) << "read " << i;
    }
    EXPECT_FALSE(frames[4].text_entry);
}

} // namespace

// "Log file:" with max_len 40: the window's body is columns 15 to 65 on row 10, its frame and
// shadow reach columns 14 to 67 and rows 9 to 12.
// A click anywhere, on the window or off it, moves nothing and leaves nothing: the line is typed
// on at its end, and only Esc leaves.
TEST_F(Prompt, AClickOnTheWindowOrOffItDoesNothing) {
    struct Case {
        const char* what;
        int x, y;
    } cases[] = {
        {"on the field", 30, 10},  {"on the label", 16, 10},      {"on the frame", 14, 9},
        {"on the shadow", 67, 12}, {"left of the frame", 13, 10}, {"below the shadow", 30, 13},
        {"far away", 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        char buffer[41] = {};
        platform::headless::push_text("ab");
        platform::headless::push_click(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y));
        platform::headless::push_text("c\r");
        EXPECT_EQ(toolkit::prompt_line("Log file:", buffer, 40), 1);
        EXPECT_STREQ(buffer, "abc");
    }
}
