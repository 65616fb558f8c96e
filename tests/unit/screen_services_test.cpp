#include "fixture.h"

namespace {

using ScreenServices = ScreenTest;

TEST_F(ScreenServices, OutputWritesFromTheCursorInTheCurrentColours) {
    screen::set_text_position(3, 5);
    screen::set_text_color(15);
    screen::set_background_color(1);
    screen::output_text("Hi");
    EXPECT_EQ(cell(4, 2), 0x1F48);
    EXPECT_EQ(cell(5, 2), 0x1F69);
    EXPECT_EQ(screen::get_text_position().row, 3);
    EXPECT_EQ(screen::get_text_position().column, 7);
}

} // namespace
