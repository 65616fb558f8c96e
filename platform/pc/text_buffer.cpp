#include "platform/pc/text_buffer.h"

#include "platform/pc/adapter.h"

namespace platform {

TextPages text_pages;
TextBuffer& mono_buffer = text_pages.mono;
TextBuffer& colour_buffer = text_pages.colour;
HardwareCursor& hardware_cursor = text_pages.cursor;

TextBuffer& visible_buffer() {
    return adapter_mode() == mode_mono_text ? mono_buffer : colour_buffer;
}

} // namespace platform
