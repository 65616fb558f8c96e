#pragma once

namespace screen {

// Tests: light grey on black, the whole screen as text window, no wrap pending.
void reset();

} // namespace screen
