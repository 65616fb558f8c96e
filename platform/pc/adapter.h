#pragma once
// The display adapter: which text mode is in force and which modes it accepts.
// A colour terminal is a colour adapter (modes 3 and 2, starting in 3); a terminal without colour
// is a monochrome adapter (mode 7 only). A terminal accepts no graphics mode; only a test can
// install an adapter that does.

#include <cstdint>
#include <initializer_list>

#include "platform/pc/adapter_kind.h"

namespace platform {

constexpr int16_t mode_grey_text = 2;
constexpr int16_t mode_colour_text = 3;
constexpr int16_t mode_mono_text = 7;

// The modes an adapter has and the one it starts in; bit m of `accepted` stands for mode m
// (0 to 31).
struct AdapterModes {
    int16_t start;
    uint32_t accepted;
};

constexpr uint32_t mode_bits(std::initializer_list<int16_t> modes) {
    uint32_t bits = 0;
    for (int16_t mode : modes) {
        if (mode >= 0 && mode < 32) {
            bits |= uint32_t{1} << mode;
        }
    }
    return bits;
}

// What each kind has: colour 3 and 2, starting in 3; monochrome 7. No graphics mode.
constexpr AdapterModes modes_of(AdapterKind kind) {
    return kind == AdapterKind::monochrome
               ? AdapterModes{.start = mode_mono_text, .accepted = mode_bits({mode_mono_text})}
               : AdapterModes{.start = mode_colour_text,
                              .accepted = mode_bits({mode_colour_text, mode_grey_text})};
}

// Installs an adapter of `kind` in its start mode. Until this is called the kind is the one the
// console names (console_adapter_kind), asked at the first question put to the adapter.
void adapter_configure(AdapterKind kind);
// Tests: an adapter of `kind` that has `modes` instead of the kind's own, to stand in for a card
// with graphics modes or one that lacks a text mode. modes.start should be one of modes.accepted.
void adapter_configure(AdapterKind kind, AdapterModes modes);

AdapterKind adapter_kind();
int16_t adapter_mode();

// Switches to `mode` when the adapter has it and returns true; otherwise changes nothing.
bool adapter_set_mode(int16_t mode);

} // namespace platform
