/*
 * Holds the two text pages and the cursor as globals that start, and can be reset, to the same
 * blank state.
 */
#include "platform/pc/text_buffer.h"

#include "platform/pc/adapter.h"

namespace platform {

namespace {

constexpr HardwareCursor start_cursor = {.x = 0, .y = 0, .visible = true};

} // namespace

TextBuffer mono_buffer = blank_buffer();
TextBuffer colour_buffer = blank_buffer();
HardwareCursor hardware_cursor = start_cursor;

void reset_text_pages() {
    mono_buffer = blank_buffer();
    colour_buffer = blank_buffer();
    hardware_cursor = start_cursor;
}

TextBuffer& visible_buffer() {
    // Chosen afresh at each call, so a reference kept across a mode change may name the hidden
    // page.
    return adapter_mode() == mode_mono_text ? mono_buffer : colour_buffer;
}

} // namespace platform
