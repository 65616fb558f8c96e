#pragma once
// The two kinds of display adapter: what the adapter is and what the console names as its own
// share this one word, so neither needs the other's header.

namespace platform {

enum class AdapterKind { colour, monochrome };

} // namespace platform
