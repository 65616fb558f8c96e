// The C++ side of the toolkit's interface: the ready-made schemes, the scope guards, the calls
// with UTF-8 texts, the mouse left to the terminal and the question whether the screen fits.

#include <memory>
#include <stdexcept>
#include <string>

#include "toolkit_fixture.h"

namespace {

using platform::headless::push_keys;

class Conveniences : public ToolkitTest {};

// Every one of the four schemes starts at zero (black on black) and fill_schemes fills each of
// them, so that whatever a program shows first is in visible colours.
TEST_F(Conveniences, FillSchemesFillsAllFourAndNothingBefore) {
    auto colours = [](const toolkit::ColorScheme& s) {
        return std::to_string(s.frame_bg) + "," + std::to_string(s.frame_fg) + "," +
               std::to_string(s.highlight_bg) + "," + std::to_string(s.highlight_fg) + "," +
               std::to_string(s.body_bg) + "," + std::to_string(s.body_fg);
    };
    for (const toolkit::ColorScheme* s : {&toolkit::menu_scheme, &toolkit::prompt_scheme,
                                          &toolkit::status_scheme, &toolkit::message_scheme}) {
        EXPECT_EQ(colours(*s), "0,0,0,0,0,0");
    }

    toolkit::fill_schemes();
    // The editor's look, written out: menus and prompts light grey on blue with a white-on-red
    // bar, status lines white on blue, messages white on red.
    EXPECT_EQ(colours(toolkit::menu_scheme), "7,1,4,15,1,7");
    EXPECT_EQ(colours(toolkit::prompt_scheme), "7,1,4,15,1,7");
    EXPECT_EQ(colours(toolkit::status_scheme), "7,1,1,15,1,15");
    EXPECT_EQ(colours(toolkit::message_scheme), "7,4,4,15,4,15");

    toolkit::fill_schemes(toolkit::grey_scheme, toolkit::blue_scheme, toolkit::grey_scheme);
    EXPECT_EQ(colours(toolkit::menu_scheme), "7,0,1,15,7,0");
    EXPECT_EQ(colours(toolkit::prompt_scheme), "7,0,1,15,7,0");
    EXPECT_EQ(colours(toolkit::status_scheme), "7,1,4,15,1,7");
    EXPECT_EQ(colours(toolkit::message_scheme), "7,0,1,15,7,0");
}

// A status line in the filled schemes: white text on blue, in a blue-on-grey frame.
TEST_F(Conveniences, AStatusLineInTheReadySchemesIsVisible) {
    toolkit::fill_schemes();
    toolkit::status_line("Working");
    EXPECT_EQ(text_plane(36, 9, 45, 11), R"(
┌────────┐
│Working │
└────────┘
)");
    EXPECT_EQ(colour_plane(Plane::foreground, 36, 9, 45, 11),
              "\n1111111111\n1FFFFFFFF1\n1111111111\n");
    EXPECT_EQ(colour_plane(Plane::background, 36, 9, 45, 11),
              "\n7777777777\n7111111117\n7777777777\n");
}

// A guard closes what was opened in its scope and nothing else: not a window closed by hand, not
// the window open before it.
TEST_F(Conveniences, GuardsCloseWhatTheirScopeOpened) {
    struct Case {
        const char* what;
        void (*body)();
    };
    const Case cases[] = {
        {"a window",
         [] {
             toolkit::Window w(toolkit::border_double, 1, "Title", &toolkit::blue_scheme, 10, 5, 30,
                               8);
         }},
        {"a status line", [] { toolkit::StatusLine line("Working"); }},
        {"a window closed by hand is not closed again",
         [] {
             toolkit::Window w(toolkit::border_single, 0, "", &toolkit::blue_scheme, 10, 5, 30, 8);
             toolkit::close_window();
         }},
        {"a window left open above it goes with it",
         [] {
             toolkit::StatusLine line(u8"Zählen", 3);
             toolkit::status_line("left open");
         }},
        {"close() early, then a window opened and closed by hand",
         [] {
             toolkit::Window w(toolkit::border_single, 1, "", nullptr, 2, 2, 8, 3);
             w.close();
             toolkit::status_line("after the close");
             toolkit::close_window();
         }},
        {"a scope around a menu left open",
         [] {
             toolkit::WindowScope scope;
             toolkit::Menu menu(u8"Menu", {u8"One", u8"Two"});
             toolkit::open_menu(menu.def(), -1, -1, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_pattern();
        // A window opened before the guard, which must stay.
        toolkit::open_window(toolkit::border_single, 0, "", &toolkit::grey_scheme, 50, 15, 70, 20);
        Snapshot was = snapshot();
        c.body();
        platform::hardware_cursor = was.cursor; // a status line leaves it after its text
        EXPECT_EQ(differences(was), "");
        EXPECT_EQ(toolkit::window_stack.depth, 1) << "the window opened before stays";
        toolkit::close_window();
    }
}

// An exception leaves the guard's scope with the screen as it was.
TEST_F(Conveniences, AGuardClosesItsWindowWhenAnExceptionLeaves) {
    fill_pattern();
    Snapshot was = snapshot();
    try {
        toolkit::Window w(toolkit::border_double, 1, u8"Café", &toolkit::blue_scheme, 10, 5, 30, 8);
        EXPECT_EQ(toolkit::window_stack.depth, 1);
        throw std::runtime_error("the program's own failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(differences(was), "");
    EXPECT_EQ(toolkit::window_stack.depth, 0);
}

// UTF-8 texts reach the screen in code page 437: the box's text, a window's title, and a Menu's
// items and title, which stay valid after the strings they were made from are gone.
TEST_F(Conveniences, Utf8TextsAreShownInTheCodePage) {
    toolkit::fill_schemes();
    toolkit::open_window(toolkit::border_double, 0, u8"Café", &toolkit::blue_scheme, 10, 5, 30, 8);
    EXPECT_EQ(row_text(4, 10, 16), " Caf\x82 \xCD");
    toolkit::close_window();

    push_keys({'x'});
    toolkit::message_box(u8"Größe ≥ 5 €");
    ASSERT_EQ(frames().size(), 1u);
    std::string shown;
    for (int x = 0; x < platform::screen_cols; ++x) {
        shown += static_cast<char>(at(frames()[0].cells, x, 8) & 0xFF);
    }
    EXPECT_NE(shown.find("Gr\x94\xE1"
                         "e \xF2 5 ?"),
              std::string::npos)
        << shown;

    auto menu =
        std::make_unique<toolkit::Menu>(u8"Wähle", std::initializer_list<std::u8string_view>{});
    {
        std::u8string first = u8"Zürich";
        std::string second = "Ørsted"; // UTF-8 in a plain string
        menu->add(first);
        menu->add(second);
        first.assign(u8"overwritten");
        second.assign("overwritten");
    }
    const toolkit::MenuDef* def = menu->def();
    ASSERT_EQ(def->count, 2);
    EXPECT_STREQ(def->title, "W\x84hle");
    EXPECT_STREQ(def->items[0], "Z\x81rich");
    EXPECT_STREQ(def->items[1], "?rsted"); // Ø has no place in the code page
    EXPECT_EQ(def->scheme, &toolkit::menu_scheme);

    push_keys({toolkit::key_down, toolkit::key_enter});
    EXPECT_EQ(toolkit::popup_menu_at(def, -1, -1), 1);
}

// A Menu holds what a MenuDef holds and refuses an item past that.
TEST_F(Conveniences, AMenuRefusesItemsPastTheTable) {
    toolkit::Menu menu;
    for (int i = 0; i < toolkit::menu_max_items; ++i) {
        ASSERT_EQ(menu.add(std::to_string(i)), 1);
    }
    EXPECT_EQ(menu.add(u8"one more"), 0);
    EXPECT_EQ(menu.def()->count, toolkit::menu_max_items);
    EXPECT_STREQ(menu.def()->items[499], "499");
    EXPECT_STREQ(menu.def()->title, "");
}

// take_mouse says the setting before and tells the console; the default takes the mouse.
TEST_F(Conveniences, TakeMouseLeavesTheMouseToTheTerminal) {
    EXPECT_TRUE(platform::headless::mouse_allowed());
    EXPECT_EQ(toolkit::take_mouse(0), 1);
    EXPECT_FALSE(platform::headless::mouse_allowed());
    EXPECT_EQ(toolkit::take_mouse(0), 0);
    EXPECT_EQ(toolkit::take_mouse(1), 0);
    EXPECT_TRUE(platform::headless::mouse_allowed());
    EXPECT_EQ(toolkit::take_mouse(1), 1);
}

TEST_F(Conveniences, ScreenFitsOnlyAtEightyByTwentyFiveOrMore) {
    struct Case {
        int columns, rows;
        int16_t fits;
    };
    const Case cases[] = {{80, 25, 1}, {132, 43, 1}, {80, 24, 0}, {79, 25, 0}, {1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        platform::headless::set_size(c.columns, c.rows);
        EXPECT_EQ(toolkit::screen_fits(), c.fits);
    }
    platform::headless::set_size(80, 25);
    platform::headless::refuse_start("TERM is not set");
    EXPECT_EQ(toolkit::screen_fits(), 0) << "no terminal shows nothing";
}

} // namespace
