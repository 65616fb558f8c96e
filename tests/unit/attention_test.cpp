// Where the terminal's cursor is left while each kind of window waits: the point of attention
// every key frame records, checked against what the frame shows (the bar found by its colours,
// a box's text found by its characters), never against the toolkit's own geometry.

#include <cstdio>
#include <string>
#include <vector>

#include "editor/notice.h"
#include "toolkit_fixture.h"

namespace {

using platform::ScreenPoint;
using platform::headless::Frame;
using platform::headless::push_key;
using platform::headless::push_keys;
using platform::headless::push_text;
using toolkit::key_down;
using toolkit::key_end;
using toolkit::key_enter;
using toolkit::key_esc;
using toolkit::key_home;
using toolkit::key_page_down;
using toolkit::key_page_up;
using toolkit::key_up;

// The first cell of the highlight bar in `frame`, scanning rows top down; none without a bar.
ScreenPoint bar_start(const Frame& frame) {
    for (int y = 0; y < platform::screen_rows; ++y) {
        for (int x = 0; x < platform::screen_cols; ++x) {
            if ((at(frame.cells, x, y) >> 8) == highlight_attribute) {
                return {.x = static_cast<int16_t>(x), .y = static_cast<int16_t>(y)};
            }
        }
    }
    return {};
}

// Where `text` first shows in `frame`, row by row; none where it does not.
ScreenPoint text_start(const Frame& frame, const std::string& text) {
    for (int y = 0; y < platform::screen_rows; ++y) {
        std::string row;
        for (int x = 0; x < platform::screen_cols; ++x) {
            row += static_cast<char>(at(frame.cells, x, y) & 0xFF);
        }
        if (size_t x = row.find(text); x != std::string::npos) {
            return {.x = static_cast<int16_t>(x), .y = static_cast<int16_t>(y)};
        }
    }
    return {};
}

std::string where(const ScreenPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// "Name 00", "Name 01", ...
std::vector<std::string> names(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "Name %02d", i);
        texts.emplace_back(text);
    }
    return texts;
}

class Attention : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        toolkit::menu_scheme = menu_colours;
        toolkit::message_scheme = menu_colours;
        toolkit::status_scheme = menu_colours;
        toolkit::prompt_scheme = menu_colours;
        screen::display_cursor(1); // the menus and boxes hide it themselves
    }

    // After a window returned: the next wait has the point that was there before it (none).
    static void expect_point_given_back() {
        push_key('k');
        toolkit::read_key();
        EXPECT_EQ(where(frames().back().attention), where(ScreenPoint{}));
    }
};

