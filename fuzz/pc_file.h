#pragma once
// What the fuzz targets expect of TARNWICK.CFG, worked out on their own: the record the PC's text
// mode reads from a file's bytes, and the bytes it writes for a record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/config_file.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;
using Record = std::array<uint8_t, sizeof(editor::ConfigRecord)>;

constexpr uint8_t cr = 0x0D;
constexpr uint8_t lf = 0x0A;
constexpr uint8_t end_of_file = 0x1A;

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The defaults (zero, log_format 1), then the file's bytes with CR LF as LF, up to a 0x1A or the
// record's end.
inline Record read_as_pc(const Bytes& file) {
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

// Each LF stored as CR LF.
inline Bytes written_as_pc(const Record& record) {
    Bytes file;
    for (uint8_t byte : record) {
        if (byte == lf) {
            file.push_back(cr);
        }
        file.push_back(byte);
    }
    return file;
}

// Version 1 and "TW".
inline bool acceptable(const Record& record) {
    return record[0] == 1 && record[1] == 0 && record[2] == 'T' && record[3] == 'W';
}

} // namespace fuzz
