/*
 * Drives the toolkit's pick list through a headless screen and checks its result, its drawing and
 * its heap use. A test adds texts, queues the keys or mouse events, and only then shows the list,
 * because the show runs until one of the queued events ends it. Recorded frames hold the screen as
 * it stood when each input was taken, so the first frame is the list as opened and the last one is
 * the list at the closing key. The list, the window stack, the colour scheme and the heap count
 * are global state that the tests read directly.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "fixture.h"

namespace {

using platform::headless::key_frames;
using platform::headless::push_keys;

// Both ends are included, so columns 36 to 42 give seven characters. A cell keeps its character in
// the low byte and its colours in the high byte; the mask drops the colours, which tests compare
// separately with a shift by 8.
std::string frame_row(const platform::headless::Frame& frame, int y, int left, int right) {
    std::string text;
    for (int x = left; x <= right; ++x) {
        text += static_cast<char>(frame.cells[platform::cell_index(x, y)] & 0xFF);
    }
    return text;
}

class PickList : public ScreenTest {
protected:
    // The scheme is a global that a test may alter, as DrawsInMenuSchemeAsItIsWhenShown does, so
    // it is set again before each test; the colour values expected below depend on it.
    void SetUp() override {
        ScreenTest::SetUp();
        toolkit::menu_scheme = toolkit::blue_scheme;
    }

    // "item 00", "item 01", ...
    static void add_items(int n) {
        // Two digits are a minimum: 7 gives "item 07", but 499 gives "item 499", so a list of more
        // than 100 items has a body one column wider. The one buffer can be reused for each item
        // because the list keeps its own copies.
        for (int i = 0; i < n; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "item %02d", i);
            toolkit::pick_list_add(text);
        }
    }
};

TEST_F(PickList, ShowsTheTextsInTheOrderAddedAndReturnsTheChoice) {
    struct Case {
        const char* what;
        std::initializer_list<uint16_t> keys;
        int16_t result;
    } cases[] = {
        {"Enter on the second", {toolkit::key_down, toolkit::key_enter}, 1},
        {"Enter on the first", {toolkit::key_enter}, 0},
        {"Esc", {toolkit::key_down, toolkit::key_esc}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing in the loop clears the list, yet each case expects exactly three texts and reads
        // frame 0 as its own, so every pass relies on this for a new start.
        FreshScreen fresh(*this);
        fill_pattern();
        // Taken over a filled pattern rather than a blank screen, so that a window which fails to
        // put back what it covered shows up in the comparison at the end.
        const platform::TextBuffer before = platform::colour_buffer;
        toolkit::pick_list_add("alpha");
        toolkit::pick_list_add("beta");
        toolkit::pick_list_add("gamma");
        push_keys(c.keys);
        EXPECT_EQ(toolkit::pick_list_choose("Pick"), c.result);

        // Three items of at most 5 characters: body columns 36 to 42 from row 11, framed.
        const auto& first = key_frames().at(0);
        EXPECT_EQ(frame_row(first, 11, 36, 42), " alpha ");
        EXPECT_EQ(frame_row(first, 12, 36, 42), " beta  ");
        EXPECT_EQ(frame_row(first, 13, 36, 42), " gamma ");
        // 0xDA and 0xC4 are the corner and the horizontal line of code page 437. The title gets a
        // blank on either side, though it was passed without them.
        EXPECT_EQ(frame_row(first, 10, 35, 42), "\xDA Pick \xC4");
        EXPECT_EQ(first.cells[platform::cell_index(37, 11)],
                  0x4F61); // 'a' under the bar, white on red

        // A show changes nothing of the list; the window is closed again.
        EXPECT_EQ(toolkit::pick_list.count, 3);
        EXPECT_STREQ(toolkit::pick_list.texts[1], "beta");
        EXPECT_EQ(toolkit::window_stack.depth, 0);
        EXPECT_EQ(platform::colour_buffer, before);
    }
}

TEST_F(PickList, ClearFreesEveryCopyAndTheNextAddUsesSlotZero) {
    toolkit::pick_list_add("one");
    toolkit::pick_list_add("two");
    // One heap block for each text and none for the list itself, which is why the live block count
    // can stand for the number of copies.
    EXPECT_EQ(platform::heap_live_blocks(), 2);
    toolkit::pick_list_clear();
    EXPECT_EQ(toolkit::pick_list.count, 0);
    EXPECT_EQ(platform::heap_live_blocks(), 0);
    for (const char* text : toolkit::pick_list.texts) {
        EXPECT_EQ(text, nullptr);
    }

    toolkit::pick_list_add("three");
    EXPECT_STREQ(toolkit::pick_list.texts[0], "three");
    EXPECT_EQ(toolkit::pick_list.texts[1], nullptr);
    // With a single item Down cannot reach another one, so the Enter still returns 0.
    push_keys({toolkit::key_down, toolkit::key_enter});
    EXPECT_EQ(toolkit::pick_list_choose(""), 0);
    EXPECT_EQ(frame_row(key_frames().at(0), 12, 37, 41), "three"); // one item: row 12
    EXPECT_EQ(toolkit::pick_list.menu.count, 1);

    toolkit::pick_list_clear();
    toolkit::pick_list_clear(); // on an empty list: nothing to free
    EXPECT_EQ(toolkit::pick_list.count, 0);
    EXPECT_EQ(platform::heap_live_blocks(), 0);
}

TEST_F(PickList, TwentyTwoTextsOrMoreOpenFromRowOneAndScroll) {
    add_items(30);
    // The body has 22 rows: 21 Downs bring the bar to item 21 on the last row, and the 22nd
    // scrolls the window by one, leaving items 1 to 22 in view.
    for (int i = 0; i < 22; ++i) {
        platform::headless::push_key(toolkit::key_down);
    }
    push_keys({toolkit::key_enter});
    EXPECT_EQ(toolkit::pick_list_choose("Thirty"), 22);

    // Items of 7 characters: body columns 35 to 43, rows 1 to 22.
    const auto& first = key_frames().front();
    EXPECT_EQ(frame_row(first, 1, 35, 43), " item 00 ");
    EXPECT_EQ(frame_row(first, 22, 35, 43), " item 21 ");
    const auto& last = key_frames().back();
    EXPECT_EQ(frame_row(last, 1, 35, 43), " item 01 ");
    EXPECT_EQ(frame_row(last, 22, 35, 43), " item 22 ");
    EXPECT_EQ(last.cells[platform::cell_index(36, 22)] >> 8,
              0x4F); // highlighted on the last body row
}

TEST_F(PickList, InitialIsBroughtIntoRange) {
    struct Case {
        const char* what;
        int16_t initial;
        int16_t chosen;
    } cases[] = {
        {"-1: the first", -1, 0},
        {"in range", 2, 2},
        {"beyond the end: the last", 99, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        add_items(5);
        push_keys({toolkit::key_enter});
        // The 1 makes the show close its own window before it returns. With five items the valid
        // range is 0 to 4, so 99 becomes 4.
        EXPECT_EQ(toolkit::pick_list_show("", 1, c.initial), c.chosen);
    }
}

TEST_F(PickList, HoldsItsOwnCopies) {
    char buffer[16] = "original";
    toolkit::pick_list_add(buffer);
    std::strcpy(buffer, "CHANGED!");
    EXPECT_STREQ(toolkit::pick_list.texts[0], "original");
    // Equal text alone would not prove a copy; the address must differ as well.
    EXPECT_NE(toolkit::pick_list.texts[0], buffer);
    push_keys({toolkit::key_enter});
    toolkit::pick_list_choose("");
    // Eight characters and their two blanks fill columns 35 to 44; the row is read up to 43, so
    // the closing blank is not in the expected text.
    EXPECT_EQ(frame_row(key_frames().at(0), 12, 35, 43), " original");
}

TEST_F(PickList, FailedAllocationLeavesTheListUnchanged) {
    EXPECT_EQ(toolkit::pick_list_add("kept"), 1);
    // Counted from this call, not from the start of the test: the block for "kept" already exists,
    // the next allocation fails, and the one after it succeeds again.
    platform::heap_fail_at(1);
    EXPECT_EQ(toolkit::pick_list_add("lost"), 0) << "a text not kept is said";
    EXPECT_EQ(toolkit::pick_list.count, 1);
    EXPECT_EQ(toolkit::pick_list.texts[1], nullptr);
    EXPECT_EQ(platform::heap_live_blocks(), 1);

    toolkit::pick_list_add("next"); // the same slot again
    EXPECT_EQ(toolkit::pick_list.count, 2);
    EXPECT_STREQ(toolkit::pick_list.texts[1], "next");
}

TEST_F(PickList, A501stTextIsRefused) {
    add_items(toolkit::pick_list_max_texts);
    EXPECT_EQ(toolkit::pick_list.count, 500);
    EXPECT_EQ(toolkit::pick_list_add("one too many"), 0) << "a text not kept is said";
    EXPECT_EQ(toolkit::pick_list.count, 500);
    EXPECT_EQ(platform::heap_live_blocks(), 500);
    EXPECT_STREQ(toolkit::pick_list.texts[499], "item 499");

    push_keys({toolkit::key_enter});
    // 600 is brought down to 499, and the list opens already scrolled: the first frame, before any
    // key has acted, has the last item on row 22.
    EXPECT_EQ(toolkit::pick_list_show("", 1, 600), 499);
    EXPECT_EQ(frame_row(key_frames().at(0), 22, 35, 44), " item 499 ");
}

// A list of 500 names is walked with Home, End, PgUp and PgDn as a menu is: a body's height of
// 22 a page, the window scrolled to keep the bar in view.
TEST_F(PickList, HomeEndAndPageKeysWalkAFullList) {
    struct Case {
        const char* what;
        // A vector, so that the last case can repeat one key: 30 pages of 22 would be 660 items,
        // well past 499.
        std::vector<uint16_t> keys;
        int16_t chosen;
        const char* first_row; // body row 1 at the Enter
        const char* last_row;  // body row 22
    };
    // Three pages from item 0 reach 66, and with the bar on the bottom row the top one shows 66 -
    // 21 = 45. After End the window starts at 478; PgUp takes the bar to 499 - 22 = 477, so the
    // window moves up by just one row.
    const Case cases[] = {
        {"End", {toolkit::key_end}, 499, " item 478 ", " item 499 "},
        {"End then Home", {toolkit::key_end, toolkit::key_home}, 0, " item 00  ", " item 21  "},
        {"three PgDn",
         {toolkit::key_page_down, toolkit::key_page_down, toolkit::key_page_down},
         66,
         " item 45  ",
         " item 66  "},
        {"End then PgUp",
         {toolkit::key_end, toolkit::key_page_up},
         477,
         " item 477 ",
         " item 498 "},
        {"PgDn past the end", std::vector<uint16_t>(30, toolkit::key_page_down), 499, " item 478 ",
         " item 499 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScreen fresh(*this);
        add_items(toolkit::pick_list_max_texts);
        for (uint16_t k : c.keys) {
            platform::headless::push_key(k);
        }
        push_keys({toolkit::key_enter});
        EXPECT_EQ(toolkit::pick_list_choose("All"), c.chosen);
        const auto& last = key_frames().back();
        EXPECT_EQ(frame_row(last, 1, 35, 44), c.first_row);
        EXPECT_EQ(frame_row(last, 22, 35, 44), c.last_row);
        toolkit::pick_list_clear();
    }
}

// An empty list returns -1 at once, like an Esc, and leaves its window open with close_after 0 as
// an Esc would: the caller's close_window then closes the list, not the caller's own window.
TEST_F(PickList, AnEmptyListReturnsAtOnceAndStaysPairedWithItsClose) {
    for (int close_after : {1, 0}) {
        SCOPED_TRACE(close_after);
        FreshScreen fresh(*this);
        fill_pattern();
        toolkit::open_window(1, 1, "Caller", &toolkit::menu_scheme, 5, 3, 70, 20);
        const platform::TextBuffer callers = platform::colour_buffer;
        EXPECT_EQ(toolkit::pick_list_show("Nothing", static_cast<int16_t>(close_after), 0), -1);
        toolkit::close_window(); // what a caller does after -1 with close_after 0
        // With close_after 1 the list has already closed itself, so the close above took the
        // caller's window and the depth is 0. With 0 it took the list's, and the caller's window
        // remains as the only one.
        EXPECT_EQ(toolkit::window_stack.depth, close_after != 0 ? 0 : 1);
        if (close_after == 0) {
            EXPECT_EQ(platform::colour_buffer, callers);
        }
        EXPECT_EQ(toolkit::pick_list_choose("Nothing"), -1);
        // No frame was recorded, so neither show waited for a key; none was queued for them.
        EXPECT_TRUE(key_frames().empty());
    }
}

TEST_F(PickList, CloseAfterZeroLeavesTheWindowForTheCaller) {
    fill_pattern();
    const platform::TextBuffer before = platform::colour_buffer;
    add_items(3);
    push_keys({toolkit::key_down, toolkit::key_enter});
    EXPECT_EQ(toolkit::pick_list_show("Open", 0, 0), 1);
    EXPECT_EQ(toolkit::window_stack.depth, 1);
    // Reads the live screen after the return, not a recorded frame: three items occupy rows 11 to
    // 13, which puts item 01 on row 12.
    EXPECT_EQ(row_text(12, 35, 43), " item 01 "); // still shown, without the bar
    toolkit::close_window();
    EXPECT_EQ(platform::colour_buffer, before);
}

TEST_F(PickList, DrawsInMenuSchemeAsItIsWhenShown) {
    add_items(2);
    // Changed after the texts were added, so the colours must be taken when the list is shown.
    // Background 2 and foreground 14 make the attribute 2 * 16 + 14 = 0x2E.
    toolkit::menu_scheme.body_bg = 2;
    toolkit::menu_scheme.body_fg = 14;
    push_keys({toolkit::key_enter});
    toolkit::pick_list_choose("");
    EXPECT_EQ(key_frames().at(0).cells[platform::cell_index(36, 12)] >> 8,
              0x2E); // item 01, not highlighted
}

} // namespace

// 100 names open from row 1 with items 0 to 21 on rows 1 to 22.
TEST_F(PickList, TheWheelScrollsAndAClickChoosesAsInAMenu) {
    add_items(100);
    for (int i = 0; i < 22; ++i) {
        platform::headless::push_wheel(40, 12, true); // from item 0 down to item 22: one scroll
    }
    platform::headless::push_click(38, 1); // the first row now shows item 1
    EXPECT_EQ(toolkit::pick_list_choose("Names"), 1);
    // Frames 0 to 21 belong to the 22 wheel steps, so frame 22 is the screen the click was made
    // on, with item 22 scrolled into the last row.
    EXPECT_EQ(frame_row(key_frames().at(22), 22, 36, 42), "item 22");
    platform::headless::push_click(0, 0); // off the window: nothing
    push_keys({toolkit::key_enter});
    // The new show starts at item 0 again and not at the item chosen before, and the click off the
    // window neither moves the bar nor closes the list.
    EXPECT_EQ(toolkit::pick_list_choose("Names"), 0);
    toolkit::pick_list_clear();
}
