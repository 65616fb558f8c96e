#pragma once
// The terminal database's compiled entries, read without the terminfo library.

#include <string_view>

#include "platform/terminal/terminal_traits.h"

namespace platform {

// The capabilities the program uses, from the bytes of a compiled entry file; nothing found
// where the bytes are no entry, or the entry of a hardcopy or generic terminal. Pure.
TerminalCapabilities capabilities_of_entry(std::string_view bytes);

// The keys a compiled entry spells (see read_entry_keys). Pure.
EntryKeys keys_of_entry(std::string_view bytes);

} // namespace platform
