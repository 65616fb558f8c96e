/*
 * Wraps malloc and free with a count of live blocks and a countdown that makes one chosen
 * allocation return null.
 */
#include "platform/pc/heap.h"

#include <cstdlib>

namespace platform {
namespace {

struct State {
    int countdown = 0; // 0: no failure planned
    long live = 0;     // blocks handed out and not yet freed
};
State state;

} // namespace

void* heap_allocate(size_t bytes) {
    // With countdown 2 the next call leaves 1 and allocates; the one after reaches 0 and fails.
    if (state.countdown > 0 && --state.countdown == 0) {
        return nullptr;
    }
    // malloc(0) may return null, which would read as a failure.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) {
        ++state.live;
    }
    return block;
}

void heap_free(void* block) {
    if (block != nullptr) {
        --state.live;
        std::free(block);
    }
}

void heap_fail_at(int nth) { state.countdown = nth > 0 ? nth : 0; }

long heap_live_blocks() { return state.live; }

} // namespace platform
