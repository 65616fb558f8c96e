/*
 * Converts the settings record to and from its fixed file layout, field by field at constant
 * offsets, so neither struct padding nor the machine's byte order reaches the file. The two public
 * functions mirror each other: a field added to one needs the same offset and helper in the other.
 */
#include "editor/config_record.h"

#include <cstring>

namespace editor {

namespace {

// Where each field starts in the file.
constexpr size_t version_at = 0;
constexpr size_t signature_at = 2;
constexpr size_t log_file_at = 4;
constexpr size_t ascii_output_at = log_file_at + text_field_size;
constexpr size_t ansi_output_at = ascii_output_at + text_field_size;
constexpr size_t bbs_name_at = ansi_output_at + text_field_size;
constexpr size_t log_format_at = bbs_name_at + text_field_size;
// Each offset builds on the one before, so a resized field shifts all later ones; with a 186-byte
// record the last number starts at 184.
static_assert(log_format_at + 2 == record_size);

// Low byte first, through unsigned so that negatives shift cleanly: -2 is 0xFFFE, stored as FE FF.
void put_int16(RecordBytes& bytes, size_t at, int16_t value) {
    auto bits = static_cast<uint16_t>(value);
    bytes[at] = static_cast<unsigned char>(bits & 0xFFu);
    bytes[at + 1] = static_cast<unsigned char>(bits >> 8u);
}

int16_t get_int16(const RecordBytes& bytes, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8u)));
}

// N comes from the array itself, so the whole field is copied, bytes after a terminating zero
// included.
template <size_t N> void put_chars(RecordBytes& bytes, size_t at, const char (&field)[N]) {
    std::memcpy(bytes.data() + at, field, N);
}

template <size_t N> void get_chars(const RecordBytes& bytes, size_t at, char (&field)[N]) {
    std::memcpy(field, bytes.data() + at, N);
}

} // namespace

RecordBytes record_bytes(const ConfigRecord& record) {
    RecordBytes bytes{};
    put_int16(bytes, version_at, record.version);
    put_chars(bytes, signature_at, record.signature);
    put_chars(bytes, log_file_at, record.log_file_path);
    put_chars(bytes, ascii_output_at, record.ascii_output_path);
    put_chars(bytes, ansi_output_at, record.ansi_output_path);
    put_chars(bytes, bbs_name_at, record.bbs_name);
    put_int16(bytes, log_format_at, record.log_format);
    return bytes;
}

// Checks nothing: load_config tests version and signature afterwards.
ConfigRecord record_from_bytes(const RecordBytes& bytes) {
    ConfigRecord record{};
    record.version = get_int16(bytes, version_at);
    get_chars(bytes, signature_at, record.signature);
    get_chars(bytes, log_file_at, record.log_file_path);
    get_chars(bytes, ascii_output_at, record.ascii_output_path);
    get_chars(bytes, ansi_output_at, record.ansi_output_path);
    get_chars(bytes, bbs_name_at, record.bbs_name);
    record.log_format = get_int16(bytes, log_format_at);
    return record;
}

} // namespace editor
