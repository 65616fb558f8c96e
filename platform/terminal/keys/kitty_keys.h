#pragma once
// The kitty keyboard protocol: the bytes that ask for it and turn it on and off, and its form of
// a key (ESC [ code ; modifiers u) as the legacy key would have been sent. With it the terminal
// sends Esc and the Ctrl and Alt combinations unambiguously, so a lone Esc needs no waiting.

#include <string_view>

#include "platform/terminal/keys/input_event.h"

namespace platform {

constexpr char kitty_query[] = "\x1b[?u"; // which keyboard flags are in force? (ESC [ ? flags u)
constexpr char kitty_push[] = "\x1b[>1u"; // disambiguated keys, the terminal's flags kept
constexpr char kitty_pop[] = "\x1b[<u";   // back to the terminal's flags

// ESC [ `params` u: the key, as the codes the legacy key gives. A Ctrl combination of a
// printable key comes as a control_key event; keys of no DOS meaning give nothing.
void put_kitty_key(std::string_view params, InputEvents& events);

} // namespace platform
