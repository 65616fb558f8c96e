#pragma once
// The settings read and changed from scripts, with no terminal: each call reads the file as the
// editor does, writes what was asked for on standard output and any problem on standard error
// (the path and the reason), and returns the exit status. `given` is the command line's PATH, or
// null for the usual place (see locate_config).

#include <span>

#include <string_view>

#include "editor/settings.h"

namespace editor {

// Every setting as NAME=VALUE, one a line, in the order of `settings`, in the text form of
// setting_text.h (`escapes`: with escapes). A file that is not there is reported, status 1.
// Without escapes, each setting that holds a byte shown as '?' is named on standard error; the
// status stays 0, since the file was read and every setting printed.
int print_settings(const char* given, bool escapes);

// The one value, on a line of its own, as print_settings writes it.
int get_setting(const char* given, const Setting& setting, bool escapes);

// Stores every assignment, in order, into the record that was read (or the defaults, where there
// is no file yet), then saves it once. Nothing is written when any value is refused
// (status_bad_value, each refusal named), nor when a file was read and nothing in it changes.
int set_settings(const char* given, std::span<const Assignment> assignments, bool escapes);

// One line on standard output: the file is good (0), absent (0: the editor starts from its
// defaults) or refused (1), and why; for a good or absent file, also why a save would fail.
int check_file(const char* given);

// Writes `text` on standard output; 0, or status_no_output with a message when the output
// cannot be written.
int write_output(std::string_view text);

} // namespace editor
