#pragma once
// Following a path to its file one name at a time, from descriptor to descriptor, so that what a
// later step opens is the file that was examined, and so that nobody else can steer the walk.
//
// Symbolic links on the way to the file are followed only where nobody else can have pointed
// them elsewhere: the link belongs to the user running the program or to the owner of its
// directory, or nobody but that owner can write the directory. This is stricter than the kernel's
// protected-symlinks rule, which trusts every directory that is not both sticky and
// world-writable.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace platform {

enum class FileFault {
    none,
    system,      // `error` holds the errno of `doing`
    not_regular, // a directory, FIFO, device or socket; `kind` holds its st_mode
    unsafe_link, // a symbolic link that is not followed (see above)
    changed,     // the same file, changed since it was read (or a file where there was none)
    moved,       // the path now leads to another file than the one read, or to none
};

struct FileStatus {
    FileFault fault;
    int error;         // for system
    mode_t kind;       // for not_regular
    const char* doing; // for system: what failed, e.g. "cannot write the file"; never null
};

constexpr FileStatus file_ok{.fault = FileFault::none, .error = 0, .kind = 0, .doing = ""};
FileStatus system_fault(const char* doing, int error);
FileStatus file_fault(FileFault kind); // changed, moved or unsafe_link
FileStatus not_regular(mode_t kind);

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        reset(other.fd_);
        other.fd_ = -1;
        return *this;
    }
    ~Fd() { reset(-1); }
    int get() const { return fd_; }
    void reset(int fd);
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Where a path finally leads: its directory, open, and the last name in it, with what that name
// is (no symbolic link: those are followed on the way here, where it is safe).
struct Place {
    Fd directory;
    struct stat directory_info;
    std::string name;
    bool exists;
    struct stat info; // when exists
};

// Whether a symbolic link with the owner in `link`, found in the directory `directory`, may be
// followed (the rule above).
bool is_link_safe(const struct stat& link, const struct stat& directory);

// Walks `path` to its place, following the links on the way where they are safe to follow. A
// missing last name is not a fault (place->exists is false); a missing directory is (ENOENT).
FileStatus walk_to_place(const char* path, Place* place);

// Opens the file at the place for reading: never blocking, even where a FIFO took the file's place
// since it was examined, and never through a link. -1 (and errno) when it cannot.
Fd open_place_to_read(const Place& place);

} // namespace platform
