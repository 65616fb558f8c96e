/*
 * Keeps one process-wide adapter state. Questions and mode changes first make sure it is
 * configured, asking the console for its kind unless an adapter was installed before.
 */
#include "platform/pc/adapter.h"

#include "platform/pc/console.h"

namespace platform {
namespace {

struct State {
    bool configured = false;
    AdapterKind kind = AdapterKind::colour;
    AdapterModes modes = modes_of(AdapterKind::colour);
    int16_t mode = mode_colour_text;
};
State state;

void ensure_configured() {
    if (!state.configured) {
        adapter_configure(console_adapter_kind());
    }
}

} // namespace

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
    // A mode outside 0 to 31 gives no bit and is refused; a plain colour adapter accepts 12 (bits
    // 2 and 3), so mode 2 (4) passes and mode 7 (128) does not.
    bool accepted = (state.modes.accepted & mode_bits({new_mode})) != 0;
    if (accepted) {
        state.mode = new_mode;
    }
    return accepted;
}

} // namespace platform
