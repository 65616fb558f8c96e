#pragma once
// What the window, input and menu tests share: a fixture that also checks that every test gives
// back all the memory it took, whole-screen snapshots, and golden-screen dumps.

#include <cstdint>
#include <string>

#include "fixture.h"

// Cell (x, y), 0-based column first, of a page or a recorded frame's copy of it.
inline uint16_t at(const platform::TextBuffer& page, int x, int y) {
    return page[platform::cell_index(x, y)];
}

class ToolkitTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        live_at_start = platform::heap_live_blocks();
    }
    void TearDown() override {
        toolkit::reset(); // closes what a test left open, freeing its saved areas
        EXPECT_EQ(platform::heap_live_blocks(), live_at_start) << "a block was not freed";
        ScreenTest::TearDown();
    }

    // Every cell of the visible page, and the cursor.
    struct Snapshot {
        platform::TextBuffer cells;
        platform::HardwareCursor cursor;
    };
    static Snapshot snapshot() { return {platform::visible_buffer(), platform::hardware_cursor}; }

    // Every cell that differs from `was` and the cursor, listed, so a failure shows where.
    static std::string differences(const Snapshot& was) {
        std::string out;
        const auto& now = platform::visible_buffer();
        for (int i = 0; i < platform::screen_cells; ++i) {
            auto k = static_cast<size_t>(i);
            if (now[k] != was.cells[k] && out.size() < 400) {
                out += "(" + std::to_string(i % platform::screen_cols) + ", " +
                       std::to_string(i / platform::screen_cols) + ") ";
            }
        }
        const auto& c = platform::hardware_cursor;
        if (c.x != was.cursor.x || c.y != was.cursor.y || c.visible != was.cursor.visible) {
            out += "cursor " + std::to_string(c.x) + "," + std::to_string(c.y) +
                   (c.visible ? " shown" : " hidden") + " was " + std::to_string(was.cursor.x) +
                   "," + std::to_string(was.cursor.y) + (was.cursor.visible ? " shown" : " hidden");
        }
        return out;
    }

    // Cells of `page` outside (left, top)-(right, bottom) that differ from `was`.
    static int changed_outside(const platform::TextBuffer& page, const Snapshot& was, int left,
                               int top, int right, int bottom) {
        int changed = 0;
        for (int y = 0; y < platform::screen_rows; ++y) {
            for (int x = 0; x < platform::screen_cols; ++x) {
                auto k = platform::cell_index(x, y);
                bool inside = x >= left && x <= right && y >= top && y <= bottom;
                changed += !inside && page[k] != was.cells[k] ? 1 : 0;
            }
        }
        return changed;
    }

    static void fill(uint16_t value) { platform::colour_buffer.fill(value); }

    // The characters of a rectangle, a line per row, each line ending in "\n" and the whole
    // starting with one, so it compares with an indented raw string literal. The code page 437
    // box characters come out as their Unicode forms, other non-ASCII codes as '?'.
    static std::string text_plane(const platform::TextBuffer& page, int left, int top, int right,
                                  int bottom) {
        std::string out = "\n";
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                out += glyph(static_cast<uint8_t>(at(page, x, y) & 0xFF));
            }
            out += "\n";
        }
        return out;
    }
    static std::string text_plane(int left, int top, int right, int bottom) {
        return text_plane(platform::visible_buffer(), left, top, right, bottom);
    }

    // One hex digit per cell: the background (with blink) or the foreground of its attribute.
    enum class Plane { background, foreground };
    static std::string colour_plane(const platform::TextBuffer& page, Plane plane, int left,
                                    int top, int right, int bottom) {
        std::string out = "\n";
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                unsigned attribute = at(page, x, y) >> 8;
                out += "0123456789ABCDEF"[plane == Plane::background ? attribute >> 4
                                                                     : attribute & 15];
            }
            out += "\n";
        }
        return out;
    }
    static std::string colour_plane(Plane plane, int left, int top, int right, int bottom) {
        return colour_plane(platform::visible_buffer(), plane, left, top, right, bottom);
    }

    // The key frames recorded so far, oldest first.
    static const std::vector<platform::headless::Frame>& frames() {
        return platform::headless::key_frames();
    }

    // The colours now current, read back from what output_text writes.
    static uint8_t current_attribute() {
        screen::set_text_position(25, 80);
        screen::output_text("*");
        return attribute(79, 24);
    }

    long live_at_start = 0;

private:
    static std::string glyph(uint8_t c) {
        switch (c) {
        case 0xDA:
            return "┌";
        case 0xBF:
            return "┐";
        case 0xC0:
            return "└";
        case 0xD9:
            return "┘";
        case 0xC4:
            return "─";
        case 0xB3:
            return "│";
        case 0xC9:
            return "╔";
        case 0xBB:
            return "╗";
        case 0xC8:
            return "╚";
        case 0xBC:
            return "╝";
        case 0xCD:
            return "═";
        case 0xBA:
            return "║";
        default:
            return std::string(1, c >= 32 && c < 127 ? static_cast<char>(c) : '?');
        }
    }
};

// The editor's menu colours: blue lines on light grey, white on red for the highlight, light grey
// on blue for the body. Attributes: frame 0x71, highlight 0x4F, body 0x17.
constexpr toolkit::ColorScheme menu_colours = toolkit::blue_scheme;
constexpr uint8_t frame_attribute = 0x71;
constexpr uint8_t highlight_attribute = 0x4F;
constexpr uint8_t body_attribute = 0x17;
