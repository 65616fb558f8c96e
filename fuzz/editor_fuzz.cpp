// The whole editor driven by any key sequence, on a record of any content. At every key wait
// exactly one window is open (checked_console.cpp), but for a notice at the start about a record
// that is not whole; the run always ends, because "Exit and save"
// is chosen after the keys; then no window is open, nothing allocated is left, the screen and the
// cursor are as they were found, and the file holds the well-formed record the edits made. A
// refused file ends the run before anything is drawn and stays as it was.
//
// Input: a settings byte (bits 0-1: no file, a filled record, a record from the input with a
// right version and signature, or any file bytes from the input; bit 7: a monochrome adapter),
// then for the last two the file's length (one byte) and its bytes, then console codes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "editor/config_file.h"
#include "editor/driver.h"
#include "editor/reset.h"
#include "fuzz/checked_console.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/pc_file.h"
#include "platform/headless/headless.h"
#include "platform/pc/adapter.h"
#include "platform/pc/heap.h"
#include "platform/pc/text_buffer.h"
#include "screen/reset.h"
#include "toolkit/reset.h"
#include "toolkit/toolkit.h"

namespace {

using fuzz::acceptable;
using fuzz::Bytes;
using fuzz::read_as_pc;
using fuzz::read_file;
using fuzz::Record;
using fuzz::require;
using fuzz::written_as_pc;

constexpr uint8_t esc = 27;
constexpr uint8_t enter = 13;
constexpr uint8_t down_scan = 0x50;
constexpr size_t field_size = editor::text_field_size;
constexpr size_t field_offsets[] = {offsetof(editor::ConfigRecord, log_file_path),
                                    offsetof(editor::ConfigRecord, ascii_output_path),
                                    offsetof(editor::ConfigRecord, ansi_output_path),
                                    offsetof(editor::ConfigRecord, bbs_name)};
constexpr size_t format_offset = offsetof(editor::ConfigRecord, log_format);

// From wherever the keys left it: the first Esc may be taken as the scan code of a prefix left
// open, the next leaves a prompt or the format menu, the last puts the main menu's bar on its
// first entry; five Downs reach "Exit and save".
constexpr uint8_t exit_and_save[] = {esc,       esc, esc,       0, down_scan, 0,    down_scan, 0,
                                     down_scan, 0,   down_scan, 0, down_scan, enter};

std::string directory;
std::string path;

void write_file(const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    require(out.good(), "the input can be written as the file");
}

Record filled_record() {
    Record record{};
    record[0] = 1;
    record[2] = 'T';
    record[3] = 'W';
    const char* texts[] = {"C:\\WILDCAT\\ACTIVITY.LOG", "C:\\TARNWICK\\STATS.TXT",
                           "C:\\TARNWICK\\STATS.ANS", "The Tarnwick Exchange"};
    for (size_t k = 0; k < 4; ++k) {
        std::memcpy(record.data() + field_offsets[k], texts[k], std::strlen(texts[k]));
    }
    record[format_offset] = 1;
    return record;
}

// The text of a field as C reads it: up to its NUL, or all 45 bytes when it has none.
size_t text_length(const Record& record, size_t k) {
    const uint8_t* field = record.data() + field_offsets[k];
    return static_cast<size_t>(std::find(field, field + field_size, 0) - field);
}

// A field is either as it was loaded, or the prompt put 1 to 40 printable characters and a NUL
// over its start. Behind the NUL lie the loaded bytes or what an earlier edit wrote: printable
// characters and NULs, and never beyond the 41 bytes an edit can write.
void require_field(const Record& before, const Record& after, size_t k) {
    const uint8_t* old_field = before.data() + field_offsets[k];
    const uint8_t* new_field = after.data() + field_offsets[k];
    if (std::equal(old_field, old_field + field_size, new_field)) {
        return;
    }
    auto printable = [](uint8_t c) { return c >= 0x20 && c <= 0x7E; };
    size_t length = text_length(after, k);
    require(length >= 1 && length <= 40, "an edited field holds 1 to 40 characters");
    require(std::all_of(new_field, new_field + length, printable),
            "an edited field holds printable characters only");
    for (size_t i = length + 1; i < field_size; ++i) {
        bool edited = i <= 40 && (printable(new_field[i]) || new_field[i] == 0);
        require(new_field[i] == old_field[i] || edited,
                "the bytes behind an edited field's NUL are the loaded ones or an earlier edit's");
    }
}

int16_t format_of(const Record& record) {
    return static_cast<int16_t>(record[format_offset] | record[format_offset + 1] << 8);
}

// Every layer as a program finds it, the shown page filled so that every cell differs.
void start_fresh(platform::AdapterKind kind) {
    toolkit::reset();
    screen::reset();
    editor::reset();
    platform::mono_buffer = platform::blank_buffer();
    platform::colour_buffer = platform::blank_buffer();
    platform::adapter_configure(kind);
    platform::heap_fail_at(0);
    platform::TextBuffer& shown = platform::visible_buffer();
    for (size_t i = 0; i < shown.size(); ++i) {
        shown[i] = static_cast<uint16_t>((i * 7919 + 0x21) & 0xFFFF);
    }
    platform::hardware_cursor = {.x = 17, .y = 3, .visible = true};
}

bool set_up() {
    directory = fuzz::scratch_directory();
    path = directory + "/TARNWICK.CFG";
    setenv("TARNWICK", directory.c_str(), 1);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = set_up();
    require(ready, "set up");
    if (size == 0) {
        return 0;
    }
    uint8_t settings = data[0];
    size_t at = 1;
    std::remove(path.c_str());
    std::optional<Bytes> file;
    switch (settings & 3) {
    case 0:
        break;
    case 1: {
        Record record = filled_record();
        file = Bytes(record.begin(), record.end());
        break;
    }
    default: {
        size_t length = at < size ? data[at++] : 0;
        length = std::min(length, size - at);
        file = Bytes(data + at, data + at + length);
        at += length;
        if ((settings & 3) == 2) {
            file->resize(std::max<size_t>(file->size(), 4));
            (*file)[0] = 1;
            (*file)[1] = 0;
            (*file)[2] = 'T';
            (*file)[3] = 'W';
        }
    }
    }
    if (file) {
        write_file(*file);
    }
    const Record loaded = file ? read_as_pc(*file) : read_as_pc({1, 0, 'T', 'W'});
    const bool refused = !acceptable(loaded);

    Bytes codes(data + at, data + size);
    codes.insert(codes.end(), std::begin(exit_and_save), std::end(exit_and_save));
    start_fresh((settings & 0x80) != 0 ? platform::AdapterKind::monochrome
                                       : platform::AdapterKind::colour);
    const platform::TextBuffer screen_before = platform::visible_buffer();
    const platform::HardwareCursor cursor_before = platform::hardware_cursor;
    // Without a PATH no line says the file does not exist yet; a record cut short or followed by
    // more bytes is told in a notice at the start.
    fuzz::checked_console_start(std::move(codes), 0, file.has_value());

    int status = -1;
    try {
        status = editor::run();
    } catch (const platform::headless::ScriptExhausted&) {
        require(false, "\"Exit and save\" after the keys ends the run");
    }

    require(toolkit::window_stack.depth == 0, "no window is left open");
    require(platform::heap_live_blocks() == 0, "nothing allocated is left");
    require(platform::visible_buffer() == screen_before, "the screen is given back exactly");
    require(platform::hardware_cursor.x == cursor_before.x &&
                platform::hardware_cursor.y == cursor_before.y &&
                platform::hardware_cursor.visible == cursor_before.visible,
            "the cursor is put back");

    if (refused) {
        require(status == editor::status_rejected, "a refused file ends with status 1");
        require(fuzz::checked_console_waits() == 0, "a refused file ends before any key");
        require(read_file(path) == *file, "a refused file is left as it was");
        return 0;
    }
    require(status == editor::status_saved, "\"Exit and save\" saves");
    const Bytes saved = read_file(path);
    Record after;
    std::memcpy(after.data(), &editor::config, after.size());
    require(saved == written_as_pc(after), "the file holds the record in text mode");
    require(acceptable(after), "the saved record has its version and signature");
    for (size_t k = 0; k < 4; ++k) {
        require_field(loaded, after, k);
    }
    int16_t format = format_of(after);
    require(format == format_of(loaded) || (format >= 0 && format <= 3),
            "the log format is the loaded one or one the menu offers");
    // The lines of the last showing of the main menu, built from the record as saved.
    const char* labels[] = {"Log File: ", "ASCII: ", "ANSI: ", "BBS name: ", "Logfile format: "};
    for (size_t k = 0; k < editor::setting_lines; ++k) {
        const char* line = editor::menu_line(static_cast<int>(k));
        size_t length = strnlen(line, editor::menu_line_size);
        require(length < editor::menu_line_size, "a menu line ends within its buffer");
        require(std::strncmp(line, labels[k], std::strlen(labels[k])) == 0,
                "a menu line starts with its label");
    }
    if (format >= 0 && format <= 3) {
        std::string expected =
            std::string(labels[4]) + editor::log_format_names[static_cast<size_t>(format)].menu;
        require(expected == editor::menu_line(4), "the format line names the format");
    }
    return 0;
}
