#include "editor/setting_text.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "editor/shown_text.h"
#include "platform/pc/cp437.h"

namespace editor {
namespace {

bool printable_ascii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

// What the prompt takes and what a text setting may be given: no control character (0-31, 127).
bool printable_cp437(unsigned char byte) { return printable_ascii(byte) || byte >= 0x80; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The byte of the escape \\ or \xHH at `at` in `text`, which moves past it; -1 for an \x
// without its two hex digits. The caller has seen the backslash and the character after it.
int escaped_byte(std::string_view text, size_t& at) {
    if (text[at + 1] == '\\') {
        at += 2;
        return '\\';
    }
    int high = at + 2 < text.size() ? hex_digit(text[at + 2]) : -1;
    int low = at + 3 < text.size() ? hex_digit(text[at + 3]) : -1;
    if (high < 0 || low < 0) {
        return -1;
    }
    at += 4;
    return high * 16 + low;
}

// The CP437 code of the UTF-8 character at `at` in `text`, which moves past it; -1, with why in
// `problem`, where there is none.
int cp437_of_utf8(std::string_view text, size_t& at, std::string& problem) {
    long character = platform::next_utf8(text, at);
    if (character < 0) {
        problem = "it is not valid UTF-8, the locale's character set";
        return -1;
    }
    int code = platform::unicode_to_cp437(static_cast<char32_t>(character));
    if (code < 0) {
        char name[24];
        std::snprintf(name, sizeof name, "U+%04lX", character);
        problem = std::string("the character ") + name + " is not in code page 437";
    }
    return code;
}

// The CP437 bytes that `text` stands for (see the header); an empty string, or why not, in
// `problem`.
std::string decoded(std::string_view text, TextForm form, std::string& problem) {
    std::string bytes;
    size_t at = 0;
    while (at < text.size()) {
        auto c = static_cast<unsigned char>(text[at]);
        int byte = c;
        if (form.escapes && c == '\\' && at + 1 < text.size() &&
            (text[at + 1] == '\\' || text[at + 1] == 'x')) {
            byte = escaped_byte(text, at);
            if (byte < 0) {
                problem = "\\x must be followed by two hex digits (write \\\\x for a backslash "
                          "and an x)";
                return {};
            }
        } else if (c < 0x80) {
            ++at;
        } else if (!form.utf8) {
            problem = "the byte " + hex_byte(c, "0x") +
                      " is not a character of this locale, which is not UTF-8 (with -e, write a "
                      "CP437 character as \\xHH)";
            return {};
        } else if ((byte = cp437_of_utf8(text, at, problem)) < 0) {
            return {};
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// A field's value: up to its NUL, or all 45 bytes of a field that has none.
std::string_view field_value(const char (&field)[text_field_size]) {
    return {field, strnlen(field, text_field_size)};
}

[[nodiscard]] std::string store_text(char (&field)[text_field_size], std::string_view text,
                                     TextForm form) {
    std::string problem;
    std::string bytes = decoded(text, form, problem);
    if (!problem.empty()) {
        return problem;
    }
    if (bytes == field_value(field)) {
        return {};
    }
    if (bytes.size() > static_cast<size_t>(stored_max_len)) {
        return "it has " + std::to_string(bytes.size()) + " characters, more than " +
               std::to_string(stored_max_len);
    }
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (!printable_cp437(byte)) {
            return "it holds the control character " + hex_byte(byte, "0x") +
                   ", which is not printable";
        }
    }
    // Only the value and its NUL: whatever lies behind it in the field stays, as in the editor.
    std::memcpy(field, bytes.data(), bytes.size());
    field[bytes.size()] = '\0';
    return {};
}

[[nodiscard]] std::string store_format(LogFormat& format, std::string_view text) {
    for (size_t value = 0; value < log_format_names.size(); ++value) {
        std::string_view word = log_format_names[value].word;
        bool named =
            text.size() == word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
        bool numbered = text.size() == 1 && text[0] == static_cast<char>('0' + value);
        if (named || numbered) {
            format = static_cast<LogFormat>(value);
            return {};
        }
    }
    if (text == std::to_string(format)) {
        return {}; // a number the editor does not know, given back as it was
    }
    return "it is not a log format (" + format_choices() + ")";
}

// Whether a byte of a value is written as itself (else as \xHH with escapes, or as '?').
bool shown_as_itself(unsigned char byte, bool utf8) {
    return printable_ascii(byte) || (utf8 && byte >= 0x80);
}

// The bytes of a value as text (see the header); `unshown` counts the bytes shown as '?'.
std::string as_text(std::string_view bytes, TextForm form, int& unshown) {
    std::string text;
    for (size_t k = 0; k < bytes.size(); ++k) {
        auto byte = static_cast<unsigned char>(bytes[k]);
        if (byte == '\\' && form.escapes) {
            bool reads_as_escape = false;
            if (k + 1 < bytes.size()) {
                auto next = static_cast<unsigned char>(bytes[k + 1]);
                reads_as_escape = next == '\\' || next == 'x' || !shown_as_itself(next, form.utf8);
            }
            text += reads_as_escape ? "\\\\" : "\\";
        } else if (!shown_as_itself(byte, form.utf8)) {
            if (form.escapes) {
                text += hex_byte(byte);
            } else {
                text += '?';
                ++unshown;
            }
        } else if (byte >= 0x80) {
            char glyph[4];
            int length = platform::cp437_to_utf8(byte, glyph);
            text.append(glyph, static_cast<size_t>(length));
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

} // namespace

std::string shown_value(const Setting& setting, const ConfigRecord& record, TextForm form,
                        int* unshown) {
    int ignored = 0;
    int& count = unshown != nullptr ? *unshown : ignored;
    count = 0;
    if (!setting.is_format()) {
        return as_text(field_value(record.*setting.field), form, count);
    }
    if (record.log_format >= NotConfigured && record.log_format <= Maximus) {
        return log_format_names[static_cast<size_t>(record.log_format)].word;
    }
    return std::to_string(record.log_format);
}

std::string store_value(const Setting& setting, std::string_view text, TextForm form,
                        ConfigRecord& record) {
    if (!setting.is_format()) {
        return store_text(record.*setting.field, text, form);
    }
    return store_format(record.log_format, text);
}

} // namespace editor
