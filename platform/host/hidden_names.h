// The hidden names a save gives its new file beside the old one, while it has a name at all:
// making one, telling one, and removing those that saves killed before their rename left.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr char temp_prefix[] = ".tarnwick-";
constexpr size_t temp_letters = 8;

// A hidden name beside the file that no file has yet.
[[nodiscard]] std::string temp_name();

// Whether `name` is one a save gives its new file: the prefix and temp_letters letters or digits.
[[nodiscard]] bool is_temp_name(std::string_view name);

// Removes from `directory` the hidden files of saves killed between naming their new file and
// renaming it: a temporary name, a regular file of this user's with one link, not locked.
void remove_stale_files(int directory);

} // namespace platform
