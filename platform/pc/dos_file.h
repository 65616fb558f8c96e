#pragma once
// Files with the PC's text-mode convention: a line end is stored as CR LF, and 0x1A ends the data.

#include <cstddef>
#include <string>

namespace platform {

// Reads at most `size` bytes of the file at `path` into `data` in text mode: CR LF gives LF, and
// a 0x1A byte ends the data as if the file ended there. Returns the number of bytes stored, or -1
// when the file cannot be opened for reading (a directory included).
long dos_read(const char* path, void* data, size_t size);

// Replaces the file at `path` with `size` bytes written in text mode (LF stored as CR LF). The
// bytes go to a new file in the same directory, which is flushed to disk and then renamed over the
// old one, so a failure at any step leaves the old file exactly as it was. The new file keeps the
// old one's permissions and owner; a symbolic link is followed and the file it names is replaced.
// An old file that the caller may not write is not replaced (EACCES), nor is a directory, a
// device or a pipe.
// Returns true on success; on failure `error` (if not null) holds the errno of the failing step.
bool dos_replace(const char* path, const void* data, size_t size, int* error);

} // namespace platform
