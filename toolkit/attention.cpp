// The point of attention: the cell the terminal's cursor is left on while a window waits with
// the cursor hidden, for screen readers and braille displays, which follow the cursor.

#include <algorithm>

#include "platform/pc/console.h"
#include "toolkit/internal.h"
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

struct AttentionState {
    internal::Attention now;
};
AttentionState state;

void tell_console(AttentionPoint point) {
    platform::console_attention({.x = point.x, .y = point.y});
}

} // namespace

AttentionPoint set_attention(AttentionPoint point) {
    AttentionPoint before = state.now.point;
    if (point.x < 0) {
        point = no_attention;
    } else {
        point.x = std::min<int16_t>(point.x, internal::last_column);
        point.y = std::clamp<int16_t>(point.y, 0, internal::last_row);
    }
    state.now = {.point = point, .depth = window_stack.depth};
    tell_console(point);
    return before;
}

int16_t show_attention(int16_t show) { return platform::console_show_attention(show != 0) ? 1 : 0; }

namespace internal {

Attention attention() { return state.now; }

void restore_attention(const Attention& kept) {
    state.now = kept;
    tell_console(kept.point);
}

void window_closed(int depth) {
    if (state.now.point.x >= 0 && depth < state.now.depth) {
        restore_attention({});
    }
}

void reset_attention() {
    state = {};
    tell_console(no_attention);
    platform::console_show_attention(false);
}

} // namespace internal
} // namespace toolkit
