#include "platform/host/hidden_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <vector>

#include "platform/host/safe_path.h"

namespace platform {

// A hidden name beside the file that no file has yet.
std::string temp_name() {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::string name = temp_prefix;
    for (size_t i = 0; i < temp_letters; ++i) {
        name += letters[source() % (sizeof letters - 1)];
    }
    return name;
}

// Whether `name` is one a save gives its new file: the prefix and temp_letters letters or digits.
bool is_temp_name(std::string_view name) {
    std::string_view prefix = temp_prefix;
    return name.size() == prefix.size() + temp_letters && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the hidden files that saves killed between naming their new file and renaming it left
// in `directory`: a temporary name, a regular file of this user's with one link, that no save
// holds its lock on. A save under way holds the lock from before its file has a name until the
// rename, so its file stays; someone else's file, or a second name of a file, is never touched.
void remove_stale_files(int directory) {
    int listed = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    DIR* listing = listed < 0 ? nullptr : fdopendir(listed);
    if (listing == nullptr) {
        if (listed >= 0) {
            close(listed);
        }
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (is_temp_name(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(listing);
    for (const std::string& name : names) {
        struct stat named {};
        if (fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != geteuid() || named.st_nlink != 1) {
            continue;
        }
        Fd file(openat(directory, name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (file.get() < 0 || fstat(file.get(), &opened) != 0 || opened.st_dev != named.st_dev ||
            opened.st_ino != named.st_ino || opened.st_nlink != 1 ||
            flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue; // gone, changed, or a save under way
        }
        unlinkat(directory, name.c_str(), 0);
    }
}

} // namespace platform
