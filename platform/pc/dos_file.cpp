#include "platform/pc/dos_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr unsigned char cr = 0x0D;
constexpr unsigned char lf = 0x0A;
constexpr unsigned char end_of_file = 0x1A;

constexpr int max_link_hops = 40;

// The file a path finally names, following symbolic links; the path itself when it names none
// (a new file) or when the link cannot be resolved. Empty for a loop of links.
std::string link_target(const char* path) {
    std::string current = path;
    for (int hops = 0; hops < max_link_hops; ++hops) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::vector<char> target(static_cast<size_t>(info.st_size) + 1 + PATH_MAX);
        ssize_t n = readlink(current.c_str(), target.data(), target.size() - 1);
        if (n < 0) {
            return current;
        }
        std::string next(target.data(), static_cast<size_t>(n));
        if (next.empty() || next[0] != '/') {
            size_t slash = current.rfind('/');
            next =
                (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
        }
        current = next;
    }
    return std::string();
}

// Makes a finished rename durable; a failure here cannot undo it, so it is not reported.
void sync_directory_of(const std::string& file) {
    size_t slash = file.rfind('/');
    std::string directory = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool write_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

long dos_read(const char* path, void* data, size_t size) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return -1;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file); // a directory opens here, but it is not a file that can be read
        return -1;
    }
    auto* out = static_cast<unsigned char*>(data);
    size_t stored = 0;
    int c = std::fgetc(file);
    while (stored < size && c != EOF && c != end_of_file) {
        if (c == cr) {
            int next = std::fgetc(file);
            if (next == lf) {
                out[stored++] = lf;
                c = std::fgetc(file);
                continue;
            }
            out[stored++] = cr;
            c = next;
            continue;
        }
        out[stored++] = static_cast<unsigned char>(c);
        c = std::fgetc(file);
    }
    std::fclose(file);
    return static_cast<long>(stored);
}

namespace {

// The bytes as a DOS text-mode write puts them on disk: a carriage return before each line feed.
std::vector<unsigned char> text_mode_bytes(const void* data, size_t size) {
    std::vector<unsigned char> bytes;
    bytes.reserve(size * 2);
    const auto* in = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (in[i] == lf) {
            bytes.push_back(cr);
        }
        bytes.push_back(in[i]);
    }
    return bytes;
}

// Why the existing file `target` may not be replaced (an errno), or 0.
int why_not_replaceable(const std::string& target, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL; // a device or a pipe is not replaced by a file
    }
    // The rename would get past a file that may not be written: honour its permissions.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno;
    }
    return 0;
}

// Gives the new file `fd` the owner and mode of the file it replaces (`old`), or for a new file
// (null `old`) the mode the umask leaves. False with errno set when that fails.
bool give_access(int fd, const struct stat* old) {
    if (old == nullptr) {
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    // Owner first: changing it may clear set-id bits, which the mode then puts back. Only a
    // privileged user can give the file away; for anyone else the owner is already theirs.
    if ((old->st_uid != geteuid() || old->st_gid != getegid()) &&
        fchown(fd, old->st_uid, old->st_gid) != 0 && errno != EPERM) {
        return false;
    }
    return fchmod(fd, old->st_mode & 07777) == 0;
}

} // namespace

bool dos_replace(const char* path, const void* data, size_t size, int* error) {
    auto fail = [error](int code) {
        if (error != nullptr) {
            *error = code;
        }
        return false;
    };

    std::vector<unsigned char> bytes = text_mode_bytes(data, size);

    std::string target = link_target(path);
    if (target.empty()) {
        return fail(ELOOP);
    }
    struct stat info {};
    bool existed = stat(target.c_str(), &info) == 0;
    if (int refused = existed ? why_not_replaceable(target, info) : 0; refused != 0) {
        return fail(refused);
    }

    std::string temp = target + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(errno);
    }
    auto abandon = [&](int code) {
        close(fd);
        unlink(name.data());
        return fail(code);
    };
    if (!give_access(fd, existed ? &info : nullptr)) {
        return abandon(errno);
    }
    if (!write_all(fd, bytes.data(), bytes.size())) {
        return abandon(errno);
    }
    if (fsync(fd) != 0) {
        return abandon(errno);
    }
    if (close(fd) != 0) {
        int code = errno;
        unlink(name.data());
        return fail(code);
    }
    if (rename(name.data(), target.c_str()) != 0) {
        int code = errno;
        unlink(name.data());
        return fail(code);
    }
    sync_directory_of(target);
    return true;
}

} // namespace platform
