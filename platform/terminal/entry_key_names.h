#pragma once
// The key capabilities of a terminal's entry the key decoder reads, with the key each names. Apart
// from terminfo.cpp because the database library's header makes macros of these very names.

#include <cstdint>
#include <iterator>
#include <tuple>

#include "platform/terminal/keys/dos_keys.h"

namespace platform {

// The entry's key capabilities the decoder reads, with the key each names.
struct KeyName {
    const char* name;
    uint8_t scan;
};

inline constexpr KeyName entry_key_names[] = {
    {"kich1", key_insert.plain},
    {"kdch1", key_delete.plain},
    {"khome", key_home.plain},
    {"kend", key_end.plain},
    {"kpp", key_page_up.plain},
    {"knp", key_page_down.plain},
    {"kcuu1", key_up.plain},
    {"kcud1", key_down.plain},
    {"kcub1", key_left.plain},
    {"kcuf1", key_right.plain},
    // F1-F10: 0x3B-0x44, F11 and F12: 0x85, 0x86.
    {"kf1", 0x3B},
    {"kf2", 0x3C},
    {"kf3", 0x3D},
    {"kf4", 0x3E},
    {"kf5", 0x3F},
    {"kf6", 0x40},
    {"kf7", 0x41},
    {"kf8", 0x42},
    {"kf9", 0x43},
    {"kf10", 0x44},
    {"kf11", 0x85},
    {"kf12", 0x86},
};
static_assert(std::size(entry_key_names) <= std::tuple_size_v<EntryKeys>);

} // namespace platform
