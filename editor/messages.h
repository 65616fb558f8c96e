#pragma once
// Every line the program writes on standard error, in the editor and with the script options
// alike, so that one failure reads the same way wherever it happens:
//
//     tarnwick-config: SUBJECT: WHAT
//
// SUBJECT is a path or a name; WHAT may name other paths and link targets. The whole line is shown
// as shown_path shows a path in the locale (message_text), so no byte of it reaches the terminal
// as a control. The editor writes them only after its terminal session has ended.

#include <string>
#include <string_view>

#include "editor/settings.h"

namespace editor {

// `text` as a message shows it: printable characters of the locale as they are, any other byte as
// \xHH. What --check writes on standard output is made by it too.
[[nodiscard]] std::string message_text(std::string_view text);

// After locate_config(given) failed: the given path (or TARNWICK, which named the directory when
// no path was given) and locate_error's reason.
void report_unusable_path(const char* given);

// After load_config() returned Unreadable: config_path, "cannot be loaded", and why.
void report_unloadable();

// After load_config() returned Rejected. The editor: "Bad configuration file" alone on standard
// output, as the DOS-era tools print it, then report_refused_file's line.
void report_bad_file();
// The script options: config_path and refusal_text() on standard error.
void report_refused_file();
// "Bad configuration file: " and why load_config refused the record that config holds.
std::string refusal_text();

// After load_config() returned Loaded: what is wrong with the record's size, or empty. A record
// cut short ("cut short: 100 of 186 bytes: the rest are read as defaults") or followed by more
// bytes ("too long: ...") is read as far as it goes, over the defaults.
[[nodiscard]] std::string record_size_problem();

// After check_save() found that the save could work: what it could not keep of the file, or
// empty ("saving loses its file capabilities (security.capability), which the kernel takes from
// a file written in place; set them again after saving").
[[nodiscard]] std::string save_loss_problem();

// --print or --get of a file that is not there: config_path, "absent", and what creates it.
void report_absent();

// --print or --get without escapes showed `count` bytes of the setting as '?'.
void report_unshown(const Setting& setting, int count);

// After a save that did not work (and, in the editor, the operator chose not to try again):
// config_path, "could not save", why, and that nothing on disk was changed.
void report_not_saved();

// A --set value refused, and why; then, once, that nothing was written to config_path.
void report_refused_value(const Setting& setting, const std::string& problem);
void report_nothing_written();

// A wrong command line: the problem and where to read the usage.
void report_usage(const std::string& problem);

// Standard output could not be written; `error` is the errno.
void report_output_failed(int error);

} // namespace editor
