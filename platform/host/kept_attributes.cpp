#include "platform/host/kept_attributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/host/portable.h"

namespace platform {
namespace {

// The flags a user sets on a file (chattr's s u c S d A j t m C x P) that a new file in the same
// directory would not simply have. Append-only and immutable are not among them: a file marked so
// is never replaced.
constexpr int kept_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOMP_FL |
                           FS_NOCOW_FL | FS_DAX_FL | FS_PROJINHERIT_FL;

// Attributes that hold a digest or a signature of the file's bytes: copied to a file with other
// bytes they would be false. A file that has one is written in place, where the system keeps
// them up to date.
bool describes_the_bytes(const std::string& name) {
    return name == "security.ima" || name == "security.evm";
}

// Fills `names` with the NUL-separated list of the file's attribute names.
bool list_attributes(int fd, std::vector<char>* names) {
    for (;;) {
        ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                names->clear(); // a file system without extended attributes
                return true;
            }
            return false;
        }
        names->resize(static_cast<size_t>(size));
        size = flistxattr(fd, names->data(), names->size());
        if (size >= 0) {
            names->resize(static_cast<size_t>(size));
            return true;
        }
        if (errno != ERANGE) { // ERANGE: the list grew between the two calls
            return false;
        }
    }
}

// The value of one attribute; false with errno ENODATA when it went away since it was listed.
bool attribute_value(int fd, const char* name, std::string* value) {
    for (;;) {
        ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0) {
            return false;
        }
        value->resize(static_cast<size_t>(size));
        size = fgetxattr(fd, name, value->data(), value->size());
        if (size >= 0) {
            value->resize(static_cast<size_t>(size));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

bool no_flags_here(int error) {
    return error == ENOTTY || error == ENOTSUP || error == EINVAL || error == ENOSYS;
}

bool has_attribute(const KeptAttributes& kept, const std::string& name) {
    return std::any_of(kept.attributes.begin(), kept.attributes.end(),
                       [&](const auto& attribute) { return attribute.first == name; });
}

bool same_attributes(const KeptAttributes& a, const KeptAttributes& b) {
    return a.info.st_uid == b.info.st_uid && a.info.st_gid == b.info.st_gid &&
           (a.info.st_mode & 07777) == (b.info.st_mode & 07777) && a.attributes == b.attributes &&
           a.has_flags == b.has_flags && (!a.has_flags || a.flags == b.flags);
}

} // namespace

bool read_kept_attributes(int fd, KeptAttributes* kept) {
    if (fstat(fd, &kept->info) != 0) {
        return false;
    }
    kept->attributes.clear();
    std::vector<char> names;
    if (!list_attributes(fd, &names)) {
        return false;
    }
    for (size_t at = 0; at < names.size();) {
        std::string name(names.data() + at);
        at += name.size() + 1;
        std::string value;
        if (!attribute_value(fd, name.c_str(), &value)) {
            if (errno == ENODATA) {
                continue;
            }
            return false;
        }
        kept->attributes.emplace_back(std::move(name), std::move(value));
    }
    std::sort(kept->attributes.begin(), kept->attributes.end());
    int flags = 0;
    // Without the inode-flag calls the file system is taken to have no flags to keep.
    kept->has_flags = !fallbacks_forced() && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (!kept->has_flags && !fallbacks_forced() && !no_flags_here(errno)) {
        return false;
    }
    kept->flags = kept->has_flags ? flags & kept_flags : 0;
    return true;
}

bool give_flags(int fd, const KeptAttributes& kept) {
    if (!kept.has_flags) {
        return true;
    }
    int now = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &now) != 0) {
        return false;
    }
    if ((now & kept_flags) == kept.flags) {
        return true;
    }
    int wanted = (now & ~kept_flags) | kept.flags;
    return ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0;
}

bool give_kept_attributes(int fd, const KeptAttributes& kept) {
    const struct stat& old = kept.info;
    KeptAttributes now{};
    if (!read_kept_attributes(fd, &now)) {
        return false;
    }
    // Owner first: changing it clears the set-id bits, which the mode then puts back. The
    // attributes come last, as a change of owner drops a file's capabilities.
    if ((now.info.st_uid != old.st_uid || now.info.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    if (fchmod(fd, old.st_mode & 07777) != 0) {
        return false;
    }
    // What the new file got from its directory and the old one did not have: a default ACL
    // becomes the access ACL of a new file, and would let in whom the old file kept out.
    for (const auto& [name, value] : now.attributes) {
        if (!has_attribute(kept, name) && fremovexattr(fd, name.c_str()) != 0) {
            return false;
        }
    }
    for (const auto& [name, value] : kept.attributes) {
        if (describes_the_bytes(name)) {
            errno = EPERM;
            return false;
        }
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    if (!read_kept_attributes(fd, &now)) {
        return false;
    }
    if (!same_attributes(now, kept)) {
        errno = EPERM;
        return false;
    }
    return true;
}

bool has_file_capabilities(int directory, const char* name, const struct stat& info) {
    constexpr char capabilities[] = "security.capability";
    int fd = openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool through_proc = fd < 0 && errno == EACCES && proc_available();
    if (through_proc) { // a file this user may write but not read: its name in /proc tells
        fd = openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        return false;
    }
    struct stat now {};
    ssize_t size = -1;
    if (fstat(fd, &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino) {
        std::string name_in_proc = "/proc/self/fd/" + std::to_string(fd);
        size = through_proc ? getxattr(name_in_proc.c_str(), capabilities, nullptr, 0)
                            : fgetxattr(fd, capabilities, nullptr, 0);
    }
    close(fd);
    return size >= 0;
}

Marked append_only_or_immutable(int directory, const char* name) {
    if (fallbacks_forced()) {
        return Marked::no; // no statx: the save itself then meets the mark
    }
    struct statx info {};
    int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
    if (statx(directory, name, flags, STATX_TYPE, &info) != 0) {
        return Marked::no;
    }
    uint64_t marked = info.stx_attributes & info.stx_attributes_mask;
    if ((marked & STATX_ATTR_IMMUTABLE) != 0) {
        return Marked::immutable;
    }
    return (marked & STATX_ATTR_APPEND) != 0 ? Marked::append_only : Marked::no;
}

} // namespace platform
