#pragma once
// One small file read and written so that nothing is lost: a load that never blocks and refuses
// what it cannot read, a check at start of whether the save can work, and a save that writes only
// the file that was read, keeps its owner, group, mode, ACL, extended attributes, inode flags and
// every name it has, never leaves it half-written where the way of saving allows, and leaves no
// new file beside it. The path is walked as safe_path.h says.

#include <cstddef>
#include <string>

#include "platform/host/file_identity.h"
#include "platform/host/safe_path.h"

namespace platform {

// The reason in words, e.g. "cannot open its directory: No such file or directory".
std::string describe_file_status(const FileStatus& status);

// How a save writes the file. replace: a new file beside it, given all the old one has and
// renamed over it; in_place: the record written into the existing file and the file cut to its
// length; create: a new file where there was none, put in place only once complete. A replace
// becomes in_place where the new file cannot be given all the old one has.
enum class SaveWay { create, replace, in_place };

// Reads at most `size` bytes of the file the route leads to into `data` in the PC's text mode
// (CR LF gives LF, 0x1A ends the data). `stored` gets the number of bytes stored, `more` whether
// the data goes on past `size` bytes, `identity` what was read.
// A path that leads to no file (ENOENT, ENOTDIR) is not a fault: identity->exists is false and
// nothing is stored. Anything that exists but cannot be read, or is not a regular file, is a
// fault; a FIFO or a device is never opened in a way that could block.
[[nodiscard]] FileStatus load_text_file(const Route& route, void* data, size_t size, long* stored,
                                        bool* more, FileIdentity* identity);

// What a save would not keep of the file. Writing into the file itself keeps its inode, but the
// kernel takes from a file that is written its file capabilities, and, from a writer without the
// right to keep them (one other than root), its set-user-ID bit and its set-group-ID bit where
// the group may execute the file or the writer is not in its group.
struct SaveLosses {
    bool capabilities = false; // security.capability
    bool set_user_id = false;
    bool set_group_id = false;
};

// Whether a save to the file the route leads to could work now, and which way it would take,
// with what that way would not keep of the file (`lost`: a save by replacing keeps all, but a
// user other than root cannot give a new file capabilities, so such a file is written in place);
// writes nothing. A file marked append-only or immutable cannot be saved.
FileStatus check_text_file_save(const Route& route, SaveWay* way, SaveLosses* lost);

// Writes `size` bytes in text mode (LF stored as CR LF) as the file at `path`, walked again from
// its start however recently the load or the check walked it, provided the path still leads to
// the file `loaded` describes, unchanged (changed or moved otherwise, and nothing is written).
// On success `loaded` describes the file as written, so a later save checks against it.
// Catchable terminating signals wait until the save is over, and a file size limit fails the save
// (EFBIG) instead of ending the program.
FileStatus save_text_file(const char* path, const void* data, size_t size, FileIdentity* loaded);

} // namespace platform
