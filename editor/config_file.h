#pragma once
// TARNWICK.CFG: one 186-byte record, read at start and rewritten whole on "Exit and save".

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/config_record.h"
#include "platform/host/safe_file.h"

namespace editor {

// Unreadable: a file exists but cannot be opened or read, or is not a regular file, or its path
// is one that another user could have steered to it; config_problem() says which.
enum class LoadResult { Loaded, Absent, Rejected, Unreadable };

// Saved: written, the old file's owner, group, mode and names kept. Failed: not written, nothing
// lost (the old bytes intact wherever the way of saving allows). Changed: the file changed on
// disk since it was loaded, or appeared where there was none. Moved: the path now leads to
// another file than the one loaded, or to none. Nothing is written for Changed and Moved.
enum class SaveResult { Saved, Failed, Changed, Moved };

extern ConfigRecord config;

constexpr size_t config_path_size = PATH_MAX;
constexpr char config_file_name[] = "TARNWICK.CFG";
// Where the file is read from and written to; set once by locate_config.
extern char config_path[config_path_size];

// Fills config_path. `given` is the path named on the command line, or null.
//
// The file is looked for in a directory the same way wherever the directory comes from: an entry
// named exactly TARNWICK.CFG is the file; without one, names that differ only in letter case are
// taken as one name, as on DOS, so the one entry named TARNWICK.CFG but for case is the file, and
// where there is none, the file is TARNWICK.CFG (made by the save). Several such entries without
// the exact one are refused (locate_several), since editing one would leave the others for the
// DOS-era tools to find.
//
// Null: the directory is TARNWICK's value when that variable is set and not empty (taken
// unchanged, followed by "/"; a directory that is missing is for the save to report), else the
// current directory (a relative name). Given: a directory (one that exists, or a path ending in
// '/') holds the file; anything else that exists is the file itself, of any name. A path that
// names nothing is the entry of its directory that has its name but for case, or else a file to
// be made, provided its directory exists and its name ends in .cfg (any case): otherwise ENOENT.
//
// Returns false with locate_error holding the reason: an errno (ENAMETOOLONG when the path would
// not fit the system's path limit; ENOENT, ENOTDIR, EACCES from the look-up of the given path),
// or one of the values below. config_path is then empty, except for locate_several and
// locate_unlisted, where it holds the path as it would be named but for case.
[[nodiscard]] bool locate_config(const char* given = nullptr);
extern int locate_error;
constexpr int locate_empty = -1;   // the given path is empty
constexpr int locate_several = -2; // several entries are the name but for case
// The directory could not be listed to its end, so no entry can be ruled out; config_problem()
// says why.
constexpr int locate_unlisted = -3;
// The names (without their directory) that the last locate_config found for the file, sorted.
const std::vector<std::string>& locate_variants();

// Gives the record its defaults (version 1, "TW", empty texts, Wildcat), then reads up to 186
// bytes of config_path over it. Absent: there is no file. Rejected: the version is not 1 or the
// signature not "TW" (so a file shorter than 4 bytes). Never blocks; the file is closed on return
// and never changed. Remembers which file was read, for the save.
[[nodiscard]] LoadResult load_config();
// The number of bytes the last load_config read into the record (after the text-mode reading, so
// fewer than the file holds where a 0x1A ended the data), and the file's size on disk.
long loaded_size();
long loaded_file_size();
// Whether the file the last load_config read goes on past the record's 186 bytes (before any
// 0x1A): bytes the editor does not read, and a save leaves out.
bool loaded_more();

// What the last check_save found that the save, as it would be made now, could not keep of the
// file (none where the check failed).
const platform::SaveLosses& save_losses();

// Whether the last check_save failed for want of the file's directory (it does not exist, or a
// name on the way is not a directory).
bool directory_missing();

// Whether saving to config_path could work now, found out without writing anything; false when
// it could not, config_problem() saying why. The load and this check go on from the directory
// locate_config's walk reached, so the path's directories are walked once for all three and both
// judge the directory the locate listed; save_config walks the whole path again.
[[nodiscard]] bool check_save();

// Writes the 186 bytes to the file that load_config read, in the way that keeps everything about
// it (see SaveResult). save_error holds the errno of a failure, 0 for the other outcomes.
[[nodiscard]] SaveResult save_config();
extern int save_error;

// The operator chose to write over what config_path leads to now: the next save_config takes it
// as the loaded file (and reports Changed or Moved again if it changes once more). False, with
// config_problem() saying why, when what the path leads to cannot be found out.
[[nodiscard]] bool accept_disk_state();

// "<path>: <reason>" for the last Unreadable load, failed check or save that was not Saved, all of
// it as shown_path shows a path (`utf8`: keep the locale's printable UTF-8; otherwise only
// printable ASCII), so no byte of it reaches the terminal as a control.
std::string config_problem(bool utf8 = false);
// The reason alone, as it is: for a message, which shows it escaped.
std::string config_reason();

} // namespace editor
