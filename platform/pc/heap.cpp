#include "platform/pc/heap.h"

#include <cstdlib>

namespace platform {
namespace {

int countdown = 0; // 0: no failure planned
long live = 0;

} // namespace

void* heap_allocate(size_t bytes) {
    if (countdown > 0 && --countdown == 0) {
        return nullptr;
    }
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) {
        ++live;
    }
    return block;
}

void heap_free(void* block) {
    if (block != nullptr) {
        --live;
        std::free(block);
    }
}

void heap_fail_at(int nth) { countdown = nth > 0 ? nth : 0; }

long heap_live_blocks() { return live; }

} // namespace platform
