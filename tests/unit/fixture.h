#pragma once
// The fixture every unit test starts from: all layers as a program finds them at start, on a
// colour adapter, with the toolkit's video configuration recorded; and FreshScreen, the same
// start for each row of a table test.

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

class FreshScreen;

class ScreenTest : public ::testing::Test {
    friend class FreshScreen; // runs SetUp and TearDown for each row of a table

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

// One row of a table test on a fresh screen: the fixture's own SetUp at construction; at
// destruction a check that the row gave back every block it took (what the toolkit still holds
// freed first), then the fixture's TearDown. The test's SetUp and TearDown still run around the
// whole test.
class FreshScreen {
public:
    explicit FreshScreen(ScreenTest& test) : test_(test) {
        test_.SetUp();
        live_at_start_ = platform::heap_live_blocks();
    }
    ~FreshScreen() {
        toolkit::reset(); // closes what the row left open, freeing its saved areas
        EXPECT_EQ(platform::heap_live_blocks(), live_at_start_) << "the row did not free a block";
        test_.TearDown();
    }
    FreshScreen(const FreshScreen&) = delete;
    FreshScreen& operator=(const FreshScreen&) = delete;

private:
    ScreenTest& test_;
    long live_at_start_ = 0;
};
