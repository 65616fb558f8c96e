// Every toolkit operation that draws and takes its drawing away again leaves the cursor exactly as
// it found it: the same cell, the same visibility, and a wrap held after the screen's last cell
// still held, so the caller's next character goes where it would have gone.

#include <string>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using toolkit::key_enter;

// The test queues `keys` before it calls `run` and demands that none is left over, so the list
// must match exactly what the operation reads. `run` is a plain function pointer, so its lambda
// cannot capture anything.
struct Operation {
    const char* what;
    std::vector<uint16_t> keys;
    void (*run)();
};

// Built on the first call and kept in a static, so the address given to the toolkit stays valid
// while a menu is left open between two calls.
const toolkit::MenuDef& three_items() {
    static const toolkit::MenuDef menu = [] {
        toolkit::MenuDef m{};
        m.count = 3;
        m.items[0] = "One";
        m.items[1] = "Two";
        m.items[2] = "Three";
        m.scheme = &menu_colours;
        m.border = 1;
        m.shadow = 1;
        m.title = "Menu";
        return m;
    }();
    return menu;
}

const Operation operations[] = {
    {"a window opened and closed",
     {},
     [] {
         toolkit::open_window(1, 1, "Window", &menu_colours, 10, 5, 40, 12);
         toolkit::close_window();
     }},
    {"a menu that closes itself",
     {key_enter},
     [] { toolkit::popup_menu(&three_items(), -1, -1, 1, 0); }},
    {"a menu left open, then closed",
     {key_enter},
     [] {
         // The fourth argument is 0 here but 1 in the entry above; with 0 the window stays after
         // Enter, so the operation has to close it.
         toolkit::popup_menu(&three_items(), 5, 5, 0, 0);
         toolkit::close_window();
     }},
    {"a menu opened without a key, then closed",
     {},
     [] {
         toolkit::open_menu(&three_items(), 5, 5, 0);
         toolkit::close_window();
     }},
    {"a prompt",
     {'a', key_enter},
     [] {
         // One byte more than the limit of 10, as room for the closing NUL.
         char buffer[11];
         toolkit::prompt_line("Name:", buffer, 10);
     }},
    {"a confirm box", {'y'}, [] { toolkit::confirm_box("Sure?", -1, -1, 2, 1, &menu_colours); }},
    {"a message box", {'k'}, [] { toolkit::message_box("Done"); }},
    {"the pick list",
     {key_enter},
     [] {
         toolkit::pick_list_add("first");
         toolkit::pick_list_add("second");
         toolkit::pick_list_choose("Pick");
     }},
};

using Cursor = ToolkitTest;

TEST_F(Cursor, EveryOperationLeavesItAsFound) {
    for (const Operation& op : operations) {
        for (bool held_wrap : {false, true}) {
            for (bool visible : {false, true}) {
                SCOPED_TRACE(std::string(op.what) + (held_wrap ? ", wrap held" : ", at (7, 33)") +
                             (visible ? ", shown" : ", hidden"));
                FreshScreen fresh(*this);
                fill_pattern();
                toolkit::prompt_scheme = menu_colours;
                if (held_wrap) {
                    // Positions count from 1 here: A and B fill columns 79 and 80 of row 25, the
                    // last two cells, and the wrap stays pending instead of scrolling.
                    screen::set_text_position(25, 79);
                    screen::output_text("AB");
                } else {
                    screen::set_text_position(7, 33);
                }
                screen::display_cursor(visible ? 1 : 0);
                const screen::CursorState want = screen::get_cursor_state();
                // Stops the test if the setup missed the intended state, since the comparisons
                // below would then prove nothing about a held wrap.
                ASSERT_EQ(want.wrap_held, held_wrap);
                for (uint16_t k : op.keys) {
                    platform::headless::push_key(k);
                }
                op.run();
                EXPECT_EQ(platform::headless::codes_left(), 0u);
                screen::CursorState now = screen::get_cursor_state();
                EXPECT_EQ(now.position.row, want.position.row);
                EXPECT_EQ(now.position.column, want.position.column);
                EXPECT_EQ(now.wrap_held, want.wrap_held);
                EXPECT_EQ(platform::hardware_cursor.visible, visible);
                if (held_wrap) {
                    // The flag alone does not show that the wrap still works. C must scroll the
                    // screen, which moves AB from row 24 to row 23, counted from 0, and then land
                    // in column 0 of row 24.
                    screen::output_text("C");
                    EXPECT_EQ(row_text(23, 78, 79), "AB") << "the next character wrapped";
                    EXPECT_EQ(row_text(24, 0, 0), "C");
                }
            }
        }
    }
}

} // namespace
