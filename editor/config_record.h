#pragma once
// The settings record of TARNWICK.CFG and its 186 bytes on disk.

#include <array>
#include <cstddef>
#include <cstdint>

namespace editor {

constexpr size_t text_field_size = 45; // up to 44 characters and the NUL

// The settings, field by field in the order the file holds them.
struct ConfigRecord {
    int16_t version;                         // always 1
    char signature[2];                       // 'T', 'W'
    char log_file_path[text_field_size];     // the BBS's log file
    char ascii_output_path[text_field_size]; // the log processor's ASCII output
    char ansi_output_path[text_field_size];  // the log processor's ANSI output
    char bbs_name[text_field_size];
    int16_t log_format; // a LogFormat; a loaded file may hold any value
};

using LogFormat = int16_t;
constexpr LogFormat NotConfigured = 0;
constexpr LogFormat Wildcat = 1;
constexpr LogFormat PCBoard = 2;
constexpr LogFormat Maximus = 3;

// The record as the DOS-era tools read it: the fields back to back, no padding, the two integers
// little-endian (low byte first) on every machine.
constexpr size_t record_size = 186;
using RecordBytes = std::array<unsigned char, record_size>;

RecordBytes record_bytes(const ConfigRecord& record);
ConfigRecord record_from_bytes(const RecordBytes& bytes);

} // namespace editor
