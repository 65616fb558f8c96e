// Any bytes as TARNWICK.CFG. load_config must give the record exactly what the PC's text mode
// reads from them over the defaults, and refuse exactly the records whose version or signature
// is wrong, leaving that file as it was. A loaded record must save to the file its text-mode
// bytes make (each LF stored as CR LF), replacing the old one with nothing left beside it, and
// read back as itself.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/config_file.h"
#include "fuzz/fuzz_check.h"

namespace {

using fuzz::require;
using Bytes = std::vector<uint8_t>;
using Record = std::array<uint8_t, sizeof(editor::ConfigRecord)>;

constexpr uint8_t cr = 0x0D;
constexpr uint8_t lf = 0x0A;
constexpr uint8_t end_of_file = 0x1A;

std::string directory;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(out.good(), "the input can be written as the file");
}

// The record as the PC reads the file: the defaults (zero, log_format 1), then the file's bytes
// with CR LF as LF, up to a 0x1A or the record's end.
Record read_as_pc(const Bytes& file) {
    Record record{};
    record[offsetof(editor::ConfigRecord, log_format)] = 1;
    size_t stored = 0;
    for (size_t i = 0; i < file.size() && stored < record.size() && file[i] != end_of_file; ++i) {
        if (file[i] == cr && i + 1 < file.size() && file[i + 1] == lf) {
            ++i;
        }
        record[stored++] = file[i];
    }
    return record;
}

Bytes written_as_pc(const Record& record) {
    Bytes file;
    for (uint8_t byte : record) {
        if (byte == lf) {
            file.push_back(cr);
        }
        file.push_back(byte);
    }
    return file;
}

bool acceptable(const Record& record) {
    return record[0] == 1 && record[1] == 0 && record[2] == 'T' && record[3] == 'W';
}

Record current_record() {
    Record record;
    std::memcpy(record.data(), &editor::config, record.size());
    return record;
}

size_t files_in_directory() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
        ++count;
    }
    return count;
}

bool set_up() {
    directory = fuzz::scratch_directory();
    setenv("TARNWICK", directory.c_str(), 1);
    require(editor::locate_config(), "the scratch path fits");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = set_up();
    require(ready, "set up");
    const std::string path = editor::config_path;
    const Bytes input(data, data + size);
    write_file(path, input.data(), input.size());

    const Record expected = read_as_pc(input);
    editor::LoadResult result = editor::load_config();
    if (!acceptable(expected)) {
        require(result == editor::LoadResult::Rejected, "a wrong version or signature is refused");
        require(read_file(path) == input, "a refused file is left as it was");
        return 0;
    }
    require(result == editor::LoadResult::Loaded, "a right version and signature are loaded");
    require(current_record() == expected, "the record holds what text mode reads");

    require(editor::save_config(), "the record can be saved");
    const Bytes saved = read_file(path);
    require(saved.size() == sizeof(editor::ConfigRecord) +
                                static_cast<size_t>(std::count(expected.begin(), expected.end(), lf)),
            "the saved file is 186 bytes and a CR for each LF");
    require(saved == written_as_pc(expected), "the saved file holds the record in text mode");
    require(files_in_directory() == 1, "the save leaves no other file beside the record");

    require(editor::load_config() == editor::LoadResult::Loaded, "the saved file loads again");
    require(current_record() == read_as_pc(saved), "it reads back as text mode reads it");
    if (std::find(expected.begin(), expected.end(), end_of_file) == expected.end()) {
        require(current_record() == expected, "without a 0x1A the record comes back whole");
    }
    return 0;
}
