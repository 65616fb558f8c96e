#include "platform/host/safe_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

// What is done with a place once the walk has reached it: the file opened there, the names of
// its directory listed; and the statuses the walk and the files report.
namespace platform {

FileStatus system_fault(const char* doing, int error) {
    return {.fault = FileFault::system, .error = error, .kind = 0, .doing = doing, .detail = {}};
}
FileStatus file_fault(FileFault kind) {
    return {.fault = kind, .error = 0, .kind = 0, .doing = "", .detail = {}};
}
FileStatus not_regular(mode_t kind) {
    return {.fault = FileFault::not_regular, .error = 0, .kind = kind, .doing = "", .detail = {}};
}
FileStatus refused(std::string why) {
    return {
        .fault = FileFault::refused, .error = 0, .kind = 0, .doing = "", .detail = std::move(why)};
}

void Fd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

Fd open_place_to_read(const Place& place) {
    Fd file(openat(place.directory.get(), place.name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (file.get() >= 0 && fstat(file.get(), &info) == 0 &&
        (info.st_dev != place.info.st_dev || info.st_ino != place.info.st_ino)) {
        errno = ESTALE;
        return Fd();
    }
    return file;
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool same_ignoring_case(std::string_view one, std::string_view other) {
    return std::ranges::equal(one, other,
                              [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

int find_entry_ignoring_case(const Place& place, std::string_view name,
                             std::vector<std::string>& found) {
    found.clear();
    // The walk's descriptor only names the directory; listing it takes one opened for reading,
    // opened from it so that it is the same directory.
    int fd = openat(place.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
        int error = errno;
        ::close(fd);
        return error;
    }
    // readdir ends the listing with null both at its end and on a failure; only errno tells them
    // apart.
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (same_ignoring_case(entry->d_name, name)) {
            found.emplace_back(entry->d_name);
        }
    }
    closedir(listing);
    if (error != 0) {
        found.clear();
        return error;
    }
    std::ranges::sort(found);
    return 0;
}

} // namespace platform
