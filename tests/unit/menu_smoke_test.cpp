/*
 * One popup_menu call is run from open to close with two queued keys, then checked twice: against
 * the screen recorded at the first key wait, and against the cells, window depth and heap count
 * left afterwards.
 */
#include "fixture.h"

namespace {

using MenuSmoke = ScreenTest;

TEST_F(MenuSmoke, ThreeItemMenuOpensCentredAndGivesTheScreenBack) {
    fill_pattern();
    platform::TextBuffer before = platform::colour_buffer;
    toolkit::MenuDef menu{};
    menu.count = 3;
    menu.items[0] = "Alpha";
    menu.items[1] = "Beta";
    menu.items[2] = "Gamma";
    menu.scheme = &toolkit::menu_scheme;
    toolkit::menu_scheme = {.frame_bg = 7, .frame_fg = 1, .highlight_bg = 4, .highlight_fg = 15,
                            .body_bg = 1, .body_fg = 7};
    menu.border = 1;
    menu.shadow = 1;
    menu.title = "Eight ch";
    platform::headless::push_keys({toolkit::key_down, toolkit::key_enter});
    EXPECT_EQ(toolkit::popup_menu(&menu, -1, -1, 1, 0), 1);
    const auto& frames = platform::headless::key_frames();
    ASSERT_EQ(frames.size(), 2u);
    auto at = [&](int x, int y) { return frames[0].cells[static_cast<size_t>(y * 80 + x)]; };
    // Ten body columns (title 8 plus 2) centre at (80 - 10) / 2 = 35, so the frame's corners are
    // on columns 34 and 45.
    EXPECT_EQ(at(34, 10) & 0xFF, 0xDA);
    EXPECT_EQ(at(45, 14) & 0xFF, 0xD9);
    EXPECT_EQ(at(36, 11), 0x4F41); // 'A' under the bar
    EXPECT_EQ(platform::colour_buffer, before);
    EXPECT_EQ(toolkit::window_stack.depth, 0);
    EXPECT_EQ(platform::heap_live_blocks(), 0);
}

} // namespace
