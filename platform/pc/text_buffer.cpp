#include "platform/pc/text_buffer.h"

#include "platform/pc/adapter.h"

namespace platform {

TextBuffer mono_buffer = blank_buffer();
TextBuffer colour_buffer = blank_buffer();
HardwareCursor hardware_cursor = {.x = 0, .y = 0, .visible = true};

TextBuffer& visible_buffer() {
    return adapter_mode() == mode_mono_text ? mono_buffer : colour_buffer;
}

} // namespace platform
