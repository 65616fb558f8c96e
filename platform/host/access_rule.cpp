/*
 * Merges a file's mode and its access list into one AccessList and judges users, groups or anyone
 * by it. read_access_list starts from the mode's bits and lays the list's entries over them; could
 * then picks the judge by the kind of Steerer. The status and the list handed to a judge must
 * describe the same file.
 */
#include "platform/host/access_rule.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <string>

namespace platform {

AccessList access_list_of_mode(const struct stat& info) {
    // Each class is three bits of the mode: 0640 gives owner 6, group 4 and other 0. The mask of 7
    // takes nothing away, so the judges can apply it even where the file has no list.
    return {.owner = (info.st_mode >> 6) & 7,
            .group = (info.st_mode >> 3) & 7,
            .other = info.st_mode & 7,
            .mask = 7,
            .users = {},
            .groups = {}};
}

void add_acl_entries(const unsigned char* value, size_t size, AccessList* list) {
    constexpr size_t header = 4;
    constexpr size_t entry = 8;
    auto number = [&](size_t at, size_t bytes) {
        uint32_t n = 0;
        for (size_t i = 0; i < bytes; ++i) {
            n |= static_cast<uint32_t>(value[at + i]) << (8 * i);
        }
        return n;
    };
    // A value of 28 bytes holds three entries, at 4, 12 and 20. An empty value, or a tail shorter
    // than an entry, adds nothing.
    for (size_t at = header; at + entry <= size; at += entry) {
        auto tag = static_cast<AclTag>(number(at, 2));
        auto granted = static_cast<mode_t>(number(at + 2, 2) & 7);
        uint32_t id = number(at + 4, 4);
        switch (tag) {
        case AclTag::user_obj:
            list->owner = granted;
            break;
        case AclTag::user:
            list->users.emplace_back(id, granted);
            break;
        case AclTag::group_obj:
            // Where a list has a mask, the mode's group bits show that mask, so the owning group's
            // own rights come from this entry.
            list->group = granted;
            break;
        case AclTag::group:
            list->groups.emplace_back(id, granted);
            break;
        case AclTag::mask:
            list->mask = granted;
            break;
        case AclTag::other:
            list->other = granted;
            break;
        }
    }
}

namespace {

constexpr char acl_name[] = "system.posix_acl_access";

// The list's bytes through `read` (getxattr or fgetxattr, with the buffer and its size), into
// `value`: false (and errno) where it cannot be read; an empty value where the file has none.
template <typename Read> bool read_value(Read read, std::vector<unsigned char>* value) {
    for (;;) {
        // A size of 0 asks only for the length. The list may shrink before the second call, so the
        // buffer is then cut to what came.
        ssize_t size = read(nullptr, 0);
        if (size < 0) {
            value->clear();
            // No list: the mode says it all. No lists on this file system: the same.
            return errno == ENODATA || errno == ENOTSUP;
        }
        value->resize(static_cast<size_t>(size));
        size = read(value->data(), value->size());
        if (size >= 0) {
            value->resize(static_cast<size_t>(size));
            return true;
        }
        if (errno != ERANGE) { // ERANGE: the list grew between the two calls
            return false;
        }
    }
}

// The file `info` describes opened for reading without /proc, or -1.
int open_for_list(int fd, const struct stat& info, int directory, const char* name) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A path descriptor cannot be read from, but a directory can be opened anew as "." beneath it.
    // Without a directory or a name to go by, errno is set here for the caller.
    int opened = S_ISDIR(info.st_mode)               ? openat(fd, ".", flags | O_DIRECTORY)
                 : directory >= 0 && name != nullptr ? openat(directory, name, flags)
                                                     : (errno = ENOENT, -1);
    struct stat now {};
    if (opened >= 0 &&
        (fstat(opened, &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino)) {
        close(opened);
        errno = ESTALE;
        return -1;
    }
    return opened;
}

} // namespace

bool read_access_list(int fd, const struct stat& info, AccessList* list, int directory,
                      const char* name) {
    *list = access_list_of_mode(info);
    if (S_ISLNK(info.st_mode)) {
        return true;
    }
    std::vector<unsigned char> value;
    // fgetxattr refuses a path descriptor, while getxattr on this name reaches the file it stands
    // for.
    std::string through = "/proc/self/fd/" + std::to_string(fd);
    bool known = read_value(
        [&](void* data, size_t size) { return getxattr(through.c_str(), acl_name, data, size); },
        &value);
    if (!known && (errno == ENOENT || errno == ENOTDIR || errno == EACCES)) {
        // No /proc (a chroot, a rescue shell, a container): the file itself tells.
        int opened = open_for_list(fd, info, directory, name);
        if (opened < 0) {
            return false;
        }
        known = read_value(
            [&](void* data, size_t size) { return fgetxattr(opened, acl_name, data, size); },
            &value);
        // close may change errno, and the caller is to see why the list could not be read.
        int error = errno;
        close(opened);
        errno = error;
    }
    if (!known) {
        return false;
    }
    add_acl_entries(value.data(), value.size(), list);
    return true;
}

bool user_could(const Accounts& accounts, uid_t user, const struct stat& info,
                const AccessList& list, mode_t bits) {
    if (info.st_uid == user) {
        return true;
    }
    for (const auto& [named, granted] : list.users) {
        if (named == user) {
            // The first entry naming the user settles it, even by refusing: 6 under a mask of 4
            // leaves 4, so writing is denied and no group is asked.
            return allows(granted & list.mask, bits);
        }
    }
    bool in_any = accounts.user_in_group(user, info.st_gid);
    // One group must grant all of the bits by itself: 4 from one and 2 from another do not make 6.
    bool granted_by_one = in_any && allows(list.group & list.mask, bits);
    for (const auto& [group, granted] : list.groups) {
        if (accounts.user_in_group(user, group)) {
            in_any = true;
            granted_by_one = granted_by_one || allows(granted & list.mask, bits);
        }
    }
    // Membership shuts out everyone's rights: with mode 0604 a member of the owning group may not
    // read, though a stranger may.
    return in_any ? granted_by_one : allows(list.other, bits);
}

bool group_could(gid_t group, const struct stat& info, const AccessList& list, mode_t bits) {
    if (info.st_gid == group) {
        return allows(list.group & list.mask, bits);
    }
    for (const auto& [named, granted] : list.groups) {
        if (named == group) {
            return allows(granted & list.mask, bits);
        }
    }
    return allows(list.other, bits);
}

bool anyone_could(const AccessList& list, mode_t bits) {
    // With mode 0646 writing fails here, as the owning group has only 4 although everyone else has
    // 6.
    bool every = allows(list.other, bits) && allows(list.group & list.mask, bits);
    for (const auto& entry : list.users) {
        every = every && allows(entry.second & list.mask, bits);
    }
    for (const auto& entry : list.groups) {
        every = every && allows(entry.second & list.mask, bits);
    }
    return every;
}

bool could(const Accounts& accounts, const Steerer& s, const struct stat& info,
           const AccessList& list, mode_t bits) {
    switch (s.kind) {
    case Steerer::Kind::user:
        return user_could(accounts, s.id, info, list, bits);
    case Steerer::Kind::group:
        return group_could(s.id, info, list, bits);
    case Steerer::Kind::anyone:
        break;
    }
    return anyone_could(list, bits);
}

} // namespace platform
