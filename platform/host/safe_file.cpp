#include "platform/host/safe_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/host/signals.h"
#include "platform/pc/dos_text.h"

namespace platform {
namespace {

constexpr int temp_attempts = 100;
constexpr char temp_prefix[] = ".tarnwick-";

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

// An access list on the file would not pass to a new file. Asked through the directory's
// descriptor, so the name is not looked up again from the start of the path.
bool has_access_list(const Place& place) {
    std::string name = "/proc/self/fd/" + std::to_string(place.directory.get()) + "/" + place.name;
    return lgetxattr(name.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

bool directory_writable(const Place& place) {
    return faccessat(place.directory.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// A new file renamed over the old one keeps everything only if the file has one name, the
// directory lets this user put a file there and take the old one's name (a sticky directory
// lets only the owners do that), and the new file can be given the old one's owner and group.
bool can_replace(const Place& place) {
    const struct stat& file = place.info;
    if (file.st_nlink != 1 || !directory_writable(place)) {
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
    return !has_access_list(place);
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

// A new file beside the old one, named so that it cannot collide with it; -1 and errno on failure.
int create_temp(int directory, mode_t mode, std::string* name) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    for (int attempt = 0; attempt < temp_attempts; ++attempt) {
        *name = temp_prefix;
        for (int i = 0; i < 8; ++i) {
            *name += letters[source() % (sizeof letters - 1)];
        }
        int fd = openat(directory, name->c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

// Puts the complete new file `temp` in place of `name`, where there was no file: never over a
// file that someone else created since it was found missing (changed). The new file is gone
// either way.
FileStatus link_new_file(int directory, const std::string& temp, const std::string& name) {
    int error = 0;
    if (renameat2(directory, temp.c_str(), directory, name.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system without the flag: a hard link cannot replace a file either.
        if (error == EINVAL || error == ENOSYS) {
            error = linkat(directory, temp.c_str(), directory, name.c_str(), 0) != 0 ? errno : 0;
            unlinkat(directory, temp.c_str(), 0);
        }
    }
    if (error == 0) {
        return file_ok;
    }
    unlinkat(directory, temp.c_str(), 0);
    return error == EEXIST ? file_fault(FileFault::changed)
                           : system_fault("cannot put the new file in place", error);
}

FileStatus rename_over(int directory, const std::string& temp, const std::string& name) {
    if (renameat(directory, temp.c_str(), directory, name.c_str()) != 0) {
        int error = errno;
        unlinkat(directory, temp.c_str(), 0);
        return system_fault("cannot put the new file in place of the old one", error);
    }
    return file_ok;
}

// Writes the new file beside the old one and renames it into place: the old file stays whole
// until the rename, which either happens or does not.
FileStatus save_by_rename(Place& place, const std::vector<unsigned char>& bytes, SaveWay way) {
    int directory = place.directory.get();
    std::string temp;
    Fd file(create_temp(directory, way == SaveWay::create ? 0666 : 0600, &temp));
    if (file.get() < 0) {
        return system_fault("cannot create a new file in its directory", errno);
    }
    auto abandon = [&](const char* doing, int error) {
        file.reset(-1);
        unlinkat(directory, temp.c_str(), 0);
        return system_fault(doing, error);
    };
    if (way == SaveWay::replace) {
        // Owner first: changing it may clear set-id bits, which the mode then puts back.
        const struct stat& old = place.info;
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
            fchown(file.get(), old.st_uid, old.st_gid) != 0) {
            return abandon("cannot give the new file the owner of the old one", errno);
        }
        if (fchmod(file.get(), old.st_mode & 07777) != 0) {
            return abandon("cannot give the new file the mode of the old one", errno);
        }
    }
    if (!write_all(file.get(), bytes)) {
        return abandon("cannot write the new file", errno);
    }
    if (fsync(file.get()) != 0) {
        return abandon("cannot flush the new file to disk", errno);
    }
    if (close(file.release()) != 0) {
        return abandon("cannot write the new file", errno);
    }
    FileStatus placed = way == SaveWay::create ? link_new_file(directory, temp, place.name)
                                               : rename_over(directory, temp, place.name);
    if (placed.fault != FileFault::none) {
        return placed;
    }
    // Makes the rename durable; a failure here cannot undo it, so it is not reported.
    Fd synced(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.get() >= 0) {
        fsync(synced.get());
    }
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

FileStatus load_text_file(const char* path, void* data, size_t size, long* stored,
                          FileIdentity* identity) {
    *stored = 0;
    *identity = {};
    Place place{};
    FileStatus found = walk_to_place(path, Use::read, &place);
    if (found.fault == FileFault::system && (found.error == ENOENT || found.error == ENOTDIR)) {
        return file_ok; // no directory, so no file: the save says so when it is checked
    }
    if (found.fault != FileFault::none || !place.exists) {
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
    // Each byte of data takes at most two of the file (CR LF).
    std::vector<unsigned char> bytes;
    if (read_file_head(file.get(), &bytes, std::max(file_digest_span, size * 2 + 1)) < 0) {
        return system_fault("cannot read the file", errno);
    }
    *identity = identity_of(info);
    record_digest(bytes, identity);
    *stored = static_cast<long>(dos_decode(bytes.data(), bytes.size(), data, size));
    return file_ok;
}

FileStatus check_text_file_save(const char* path, SaveWay* way) {
    Place place{};
    FileStatus found = walk_to_place(path, Use::write, &place);
    if (found.fault != FileFault::none) {
        return found;
    }
    return choose_way(place, way);
}

FileStatus save_text_file(const char* path, const void* data, size_t size, FileIdentity* loaded) {
    std::vector<unsigned char> bytes = dos_encode(data, size);
    SaveSignals held;
    Place place{};
    FileStatus status = walk_to_place(path, Use::write, &place);
    if (status.fault != FileFault::none) {
        return status;
    }
    status = compare_with_loaded(*loaded, place);
    if (status.fault != FileFault::none) {
        return status;
    }
    SaveWay way{};
    status = choose_way(place, &way);
    if (status.fault != FileFault::none) {
        return status;
    }
    status = way == SaveWay::in_place ? save_in_place(place, bytes, loaded)
                                      : save_by_rename(place, bytes, way);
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
