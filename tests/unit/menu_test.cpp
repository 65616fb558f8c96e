/*
 * Menus and the highlight bar are driven here by scripted input: a test queues its keys or mouse
 * steps, makes one blocking call, then studies what it left. The queue has to be filled before the
 * call and has to hold whatever ends it, as nothing can be added while the call waits. While it
 * runs, one frame is recorded per input read, so frames() shows the screen as it stood before each
 * key took effect. A Snapshot taken before the call serves afterwards to show that the screen was
 * given back. The helpers turn a frame into the body's bounds, the bar's rows or the item numbers
 * on view, which the cases state as plain numbers.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/placement.h"
#include "toolkit_fixture.h"

namespace {

using platform::headless::Frame;
using toolkit::key_down;
using toolkit::key_end;
using toolkit::key_enter;
using toolkit::key_esc;
using toolkit::key_home;
using toolkit::key_page_down;
using toolkit::key_page_up;
using toolkit::key_up;

// A MenuDef with the texts it points to; not to be copied once built.
struct TestMenu {
    // def.items and def.title hold raw pointers into these strings, so the strings must not be
    // changed or destroyed while a menu call still uses def.
    std::vector<std::string> texts;
    std::string title;
    toolkit::MenuDef def{};

    // The pointers are taken in the constructor's body, once both arguments have been moved into
    // the members; taken from the parameters they would dangle as soon as the constructor
    // returned.
    TestMenu(std::vector<std::string> items, std::string menu_title, int16_t border,
             int16_t shadow = 1)
        : texts(std::move(items)), title(std::move(menu_title)) {
        // The count covers the whole list while the loop below stops at the table's size, so a
        // longer list gives a count larger than the number of filled entries.
        def.count = static_cast<int16_t>(texts.size());
        for (size_t i = 0; i < texts.size() && i < def.items.size(); ++i) {
            def.items[i] = texts[i].c_str();
        }
        def.scheme = &menu_colours;
        def.border = border;
        def.shadow = shadow;
        def.title = title.c_str();
    }
    // A copied def would still point at the first object's strings, and even a move could break
    // it, since a short std::string may keep its characters inside the object itself.
    TestMenu(const TestMenu&) = delete;
    TestMenu& operator=(const TestMenu&) = delete;
};

// "Item 00", "Item 01", ...: seven characters each.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        // Two digits keep the texts seven characters long up to item 99, and shown() relies on
        // that width when it reads the numbers back from the screen.
        char text[16];
        std::snprintf(text, sizeof text, "Item %02d", i);
        items.emplace_back(text);
    }
    return items;
}

// Bounds are 0-based screen cells and inclusive: {35, 11, 44, 13} is 10 columns by 3 rows.
struct Body {
    int col, row, right, bottom;
};

// The body of the menu in `frame`: the cells in body or highlight colours, on a screen whose
// other cells (blanks, shadow, frame) are in neither.
Body body_in(const Frame& frame) {
    // The bounds start inside out, so the first matching cell sets all four of them. With no match
    // the result stays {80, 25, -1, -1}, which equals no expected body and makes the comparison
    // fail.
    Body b{80, 25, -1, -1};
    for (int y = 0; y < platform::screen_rows; ++y) {
        for (int x = 0; x < platform::screen_cols; ++x) {
            unsigned a = at(frame.cells, x, y) >> 8;
            if (a == body_attribute || a == highlight_attribute) {
                b = {std::min(b.col, x), std::min(b.row, y), std::max(b.right, x),
                     std::max(b.bottom, y)};
            }
        }
    }
    return b;
}

// The rows of `frame` whose cell `col` is in the highlight colours.
std::vector<int> bar_rows(const Frame& frame, int col) {
    // Only the one column is examined, so col has to lie within the body. An empty result means
    // that no bar crosses it.
    std::vector<int> rows;
    for (int y = 0; y < platform::screen_rows; ++y) {
        if ((at(frame.cells, col, y) >> 8) == highlight_attribute) {
            rows.push_back(y);
        }
    }
    return rows;
}

using Menu = ToolkitTest;

// The expected bodies follow from a few sums. The width is the longest text or title plus 2, and a
// centred body starts at (80 - width) / 2 and (25 - rows) / 2, rounded down: "A longer title"
// gives 14 + 2 = 16 columns from 32 to 47, and six items start on row 9. Bodies end at the latest
// on column 78 and row 22, so 19 characters asked for at column 70 take 21 cells from 58 to 78,
// and three items asked for at row 30 show one row.
TEST_F(Menu, PlacesItsBody) {
    struct Case {
        const char* what;
        std::vector<std::string> items;
        const char* title;
        int16_t border;
        // -1 centres the menu in that direction; other values are a wanted position, which is
        // pulled back onto the screen where needed.
        int16_t col, row;
        Body body;
    };
    // One case keeps a bare pointer to this text as its title, so the string has to be declared
    // before the table and outlive it.
    const std::string line_100(100, 'x');
    const std::string text_19(19, 'n');
    const Case cases[] = {
        {"three items under an 8-character title",
         {"Alpha", "Beta", "Gamma"},
         "Eight ch",
         1,
         -1,
         -1,
         {35, 11, 44, 13}},
        {"the same without a border",
         {"Alpha", "Beta", "Gamma"},
         "Eight ch",
         0,
         -1,
         -1,
         {35, 11, 44, 13}},
        {"an unshown title still sets the width",
         {"A", "B"},
         "A longer title",
         0,
         -1,
         -1,
         {32, 11, 47, 12}},
        {"six items on rows 9 to 14", numbered(6), "", 1, -1, -1, {35, 9, 43, 14}},
        {"21 items on rows 2 to 22", numbered(21), "", 1, -1, -1, {35, 2, 43, 22}},
        {"22 items on rows 1 to 22", numbered(22), "", 1, -1, -1, {35, 1, 43, 22}},
        {"40 items on rows 1 to 22", numbered(40), "", 1, -1, -1, {35, 1, 43, 22}},
        {"col 70 with width 20 moves to 58", {text_19}, "", 1, 70, 5, {58, 5, 78, 5}},
        {"a border moves col and row 0 to 1", numbered(5), "", 1, 0, 0, {1, 1, 9, 5}},
        {"a border at row 0 still ends on row 22", numbered(30), "", 2, 0, 0, {1, 1, 9, 22}},
        {"no border keeps col and row 0", numbered(5), "", 0, 0, 0, {0, 0, 8, 4}},
        {"a row above 22 becomes 22", numbered(3), "", 1, 10, 30, {10, 22, 18, 22}},
        {"negative col and row become 0", numbered(3), "", 0, -5, -7, {0, 0, 8, 2}},
        {"col past the screen comes back to end on 78",
         numbered(3),
         "",
         1,
         32767,
         4,
         {70, 4, 78, 6}},
        {"longer texts are cut, framed", {line_100}, line_100.c_str(), 1, -1, -1, {1, 12, 77, 12}},
        {"longer texts are cut, bare", {line_100}, "", 0, -1, -1, {0, 12, 78, 12}},
        {"a line break in an item stays on its row",
         {"Line\nbreak"},
         "",
         1,
         10,
         10,
         {10, 10, 21, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own screen and its own record of frames, which is why the frame count
        // below is 1 and not the number of cases run so far.
        FreshScreen fresh(*this);
        TestMenu menu(c.items, c.title, c.border);
        Snapshot before = snapshot();
        // Enter is the only key, so the single frame shows the menu as first drawn, with nothing
        // moved yet.
        platform::headless::push_key(key_enter);
        EXPECT_EQ(toolkit::popup_menu(&menu.def, c.col, c.row, 1, 0), 0);
        EXPECT_EQ(differences(before), "");
        ASSERT_EQ(frames().size(), 1u);
        const Frame& frame = frames()[0];
        Body b = body_in(frame);
        // The two Body values are compared as vectors because Body has no equality operator, and a
        // vector is also printed element by element when the check fails.
        EXPECT_EQ((std::vector<int>{b.col, b.row, b.right, b.bottom}),
                  (std::vector<int>{c.body.col, c.body.row, c.body.right, c.body.bottom}));
        EXPECT_EQ(bar_rows(frame, b.col), std::vector<int>{b.row});
        if (c.border != 0) {
            EXPECT_EQ(at(frame.cells, b.col - 1, b.row - 1) >> 8, frame_attribute);
            EXPECT_EQ(at(frame.cells, b.right + 1, b.bottom + 1) >> 8, frame_attribute);
        }
        // With a border, the rectangle allowed to change is the body plus one cell of frame on the
        // left and above, and frame plus shadow, two cells, on the right and below.
        EXPECT_EQ(
            changed_outside(frame.cells, before, b.col - 1, b.row - 1, b.right + 2, b.bottom + 2),
            0);
    }
}

// The same menu is checked in two planes, characters and background colours, because a cell can be
// right in one and wrong in the other. The title with a blank on either side takes 1 + 8 + 1 = 10
// cells and exactly fills the frame's top between its corners. Trailing blanks in the expected
// text count.
TEST_F(Menu, DrawsTheThreeItemExample) {
    TestMenu menu({"Alpha", "Beta", "Gamma"}, "Eight ch", 1);
    platform::headless::push_key(key_enter);
    toolkit::popup_menu(&menu.def, -1, -1, 1, 0);
    EXPECT_EQ(text_plane(frames()[0].cells, 34, 10, 46, 15), R"(
┌ Eight ch ┐ 
│ Alpha    │ 
│ Beta     │ 
│ Gamma    │ 
└──────────┘ 
             
)");
    EXPECT_EQ(colour_plane(frames()[0].cells, Plane::background, 34, 10, 47, 15), R"(
77777777777700
74444444444700
71111111111700
71111111111700
77777777777700
00000000000000
)");
}

// Moving the bar, the bar is the only change between two key waits: only the attributes of the
// old and the new row's body cells.
void expect_only_the_bar_moved(const Frame& was, const Frame& now, int col, int right) {
    // A cell holds its attribute in the high byte and its character in the low byte, so a moved
    // bar may alter only high bytes. Rows are not limited here; the callers compare bar_rows for
    // that.
    for (int y = 0; y < platform::screen_rows; ++y) {
        for (int x = 0; x < platform::screen_cols; ++x) {
            uint16_t a = at(was.cells, x, y);
            uint16_t b = at(now.cells, x, y);
            if (a == b) {
                continue;
            }
            EXPECT_EQ(a & 0xFF, b & 0xFF) << "character changed at " << x << ", " << y;
            EXPECT_TRUE(x >= col && x <= right) << "outside the body at " << x << ", " << y;
        }
    }
}

TEST_F(Menu, KeysMoveTheBarWithoutWrapAndEndOnEnterOrEsc) {
    struct Case {
        const char* what;
        // Out-of-range values are clamped to the first or last item rather than rejected, so for
        // three items -50 acts as 0 and 99 as 2.
        int16_t initial;
        std::vector<uint16_t> keys;
        int16_t result;
        // The row of the bar at the last key wait, 11 plus the item's index. It is given apart
        // from the result because Esc returns -1 wherever the bar stands: Down then Esc gives -1
        // with the bar on row 12.
        int last_bar_row;
    };
    constexpr uint16_t key_right = 0x4D00;
    const Case cases[] = {
        {"Enter takes the first", 0, {key_enter}, 0, 11},
        {"initial -1 is the first", -1, {key_enter}, 0, 11},
        {"initial below -1 is the first", -50, {key_enter}, 0, 11},
        {"initial at count is the last", 3, {key_enter}, 2, 13},
        {"initial far past the end is the last", 99, {key_enter}, 2, 13},
        {"Down then Enter", 0, {key_down, key_enter}, 1, 12},
        {"Up on the first changes nothing", 0, {key_up, key_up, key_enter}, 0, 11},
        {"Down on the last changes nothing", 2, {key_down, key_down, key_enter}, 2, 13},
        {"down to the end and one back",
         0,
         {key_down, key_down, key_down, key_up, key_enter},
         1,
         12},
        {"End takes the last", 0, {key_end, key_enter}, 2, 13},
        {"Home after End takes the first", 0, {key_end, key_home, key_enter}, 0, 11},
        {"PgDn in a short menu stops on the last", 0, {key_page_down, key_enter}, 2, 13},
        {"PgUp in a short menu stops on the first", 2, {key_page_up, key_enter}, 0, 11},
        {"Home on the first and End on the last change nothing",
         0,
         {key_home, key_down, key_down, key_end, key_enter},
         2,
         13},
        {"Esc after moving", 0, {key_down, key_esc}, -1, 12},
        {"Esc on the last", 2, {key_esc}, -1, 13},
        {"other keys change nothing",
         0,
         {'x', ' ', key_right, 0x4B00, 9, key_down, key_enter},
         1,
         12},
    };
    // The menu hides the cursor while it waits, so both starting states are run to show that it
    // returns to the one it found instead of always showing or always hiding it.
    for (bool visible : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (visible ? ", cursor shown" : ", cursor hidden"));
            FreshScreen fresh(*this);
            TestMenu menu({"Alpha", "Beta", "Gamma"}, "Eight ch", 1);
            fill_pattern();
            // Positions here are 1-based row and column, so this is cell (59, 3), well clear of
            // the menu on rows 10 to 15.
            screen::set_text_position(4, 60);
            screen::display_cursor(visible ? 1 : 0);
            Snapshot before = snapshot();
            for (uint16_t k : c.keys) {
                platform::headless::push_key(k);
            }
            EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 1, c.initial), c.result);
            EXPECT_EQ(differences(before), "");
            EXPECT_EQ(toolkit::window_stack.depth, 0);
            EXPECT_EQ(platform::headless::codes_left(), 0u);
            // Keys that do nothing are counted too: each one is read and leads to another wait.
            // Frame i is therefore the screen before key i acts, and its difference from frame i -
            // 1 is the work of key i - 1.
            ASSERT_EQ(frames().size(), c.keys.size());
            for (size_t i = 0; i < frames().size(); ++i) {
                EXPECT_FALSE(frames()[i].cursor.visible);
                // Column 35 is the body's first column. Exactly one highlighted row in each frame
                // means that the old row was restored before the next wait began.
                EXPECT_EQ(bar_rows(frames()[i], 35).size(), 1u) << "frame " << i;
                if (i > 0) {
                    expect_only_the_bar_moved(frames()[i - 1], frames()[i], 35, 44);
                }
            }
            EXPECT_EQ(bar_rows(frames().back(), 35), std::vector<int>{c.last_bar_row});
            EXPECT_EQ(current_attribute(), body_attribute) << "the body colours stay current";
        }
    }
}

// Items on the body rows 1 to 22 of a 40-item menu, as their numbers; and the bar's row.
std::vector<int> shown(const Frame& frame) {
    // The columns are those of numbered(40) centred: the body starts at 35 with a blank, and the
    // seven characters of the text follow on 36 to 42. A row that does not start with "Item "
    // becomes -1, so a damaged line shows up as a mismatch instead of an exception from std::stoi.
    // "07" is read as decimal 7.
    std::vector<int> items;
    for (int y = 1; y <= 22; ++y) {
        std::string text;
        for (int x = 36; x < 43; ++x) {
            text += static_cast<char>(at(frame.cells, x, y) & 0xFF);
        }
        items.push_back(text.rfind("Item ", 0) == 0 ? std::stoi(text.substr(5)) : -1);
    }
    return items;
}
std::vector<int> run_of(int first) {
    // A 40-item menu shows 22 lines at a time, so the expected screen is fixed by its first item:
    // run_of(9) is 9 to 30.
    std::vector<int> items;
    for (int i = first; i < first + 22; ++i) {
        items.push_back(i);
    }
    return items;
}

// The bar first crosses the body without scrolling and then takes one step past its edge, in both
// directions. Each edge step must shift the list by one line and leave the bar on its row.
TEST_F(Menu, ScrollsALongListALineAtATime) {
    TestMenu menu(numbered(40), "", 1);
    fill_pattern();
    Snapshot before = snapshot();
    std::vector<uint16_t> keys(21, key_up); // item 30 on row 22 up to item 9 on row 1
    keys.push_back(key_up);                 // scrolls down: item 8 on row 1
    keys.insert(keys.end(), 21, key_down);  // item 29 on row 22
    keys.push_back(key_down);               // scrolls up: item 30 on row 22
    keys.push_back(key_enter);
    for (uint16_t k : keys) {
        platform::headless::push_key(k);
    }
    EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 1, 30), 30);
    EXPECT_EQ(differences(before), "");
    ASSERT_EQ(frames().size(), keys.size());

    struct Step {
        size_t frame;
        int first_shown;
        int bar_row;
    };
    // Frame n is the screen after n keys. Opened on item 30, the list starts at 30 - 21 = 9; after
    // 21 Ups the bar is on row 1 with the list unmoved, and the 22nd brings in item 8. Frames 43
    // and 44 show the same at the bottom edge.
    const Step steps[] = {{0, 9, 22}, {21, 9, 1}, {22, 8, 1}, {43, 8, 22}, {44, 9, 22}};
    for (const Step& s : steps) {
        SCOPED_TRACE("frame " + std::to_string(s.frame));
        EXPECT_EQ(shown(frames()[s.frame]), run_of(s.first_shown));
        EXPECT_EQ(bar_rows(frames()[s.frame], 35), std::vector<int>{s.bar_row});
    }
    for (size_t i = 1; i < frames().size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // Only the cells of the earlier frame are needed for this comparison, so the rest of the
        // Snapshot is left empty. Comparing neighbouring frames catches a scroll that drags a
        // piece of the frame along, even if a later one were to put it back.
        Snapshot was{frames()[i - 1].cells, {}};
        EXPECT_EQ(changed_outside(frames()[i].cells, was, 35, 1, 43, 22), 0)
            << "a scroll stays inside the body";
    }
}

// Home, End, PgUp and PgDn on a list that scrolls: each lands where as many presses of Up or Down
// would (PgUp and PgDn a body's height of 22, Home and End all the way), and leaves exactly the
// screen those presses leave; a scroll never reaches outside the body.
TEST_F(Menu, HomeEndAndPageKeysMoveAsThatManyUpsAndDowns) {
    struct Case {
        const char* what;
        int16_t initial;
        std::vector<uint16_t> keys;
        // The net move after clamping to items 0 to 39. PgDn twice from 0 would be 44 but stops at
        // 39, and a move there and back is 0.
        int steps; // the same move in presses of Down (negative: Up)
        int first_shown;
        int bar_row;
    };
    const Case cases[] = {
        {"PgDn from the first row", 0, {key_page_down}, 22, 1, 22},
        {"PgDn from mid-body", 10, {key_page_down}, 22, 11, 22},
        {"PgDn twice stops on the last", 0, {key_page_down, key_page_down}, 39, 18, 22},
        {"PgUp from the last row", 30, {key_page_up}, -22, 8, 1},
        {"PgUp twice stops on the first", 30, {key_page_up, key_page_up}, -30, 0, 1},
        {"PgDn then PgUp", 5, {key_page_down, key_page_up}, 0, 5, 1},
        {"End", 0, {key_end}, 39, 18, 22},
        {"End then Home", 0, {key_end, key_home}, 0, 0, 1},
        {"Home from the middle", 25, {key_home}, -25, 0, 1},
        {"End on the last", 39, {key_end}, 0, 18, 22},
        {"Home on the first", 0, {key_home}, 0, 0, 1},
    };
    // The frame a run of `keys` then Enter leaves at the Enter, and what the menu returned.
    auto run = [this](int16_t initial, const std::vector<uint16_t>& keys) {
        // The fresh screen belongs to the run and not to the case, because one case calls this two
        // or three times and each call must start from the same pattern with no earlier frames.
        FreshScreen fresh(*this);
        TestMenu menu(numbered(40), "", 1);
        fill_pattern();
        for (uint16_t k : keys) {
            platform::headless::push_key(k);
        }
        platform::headless::push_key(key_enter);
        int16_t result = toolkit::popup_menu(&menu.def, -1, -1, 1, initial);
        for (size_t i = 1; i < frames().size(); ++i) {
            Snapshot was{frames()[i - 1].cells, {}};
            EXPECT_EQ(changed_outside(frames()[i].cells, was, 35, 1, 43, 22), 0)
                << "a move stays inside the body, frame " << i;
        }
        // This is a copy because the caller goes on to compare it after another run has recorded
        // frames of its own.
        Frame last = frames().back();
        return std::pair{last, result};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // For PgUp from item 30 this is 30 - 22 = 8, which is also the first item on view, as the
        // bar ends on row 1.
        int expected = std::clamp(c.initial + c.steps, 0, 39);
        auto [frame, result] = run(c.initial, c.keys);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(shown(frame), run_of(c.first_shown));
        EXPECT_EQ(bar_rows(frame, 35), std::vector<int>{c.bar_row});

        // These are enough when the keys all push the same way, since repeated Ups or Downs pass
        // through the same scroll positions as the longer jumps.
        std::vector<uint16_t> presses(static_cast<size_t>(std::abs(c.steps)),
                                      c.steps < 0 ? key_up : key_down);
        // With two different keys the net move can be 0, and no presses at all would never scroll
        // the list, while the keys do. The way out is therefore measured by a run of its own.
        if (c.keys.size() == 2 && c.keys[0] != c.keys[1]) {
            // There and back: the first key's presses, then the second's.
            auto [there, went] = run(c.initial, {c.keys[0]});
            // For PgDn then PgUp from item 5, went is 27, so out is 22 and gives 22 Downs;
            // expected - went is 5 - 27 = -22 and adds 22 Ups.
            int out = went - c.initial;
            presses.assign(static_cast<size_t>(std::abs(out)), out < 0 ? key_up : key_down);
            presses.insert(presses.end(), static_cast<size_t>(std::abs(expected - went)),
                           expected < went ? key_up : key_down);
        }
        auto [by_presses, pressed_result] = run(c.initial, presses);
        EXPECT_EQ(pressed_result, result);
        // Whole cells are compared, so the lines, their colours, the frame and the background
        // around the menu must all agree, not only the chosen item.
        EXPECT_EQ(frame.cells, by_presses.cells) << "not the screen Up and Down leave";
    }
}

// With close_after 0 the choice is returned while the window stays on the stack, and the caller
// owes one close_window. The bar is gone and the cursor is back in its earlier state by then,
// although the menu is still on the screen.
TEST_F(Menu, CloseAfterZeroLeavesTheWindowForTheCaller) {
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible ? "cursor shown" : "cursor hidden");
        FreshScreen fresh(*this);
        TestMenu menu(numbered(40), "List", 1);
        fill_pattern();
        screen::set_text_position(20, 5);
        screen::display_cursor(visible ? 1 : 0);
        Snapshot before = snapshot();
        platform::headless::push_keys({key_down, key_enter});
        // Item 30 starts on the last body row, so the single Down has to scroll: the result is 31
        // and the list then begins at 31 - 21 = 10.
        EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 0, 30), 31);
        EXPECT_EQ(toolkit::window_stack.depth, 1);
        EXPECT_EQ(platform::hardware_cursor.visible, visible);
        // No key is read after Enter, so no recorded frame shows what the menu leaves behind. The
        // live screen is wrapped in a Frame instead, so that shown and bar_rows can read it.
        Frame now{platform::visible_buffer(), platform::hardware_cursor, 3};
        EXPECT_EQ(shown(now), run_of(10)) << "the lines as last scrolled";
        EXPECT_TRUE(bar_rows(now, 35).empty()) << "and no bar";
        toolkit::close_window();
        EXPECT_EQ(differences(before), "");
    }
}

// At either end of a list long enough to scroll, a key past the end changes nothing: no scroll,
// no redraw, the bar where it was.
TEST_F(Menu, UpOnTheFirstAndDownOnTheLastOfAScrollingList) {
    struct Case {
        const char* what;
        int16_t initial;
        uint16_t key;
        int first_shown;
        int bar_row;
    };
    const Case cases[] = {
        {"Up on item 0", 0, key_up, 0, 1},
        {"Down on item 39", 39, key_down, 18, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        TestMenu menu(numbered(40), "", 1);
        // The key is pressed twice, so a change that the second press would undo or add to is
        // caught as well; frames 1 and 2 are both held against frame 0, the screen before the
        // first press.
        platform::headless::push_keys({c.key, c.key, key_enter});
        EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 1, c.initial), c.initial);
        ASSERT_EQ(frames().size(), 3u);
        EXPECT_EQ(shown(frames()[0]), run_of(c.first_shown));
        EXPECT_EQ(bar_rows(frames()[0], 35), std::vector<int>{c.bar_row});
        EXPECT_EQ(frames()[1].cells, frames()[0].cells);
        EXPECT_EQ(frames()[2].cells, frames()[0].cells);
    }
}

// open_menu draws what popup_menu shows at its first key, but for the bar: the same window, the
// same lines scrolled to the same item, and what an Esc leaves open. Nothing else moves, and its
// close_window gives the screen back.
TEST_F(Menu, OpenMenuDrawsWhatPopupMenuShowsAtItsFirstKey) {
    struct Case {
        const char* what;
        std::vector<std::string> items;
        int16_t border, shadow;
        int16_t col, row, initial;
    };
    const Case cases[] = {
        {"three items, centred", {"Alpha", "Beta", "Gamma"}, 1, 1, -1, -1, 1},
        {"a long list scrolled to item 30", numbered(40), 2, 1, -1, -1, 30},
        {"an initial past the end", numbered(30), 1, 1, 5, 3, 99},
        {"bare, at the corner, no shadow", numbered(4), 0, 0, 0, 0, 0},
        {"pushed back from the right edge", {std::string(30, 'w')}, 1, 1, 70, 20, 0},
        {"no items", {}, 1, 1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        TestMenu menu(c.items, "Title", c.border, c.shadow);
        fill_pattern();
        screen::set_text_position(4, 60);
        Snapshot before = snapshot();

        toolkit::open_menu(&menu.def, c.col, c.row, c.initial);
        // A copy of the screen is kept, since close_window is about to wipe the menu off it.
        const platform::TextBuffer opened = platform::visible_buffer();
        EXPECT_EQ(toolkit::window_stack.depth, 1);
        EXPECT_TRUE(frames().empty()) << "no key read";
        toolkit::close_window();
        EXPECT_EQ(differences(before), "");

        // A menu without items reads no key, so an Esc queued for it would stay in the queue.
        if (!c.items.empty()) {
            platform::headless::push_key(key_esc);
        }
        EXPECT_EQ(toolkit::popup_menu(&menu.def, c.col, c.row, 0, c.initial), -1);
        EXPECT_EQ(platform::visible_buffer(), opened) << "what Esc leaves open";
        if (!c.items.empty()) {
            ASSERT_EQ(frames().size(), 1u);
            // The bar: one whole body row recoloured, its characters kept.
            const Frame& first_key = frames()[0];
            // The body's bounds come from place_menu, so the cases need not repeat them, and the
            // bar can be checked against any position, border or width in the table.
            toolkit::internal::MenuPlacement g =
                toolkit::internal::place_menu(menu.def, c.col, c.row);
            // Changed cells are counted per row, so that a bar covering only part of its row can
            // be told from a full one.
            std::vector<int> bar_cells_per_row(platform::screen_rows, 0);
            for (int y = 0; y < platform::screen_rows; ++y) {
                for (int x = 0; x < platform::screen_cols; ++x) {
                    uint16_t drawn = at(opened, x, y);
                    uint16_t shown = at(first_key.cells, x, y);
                    if (drawn != shown) {
                        EXPECT_EQ(shown, (drawn & 0xFF) | (highlight_attribute << 8))
                            << "at " << x << ", " << y;
                        EXPECT_TRUE(x >= g.col && x <= g.right) << "at " << x << ", " << y;
                        ++bar_cells_per_row[static_cast<size_t>(y)];
                    }
                }
            }
            int bar_rows_seen = 0;
            for (int y = 0; y < platform::screen_rows; ++y) {
                int cells = bar_cells_per_row[static_cast<size_t>(y)];
                // For the three items under "Title" the body is 5 + 2 = 7 columns wide, so the
                // bar's row must show exactly 7 changed cells and the other rows none.
                bool whole_body_row = y >= g.row && y <= g.bottom && cells == g.right - g.col + 1;
                EXPECT_TRUE(cells == 0 || whole_body_row) << "row " << y;
                bar_rows_seen += cells != 0 ? 1 : 0;
            }
            EXPECT_EQ(bar_rows_seen, 1);
        }
        toolkit::close_window();
        EXPECT_EQ(differences(before), "");
    }
}

// A menu without items returns -1 at once, reading no key, and keeps its open and close paired
// like any menu: left open with close_after 0, so that the caller's close_window (which it owes
// after an Esc) takes the empty menu and not the caller's own window below it.
TEST_F(Menu, AMenuWithoutItemsPairsWithTheCallersClose) {
    for (int16_t count : {int16_t{0}, int16_t{-3}}) {
        for (int16_t close_after : {int16_t{1}, int16_t{0}}) {
            SCOPED_TRACE("count " + std::to_string(count) + ", close_after " +
                         std::to_string(close_after));
            FreshScreen fresh(*this);
            TestMenu menu({}, "Empty", 1);
            menu.def.count = count;
            fill_pattern();
            // The caller's window is opened before the snapshot, so it is part of the state that
            // has to survive, and the depth counts from 1.
            toolkit::open_window(1, 1, "Caller", &menu_colours, 5, 3, 70, 20);
            Snapshot callers = snapshot();
            EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, close_after, 0), -1);
            EXPECT_TRUE(frames().empty()) << "no key read";
            // With close_after 0 the empty menu lies above the caller's window, which makes two.
            // Had it closed itself, the close_window below would remove the caller's window and
            // the depth would end at 0.
            EXPECT_EQ(toolkit::window_stack.depth, close_after != 0 ? 1 : 2);
            if (close_after == 0) {
                EXPECT_EQ(row_text(11, 36, 42), " Empty ") << "the empty menu, on top";
                toolkit::close_window();
            }
            EXPECT_EQ(toolkit::window_stack.depth, 1);
            EXPECT_EQ(differences(callers), "");
        }
    }
}

TEST_F(Menu, ACountAboveTheTableReadsOnlyTheTable) {
    // Each entry of the table is filled, so the true last item is menu_max_items - 1. The initial
    // 32000 is clamped to it and not to 599, and one Up then gives menu_max_items - 2.
    TestMenu menu(numbered(toolkit::menu_max_items), "", 1);
    menu.def.count = 600;
    platform::headless::push_keys({key_up, key_enter});
    EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 1, 32000), toolkit::menu_max_items - 2);
}

// The bar takes no memory: with every allocation after the window's save failing, the menu
// still moves and chooses.
TEST_F(Menu, TheBarNeedsNoMemory) {
    TestMenu menu({"Alpha", "Beta", "Gamma"}, "", 1);
    fill_pattern();
    Snapshot before = snapshot();
    // The bar goes from item 0 to 1, 2 and back to 1, so it is drawn and removed several times
    // while allocations fail.
    platform::headless::push_keys({key_down, key_down, key_up, key_enter});
    platform::heap_fail_at(3); // the first allocation after the window's two
    EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 1, 0), 1);
    EXPECT_EQ(frames().size(), 4u);
    EXPECT_EQ(differences(before), "");
}

TEST_F(Menu, AFailedSaveStillRunsTheMenu) {
    TestMenu menu({"Alpha", "Beta", "Gamma"}, "", 1);
    // The very first allocation fails, so the window has no saved cells to put back. The menu must
    // still be drawn, take keys and leave the stack balanced; its lines simply remain on the
    // screen, with Beta's text starting at column 37, one past the body's edge at 36.
    platform::heap_fail_at(1);
    platform::headless::push_keys({key_down, key_enter});
    EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 1, 0), 1);
    EXPECT_EQ(toolkit::window_stack.depth, 0);
    EXPECT_EQ(row_text(12, 37, 40), "Beta") << "nothing to give back";
}

using HighlightBar = ToolkitTest;

// highlight_bar returns whichever key ends its wait, here 'q', and restores the row before
// returning. It waits for that key even when its range lies off the screen and nothing is
// recoloured.
TEST_F(HighlightBar, RecoloursTheCellsWaitsAndPutsTheRowBack) {
    struct Case {
        const char* what;
        int16_t row, left, right, bg, fg;
        // The range as it should come out after clipping, so -5 to 100 becomes 0 to 79. Where
        // nothing is drawn it is 0 to -1, an empty range that no column satisfies.
        int from, to; // the cells recoloured
        // The attribute already shifted into the high byte, background in its upper four bits: 4
        // and 15 give 0x4F00. For 16 and 16 the sum is 0x10000 + 0x1000, and 16 bits keep only
        // 0x1000.
        uint16_t colours;
    };
    const Case cases[] = {
        {"white on red", 7, 10, 30, 4, 15, 10, 30, 0x4F00},
        {"one cell", 0, 79, 79, 1, 14, 79, 79, 0x1E00},
        {"bright background sets blink", 24, 0, 79, 15, 15, 0, 79, 0xFF00},
        {"colours above 15 are cut to 16 bits", 3, 0, 5, 16, 16, 0, 5, 0x1000},
        {"cut at both edges", 12, -5, 100, 2, 0, 0, 79, 0x2000},
        {"a row below the screen", 25, 0, 79, 4, 15, 0, -1, 0},
        {"a row above the screen", -1, 0, 79, 4, 15, 0, -1, 0},
        {"right before left", 5, 40, 30, 4, 15, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        fill_pattern();
        Snapshot before = snapshot();
        platform::headless::push_key('q');
        EXPECT_EQ(toolkit::highlight_bar(c.row, c.left, c.right, c.bg, c.fg), 'q');
        EXPECT_EQ(differences(before), "") << "the row put back";
        ASSERT_EQ(frames().size(), 1u);
        for (int y = 0; y < platform::screen_rows; ++y) {
            for (int x = 0; x < platform::screen_cols; ++x) {
                uint16_t was = at(before.cells, x, y);
                bool bar = y == c.row && x >= c.from && x <= c.to;
                // The whole screen is compared, not just the bar, so a recoloured cell outside the
                // clipped range fails too. Within it the low byte, the character, must be
                // untouched.
                EXPECT_EQ(at(frames()[0].cells, x, y), bar ? (was & 0x00FF) | c.colours : was)
                    << x << ", " << y;
            }
        }
    }
}

TEST_F(HighlightBar, NeedsNoMemory) {
    fill_pattern();
    Snapshot before = snapshot();
    platform::headless::push_key('q');
    // With the first allocation failing, the row can be put back only if the bar does not depend
    // on the heap for what it restores.
    platform::heap_fail_at(1);
    EXPECT_EQ(toolkit::highlight_bar(7, 10, 30, 4, 15), 'q');
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(at(frames()[0].cells, 10, 7) >> 8, 0x4F);
    EXPECT_EQ(differences(before), "");
}

TEST_F(HighlightBar, InModeSevenWorksOnTheMonochromePage) {
    platform::reset(platform::AdapterKind::monochrome);
    screen::reset();
    // The mode asked for is 2 but a monochrome adapter answers with 7. The test stops here if it
    // does not, since the checks below read the monochrome page.
    ASSERT_EQ(toolkit::video_init(2), 7);
    platform::mono_buffer.fill(0x0741);
    platform::headless::push_key('q');
    toolkit::highlight_bar(3, 0, 1, 7, 0);
    const Frame& frame = frames()[0];
    // 0x0741 is 'A' in colour 7 on 0, and the bar turns it into 7 as background and 0 as
    // foreground. Column 2 lies just past the bar's right end and keeps its value.
    EXPECT_EQ(at(frame.cells, 0, 3), 0x7041);
    EXPECT_EQ(at(frame.cells, 2, 3), 0x0741);
    EXPECT_EQ(platform::colour_buffer, platform::blank_buffer());
    EXPECT_EQ(platform::mono_buffer[platform::cell_index(0, 3)], 0x0741);
}

} // namespace

namespace {

// One step of a script: a key, or the mouse on cell (x, y).
struct Step {
    // x and y matter only to the mouse kinds and code only to key, so a wheel step that gives no
    // position lands on cell (0, 0).
    enum Kind { key, press, release, right_press, wheel_up, wheel_down } kind;
    int x = 0;
    int y = 0;
    uint16_t code = 0;
};
Step key(uint16_t code) { return {.kind = Step::key, .code = code}; }
Step press(int x, int y) { return {.kind = Step::press, .x = x, .y = y}; }
Step release(int x, int y) { return {.kind = Step::release, .x = x, .y = y}; }

void push(const std::vector<Step>& steps) {
    using platform::MouseButton;
    for (const Step& s : steps) {
        auto x = static_cast<int16_t>(s.x);
        auto y = static_cast<int16_t>(s.y);
        switch (s.kind) {
        case Step::key:
            platform::headless::push_key(s.code);
            break;
        // The three button steps differ only in two fields: right_press alone takes the right
        // button, and release alone is sent as not pressed.
        case Step::press:
        case Step::release:
        case Step::right_press:
            platform::headless::push_mouse(
                {.x = x,
                 .y = y,
                 .button = s.kind == Step::right_press ? MouseButton::right : MouseButton::left,
                 .pressed = s.kind != Step::release,
                 .modifiers = 0});
            break;
        case Step::wheel_up:
        case Step::wheel_down:
            platform::headless::push_wheel(x, y, s.kind == Step::wheel_down);
            break;
        }
    }
}

} // namespace

// The three-item menu's body is columns 35 to 44 on rows 11 to 13 (Alpha, Beta, Gamma); its
// frame reaches from (34, 10) to (45, 14), its shadow to (46, 15).
TEST_F(Menu, TheMouseMovesTheBarAndChoosesOnReleaseOverTheSameItem) {
    // Both wheel steps sit outside the menu on purpose, one at the corner of the screen and one at
    // (70, 20), as the wheel moves the bar wherever the pointer is.
    const Step wheel_down{.kind = Step::wheel_down, .x = 0, .y = 0};
    const Step wheel_up{.kind = Step::wheel_up, .x = 70, .y = 20};
    struct Case {
        const char* what;
        int16_t initial;
        std::vector<Step> steps;
        int16_t result;
        int last_bar_row;
    };
    // A press moves the bar at once, but the choice waits for a release over the same item.
    // Pressing Beta and letting go on Gamma leaves the bar on row 12, and Enter then returns 1. A
    // release anywhere uses up the press: after one on Alpha's row, a second on Gamma chooses
    // nothing and Enter has to end the menu.
    const Case cases[] = {
        {"a click on Gamma chooses it", 0, {press(40, 13), release(40, 13)}, 2, 13},
        {"a click on an item's last cell", 0, {press(44, 12), release(44, 12)}, 1, 12},
        {"let go on another item: the bar stays where it went",
         0,
         {press(40, 12), release(40, 13), key(key_enter)},
         1,
         12},
        {"let go off the menu: nothing chosen",
         0,
         {press(40, 12), release(5, 5), key(key_esc)},
         -1,
         12},
        {"let go without a press on it: nothing", 0, {release(40, 13), key(key_enter)}, 0, 11},
        {"pressed, let go elsewhere, back: the first press is forgotten",
         0,
         {press(40, 13), release(40, 11), release(40, 13), key(key_enter)},
         2,
         13},
        {"the wheel moves the bar down, not past the last",
         0,
         {wheel_down, wheel_down, wheel_down, key(key_enter)},
         2,
         13},
        {"and up, from anywhere", 2, {wheel_up, key(key_enter)}, 1, 12},
        // Off the window a press does nothing: only Esc leaves.
        {"a press off the window does nothing", 1, {press(0, 0), key(key_enter)}, 1, 12},
        {"below the shadow is off the window", 1, {press(40, 16), key(key_esc)}, -1, 12},
        {"frame, title and shadow are the window: nothing",
         0,
         {press(34, 12), release(34, 12), press(40, 10), press(46, 15), press(45, 11),
          key(key_enter)},
         0,
         11},
        {"the right button does nothing",
         0,
         {Step{.kind = Step::right_press, .x = 40, .y = 13}, key(key_enter)},
         0,
         11},
        {"a cell past the screen is off the window", 0, {press(200, 3), key(key_enter)}, 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        TestMenu menu({"Alpha", "Beta", "Gamma"}, "Eight ch", 1);
        fill_pattern();
        Snapshot before = snapshot();
        push(c.steps);
        EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 1, c.initial), c.result);
        EXPECT_EQ(differences(before), "");
        EXPECT_EQ(platform::headless::codes_left(), 0u);
        // Mouse steps are recorded like keys, one frame for each. In a plain click the last frame
        // is the wait for the release, so it already shows the bar on the pressed item.
        ASSERT_EQ(frames().size(), c.steps.size());
        for (size_t i = 1; i < frames().size(); ++i) {
            expect_only_the_bar_moved(frames()[i - 1], frames()[i], 35, 44);
        }
        EXPECT_EQ(bar_rows(frames().back(), 35), std::vector<int>{c.last_bar_row});
    }
}

// A click is resolved through the list's current top, not its place when opened: row 1 is the
// first item on view, which is 9 at the start and 10 once the wheel has moved the bar from 30 to
// 31 and scrolled the list.
TEST_F(Menu, InAScrolledListAClickTakesTheItemShownAndTheWheelScrolls) {
    // Opened on item 30: items 9 to 30 on rows 1 to 22.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int16_t result;
    };
    const Case cases[] = {
        {"the first row shows item 9", {press(38, 1), release(38, 1)}, 9},
        {"the wheel below the last row scrolls", {{.kind = Step::wheel_down}, key(key_enter)}, 31},
        {"after the scroll a click finds the item now shown",
         {{.kind = Step::wheel_down}, press(38, 1), release(38, 1)},
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        TestMenu menu(numbered(40), "", 1);
        push(c.steps);
        EXPECT_EQ(toolkit::popup_menu(&menu.def, -1, -1, 1, 30), c.result);
    }
}

// Mouse events ahead of a key are dropped by both readers, which return the key behind them. The
// final count shows that they are gone from the queue and not kept for a later read.
TEST_F(HighlightBar, AReaderOfKeysNeverSeesTheMouse) {
    push({press(3, 3), {.kind = Step::wheel_down}, release(3, 3), key('x')});
    EXPECT_EQ(toolkit::highlight_bar(3, 0, 10, 4, 15), 'x');
    push({press(3, 3), key(key_down)});
    EXPECT_EQ(toolkit::read_key(), key_down);
    EXPECT_EQ(platform::headless::codes_left(), 0u);
}
