#include "platform/host/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "platform/host/hidden_names.h"
#include "platform/host/kept_attributes.h"
#include "platform/host/portable.h"
#include "platform/host/signals.h"
#include "platform/pc/dos_text.h"

namespace platform {
namespace {

constexpr int temp_attempts = 100;

bool in_group(gid_t group) {
    if (group == getegid()) {
        return true;
    }
    int count = getgroups(0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = getgroups(count, groups.data());
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<size_t>(i)] == group) {
            return true;
        }
    }
    return false;
}

bool directory_writable(const Place& place) {
    return faccessat(place.directory.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// A new file renamed over the old one keeps everything only if the file has one name, the
// directory lets this user put a file there and take the old one's name (a sticky directory
// lets only the owners do that, an append-only one nobody), and the new file can be given the
// old one's owner and group. Whether it can be given the rest is known only once it is tried.
bool can_replace(const Place& place) {
    const struct stat& file = place.info;
    if (file.st_nlink != 1 || !directory_writable(place) ||
        append_only_or_immutable(place.directory.get(), "") != Marked::no) {
        return false;
    }
    uid_t user = geteuid();
    bool privileged = user == 0;
    if ((place.directory_info.st_mode & S_ISVTX) != 0 && !privileged && file.st_uid != user &&
        place.directory_info.st_uid != user) {
        return false;
    }
    if (!privileged && (file.st_uid != user || !in_group(file.st_gid))) {
        return false;
    }
    return true;
}

FileStatus choose_way(const Place& place, SaveWay* way) {
    if (!place.exists) {
        *way = SaveWay::create;
        if (!directory_writable(place)) {
            return system_fault("cannot create the file in its directory", errno);
        }
        return file_ok;
    }
    if (!S_ISREG(place.info.st_mode)) {
        return not_regular(place.info.st_mode);
    }
    switch (append_only_or_immutable(place.directory.get(), place.name.c_str())) {
    case Marked::immutable:
        return system_fault("cannot change a file marked immutable", EPERM);
    case Marked::append_only:
        return system_fault("cannot rewrite a file marked append-only", EPERM);
    case Marked::no:
        break;
    }
    // A file its user may not write stays as it is, even where the directory would let a new file
    // take its place: a read-only file is how an operator keeps settings from being changed.
    if (faccessat(place.directory.get(), place.name.c_str(), W_OK,
                  AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        return system_fault("cannot write the file", errno);
    }
    if (can_replace(place)) {
        *way = SaveWay::replace;
        return file_ok;
    }
    *way = SaveWay::in_place;
    return file_ok;
}

// What saving the file at the place the way `way` would not keep of it (see SaveLosses).
SaveLosses losses_of(const Place& place, SaveWay way) {
    SaveLosses lost{};
    bool privileged = geteuid() == 0;
    if (way == SaveWay::create || (way == SaveWay::replace && privileged)) {
        return lost;
    }
    bool capabilities =
        has_file_capabilities(place.directory.get(), place.name.c_str(), place.info);
    // Only a privileged user can give the new file capabilities; without that the new file is
    // not put in place, and the file is written into instead.
    if (way == SaveWay::replace && !capabilities) {
        return lost;
    }
    lost.capabilities = capabilities;
    if (!privileged) {
        mode_t mode = place.info.st_mode;
        lost.set_user_id = (mode & S_ISUID) != 0;
        lost.set_group_id =
            (mode & S_ISGID) != 0 && ((mode & S_IXGRP) != 0 || !in_group(place.info.st_gid));
    }
    return lost;
}

bool write_all(int fd, const std::vector<unsigned char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Every signal that would end or stop the program waits while a save is under way, so it is
// never cut off between creating its new file and putting it in place. SIGXFSZ is ignored
// instead, so that a file size limit makes the write fail with EFBIG: held, it would end the
// program as soon as the save let it through. Crash signals stay as they are: they cannot wait.
class SaveSignals {
public:
    SaveSignals() : held_(held_signals()) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previous_xfsz_);
    }
    ~SaveSignals() { sigaction(SIGXFSZ, &previous_xfsz_, nullptr); }
    SaveSignals(const SaveSignals&) = delete;
    SaveSignals& operator=(const SaveSignals&) = delete;

private:
    static sigset_t held_signals() {
        sigset_t held = ending_signal_set();
        sigdelset(&held, SIGXFSZ);
        sigaddset(&held, SIGTSTP);
        sigaddset(&held, SIGPIPE);
        return held;
    }

    HeldSignals held_;
    struct sigaction previous_xfsz_ {};
};

// The new file of a save. Where the file system allows, it has no name until it is complete and
// about to take the old one's place, so that a save cut off at any point, even by SIGKILL, leaves
// nothing of it behind; elsewhere it has a hidden name beside the old file, removed on every
// failure, and only the signals held over the save protect it.
class NewFile {
public:
    explicit NewFile(int directory) : directory_(directory) {}
    ~NewFile() {
        file_.reset(-1);
        if (!temp_.empty()) {
            unlinkat(directory_, temp_.c_str(), 0);
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the file with `mode` (less the umask, or as a default ACL says); false and errno.
    // The file is locked from before it has a name until it is closed, so that a later run tells
    // a hidden name a killed save left (unlocked) from one a save under way is using.
    bool create(mode_t mode) {
        if (!fallbacks_forced()) {
            file_.reset(openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
            // EOPNOTSUPP: no unnamed files on this file system; EISDIR: none in this kernel.
            if (file_.get() >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
                if (file_.get() >= 0) {
                    flock(file_.get(), LOCK_EX);
                }
                return file_.get() >= 0;
            }
        }
        for (int attempt = 0; attempt < temp_attempts; ++attempt) {
            std::string name = temp_name();
            file_.reset(openat(directory_, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (file_.get() >= 0) {
                flock(file_.get(), LOCK_EX);
                temp_ = name;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }

    int fd() const { return file_.get(); }

    // Writes `bytes` into the file.
    bool fill(const std::vector<unsigned char>& bytes) const { return write_all(fd(), bytes); }

    // Gives the complete file the name `name`, where there was no file: never over a file that
    // someone else created since it was found missing (EEXIST). 0 or the errno.
    int take_free_name(const std::string& name) {
        if (temp_.empty()) {
            return name_unnamed(name) == 0 ? 0 : errno;
        }
        int error = 0;
        if (fallbacks_forced() ||
            renameat2(directory_, temp_.c_str(), directory_, name.c_str(), RENAME_NOREPLACE) != 0) {
            error = fallbacks_forced() ? EINVAL : errno;
            // A file system without the flag: a hard link cannot replace a file either.
            if (error == EINVAL || error == ENOSYS) {
                error =
                    linkat(directory_, temp_.c_str(), directory_, name.c_str(), 0) != 0 ? errno : 0;
                if (error != 0) {
                    return error;
                }
                unlinkat(directory_, temp_.c_str(), 0);
            }
        }
        if (error == 0) {
            temp_.clear();
        }
        return error;
    }

    // Puts the complete file in place of the file `name`, which either happens or does not.
    // 0 or the errno.
    int replace(const std::string& name) {
        if (temp_.empty()) {
            // The rename needs a name to move: the file gets a hidden one only now, and the rename
            // follows at once.
            for (int attempt = 0; attempt < temp_attempts && temp_.empty(); ++attempt) {
                std::string temp = temp_name();
                if (name_unnamed(temp) == 0) {
                    temp_ = temp;
                } else if (errno != EEXIST) {
                    return errno;
                }
            }
            if (temp_.empty()) {
                return EEXIST;
            }
        }
        if (renameat(directory_, temp_.c_str(), directory_, name.c_str()) != 0) {
            return errno;
        }
        temp_.clear();
        return 0;
    }

private:
    // Links the unnamed file as `name`; -1 and errno (EEXIST when the name is taken).
    int name_unnamed(const std::string& name) const {
        if (linkat(fd(), "", directory_, name.c_str(), AT_EMPTY_PATH) == 0) {
            return 0;
        }
        if ((errno != ENOENT && errno != EPERM) || !proc_available()) {
            return -1;
        }
        // Linking a descriptor itself takes a privilege; its entry in /proc takes none.
        std::string self = "/proc/self/fd/" + std::to_string(fd());
        return linkat(AT_FDCWD, self.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW);
    }

    int directory_;
    Fd file_;
    std::string temp_; // the file's hidden name while it has one
};

// Makes a rename or a new name durable; a failure here cannot undo it, so it is not reported.
void sync_directory(int directory) {
    Fd synced(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.get() >= 0) {
        fsync(synced.get());
    }
}

// Creates the file where there was none. It gets the mode the umask or the directory's default
// ACL gives a new file, and is put in place only once complete.
FileStatus save_new_file(const Place& place, const std::vector<unsigned char>& bytes) {
    NewFile file(place.directory.get());
    if (!file.create(0666)) {
        return system_fault("cannot create a new file in its directory", errno);
    }
    if (!file.fill(bytes)) {
        return system_fault("cannot write the new file", errno);
    }
    if (fsync(file.fd()) != 0) {
        return system_fault("cannot flush the new file to disk", errno);
    }
    int error = file.take_free_name(place.name);
    if (error != 0) {
        return error == EEXIST ? file_fault(FileFault::changed)
                               : system_fault("cannot put the new file in place", error);
    }
    sync_directory(place.directory.get());
    return file_ok;
}

// What a save keeps of the file at the place, read from the file itself; moved when it is no longer
// the loaded file. `known` is false when they cannot all be read.
FileStatus attributes_of_loaded(const Place& place, const FileIdentity& loaded,
                                KeptAttributes* kept, bool* known) {
    *known = false;
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Fd file(openat(place.directory.get(), place.name.c_str(), O_RDONLY | flags));
    if (file.get() < 0 && errno == EACCES) { // a file this user may write but not read
        file.reset(openat(place.directory.get(), place.name.c_str(), O_WRONLY | flags));
    }
    if (file.get() < 0) {
        // A link planted since the file was found is not followed.
        return errno == ELOOP ? file_fault(FileFault::moved) : file_ok;
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || !is_same_file(loaded, info) || !S_ISREG(info.st_mode)) {
        return file_fault(FileFault::moved);
    }
    *known = read_kept_attributes(file.get(), kept);
    return file_ok;
}

// Writes the new file beside the old one and renames it into place: the old file stays whole
// until the rename, which either happens or does not. Where the new file cannot be given all the
// old one has (an attribute this user may not read or set, say), nothing is changed and `way`
// becomes in_place.
FileStatus save_by_replacing(const Place& place, const std::vector<unsigned char>& bytes,
                             const FileIdentity& loaded, SaveWay* way) {
    KeptAttributes kept{};
    bool known = false;
    FileStatus found = attributes_of_loaded(place, loaded, &kept, &known);
    if (found.fault != FileFault::none) {
        return found;
    }
    NewFile file(place.directory.get());
    if (known && !file.create(0600)) {
        return system_fault("cannot create a new file in its directory", errno);
    }
    // The flags before the bytes, the owner, mode and attributes after them: writing clears a
    // file's capabilities.
    if (!known || !give_flags(file.fd(), kept)) {
        *way = SaveWay::in_place;
        return file_ok;
    }
    if (!file.fill(bytes)) {
        return system_fault("cannot write the new file", errno);
    }
    if (!give_kept_attributes(file.fd(), kept)) {
        *way = SaveWay::in_place;
        return file_ok;
    }
    if (fsync(file.fd()) != 0) {
        return system_fault("cannot flush the new file to disk", errno);
    }
    if (int error = file.replace(place.name); error != 0) {
        return system_fault("cannot put the new file in place of the old one", error);
    }
    sync_directory(place.directory.get());
    return file_ok;
}

// Writes the record into the existing file, which keeps its inode and so its owner, group, mode,
// access list and every hard link. Space is reserved and the size limit checked before the first
// byte is written, so the usual failures leave the old bytes as they were.
FileStatus save_in_place(const Place& place, const std::vector<unsigned char>& bytes,
                         FileIdentity* loaded) {
    Fd file(openat(place.directory.get(), place.name.c_str(),
                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        // A link planted since the file was found is not followed.
        return errno == ELOOP ? file_fault(FileFault::moved)
                              : system_fault("cannot open the file", errno);
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        return system_fault("cannot examine the file", errno);
    }
    if (!is_same_file(*loaded, info) || !S_ISREG(info.st_mode)) {
        return file_fault(FileFault::moved);
    }
    // From here on the file is the loaded one, and any change to it is this save's: a failed
    // step takes the file as it is now, so that trying again does not see someone else's change.
    auto failed = [&](const char* doing, int error) {
        struct stat now {};
        if (fstat(file.get(), &now) == 0) {
            *loaded = identity_of(now);
        }
        return system_fault(doing, error);
    };
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < bytes.size()) {
        return failed("cannot write the file", EFBIG);
    }
    auto length = static_cast<off_t>(bytes.size());
    if (fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        return failed("cannot reserve space for the file", errno);
    }
    if (!write_all(file.get(), bytes)) {
        return failed("cannot write the file", errno);
    }
    if (ftruncate(file.get(), length) != 0) {
        return failed("cannot cut the file to its length", errno);
    }
    if (fsync(file.get()) != 0) {
        return failed("cannot flush the file to disk", errno);
    }
    if (close(file.release()) != 0) {
        return system_fault("cannot write the file", errno);
    }
    return file_ok;
}

const char* kind_name(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "it is a directory";
    }
    if (S_ISFIFO(mode)) {
        return "it is a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "it is a character device";
    }
    if (S_ISBLK(mode)) {
        return "it is a block device";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket";
    }
    return "it is a special file";
}

} // namespace

std::string describe_file_status(const FileStatus& status) {
    switch (status.fault) {
    case FileFault::none:
        return "no problem";
    case FileFault::system:
        return std::string(status.doing) + ": " + std::strerror(status.error);
    case FileFault::not_regular:
        return std::string(kind_name(status.kind)) + ", not a regular file";
    case FileFault::refused:
        return status.detail;
    case FileFault::changed:
        return "the file changed on disk since it was loaded";
    case FileFault::moved:
        return "the path now leads to another file than the one loaded, or to none";
    }
    return "unknown problem";
}

FileStatus load_text_file(const Route& route, void* data, size_t size, long* stored, bool* more,
                          FileIdentity* identity) {
    *stored = 0;
    *more = false;
    *identity = {};
    Place place{};
    FileStatus found = walk_route(route, Use::read, &place);
    if (found.fault == FileFault::system && (found.error == ENOENT || found.error == ENOTDIR)) {
        return file_ok; // no directory, so no file: the save says so when it is checked
    }
    if (found.fault != FileFault::none) {
        return found;
    }
    remove_stale_files(place.directory.get());
    if (!place.exists) {
        return found;
    }
    if (!S_ISREG(place.info.st_mode)) {
        return not_regular(place.info.st_mode);
    }
    // Not blocking even if a FIFO took the file's place since it was examined.
    Fd file = open_place_to_read(place);
    if (file.get() < 0) {
        return errno == ESTALE ? refused("another file took its name while it was being opened, "
                                         "so it is not read")
                               : system_fault("cannot open the file", errno);
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        return system_fault("cannot examine the file", errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return not_regular(info.st_mode);
    }
    // Each byte of data takes at most two of the file (CR LF); no more is read than the file
    // holds, where its size says (a file of the kernel's says 0 and may hold more).
    std::vector<unsigned char> bytes;
    size_t most = size * 2 + 1;
    size_t wanted = std::min(std::max(file_digest_span, most),
                             info.st_size > 0 ? static_cast<size_t>(info.st_size) : most);
    if (read_file_head(file.get(), &bytes, wanted) < 0) {
        return system_fault("cannot read the file", errno);
    }
    *identity = identity_of(info);
    record_digest(bytes, identity);
    // One byte more than asked for tells whether the data goes on past the record.
    std::vector<unsigned char> decoded(size + 1);
    size_t count = dos_decode(bytes.data(), bytes.size(), decoded.data(), decoded.size());
    *more = count > size;
    count = std::min(count, size);
    std::memcpy(data, decoded.data(), count);
    *stored = static_cast<long>(count);
    return file_ok;
}

FileStatus check_text_file_save(const Route& route, SaveWay* way, SaveLosses* lost) {
    *lost = {};
    Place place{};
    FileStatus found = walk_route(route, Use::write, &place);
    if (found.fault != FileFault::none) {
        return found;
    }
    FileStatus status = choose_way(place, way);
    if (status.fault == FileFault::none) {
        *lost = losses_of(place, *way);
    }
    return status;
}

FileStatus save_text_file(const char* path, const void* data, size_t size, FileIdentity* loaded) {
    std::vector<unsigned char> bytes = dos_encode(data, size);
    SaveSignals held;
    Place place{};
    FileStatus status = walk_to_place(path, Use::write, &place);
    if (status.fault != FileFault::none) {
        return status;
    }
    remove_stale_files(place.directory.get());
    status = compare_with_loaded(*loaded, place);
    if (status.fault != FileFault::none) {
        return status;
    }
    SaveWay way{};
    status = choose_way(place, &way);
    if (status.fault != FileFault::none) {
        return status;
    }
    if (way == SaveWay::create) {
        status = save_new_file(place, bytes);
    } else if (way == SaveWay::replace) {
        status = save_by_replacing(place, bytes, *loaded, &way);
    }
    if (way == SaveWay::in_place) {
        status = save_in_place(place, bytes, loaded);
    }
    if (status.fault != FileFault::none) {
        return status;
    }
    struct stat info {};
    if (fstatat(place.directory.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        *loaded = identity_of(info);
        record_digest(bytes, loaded);
    }
    return file_ok;
}

} // namespace platform
