#include "platform/host/safe_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr int max_link_hops = 40; // the kernel's own limit

// Splits `path` into its directory ("." for none; "/" kept for the root) and its last name.
void split(const std::string& path, std::string* directory, std::string* name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *directory = ".";
        *name = path;
        return;
    }
    *directory = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
}

// The names of a path, in order, without empty ones and ".".
std::deque<std::string> components(const std::string& path) {
    std::deque<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        size_t end = slash == std::string::npos ? path.size() : slash;
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

// The target of the link `name` in `directory`, if the link is safe to follow and the links
// followed so far are not too many.
FileStatus link_target(int directory, const std::string& name, const struct stat& link, int* hops,
                       std::string* target) {
    struct stat info {};
    if (fstat(directory, &info) != 0) {
        return system_fault("cannot examine its directory", errno);
    }
    if (!is_link_safe(link, info)) {
        return file_fault(FileFault::unsafe_link);
    }
    if (++*hops > max_link_hops) {
        return system_fault("cannot follow the symbolic link", ELOOP);
    }
    std::vector<char> text(static_cast<size_t>(link.st_size) + PATH_MAX + 1);
    ssize_t n = readlinkat(directory, name.c_str(), text.data(), text.size());
    if (n <= 0) {
        return system_fault("cannot read the symbolic link", n == 0 ? ENOENT : errno);
    }
    target->assign(text.data(), static_cast<size_t>(n));
    return file_ok;
}

// Opens the directory `path` one name at a time, so that every symbolic link on the way, not
// only the last, is followed only where it is safe to.
FileStatus open_directory(const std::string& path, int* hops, Fd* out) {
    Fd directory(open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        return system_fault("cannot open its directory", errno);
    }
    std::deque<std::string> rest = components(path);
    while (!rest.empty()) {
        std::string name = rest.front();
        rest.pop_front();
        struct stat info {};
        if (fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            std::string target;
            FileStatus read = link_target(directory.get(), name, info, hops, &target);
            if (read.fault != FileFault::none) {
                return read;
            }
            if (target[0] == '/') {
                directory.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            std::deque<std::string> names = components(target);
            rest.insert(rest.begin(), names.begin(), names.end());
            continue;
        }
        int next =
            openat(directory.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return system_fault("cannot open its directory", errno);
        }
        directory.reset(next);
    }
    *out = std::move(directory);
    return file_ok;
}

} // namespace

FileStatus system_fault(const char* doing, int error) {
    return {.fault = FileFault::system, .error = error, .kind = 0, .doing = doing};
}
FileStatus file_fault(FileFault kind) {
    return {.fault = kind, .error = 0, .kind = 0, .doing = ""};
}
FileStatus not_regular(mode_t kind) {
    return {.fault = FileFault::not_regular, .error = 0, .kind = kind, .doing = ""};
}

void Fd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

// Only the directory's owner can have made a link in a directory that nobody else may write;
// elsewhere a link is followed only if it is this user's or the directory owner's, so nobody else
// can point the file somewhere else.
bool is_link_safe(const struct stat& link, const struct stat& directory) {
    bool others_write = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !others_write || link.st_uid == geteuid() || link.st_uid == directory.st_uid;
}

FileStatus walk_to_place(const char* path, Place* place) {
    std::string current = path;
    int hops = 0;
    for (;;) {
        std::string directory;
        split(current, &directory, &place->name);
        FileStatus opened = open_directory(directory, &hops, &place->directory);
        if (opened.fault != FileFault::none) {
            return opened;
        }
        if (fstat(place->directory.get(), &place->directory_info) != 0) {
            return system_fault("cannot examine its directory", errno);
        }
        if (place->name.empty() || place->name == "." || place->name == "..") {
            place->exists = true; // a path that names a directory itself
            place->info = place->directory_info;
            return file_ok;
        }
        if (fstatat(place->directory.get(), place->name.c_str(), &place->info,
                    AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                place->exists = false;
                return file_ok;
            }
            return system_fault("cannot examine the file", errno);
        }
        place->exists = true;
        if (!S_ISLNK(place->info.st_mode)) {
            return file_ok;
        }
        std::string target;
        FileStatus read =
            link_target(place->directory.get(), place->name, place->info, &hops, &target);
        if (read.fault != FileFault::none) {
            return read;
        }
        // A relative target hangs below the link's directory, walked again from the start.
        current = target[0] == '/' ? target : directory + "/" + target;
    }
}

Fd open_place_to_read(const Place& place) {
    return Fd(openat(place.directory.get(), place.name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

} // namespace platform
