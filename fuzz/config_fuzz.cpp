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
#include "fuzz/pc_file.h"

namespace {

using fuzz::acceptable;
using fuzz::Bytes;
using fuzz::lf;
using fuzz::read_as_pc;
using fuzz::read_file;
using fuzz::Record;
using fuzz::require;
using fuzz::written_as_pc;

std::string directory;

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(out.good(), "the input can be written as the file");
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

    require(editor::save_config() == editor::SaveResult::Saved, "the record can be saved");
    const Bytes saved = read_file(path);
    require(saved.size() ==
                sizeof(editor::ConfigRecord) +
                    static_cast<size_t>(std::count(expected.begin(), expected.end(), lf)),
            "the saved file is 186 bytes and a CR for each LF");
    require(saved == written_as_pc(expected), "the saved file holds the record in text mode");
    require(files_in_directory() == 1, "the save leaves no other file beside the record");

    require(editor::load_config() == editor::LoadResult::Loaded, "the saved file loads again");
    require(current_record() == read_as_pc(saved), "it reads back as text mode reads it");
    if (std::find(expected.begin(), expected.end(), fuzz::end_of_file) == expected.end()) {
        require(current_record() == expected, "without a 0x1A the record comes back whole");
    }
    return 0;
}
