#pragma once
// The one allocator of the toolkit's saved areas, bar row copies and pick list texts, with a seam
// through which tests make a chosen allocation fail.

#include <cstddef>

namespace platform {

// Returns a block of `bytes` bytes, or null when memory runs out (or a test said so).
void* heap_allocate(size_t bytes);
void heap_free(void* block); // null is ignored

// Tests: the `nth` allocation from now (1 is the next one) fails, once. 0 cancels.
void heap_fail_at(int nth);
// Blocks allocated and not yet freed.
long heap_live_blocks();

} // namespace platform
