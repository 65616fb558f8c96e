#pragma once
// The display adapter: which text mode is in force and which modes it accepts.
// A colour terminal is a colour adapter (modes 3 and 2, starting in 3); a terminal without colour
// is a monochrome adapter (mode 7 only). No graphics mode is ever accepted.

#include <cstdint>

namespace platform {

constexpr int16_t mode_grey_text = 2;
constexpr int16_t mode_colour_text = 3;
constexpr int16_t mode_mono_text = 7;

enum class AdapterKind { colour, monochrome };

// The kind the environment describes: monochrome where terminal detection finds no colour
// (NO_COLOR set and not empty, or a colourless TERM such as vt100 or one ending in -mono).
AdapterKind adapter_kind_from_environment();

// Installs an adapter of `kind` in its start mode. Until this is called the kind comes from the
// environment, at the first question asked of the adapter.
void adapter_configure(AdapterKind kind);

AdapterKind adapter_kind();
int16_t adapter_mode();

// Switches to `mode` when the adapter has it and returns true; otherwise changes nothing.
bool adapter_set_mode(int16_t mode);

} // namespace platform
