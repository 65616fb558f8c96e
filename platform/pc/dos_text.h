#pragma once
// The PC's text-mode convention for files: a line end is stored as CR LF, and 0x1A ends the data.

#include <cstddef>
#include <vector>

namespace platform {

// Turns `count` bytes as a file holds them into at most `size` bytes of data in text mode: CR LF
// gives LF, and a 0x1A byte ends the data as if the file ended there. Returns the number of bytes
// stored in `data`.
size_t dos_decode(const unsigned char* file, size_t count, void* data, size_t size);

// The bytes a text-mode write of `size` bytes of `data` stores: each LF as CR LF.
std::vector<unsigned char> dos_encode(const void* data, size_t size);

} // namespace platform
