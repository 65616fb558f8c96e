// Where menus, boxes and the prompt go: the placement rules, case by case, before anything is
// drawn (and for the boxes, that the drawing follows them).

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/placement.h"
#include "toolkit_fixture.h"

namespace {

using platform::headless::key_frames;
using platform::headless::push_keys;

// Placement alone, without drawing: every rule that moves the body, and the cases just inside
// each rule, which it must leave alone.
TEST(MenuPlacement, MovesTheBodyOnlyWhereARuleSays) {
    struct Case {
        const char* what;
        int count;
        int text_length; // every item and the title
        int16_t border;
        int16_t col, row;
        std::vector<int> want; // maxlen, width, col, row, right, bottom
    };
    const Case cases[] = {
        {"centred on column 39, rows around 12", 3, 8, 1, -1, -1, {8, 9, 35, 11, 44, 13}},
        {"an even width centres the same way", 3, 9, 1, -1, -1, {9, 10, 34, 11, 44, 13}},
        {"21 items from row 2", 21, 7, 1, -1, -1, {7, 8, 35, 2, 43, 22}},
        {"22 items from row 1", 22, 7, 1, -1, -1, {7, 8, 35, 1, 43, 22}},
        {"right on 78 stays", 3, 19, 1, 58, 5, {19, 20, 58, 5, 78, 7}},
        {"right past 78 comes back to 78", 3, 19, 1, 59, 5, {19, 20, 58, 5, 78, 7}},
        {"far right comes back to 78", 3, 7, 1, 32767, 5, {7, 8, 70, 5, 78, 7}},
        {"a border keeps col and row 0 off the edge", 5, 7, 1, 0, 0, {7, 8, 1, 1, 9, 5}},
        {"col and row 1 with a border stay", 5, 7, 2, 1, 1, {7, 8, 1, 1, 9, 5}},
        {"without a border col and row 0 stay", 5, 7, 0, 0, 0, {7, 8, 0, 0, 8, 4}},
        {"negative col and row become 0", 3, 7, 0, -5, -7, {7, 8, 0, 0, 8, 2}},
        {"row 22 stays", 3, 7, 1, 10, 22, {7, 8, 10, 22, 18, 22}},
        {"a row below 22 becomes 22", 3, 7, 1, 10, 23, {7, 8, 10, 22, 18, 22}},
        {"a long list ends on row 22", 30, 7, 1, 5, 3, {7, 8, 5, 3, 13, 22}},
        {"framed texts are cut to 75", 1, 76, 1, -1, -1, {75, 76, 1, 12, 77, 12}},
        {"framed 75 is kept", 1, 75, 1, -1, -1, {75, 76, 1, 12, 77, 12}},
        {"bare texts are cut to 77", 1, 78, 0, -1, -1, {77, 78, 0, 12, 78, 12}},
        {"bare 77 is kept", 1, 77, 0, -1, -1, {77, 78, 0, 12, 78, 12}},
        {"no items: one blank row", 0, 5, 1, -1, -1, {5, 6, 36, 12, 42, 12}},
        {"a count below 0 is none", -3, 5, 1, -1, -1, {5, 6, 36, 12, 42, 12}},
        {"a count past the table reads the table", 600, 7, 1, -1, -1, {7, 8, 35, 1, 43, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text(static_cast<size_t>(c.text_length), 't');
        toolkit::MenuDef menu{};
        menu.count = static_cast<int16_t>(c.count);
        menu.items.fill(text.c_str());
        menu.border = c.border;
        menu.title = text.c_str();
        toolkit::internal::MenuPlacement g = toolkit::internal::place_menu(menu, c.col, c.row);
        EXPECT_EQ((std::vector<int>{g.maxlen, g.width, g.col, g.row, g.right, g.bottom}), c.want);
        EXPECT_EQ(g.count, std::clamp(c.count, 0, toolkit::menu_max_items));
    }
}

// The longest text decides the width, whether it is an item or the title; a missing text counts
// as empty.
TEST(MenuPlacement, TheLongestTextSetsTheWidth) {
    toolkit::MenuDef menu{};
    menu.count = 3;
    menu.items[0] = "four";
    menu.items[1] = nullptr;
    menu.items[2] = "seven..";
    menu.items[3] = "not counted: past the count";
    menu.border = 1;
    for (const char* title : {"", "a ten char", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(title != nullptr ? title : "null title");
        menu.title = title;
        int want = title != nullptr && std::strlen(title) == 10 ? 10 : 7;
        EXPECT_EQ(toolkit::internal::place_menu(menu, -1, -1).maxlen, want);
    }
}
// The prompt's body is centred and moved left until its frame and shadow fit; past that the field
// is cut to no less than half the row, and then the label gives way.
TEST(PromptLayout, CutsTheFieldThenTheLabelToFitTheRow) {
    struct Case {
        const char* what;
        int label_length, max_len;
        std::vector<int> want; // label_length, field_length, left, right
    };
    const Case cases[] = {
        {"the editor's prompt is centred", 9, 40, {9, 40, 15, 65}},
        {"73 fits centred", 18, 55, {18, 55, 3, 77}},
        {"74 moves one column left", 19, 55, {19, 55, 2, 77}},
        {"75 moves to the left edge", 20, 55, {20, 55, 1, 77}},
        {"76 cuts the field", 20, 56, {20, 55, 1, 77}},
        {"a long field beside a short label", 4, 200, {4, 71, 1, 77}},
        {"a long label keeps half the row for the field", 70, 40, {38, 37, 1, 77}},
        {"both far too long", 300, 32767, {38, 37, 1, 77}},
        {"no label", 0, 200, {0, 75, 1, 77}},
        {"a negative length is an empty field", 9, -5, {9, 0, 35, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toolkit::internal::PromptLayout p =
            toolkit::internal::lay_out_prompt(c.label_length, c.max_len);
        EXPECT_EQ((std::vector<int>{p.label_length, p.field_length, p.left, p.right}), c.want);
        EXPECT_EQ(p.right, p.left + p.label_length + 1 + p.field_length);
    }
}

uint16_t make(unsigned char c, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | c);
}

using BoxPlacement = ScreenTest;

// Every placement, however far off the screen it asks to be, puts the box with its frame and
// shadow on the screen, leaves a placement that already fits where it was asked, draws the body
// where the placement says, and gives back every cell it drew on.
TEST_F(BoxPlacement, AnyPlacementStaysOnTheScreen) {
    struct Ask {
        int length, col, row, style, shadow;
    };
    std::vector<Ask> asks;
    for (int length : {0, 1, 20, 73, 76, 79, 200}) {
        for (int col : {-32768, -5, -1, 0, 1, 40, 78, 79, 80, 300, 32767}) {
            for (int row : {-32768, -2, -1, 0, 1, 22, 23, 24, 25, 32767}) {
                for (int style : {0, 1, 2}) {
                    for (int shadow : {0, 1}) {
                        asks.push_back({length, col, row, style, shadow});
                    }
                }
            }
        }
    }
    for (const auto& [length, col, row, style, shadow] : asks) {
        std::string text(static_cast<size_t>(length), 'q');
        SCOPED_TRACE("length " + std::to_string(length) + " col " + std::to_string(col) + " row " +
                     std::to_string(row) + " style " + std::to_string(style) + " shadow " +
                     std::to_string(shadow));
        auto b = toolkit::internal::place_box(
            length, static_cast<int16_t>(col), static_cast<int16_t>(row), 10,
            static_cast<int16_t>(style), static_cast<int16_t>(shadow));
        ASSERT_GE(b.col - b.reach.left, 0);
        ASSERT_LE(b.right + b.reach.right, 79);
        ASSERT_GE(b.row - b.reach.top, 0);
        ASSERT_LE(b.row + b.reach.bottom, 24);
        ASSERT_EQ(b.right, b.col + b.length + 1);
        bool fits = length <= 73 && col >= 1 && col + length + 3 <= 77;
        if (fits) {
            ASSERT_EQ(b.col, col) << "a box that fits is not moved";
            ASSERT_EQ(b.length, length);
        }
        if (row >= 1 && row <= 22) {
            ASSERT_EQ(b.row, row);
        }

        FreshScreen fresh(*this);
        fill_pattern();
        const platform::TextBuffer before = platform::colour_buffer;
        push_keys({'y'});
        toolkit::confirm_box(text.c_str(), static_cast<int16_t>(col), static_cast<int16_t>(row),
                             static_cast<int16_t>(style), static_cast<int16_t>(shadow),
                             &menu_colours);
        ASSERT_EQ(platform::colour_buffer, before);
        const auto& shown = key_frames().at(0).cells;
        ASSERT_EQ(at(shown, b.col, b.row), make(' ', body_attribute));
        ASSERT_EQ(at(shown, b.right, b.row), make(' ', body_attribute));
    }
}

} // namespace
