#pragma once
// The settings as scripts see them: each under a name, its value as a line of text in the
// locale's character set, and text read back into the record's bytes (CP437).
//
// The text form of a value: printable ASCII stands for itself, a backslash included, so DOS
// paths such as C:\xfer\LOG read as they are; in a UTF-8 locale so does every CP437 character
// from 128 to 255, as its Unicode form. A byte that has no such form (a control character, or
// above 127 outside UTF-8) is shown as '?'.
//
// With escapes, any byte can be written: a byte with no form of its own is written \xHH (two
// hex digits), and a backslash stays itself except where the text after it begins with a
// backslash or an 'x' (an escape included): there it is written \\. Every value then reads back
// to the same bytes.

#include <string>
#include <string_view>

#include "editor/settings.h"

namespace editor {

// How values are written as text: in the locale's character set (utf8: locale_is_utf8()), and
// with or without escapes.
struct TextForm {
    bool utf8;
    bool escapes;
};

// The setting's value in `record` as one line of text: a text field up to its NUL (all 45 bytes
// when it has none), the format by name, or by number when it has none. `unshown`, when given,
// gets the number of bytes shown as '?' (always 0 with escapes).
std::string shown_value(const Setting& setting, const ConfigRecord& record, TextForm form,
                        int* unshown = nullptr);

// Stores `text` into the setting in `record`, under the editor's rules: at most stored_max_len (44)
// printable CP437 characters (an empty value empties the field; the field's bytes behind the new
// NUL stay), a format by name (case ignored) or number 0 to 3. A value equal to the one the record
// holds is always taken and changes nothing, so shown_value's output of any file reads back.
// Returns an empty string, or why the value was refused (record unchanged).
[[nodiscard]] std::string store_value(const Setting& setting, std::string_view text, TextForm form,
                                      ConfigRecord& record);

} // namespace editor
