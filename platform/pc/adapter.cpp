#include "platform/pc/adapter.h"

#include "platform/terminal/terminal_traits.h"

namespace platform {
namespace {

bool configured = false;
AdapterKind kind = AdapterKind::colour;
int16_t mode = mode_colour_text;

void ensure_configured() {
    if (!configured) {
        adapter_configure(adapter_kind_from_environment());
    }
}

} // namespace

AdapterKind adapter_kind_from_environment() {
    return detect_terminal(terminal_environment()).colours == ColourProfile::monochrome
               ? AdapterKind::monochrome
               : AdapterKind::colour;
}

void adapter_configure(AdapterKind new_kind) {
    configured = true;
    kind = new_kind;
    mode = kind == AdapterKind::monochrome ? mode_mono_text : mode_colour_text;
}

AdapterKind adapter_kind() {
    ensure_configured();
    return kind;
}

int16_t adapter_mode() {
    ensure_configured();
    return mode;
}

bool adapter_set_mode(int16_t new_mode) {
    ensure_configured();
    bool accepted = kind == AdapterKind::monochrome
                        ? new_mode == mode_mono_text
                        : new_mode == mode_colour_text || new_mode == mode_grey_text;
    if (accepted) {
        mode = new_mode;
    }
    return accepted;
}

} // namespace platform
