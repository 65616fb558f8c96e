#pragma once
// Screens for the renderer's tests and benchmarks, built cell by cell.

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/pc/text_buffer.h"
#include "platform/terminal/render/renderer.h"

namespace frames {

inline platform::ScreenFrame blank(bool cursor_visible = false) {
    return {.cells = platform::blank_buffer(),
            .cursor = {.x = 0, .y = 0, .visible = cursor_visible}};
}

inline uint16_t& at(platform::ScreenFrame& frame, int x, int y) {
    return frame.cells[platform::cell_index(x, y)];
}

inline uint16_t cell(uint8_t character, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | character);
}

// Writes `text` (CP437 bytes) from cell (x, y), 0-based, column first, in `attribute`.
inline void put(platform::ScreenFrame& frame, int x, int y, const char* text, uint8_t attribute) {
    for (size_t i = 0; text[i] != '\0' && x + static_cast<int>(i) < platform::screen_cols; ++i) {
        at(frame, x + static_cast<int>(i), y) = cell(static_cast<uint8_t>(text[i]), attribute);
    }
}

// A terminal trusted with cursor moves, SGR, erase in the background colour and (without
// UTF-8) the DEC line-drawing set.
inline platform::TerminalTraits traits(platform::ColourProfile colours, bool utf8 = true,
                                       int columns = 80, int rows = 25) {
    platform::TerminalTraits traits;
    traits.columns = columns;
    traits.rows = rows;
    traits.utf8 = utf8;
    traits.colours = colours;
    traits.dec_line_drawing = !utf8;
    return traits;
}

// The same terminal trusted with everything the renderer can use beyond moves and SGR: scroll
// regions, erase in the background colour, ECH, REP and the DEC line-drawing set in UTF-8 too.
inline platform::TerminalTraits capable(platform::TerminalTraits traits) {
    traits.scroll_regions = true;
    traits.background_colour_erase = true;
    traits.erase_characters = true;
    traits.repeat_character = true;
    traits.repeat_beyond_ascii = true;
    traits.dec_line_drawing = true;
    return traits;
}

// The editor's first screen: a centred menu of 56 x 8 cells (single-line frame in blue on light
// grey with a title, six entries in light grey on blue, a white-on-red bar on entry `bar`) and
// its shadow, over the blank screen.
constexpr int menu_left = 12;
constexpr int menu_top = 8;
constexpr int menu_right = 67;
constexpr int menu_bottom = 15;
constexpr uint8_t menu_frame_attribute = 0x71;
constexpr uint8_t menu_body_attribute = 0x17;
constexpr uint8_t menu_bar_attribute = 0x4F;

inline void recolour(platform::ScreenFrame& frame, int y, int left, int right, uint8_t attribute) {
    for (int x = left; x <= right; ++x) {
        at(frame, x, y) = cell(static_cast<uint8_t>(at(frame, x, y) & 0xFF), attribute);
    }
}

// The single-line frame around the menu body; a blank inside it.
inline uint8_t menu_frame_glyph(int x, int y) {
    bool top = y == menu_top;
    bool bottom = y == menu_bottom;
    bool side = x == menu_left || x == menu_right;
    if ((top || bottom) && side) {
        return top ? (x == menu_left ? 0xDA : 0xBF) : (x == menu_left ? 0xC0 : 0xD9);
    }
    if (top || bottom) {
        return 0xC4;
    }
    return side ? 0xB3 : ' ';
}

inline platform::ScreenFrame menu(int bar) {
    static constexpr const char* entries[] = {"Log file of the BBS : C:\\BBS\\CALLER.LOG",
                                              "ASCII output        : C:\\BBS\\STATS.ASC",
                                              "ANSI output         : C:\\BBS\\STATS.ANS",
                                              "Name of the BBS     : The Lighthouse",
                                              "Log format          : Wildcat",
                                              "Exit and save"};
    platform::ScreenFrame frame = blank();
    for (int y = menu_top; y <= menu_bottom; ++y) {
        for (int x = menu_left; x <= menu_right; ++x) {
            uint8_t c = menu_frame_glyph(x, y);
            at(frame, x, y) = cell(c, c != ' ' ? menu_frame_attribute : menu_body_attribute);
        }
    }
    const char* title = " Tarnwick Config 1.1 ";
    put(frame, (menu_left + menu_right + 1 - static_cast<int>(std::strlen(title))) / 2, menu_top,
        title, menu_frame_attribute);
    for (int i = 0; i < 6; ++i) {
        put(frame, menu_left + 2, menu_top + 1 + i, entries[i], menu_body_attribute);
    }
    // The shadow: the column right of the window and the row below it lose their background.
    for (int y = menu_top + 1; y <= menu_bottom + 1; ++y) {
        at(frame, menu_right + 1, y) &= 0x0FFF;
    }
    for (int x = menu_left + 1; x <= menu_right + 1; ++x) {
        at(frame, x, menu_bottom + 1) &= 0x0FFF;
    }
    recolour(frame, menu_top + 1 + bar, menu_left + 1, menu_right - 1, menu_bar_attribute);
    return frame;
}

// A list of `count` lines in a box (rows 4 to 4 + count + 1, columns 20 to 50), from item
// `first` on, the bar on item `bar`.
inline platform::ScreenFrame list_box(int first, int bar, int count = 10) {
    platform::ScreenFrame frame = blank();
    for (int y = 4; y <= 5 + count; ++y) {
        bool edge = y == 4 || y == 5 + count;
        for (int x = 20; x <= 50; ++x) {
            uint8_t c = x == 20 || x == 50 ? (edge ? '+' : 0xB3) : (edge ? 0xC4 : ' ');
            at(frame, x, y) = cell(c, 0x1F);
        }
    }
    for (int i = 0; i < count; ++i) {
        std::string name;
        for (unsigned k = static_cast<unsigned>(first + i) * 2654435761U, n = 0; n < 14; ++n) {
            name += static_cast<char>('a' + (k >> 16) % 26);
            k = k * 1103515245U + 12345U;
        }
        put(frame, 22, 5 + i, name.c_str(), first + i == bar ? 0x4E : 0x1F);
    }
    return frame;
}

} // namespace frames
