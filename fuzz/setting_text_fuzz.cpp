// Any bytes as a record and as a value given to --set. The first byte picks the setting (low
// bits), the locale (bit 3: UTF-8) and escapes (bit 4); then, when there are enough bytes, the
// record the file held; the rest is the value's text.
// What is shown of any record, in either locale and either form, holds no control byte (and no
// byte above 0x7E outside UTF-8); with escapes it reads back to the same record. A value is
// either refused, the record untouched, or stored under the editor's rules, and then reads back
// (with escapes) as what it stored.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "editor/setting_text.h"
#include "editor/shown_text.h"
#include "fuzz/fuzz_check.h"

namespace {

using editor::ConfigRecord;
using fuzz::require;

using editor::TextForm;

void require_harmless(std::string_view text, bool utf8) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        require(byte >= 0x20 && byte != 0x7F, "shown text holds no control byte");
        require(utf8 || byte < 0x80, "outside UTF-8, shown text is ASCII");
    }
}

void require_reads_back(const ConfigRecord& record, bool utf8) {
    TextForm escaped{.utf8 = utf8, .escapes = true};
    for (const editor::Setting& setting : editor::settings) {
        require_harmless(editor::shown_value(setting, record, {.utf8 = utf8, .escapes = false}),
                         utf8);
        std::string shown = editor::shown_value(setting, record, escaped);
        require_harmless(shown, utf8);
        ConfigRecord copy = record;
        require(editor::store_value(setting, shown, escaped, copy).empty(),
                "a shown value is taken back");
        require(std::memcmp(&copy, &record, sizeof record) == 0,
                "a shown value read back changes nothing");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const editor::Setting& setting = editor::settings[data[0] % editor::settings.size()];
    bool utf8 = (data[0] & 8) != 0;
    bool escapes = (data[0] & 16) != 0;
    ConfigRecord record{};
    size_t used = 1;
    if (size >= 1 + sizeof record) {
        std::memcpy(&record, data + 1, sizeof record);
        used += sizeof record;
    }
    std::string_view text(reinterpret_cast<const char*>(data + used), size - used);

    require_reads_back(record, utf8);
    require_harmless(editor::shown_path(text, utf8), utf8);

    ConfigRecord changed = record;
    std::string problem =
        editor::store_value(setting, text, {.utf8 = utf8, .escapes = escapes}, changed);
    if (!problem.empty()) {
        require(std::memcmp(&changed, &record, sizeof record) == 0, "a refusal changes nothing");
        return 0;
    }
    if (!setting.is_format()) {
        const char* field = changed.*setting.field;
        size_t length = strnlen(field, editor::text_field_size);
        bool unchanged = std::memcmp(&changed, &record, sizeof record) == 0;
        require(unchanged || length <= static_cast<size_t>(editor::stored_max_len),
                "a new value has at most 44 characters");
        for (size_t k = 0; !unchanged && k < length; ++k) {
            auto byte = static_cast<unsigned char>(field[k]);
            require(byte >= 0x20 && byte != 0x7F, "a new value is printable");
        }
        // Only the field's value and its NUL may change.
        auto offset = static_cast<size_t>(field - reinterpret_cast<const char*>(&changed));
        size_t end = offset + (unchanged ? 0 : length + 1);
        const auto* before = reinterpret_cast<const unsigned char*>(&record);
        const auto* after = reinterpret_cast<const unsigned char*>(&changed);
        for (size_t k = 0; k < sizeof record; ++k) {
            require((k >= offset && k < end) || before[k] == after[k],
                    "nothing outside the value and its NUL changes");
        }
    } else {
        require(changed.version == record.version &&
                    std::memcmp(changed.bbs_name, record.bbs_name, sizeof record.bbs_name) == 0,
                "a format changes only the format");
        require((changed.log_format >= 0 && changed.log_format <= 3) ||
                    changed.log_format == record.log_format,
                "a new format is 0 to 3");
    }
    require_reads_back(changed, utf8);
    return 0;
}
