#pragma once
// What a file has beyond its bytes and its names: owner, group, mode, extended attributes (its
// access ACL among them, as system.posix_acl_access) and inode flags. Read from a file that is to
// be replaced and given to the new file that takes its place; a new file that cannot be given all
// of them must not take the old one's place.

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

struct KeptAttributes {
    struct stat info; // owner, group and mode
    // Every extended attribute this user can see, as (name, value), sorted by name.
    std::vector<std::pair<std::string, std::string>> attributes;
    bool has_flags; // the file system keeps inode flags (FS_IOC_GETFLAGS)
    int flags;      // when has_flags: those a user may set and a new file would not have anyway
};

// Reads what the open file `fd` has that a save keeps. False (and errno) when one of them cannot
// be read, such as a user attribute of a file this user may not read: they are then not known
// whole.
[[nodiscard]] bool read_kept_attributes(int fd, KeptAttributes* kept);

// Gives the new, empty file `fd` the flags of `kept`, before its bytes are written (some flags,
// such as no copy-on-write, take only on an empty file). False (and errno) when it cannot.
[[nodiscard]] bool give_flags(int fd, const KeptAttributes& kept);

// Gives the new file `fd`, once written, the owner, group, mode and extended attributes of
// `kept` (those it got from its directory, such as a default ACL, removed), then reads them
// back. False (and errno, or EPERM when one did not hold) unless the file has them all.
[[nodiscard]] bool give_kept_attributes(int fd, const KeptAttributes& kept);

// Whether the file `name` in `directory`, which `info` describes, has file capabilities
// (security.capability). False also where that cannot be found out.
[[nodiscard]] bool has_file_capabilities(int directory, const char* name, const struct stat& info);

enum class Marked { no, append_only, immutable };

// Whether the file `name` in `directory` (or the directory itself, for an empty name) is marked
// append-only or immutable: nobody can then rewrite it or replace it, nor, for a directory, take
// a name out of it. `no` also where the file system cannot tell.
[[nodiscard]] Marked append_only_or_immutable(int directory, const char* name);

} // namespace platform
