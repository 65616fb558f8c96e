#pragma once
// Which file a path led to when it was read, and whether it still leads there, unchanged.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/host/safe_path.h"

namespace platform {

// What a path led to when it was read: enough to tell later whether it still leads to the same
// file and whether that file changed since.
struct FileIdentity {
    bool exists; // false: there was no file (it is created at the save)
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    // A digest of the bytes read from the start of the file, for a rewrite that the clock's tick
    // hides (timestamps move in steps of milliseconds).
    uint64_t digest;
    size_t digest_length;
};

// How much of a file its digest covers, at most.
constexpr size_t file_digest_span = size_t{64} * 1024;

// The identity of the file `info` describes, without a digest (until record_digest gives it one,
// a change is told by the size and the timestamps alone).
FileIdentity identity_of(const struct stat& info);

// Gives the identity the digest of `bytes`, the first bytes of its file.
void record_digest(const std::vector<unsigned char>& bytes, FileIdentity* identity);

// Reads up to `wanted` bytes from the start of `fd`; -1 on a read error.
long read_file_head(int fd, std::vector<unsigned char>* bytes, size_t wanted);

// Whether `info` is the file `identity` describes (the same inode on the same device).
bool is_same_file(const FileIdentity& identity, const struct stat& info);

// How the place compares with what was read: none when it is the same file, unchanged; moved
// when it is another file or none; changed otherwise.
FileStatus compare_with_loaded(const FileIdentity& loaded, const Place& place);

} // namespace platform
