// The resets every test starts from: whatever a test left behind in any layer, they give back the
// state a program starts in, so no test sees what the one before it did.

#include <cstring>

#include "editor/config_file.h"
#include "editor/driver.h"
#include "editor/reset.h"
#include "fixture.h"
#include "platform/pc/console.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

using Resets = ScreenTest;

// Leaves something behind in every part of every layer that keeps state.
void disturb_everything(const TempDir& dir) {
    // The editor, run to "Exit and save": its record, path, menus and menu lines filled.
    ScopedEnv env;
    env.set("TARNWICK", dir.path().c_str());
    for (int i = 0; i < 5; ++i) {
        platform::headless::push_key(toolkit::key_down);
    }
    platform::headless::push_key(toolkit::key_enter);
    ASSERT_EQ(editor::run(), editor::status_saved);
    editor::save_error = 5;

    // The toolkit: windows left open, a pick list, colours, a video configuration.
    toolkit::menu_scheme = {1, 2, 3, 4, 5, 6};
    toolkit::prompt_scheme = toolkit::status_scheme = toolkit::message_scheme =
        toolkit::menu_scheme;
    toolkit::open_window(1, 1, "left open", &toolkit::menu_scheme, 10, 5, 30, 8);
    toolkit::open_window(2, 0, nullptr, nullptr, 12, 6, 20, 7);
    toolkit::pick_list_add("one");
    toolkit::pick_list_add("two");

    // The text screen: other colours, a small window, a wrap held at its last cell.
    screen::set_text_color(14);
    screen::set_background_color(3);
    screen::set_text_window(3, 3, 4, 6);
    screen::output_text("abcdefgh");

    // The platform: a monochrome card, pages written, the cursor hidden, a planned allocation
    // failure, keys left in the script, frames recorded, the console ended.
    platform::adapter_configure(platform::AdapterKind::monochrome);
    platform::mono_buffer[0] = 0x7041;
    platform::colour_buffer[0] = 0x7041;
    screen::display_cursor(0);
    platform::heap_fail_at(3);
    platform::headless::push_text("left");
    platform::console_present();
    platform::console_end();
}

TEST_F(Resets, GiveBackTheStateAProgramStartsIn) {
    TempDir dir;
    disturb_everything(dir);
    if (HasFatalFailure()) {
        return;
    }

    TearDown();
    editor::reset();

    // Platform.
    EXPECT_EQ(platform::adapter_mode(), platform::mode_colour_text);
    EXPECT_EQ(platform::mono_buffer, platform::blank_buffer());
    EXPECT_EQ(platform::colour_buffer, platform::blank_buffer());
    EXPECT_EQ(platform::hardware_cursor.x, 0);
    EXPECT_EQ(platform::hardware_cursor.y, 0);
    EXPECT_TRUE(platform::hardware_cursor.visible);
    EXPECT_EQ(platform::heap_live_blocks(), 0) << "every window and pick list text freed";
    EXPECT_EQ(platform::headless::codes_left(), 0u);
    EXPECT_TRUE(platform::headless::key_frames().empty());
    EXPECT_TRUE(platform::headless::presented_frames().empty());
    EXPECT_EQ(platform::headless::console_end_calls(), 0);

    // Toolkit.
    EXPECT_EQ(toolkit::window_stack.depth, 0);
    for (const toolkit::ScreenSave* save : toolkit::window_stack.windows) {
        EXPECT_EQ(save, nullptr);
    }
    EXPECT_EQ(toolkit::pick_list.count, 0);
    for (const char* text : toolkit::pick_list.texts) {
        EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(toolkit::pick_list.menu.count, 0);
    EXPECT_EQ(toolkit::video_config.mode, 0);
    for (const toolkit::ColorScheme* scheme : {&toolkit::menu_scheme, &toolkit::prompt_scheme,
                                               &toolkit::status_scheme, &toolkit::message_scheme}) {
        EXPECT_EQ(scheme->frame_bg | scheme->frame_fg | scheme->highlight_bg |
                      scheme->highlight_fg | scheme->body_bg | scheme->body_fg,
                  0);
    }

    // Editor.
    const editor::ConfigRecord zero{};
    EXPECT_EQ(std::memcmp(&editor::config, &zero, sizeof zero), 0);
    EXPECT_EQ(editor::config_path[0], '\0');
    EXPECT_EQ(editor::save_error, 0);
    for (int k = 0; k < editor::setting_lines; ++k) {
        EXPECT_STREQ(editor::menu_line(k), "") << "menu line " << k;
    }

    // The text screen, and the heap with no failure planned: the next characters go, in light
    // grey on black, to the top left of the whole screen, and windows open and close again.
    screen::output_text("xy");
    EXPECT_EQ(platform::colour_buffer[0], 0x0778);
    EXPECT_EQ(platform::colour_buffer[1], 0x0779);
    EXPECT_EQ(screen::get_text_position().row, 1);
    EXPECT_EQ(screen::get_text_position().column, 3);
    screen::set_text_position(25, 80);
    EXPECT_EQ(platform::hardware_cursor.x, 79);
    EXPECT_EQ(platform::hardware_cursor.y, 24);
    for (int i = 0; i < 5; ++i) {
        toolkit::open_window(1, 1, "", &toolkit::menu_scheme, 10, 5, 30, 8);
        EXPECT_NE(toolkit::window_stack.windows[0], nullptr) << "open " << i;
        toolkit::close_window();
    }
}

} // namespace
