#include "platform/pc/adapter.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

struct State {
    bool configured = false;
    AdapterKind kind = AdapterKind::colour;
    AdapterModes modes = modes_of(AdapterKind::colour);
    int16_t mode = mode_colour_text;
};
State state;

bool ends_with(const char* text, const char* tail) {
    size_t n = std::strlen(text);
    size_t m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

void ensure_configured() {
    if (!state.configured) {
        adapter_configure(adapter_kind_from_environment());
    }
}

} // namespace

AdapterKind adapter_kind_from_environment() {
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour != nullptr && no_colour[0] != '\0') {
        return AdapterKind::monochrome;
    }
    const char* term = std::getenv("TERM");
    if (term != nullptr && (std::strcmp(term, "vt100") == 0 || std::strcmp(term, "vt220") == 0 ||
                            ends_with(term, "-m") || ends_with(term, "-mono"))) {
        return AdapterKind::monochrome;
    }
    return AdapterKind::colour;
}

void adapter_configure(AdapterKind new_kind) { adapter_configure(new_kind, modes_of(new_kind)); }

void adapter_configure(AdapterKind new_kind, AdapterModes modes) {
    state = {.configured = true, .kind = new_kind, .modes = modes, .mode = modes.start};
}

AdapterKind adapter_kind() {
    ensure_configured();
    return state.kind;
}

int16_t adapter_mode() {
    ensure_configured();
    return state.mode;
}

bool adapter_set_mode(int16_t new_mode) {
    ensure_configured();
    bool accepted = (state.modes.accepted & mode_bits({new_mode})) != 0;
    if (accepted) {
        state.mode = new_mode;
    }
    return accepted;
}

} // namespace platform
