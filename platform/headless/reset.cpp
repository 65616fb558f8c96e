#include "platform/headless/reset.h"

#include "platform/headless/headless.h"
#include "platform/pc/heap.h"
#include "platform/pc/text_buffer.h"

namespace platform {

void reset(AdapterKind kind) {
    mono_buffer = blank_buffer();
    colour_buffer = blank_buffer();
    hardware_cursor = {.x = 0, .y = 0, .visible = true};
    adapter_configure(kind);
    heap_fail_at(0);
    headless::reset();
}

} // namespace platform
