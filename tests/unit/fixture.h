#pragma once
// The fixture every unit test starts from: all layers as a program finds them at start, on a
// colour adapter, with the toolkit's video configuration recorded.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/headless/headless.h"
#include "platform/headless/reset.h"
#include "platform/pc/heap.h"
#include "platform/pc/text_buffer.h"
#include "screen/reset.h"
#include "screen/text_screen.h"
#include "toolkit/reset.h"
#include "toolkit/toolkit.h"

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit::reset();
        platform::reset(platform::AdapterKind::colour);
        screen::reset();
        toolkit::video_init(2);
    }
    void TearDown() override {
        toolkit::reset();
        platform::reset();
        screen::reset();
    }

    // Fills the colour page so that every cell differs from every other one.
    static void fill_pattern() {
        for (int i = 0; i < platform::screen_cells; ++i) {
            platform::colour_buffer[static_cast<size_t>(i)] =
                static_cast<uint16_t>((i * 7919 + 0x21) & 0xFFFF);
        }
    }

    static uint16_t cell(int x, int y) {
        return platform::visible_buffer()[platform::cell_index(x, y)];
    }

    // The characters of cells left..right of row y.
    static std::string row_text(int y, int left = 0, int right = platform::screen_cols - 1) {
        std::string text;
        for (int x = left; x <= right; ++x) {
            text += static_cast<char>(cell(x, y) & 0xFF);
        }
        return text;
    }

    static uint8_t attribute(int x, int y) { return static_cast<uint8_t>(cell(x, y) >> 8); }
};
