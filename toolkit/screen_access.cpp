/*
 * Sets the video mode and gives cell-level access to the page that the mode selects. Saving,
 * restoring and shading rectangles all go through screen_cell, which consults the shared
 * video_config on each call, so the mode recorded at that moment decides which page they touch. A
 * saved rectangle belongs to the caller until restore_rect writes it back and frees it.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/adapter.h"
#include "platform/pc/console.h"
#include "platform/pc/heap.h"
#include "platform/pc/text_buffer.h"
#include "toolkit/geometry.h"
#include "toolkit/toolkit.h"

namespace toolkit {

VideoConfig video_config{};

namespace {

constexpr int16_t text_modes[] = {3, 2, 7};
constexpr int16_t graphics_modes[] = {18, 16, 4, 8};

// A rectangle cut to the screen; empty when nothing of it lies there.
struct Clip {
    int left;
    int top;
    int right;
    int bottom;
    bool empty() const { return left > right || top > bottom; }
};

// Edges only move inward, so a rectangle wholly off the screen comes out inverted, which is what
// empty() detects: columns 90 to 95 become 90 to 79.
Clip clip(int left, int top, int right, int bottom) {
    return {std::max(left, 0), std::max(top, 0), std::min(right, internal::last_column),
            std::min(bottom, internal::last_row)};
}

} // namespace

int16_t video_init(int16_t kind) {
    screen::get_video_config(&video_config);
    if (kind == 0) {
        for (int16_t mode : text_modes) {
            if (screen::set_video_mode(mode) != 0) {
                break;
            }
        }
    } else if (kind == 1) {
        bool set = false;
        for (int16_t mode : graphics_modes) {
            if (screen::set_video_mode(mode) != 0) {
                set = true;
                break;
            }
        }
        if (!set) {
            // The terminal is given back before the message is written, so that the text lands on
            // the normal screen.
            platform::console_end();
            std::puts("This program requires a Hercules, CGA, EGA, or VGA graphics card.");
            std::exit(no_graphics_card_status);
        }
    }
    // Read again because a mode set above changes the value by which screen_cell picks its page.
    screen::get_video_config(&video_config);
    return video_config.mode;
}

uint16_t& screen_cell(int16_t x, int16_t y) {
    if (x < 0 || x > internal::last_column || y < 0 || y > internal::last_row) {
        // Off the screen: a scratch cell, blank on every call, so a stray write lands nowhere.
        static uint16_t off_screen;
        off_screen = platform::blank_cell;
        return off_screen;
    }
    auto& page = video_config.mode == platform::mode_mono_text ? platform::mono_buffer
                                                               : platform::colour_buffer;
    return page[platform::cell_index(x, y)];
}

ScreenSave* save_rect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    auto* save = static_cast<ScreenSave*>(platform::heap_allocate(sizeof(ScreenSave)));
    if (save == nullptr) {
        return nullptr;
    }
    Clip c = clip(left, top, right, bottom);
    if (c.empty()) {
        // Inverted edges could give a negative area, which the cast to size_t below would turn
        // into an enormous count. These edges make the count 0 and let the loops here and in
        // restore_rect run zero times.
        c = {0, 0, -1, -1};
    }
    *save = {.left = internal::to_int16(c.left),
             .top = internal::to_int16(c.top),
             .right = internal::to_int16(c.right),
             .bottom = internal::to_int16(c.bottom),
             .cells = nullptr};
    size_t count = static_cast<size_t>((c.right - c.left + 1) * (c.bottom - c.top + 1));
    save->cells = static_cast<uint16_t*>(platform::heap_allocate(count * sizeof(uint16_t)));
    if (save->cells == nullptr) {
        // The caller gets only null, so the record must be freed here or it would leak.
        platform::heap_free(save);
        return nullptr;
    }
    uint16_t* out = save->cells;
    for (int x = c.left; x <= c.right; ++x) {
        for (int y = c.top; y <= c.bottom; ++y) {
            *out++ = screen_cell(internal::to_int16(x), internal::to_int16(y));
        }
    }
    return save;
}

void restore_rect(ScreenSave* save) {
    if (save == nullptr) {
        return;
    }
    const uint16_t* in = save->cells;
    // Must walk the cells in the order save_rect stored them, rows within columns, since only the
    // running pointer ties a value to its place.
    for (int x = save->left; x <= save->right; ++x) {
        for (int y = save->top; y <= save->bottom; ++y) {
            screen_cell(internal::to_int16(x), internal::to_int16(y)) = *in++;
        }
    }
    platform::heap_free(save->cells);
    platform::heap_free(save);
}

void shadow_rect(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    // Clears the top four bits, background and blink: 0x1F41 becomes 0x0F41.
    constexpr uint16_t keep = 0x0FFF; // character and foreground
    // A shadow row off the screen is skipped, not moved to the nearest visible row; the column
    // below is treated alike.
    if (bottom >= 0 && bottom <= internal::last_row) {
        Clip row = clip(left, bottom, right, bottom);
        for (int x = row.left; x <= row.right; ++x) {
            screen_cell(internal::to_int16(x), bottom) &= keep;
        }
    }
    if (right >= 0 && right <= internal::last_column) {
        Clip column = clip(right, top, right, bottom);
        // The corner cell may be masked by both passes; clearing the same bits twice changes
        // nothing.
        for (int y = column.top; y <= column.bottom; ++y) {
            screen_cell(right, internal::to_int16(y)) &= keep;
        }
    }
}

namespace internal {

void reset_video_config() { video_config = {}; }

} // namespace internal
} // namespace toolkit
