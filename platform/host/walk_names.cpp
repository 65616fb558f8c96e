/*
 * Cuts a path into steps and opens a step's name as a descriptor without following links, so a
 * walk can examine what it reached before going on. Opening prefers openat2 and, once that proves
 * unavailable, uses openat for the rest of the process. The remaining checks tell whether a
 * descriptor is on procfs and whether an entry could be another user's hard link.
 */
#include "platform/host/walk_names.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/host/portable.h"

namespace platform::walk_names {

std::string joined(const std::string& directory, const std::string& name) {
    if (directory == "/") {
        return "/" + name;
    }
    if (directory == ".") {
        return name;
    }
    return directory + "/" + name;
}

std::deque<Step> components(const std::string& path, bool into) {
    std::deque<Step> names;
    size_t start = 0;
    std::string name;
    // The bound includes path.size(), so a trailing slash gives one last round with an empty name:
    // with `into`, "a//b/" becomes a, b and an empty step, while "/" alone gives no steps.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string::npos ? path.size() : slash;
        name = path.substr(start, end - start);
        if (!name.empty() && name != ".") {
            Step step;
            step.name = name;
            names.push_back(std::move(step));
        }
        start = end + 1;
    }
    if (into && !names.empty() && (name.empty() || name == ".")) {
        names.emplace_back();
    }
    return names;
}

int open_name(int directory, const std::string& name, bool on_the_way) {
    static bool kernel_has_openat2 = !fallbacks_forced();
    for (int flags : {on_the_way ? O_DIRECTORY : 0, 0}) {
        int fd = -1;
        if (kernel_has_openat2) {
            open_how how{};
            how.flags = static_cast<unsigned>(O_PATH | O_NOFOLLOW | O_CLOEXEC | flags);
            how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            fd = static_cast<int>(syscall(SYS_openat2, directory, name.c_str(), &how, sizeof how));
            // Without the call (before Linux 5.6, or refused by a seccomp filter), openat does
            // the same for a single name that is not "..".
            if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
                kernel_has_openat2 = false;
            }
        }
        if (!kernel_has_openat2) {
            fd = openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | flags);
        }
        // Only ENOTDIR from the directory attempt earns the second round, which opens a link or
        // plain file as it is; other errors are final.
        if (fd >= 0 || errno != ENOTDIR || flags == 0) {
            return fd;
        }
    }
    return -1;
}

bool on_procfs(int fd) {
    struct statfs info {};
    return fstatfs(fd, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

bool anyone_may_link() {
    std::FILE* file = std::fopen("/proc/sys/fs/protected_hardlinks", "re");
    if (file == nullptr) {
        return true;
    }
    int value = std::fgetc(file);
    std::fclose(file);
    return value == '0' || value == EOF;
}

bool others_could_link(const struct stat& entry, bool anyone_links) {
    // A link count of 1 means a regular file has no other name; a symbolic link qualifies whatever
    // its count.
    return anyone_links &&
           ((S_ISREG(entry.st_mode) && entry.st_nlink > 1) || S_ISLNK(entry.st_mode));
}

} // namespace platform::walk_names
