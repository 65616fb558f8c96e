#pragma once
// Who may do what to a file: its mode and its POSIX access list, and the kernel's rule of which of
// them applies to a user, to the members of a group, and to anyone at all.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/host/accounts.h"

namespace platform {

// The rights asked about, as the mode's bits for one class of users.
constexpr mode_t may_read = 4;
constexpr mode_t may_write = 2;
constexpr mode_t may_search = 1;

// The tags of the kernel's form of an access list (system.posix_acl_access): a version, then
// entries of a 16-bit tag, 16-bit rights and a 32-bit id, little-endian.
enum class AclTag : uint16_t {
    user_obj = 0x01,  // the owner
    user = 0x02,      // a named user
    group_obj = 0x04, // the owning group
    group = 0x08,     // a named group
    mask = 0x10,      // the most a named user or group, or the owning group, may have
    other = 0x20,     // everyone else
};

// Who may do what to one file.
struct AccessList {
    mode_t owner = 0;
    mode_t group = 0; // the owning group's
    mode_t other = 0;
    mode_t mask = 7; // what the access list lets named users and groups and the group have
    std::vector<std::pair<uid_t, mode_t>> users;
    std::vector<std::pair<gid_t, mode_t>> groups;
};

// The mode of `info` alone, as a list without named entries.
[[nodiscard]] AccessList access_list_of_mode(const struct stat& info);

// `list` with the entries of `value`, an access list in the kernel's form; entries with an
// unknown tag, and a value too short to hold a version, leave it as it was.
void add_acl_entries(const unsigned char* value, size_t size, AccessList* list);

// The rights on the file open as `fd` (a path descriptor will do) with the status `info`, into
// `list`. The access list is read through the descriptor's name in /proc; without /proc, from the
// file opened for reading: `fd` itself for a directory, else `name` in the directory `directory`
// where they are given, checked to be the same file. False (and errno) where the list cannot be
// read: the mode alone would then grant what the list takes away and take away what it grants.
[[nodiscard]] bool read_access_list(int fd, const struct stat& info, AccessList* list,
                                    int directory = -1, const char* name = nullptr);

// Whether `granted` holds every one of `bits`.
[[nodiscard]] inline bool allows(mode_t granted, mode_t bits) { return (granted & bits) == bits; }

// As the kernel decides for a user: the owner's rights, else a named user's, else those of the
// groups the user is in (any of them will do), else everyone's. The owner could do anything,
// having the right to change the mode.
[[nodiscard]] bool user_could(const Accounts& accounts, uid_t user, const struct stat& info,
                              const AccessList& list, mode_t bits);

// The members of a group, judged as any one member.
[[nodiscard]] bool group_could(gid_t group, const struct stat& info, const AccessList& list,
                               mode_t bits);

// Any user at all: every right that may apply to someone must allow it.
[[nodiscard]] bool anyone_could(const AccessList& list, mode_t bits);

// Whether `s` could do `bits` (may_read, may_write, may_search) to the file `info` with the
// rights `list`.
[[nodiscard]] bool could(const Accounts& accounts, const Steerer& s, const struct stat& info,
                         const AccessList& list, mode_t bits);

} // namespace platform
