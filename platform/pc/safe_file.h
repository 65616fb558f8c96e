#pragma once
// One small file read and written so that nothing is lost: a load that never blocks and refuses
// what it cannot read, a check at start of whether the save can work, and a save that writes only
// the file that was read, keeps its owner, group, mode and every name it has, and never leaves it
// half-written where the way of saving allows.
//
// Symbolic links on the way to the file are followed only where nobody else can have pointed
// them elsewhere: the link belongs to the user running the program or to the owner of its
// directory, or nobody but that owner can write the directory. This is stricter than the kernel's
// protected-symlinks rule, which trusts every directory that is not both sticky and
// world-writable.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// What a path led to when it was read: enough to tell later whether it still leads to the same
// file and whether that file changed since.
struct FileIdentity {
    bool exists; // false: there was no file (it is created at the save)
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    // A digest of the bytes read from the start of the file, for a rewrite that the clock's tick
    // hides (timestamps move in steps of milliseconds).
    uint64_t digest;
    size_t digest_length;
};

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

// The reason in words, e.g. "cannot open its directory: No such file or directory".
std::string describe(const FileStatus& status);

// How a save writes the file. replace: a new file beside it, renamed over it; in_place: the
// record written into the existing file and the file cut to its length; create: a new file
// where there was none, put in place only once complete.
enum class SaveWay { create, replace, in_place };

// Reads at most `size` bytes of the file at `path` into `data` in the PC's text mode (CR LF gives
// LF, 0x1A ends the data). `stored` gets the number of bytes stored, `identity` what was read.
// A path that leads to no file (ENOENT, ENOTDIR) is not a fault: identity->exists is false and
// nothing is stored. Anything that exists but cannot be read, or is not a regular file, is a
// fault; a FIFO or a device is never opened in a way that could block.
FileStatus dos_load(const char* path, void* data, size_t size, long* stored,
                    FileIdentity* identity);

// Whether a save to `path` could work now, and which way it would take; writes nothing.
FileStatus dos_check_save(const char* path, SaveWay* way);

// Writes `size` bytes in text mode (LF stored as CR LF) as the file at `path`, provided the path
// still leads to the file `loaded` describes, unchanged (changed or moved otherwise, and nothing
// is written). On success `loaded` describes the file as written, so a later save checks against
// it. Catchable terminating signals wait until the save is over, and a file size limit fails the
// save (EFBIG) instead of ending the program.
FileStatus dos_save(const char* path, const void* data, size_t size, FileIdentity* loaded);

} // namespace platform