// After every key, in short and long menus and the pick list (scrolling included), the
// terminal's cursor is left on the highlighted item's first character: the bar's second cell,
// after its blank.
TEST_F(Attention, MenusLeaveItOnTheHighlightedItemsFirstCharacter) {
    struct Case {
        const char* what;
        int count;
        int16_t col;
        int16_t initial;
        std::vector<uint16_t> keys; // Esc is pushed after them
    };
    const Case cases[] = {
        {"a short menu", 5, -1, 0, {key_down, key_down, key_up, key_end, key_home, key_up}},
        {"a long menu that scrolls",
         40,
         -1,
         0,
         {key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down, key_down,
          key_down, key_down, key_down, key_page_down, key_end, key_up, key_page_up, key_home}},
        {"opened on an item out of view", 40, -1, 33, {key_up, key_down, key_down}},
        {"at the right edge", 3, 74, 1, {key_down, key_up}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::headless::reset();
        std::vector<std::string> texts = names(c.count);
        toolkit::MenuDef menu{};
        menu.count = static_cast<int16_t>(c.count);
        for (size_t i = 0; i < texts.size(); ++i) {
            menu.items[i] = texts[i].c_str();
        }
        menu.scheme = &menu_colours;
        menu.border = toolkit::border_single;
        menu.shadow = 1;
        menu.title = "Pick";
        for (uint16_t key : c.keys) {
            push_key(key);
        }
        push_key(key_esc);
        toolkit::popup_menu(&menu, c.col, -1, 1, c.initial);
        ASSERT_EQ(frames().size(), c.keys.size() + 1);
        for (size_t i = 0; i < frames().size(); ++i) {
            SCOPED_TRACE("wait " + std::to_string(i));
            const Frame& f = frames()[i];
            ScreenPoint bar = bar_start(f);
            ASSERT_GE(bar.x, 0) << "no bar shows";
            EXPECT_EQ(where(f.attention),
                      where({.x = static_cast<int16_t>(bar.x + 1), .y = bar.y}));
            EXPECT_FALSE(f.cursor.visible);
        }
        expect_point_given_back();
    }

    // The pick list is such a menu.
    platform::headless::reset();
    for (const std::string& text : names(30)) {
        toolkit::pick_list_add(text.c_str());
    }
    for (int i = 0; i < 20; ++i) {
        push_key(key_down);
    }
    push_key(key_enter);
    EXPECT_EQ(toolkit::pick_list_choose("Names"), 20);
    for (const Frame& f : frames()) {
        ScreenPoint bar = bar_start(f);
        EXPECT_EQ(where(f.attention), where({.x = static_cast<int16_t>(bar.x + 1), .y = bar.y}));
    }
    ScreenPoint last = frames().back().attention;
    EXPECT_EQ(where(text_start(frames().back(), "Name 20")), where(last));
}

// In a confirm and a message box, on the first character of the text, at each of its waits;
// in a status line on its text until its window closes; a prompt shows the cursor itself at the
// insertion point.
TEST_F(Attention, BoxesLeaveItOnTheFirstCharacterOfTheirText) {
    const std::string question = "Leave the demo? (Y/N)";
    push_keys({'x', 'y'});
    EXPECT_EQ(toolkit::confirm_box(question.c_str(), -1, -1, 2, 1, &menu_colours), 1);
    push_keys({'n'});
    EXPECT_EQ(toolkit::confirm_box(question.c_str(), 44, 5, 1, 1, &menu_colours), 0);
    push_key(' ');
    toolkit::message_box("The menu was left with Esc.");
    ASSERT_EQ(frames().size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("confirm wait " + std::to_string(i));
        EXPECT_EQ(where(frames()[i].attention), where(text_start(frames()[i], question)));
        EXPECT_FALSE(frames()[i].cursor.visible);
    }
    EXPECT_EQ(where(frames()[3].attention),
              where(text_start(frames()[3], "The menu was left with Esc.")));
    expect_point_given_back();

    platform::headless::reset();
    toolkit::status_line("Working ... press a key to go on");
    ScreenPoint status = text_start(platform::headless::presented_frames().back(), "Working");
    EXPECT_EQ(where(platform::headless::presented_frames().back().attention), where(status));
    push_key(' ');
    toolkit::read_key();
    EXPECT_EQ(where(frames().back().attention), where(status)) << "the program's own wait";
    push_key(' ');
    toolkit::message_box("Over it");
    EXPECT_EQ(where(frames().back().attention), where(text_start(frames().back(), "Over it")));
    push_key(' ');
    toolkit::read_key();
    EXPECT_EQ(where(frames().back().attention), where(status)) << "given back to the status line";
    toolkit::close_window();
    expect_point_given_back();

    platform::headless::reset();
    char buffer[16];
    push_text("ab");
    push_keys({toolkit::key_backspace, key_enter});
    toolkit::prompt_line("Name:", buffer, 10);
    ASSERT_EQ(frames().size(), 4u);
    ScreenPoint field = text_start(frames()[2], "ab");
    for (size_t i = 0; i < frames().size(); ++i) {
        SCOPED_TRACE("prompt wait " + std::to_string(i));
        const int typed[] = {0, 1, 2, 1};
        const Frame& f = frames()[i];
        EXPECT_TRUE(f.cursor.visible);
        EXPECT_EQ(f.cursor.x, field.x + typed[i]);
        EXPECT_EQ(f.cursor.y, field.y);
    }
}

// The editor's notices are read from their first line; the point goes with the window.
TEST_F(Attention, TheEditorsNoticeLeavesItOnItsFirstLine) {
    push_key('n');
    EXPECT_FALSE(editor::ask(" Title ", "The lead line:", "the problem", "Press Y or N."));
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(where(frames()[0].attention), where(text_start(frames()[0], "The lead line:")));
    expect_point_given_back();
}

// A program's own window: the point is clamped to the screen, goes with the window that was
// topmost when it was set, and can be shown as the cursor.
TEST_F(Attention, AProgramSetsItsOwnPointAndAsksForTheCursorThere) {
    toolkit::open_window(1, 1, "", &menu_colours, 10, 10, 30, 12);
    toolkit::AttentionPoint before = toolkit::set_attention({.x = 200, .y = 30});
    EXPECT_EQ(before.x, -1);
    EXPECT_EQ(toolkit::show_attention(1), 0);
    push_key(' ');
    toolkit::read_key();
    EXPECT_EQ(where(frames().back().attention), "79,24");
    EXPECT_TRUE(frames().back().attention_shown);

    toolkit::open_window(1, 1, "", &menu_colours, 12, 11, 20, 11);
    toolkit::close_window(); // above the point: it stays
    push_key(' ');
    toolkit::read_key();
    EXPECT_EQ(where(frames().back().attention), "79,24");
    toolkit::close_window(); // the window it was set over: it goes
    expect_point_given_back();

    EXPECT_EQ(toolkit::set_attention({.x = -5, .y = 3}).x, -1) << "none was set";
    EXPECT_EQ(toolkit::show_attention(0), 1);
    push_key(' ');
    toolkit::read_key();
    EXPECT_FALSE(frames().back().attention_shown);
}

} // namespace
