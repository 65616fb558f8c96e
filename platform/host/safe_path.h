#pragma once
// Following a path to its file one name at a time, from descriptor to descriptor, so that what a
// later step opens is the file that was examined, and so that nobody else can steer the walk.
//
// Each name is opened on its own, never following a link (O_PATH|O_NOFOLLOW, and openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS where the kernel has it), and judged on the descriptor
// that was opened: its owner and mode, and a link's target read from the link itself. The walk
// goes on from that descriptor, so what was judged is what is used.
//
// The rule: another user who could have changed where the path leads must have been able to do
// themselves what the program is about to do with the file at its end. Who could change it is
// read off every directory on the way: its owner; its group's members if the group may write it,
// and anyone if everyone may, unless the directory is sticky, where only the directory's and the
// entry's owners can replace an entry; and the owner of every symbolic link, who chose where it
// points. Each of them must be able to reach the file (search every directory from where they
// could steer), and to read it (a load), write it (a save) or create it in its directory (a save
// where there is none). Root, and the user running the program, are never such another user.
// A file is never created through a symbolic link another user could have made, and a link the
// kernel keeps to an open file (/proc/PID/fd/N) is followed only to a file that still has a name,
// the one the link gives.

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FileFault {
    none,
    system,      // `error` holds the errno of `doing`
    not_regular, // a directory, FIFO, device or socket; `kind` holds its st_mode
    refused,     // the path breaks the rule above; `detail` says who could steer it and how
    changed,     // the same file, changed since it was read (or a file where there was none)
    moved,       // the path now leads to another file than the one read, or to none
};

struct [[nodiscard]] FileStatus {
    FileFault fault;
    int error;          // for system
    mode_t kind;        // for not_regular
    const char* doing;  // for system: what failed, e.g. "cannot write the file"; never null
    std::string detail; // for refused: the reason in words
};

inline const FileStatus file_ok{
    .fault = FileFault::none, .error = 0, .kind = 0, .doing = "", .detail = {}};
[[nodiscard]] FileStatus system_fault(const char* doing, int error);
[[nodiscard]] FileStatus file_fault(FileFault kind); // changed or moved
[[nodiscard]] FileStatus not_regular(mode_t kind);
[[nodiscard]] FileStatus refused(std::string why);

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        reset(other.fd_);
        other.fd_ = -1;
        return *this;
    }
    ~Fd() { reset(-1); }
    [[nodiscard]] int get() const { return fd_; }
    void reset(int fd);
    [[nodiscard]] int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// What the program is about to do with the file at the end of a path, by which the path is judged.
enum class Use {
    read,  // a load
    write, // a save: writing the file, or creating it where there is none
    find,  // finding a name in its directory: the last name is neither followed nor judged
};

// What a walk found on its way to a place: who could have steered it there, and how the messages
// show the place's directory (safe_path.cpp).
struct WalkSoFar;

// Where a path finally leads: its directory, open, and the last name in it, with what that name
// is (no symbolic link, but for Use::find: links are followed on the way here, where it is safe).
// A path that ends in "/" or ".." leads into the directory it names: `directory` is that one, and
// `name` is ".".
struct Place {
    Fd directory;
    struct stat directory_info;
    std::string name;
    bool exists;
    struct stat info;                        // when exists
    std::shared_ptr<const WalkSoFar> walked; // for walk_on; set wherever the walk reached a place
};

// Walks `path` to its place for `use`, following the links on the way, and refuses it where the
// rule above does not hold. A missing last name is not a fault (place->exists is false); a
// missing directory is (ENOENT).
[[nodiscard]] FileStatus walk_to_place(const char* path, Use use, Place* place);

// Walks on from `from`, a place an earlier walk reached, by the names of `rest` taken in
// `from`'s directory, as walk_to_place would walk the whole path: everyone who could have steered
// the earlier walk to that directory still counts, the directory itself is judged as it is now
// (on the descriptor the earlier walk opened), and the directories before it are not walked
// again. So one walk to a directory serves several uses of a file in it, each judged for itself.
// EBADF where `from` is not a place a walk reached.
[[nodiscard]] FileStatus walk_on(const Place& from, const std::string& rest, Use use, Place* place);

// A path to a file, walked from its start (`from` null) or on from a place an earlier walk
// reached, by `rest` (as walk_on).
struct Route {
    const char* path = nullptr;
    const Place* from = nullptr;
    std::string rest;
};

// walk_to_place or walk_on, as the route says.
[[nodiscard]] FileStatus walk_route(const Route& route, Use use, Place* place);

// Opens the file at the place for reading: never blocking, even where a FIFO took the file's place
// since it was examined, and never through a link; and only the file that was examined (ESTALE
// when another took its name since). -1 (and errno) when it cannot.
[[nodiscard]] Fd open_place_to_read(const Place& place);

// Whether the two names are the same with letter case ignored (A-Z and a-z alone count as
// letters, as on DOS).
[[nodiscard]] bool same_ignoring_case(std::string_view one, std::string_view other);

// Fills `found` with the entries of the place's directory, listed on the descriptor the walk
// opened, whose names are `name` but for letter case (same_ignoring_case), sorted. 0, or the
// errno of a listing that could not be opened or read to its end (`found` then empty): a name
// can then not be known to be free.
[[nodiscard]] int find_entry_ignoring_case(const Place& place, std::string_view name,
                                           std::vector<std::string>& found);

} // namespace platform
