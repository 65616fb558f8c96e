#pragma once
// The glyphs of code page 437 on a terminal without Unicode: 7-bit ASCII with the DEC
// line-drawing set.

#include <cstdint>

#include "platform/pc/cp437.h"

namespace platform {

// How a CP437 code is drawn without Unicode: one printable ASCII byte, taken from the DEC
// line-drawing set (ESC ( 0) when `dec_graphics` is set. Double lines are drawn single.
struct FallbackGlyph {
    char byte;         // 0x20-0x7E
    bool dec_graphics; // `byte` is meant in the DEC line-drawing set
};
FallbackGlyph cp437_fallback(uint8_t code);

} // namespace platform
