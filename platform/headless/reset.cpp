/*
 * Chains the resets of four separate parts, of which only the adapter takes the caller's setting.
 */
#include "platform/headless/reset.h"

#include "platform/headless/headless.h"
#include "platform/pc/heap.h"
#include "platform/pc/text_buffer.h"

namespace platform {

void reset(AdapterKind kind) {
    reset_text_pages();
    adapter_configure(kind);
    heap_fail_at(0);
    headless::reset();
}

} // namespace platform
