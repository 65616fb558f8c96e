// Reading a terminal's entry from the system's terminal database: the compiled entry file found
// where the terminfo library looks for it, and in it only the capabilities the program uses.
// Reading the few it needs costs a file read, where setting the library up costs many times that.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/terminal/terminfo.h"

namespace platform {
namespace {

// The folders the library searches after those the environment names (the build takes them
// from the machine's own library where it can).
#ifndef TARNWICK_TERMINFO_DIRS
#define TARNWICK_TERMINFO_DIRS "/etc/terminfo:/lib/terminfo:/usr/share/terminfo"
#endif
#ifndef TARNWICK_TERMINFO_DEFAULT
#define TARNWICK_TERMINFO_DEFAULT "/usr/share/terminfo"
#endif
constexpr std::string_view system_dirs = TARNWICK_TERMINFO_DIRS;
constexpr std::string_view system_default_dir = TARNWICK_TERMINFO_DEFAULT;

constexpr size_t largest_entry = 32768; // the compiled format's own limit

// The capabilities read, by their place in the compiled entry's standard lists.
constexpr int bool_gn = 6; // a generic type, no terminal to draw on
constexpr int bool_hc = 7; // a hardcopy terminal, neither
constexpr int bool_bce = 28;
constexpr int number_colors = 13;
constexpr int string_csr = 3;
constexpr int string_smacs = 25;
constexpr int string_ech = 37;
constexpr int string_fsl = 47;
constexpr int string_smkx = 89;
constexpr int string_indn = 109;
constexpr int string_rin = 113;
constexpr int string_rep = 121;
constexpr int string_tsl = 135;
constexpr int string_acsc = 146;
constexpr int string_kent = 165;
constexpr int string_kmous = 355;

// The key capabilities the decoder reads, by their place, with the key each names.
struct KeyCapability {
    int place;
    uint8_t scan;
};

constexpr KeyCapability key_capabilities[] = {
    {77, key_insert.plain},    // kich1
    {59, key_delete.plain},    // kdch1
    {76, key_home.plain},      // khome
    {164, key_end.plain},      // kend
    {82, key_page_up.plain},   // kpp
    {81, key_page_down.plain}, // knp
    {87, key_up.plain},        // kcuu1
    {61, key_down.plain},      // kcud1
    {79, key_left.plain},      // kcub1
    {83, key_right.plain},     // kcuf1
    {66, 0x3B},                // kf1 (F1-F10: 0x3B-0x44)
    {68, 0x3C},                // kf2
    {69, 0x3D},                // kf3
    {70, 0x3E},                // kf4
    {71, 0x3F},                // kf5
    {72, 0x40},                // kf6
    {73, 0x41},                // kf7
    {74, 0x42},                // kf8
    {75, 0x43},                // kf9
    {67, 0x44},                // kf10
    {216, 0x85},               // kf11
    {217, 0x86},               // kf12
};
static_assert(std::size(key_capabilities) <= std::tuple_size_v<EntryKeys>);

// A name the database may be asked for: printable ASCII, no path separator, not too long (the
// library would otherwise look it up as a path).
bool plain_terminal_name(const char* term) {
    if (term == nullptr || term[0] == '\0' || term[0] == '.') {
        return false;
    }
    size_t n = 0;
    for (; term[n] != '\0'; ++n) {
        auto c = static_cast<unsigned char>(term[n]);
        if (n >= 128 || c <= 0x20 || c >= 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

// The folders to search, in the library's order: TERMINFO, ~/.terminfo, each of TERMINFO_DIRS
// (an empty one is the system's default folder), then the system's; each once.
std::vector<std::string> search_dirs() {
    std::vector<std::string> dirs;
    auto add = [&dirs](std::string_view dir) {
        if (dir.empty()) {
            return;
        }
        for (const std::string& d : dirs) {
            if (d == dir) {
                return;
            }
        }
        dirs.emplace_back(dir);
    };
    auto add_list = [&add](std::string_view list, bool empty_is_default) {
        for (;;) {
            size_t colon = list.find(':');
            std::string_view dir = list.substr(0, colon);
            add(dir.empty() && empty_is_default ? system_default_dir : dir);
            if (colon == std::string_view::npos) {
                return;
            }
            list.remove_prefix(colon + 1);
        }
    };
    if (const char* terminfo = std::getenv("TERMINFO")) {
        add(terminfo);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        add(std::string(home) + "/.terminfo");
    }
    if (const char* list = std::getenv("TERMINFO_DIRS")) {
        add_list(list, true);
    }
    add_list(system_dirs, false);
    return dirs;
}

// The bytes of the entry file for `term` in `dir`, under the folder named by its first letter
// (or, as some systems write it, by that letter's code in hex); empty where there is none.
std::string read_entry(const std::string& dir, const char* term) {
    char hex[3];
    static constexpr char digits[] = "0123456789abcdef";
    auto first = static_cast<unsigned char>(term[0]);
    hex[0] = digits[first >> 4];
    hex[1] = digits[first & 15];
    hex[2] = '\0';
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
        std::string path = dir + "/" + sub + "/" + term;
        int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (file < 0) {
            continue;
        }
        struct stat info {};
        std::string bytes;
        if (fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<size_t>(info.st_size) <= largest_entry) {
            bytes.resize(static_cast<size_t>(info.st_size));
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = read(file, bytes.data() + done, bytes.size() - done);
                if (n <= 0) {
                    bytes.clear();
                    break;
                }
                done += static_cast<size_t>(n);
            }
        }
        close(file);
        return bytes;
    }
    return {};
}

// A compiled entry: the standard capabilities, then the extended ones with their names. Every
// offset is checked against the bytes; an entry that does not hold together is no entry.
class CompiledEntry {
public:
    explicit CompiledEntry(std::string_view bytes) : bytes_(bytes) { valid_ = parse(); }

    bool valid() const { return valid_; }

    bool flag(int i) const {
        return i<bool_count_&& static_cast<signed char>(bytes_[bools_ + to_size(i)])> 0;
    }

    int number(int i) const { return i < number_count_ ? number_at(numbers_, i) : -1; }

    // The string capability, or null where the entry lacks it or has it empty.
    const char* string(int i) const {
        return i < string_count_ ? string_at(strings_, i, table_, table_size_) : nullptr;
    }

    bool extended_flag(std::string_view name) const {
        for (int i = 0; i < ext_bool_count_; ++i) {
            if (extended_name(i) == name) {
                return static_cast<signed char>(bytes_[ext_bools_ + to_size(i)]) > 0;
            }
        }
        return false;
    }

    const char* extended_string(std::string_view name) const {
        for (int i = 0; i < ext_string_count_; ++i) {
            if (extended_name(ext_bool_count_ + ext_number_count_ + i) == name) {
                return string_at(ext_strings_, i, ext_table_, ext_values_size_);
            }
        }
        return nullptr;
    }

private:
    static size_t to_size(int n) { return static_cast<size_t>(n); }

    int16_t short_at(size_t at) const {
        auto lo = static_cast<unsigned char>(bytes_[at]);
        auto hi = static_cast<unsigned char>(bytes_[at + 1]);
        return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }

    int number_at(size_t base, int i) const {
        size_t at = base + to_size(i) * number_size_;
        if (number_size_ == 2) {
            return short_at(at);
        }
        uint32_t v = 0;
        for (size_t k = 4; k-- > 0;) {
            v = (v << 8) | static_cast<unsigned char>(bytes_[at + k]);
        }
        return static_cast<int32_t>(v);
    }

    // The string whose offset is the i-th at `offsets`, in the table at `table` of `size`
    // bytes; null where absent, cancelled, empty or not ended within the table.
    const char* string_at(size_t offsets, int i, size_t table, size_t size) const {
        int16_t offset = short_at(offsets + to_size(i) * 2);
        if (offset < 0 || static_cast<size_t>(offset) >= size) {
            return nullptr;
        }
        std::string_view rest =
            bytes_.substr(table + static_cast<size_t>(offset), size - static_cast<size_t>(offset));
        size_t end = rest.find('\0');
        if (end == std::string_view::npos || end == 0) {
            return nullptr;
        }
        return rest.data();
    }

    std::string_view extended_name(int i) const {
        int16_t offset = short_at(ext_names_ + to_size(i) * 2);
        size_t names_size = ext_table_size_ - ext_values_size_;
        if (offset < 0 || static_cast<size_t>(offset) >= names_size) {
            return {};
        }
        std::string_view rest =
            bytes_.substr(ext_table_ + ext_values_size_ + static_cast<size_t>(offset),
                          names_size - static_cast<size_t>(offset));
        size_t end = rest.find('\0');
        return end == std::string_view::npos ? std::string_view{} : rest.substr(0, end);
    }

    // Takes `count` items of `size` bytes at `at`, which moves past them; false where they run
    // past the end.
    bool take(size_t& at, int count, size_t size, size_t& start) const {
        if (count < 0) {
            return false;
        }
        start = at;
        at += to_size(count) * size;
        return at <= bytes_.size();
    }

    void align(size_t& at) const { at += at & 1; }

    bool parse() {
        if (bytes_.size() < 12) {
            return false;
        }
        int16_t magic = short_at(0);
        if (magic == 0432) {
            number_size_ = 2;
        } else if (magic == 01036) {
            number_size_ = 4;
        } else {
            return false;
        }
        int names_size = short_at(2);
        bool_count_ = short_at(4);
        number_count_ = short_at(6);
        string_count_ = short_at(8);
        int table_size = short_at(10);
        size_t at = 12;
        size_t start = 0;
        if (!take(at, names_size, 1, start) || !take(at, bool_count_, 1, bools_)) {
            return false;
        }
        align(at);
        if (!take(at, number_count_, number_size_, numbers_) ||
            !take(at, string_count_, 2, strings_) || !take(at, table_size, 1, table_)) {
            return false;
        }
        table_size_ = to_size(table_size);
        align(at);
        if (at + 10 > bytes_.size()) {
            return true; // no extended capabilities
        }
        ext_bool_count_ = short_at(at);
        ext_number_count_ = short_at(at + 2);
        ext_string_count_ = short_at(at + 4);
        int ext_table_size = short_at(at + 8);
        at += 10;
        if (!take(at, ext_bool_count_, 1, ext_bools_)) {
            return false;
        }
        align(at);
        int names = ext_bool_count_ + ext_number_count_ + ext_string_count_;
        if (!take(at, ext_number_count_, number_size_, start) ||
            !take(at, ext_string_count_, 2, ext_strings_) || !take(at, names, 2, ext_names_) ||
            !take(at, ext_table_size, 1, ext_table_)) {
            ext_bool_count_ = ext_number_count_ = ext_string_count_ = 0;
            return true; // the standard part stands without them
        }
        ext_table_size_ = to_size(ext_table_size);
        // The names follow the strings' values in the table: after the last value's end.
        for (int i = 0; i < ext_string_count_; ++i) {
            int16_t offset = short_at(ext_strings_ + to_size(i) * 2);
            if (offset < 0 || static_cast<size_t>(offset) >= ext_table_size_) {
                continue;
            }
            std::string_view rest = bytes_.substr(ext_table_ + static_cast<size_t>(offset),
                                                  ext_table_size_ - static_cast<size_t>(offset));
            size_t end = rest.find('\0');
            if (end != std::string_view::npos) {
                ext_values_size_ =
                    std::max(ext_values_size_, static_cast<size_t>(offset) + end + 1);
            }
        }
        return true;
    }

    std::string_view bytes_;
    bool valid_ = false;
    size_t number_size_ = 2;
    int bool_count_ = 0;
    int number_count_ = 0;
    int string_count_ = 0;
    size_t bools_ = 0;
    size_t numbers_ = 0;
    size_t strings_ = 0;
    size_t table_ = 0;
    size_t table_size_ = 0;
    int ext_bool_count_ = 0;
    int ext_number_count_ = 0;
    int ext_string_count_ = 0;
    size_t ext_bools_ = 0;
    size_t ext_strings_ = 0;
    size_t ext_names_ = 0;
    size_t ext_table_ = 0;
    size_t ext_table_size_ = 0;
    size_t ext_values_size_ = 0;
};

} // namespace

TerminalCapabilities capabilities_of_entry(std::string_view bytes) {
    TerminalCapabilities caps;
    CompiledEntry entry(bytes);
    if (!entry.valid() || entry.flag(bool_gn) || entry.flag(bool_hc)) {
        return caps;
    }
    auto has = [&entry](int i) { return entry.string(i) != nullptr; };
    caps.found = true;
    int colours = entry.number(number_colors);
    caps.colours = colours > 0 ? colours : 0;
    caps.direct_colour = entry.extended_flag("RGB") || entry.extended_flag("Tc");
    caps.background_colour_erase = entry.flag(bool_bce);
    caps.erase_characters = has(string_ech);
    caps.repeat_character = has(string_rep);
    caps.scroll_regions = has(string_csr) && has(string_indn) && has(string_rin);
    const char* keypad = entry.string(string_smkx);
    caps.keypad_application =
        keypad != nullptr && std::strstr(keypad, "\x1b=") != nullptr && has(string_kent);
    caps.mouse = has(string_kmous) || entry.extended_string("XM") != nullptr;
    caps.title = has(string_tsl) && has(string_fsl);
    const char* acsc = entry.string(string_acsc);
    caps.line_set = has(string_smacs) && acsc != nullptr;
    if (caps.line_set) {
        // Pairs: the character sent in the line set, then what it shows.
        for (size_t i = 0; acsc[i] != '\0'; i += 2) {
            caps.line_set_letters.add(static_cast<unsigned char>(acsc[i]));
            if (acsc[i + 1] == '\0') {
                break;
            }
        }
    }
    return caps;
}

EntryKeys keys_of_entry(std::string_view bytes) {
    EntryKeys keys{};
    CompiledEntry entry(bytes);
    if (!entry.valid()) {
        return keys;
    }
    size_t n = 0;
    for (const KeyCapability& k : key_capabilities) {
        const char* value = entry.string(k.place);
        size_t size = value != nullptr ? std::strlen(value) : 0;
        // Escape sequences only (ESC [ or ESC O): the decoder meets no other as a whole.
        if (size >= 3 && size <= keys[n].bytes.size() && value[0] == '\x1b' &&
            (value[1] == '[' || value[1] == 'O')) {
            std::memcpy(keys[n].bytes.data(), value, size);
            keys[n].size = static_cast<uint8_t>(size);
            keys[n].scan = k.scan;
            ++n;
        }
    }
    return keys;
}

namespace {

// The bytes of the compiled entry for `term`, from the first folder that has it; empty for none.
std::string entry_bytes(const char* term) {
    if (!plain_terminal_name(term)) {
        return {};
    }
    for (const std::string& dir : search_dirs()) {
        std::string bytes = read_entry(dir, term);
        if (!bytes.empty()) {
            return bytes;
        }
    }
    return {};
}

} // namespace

TerminalCapabilities read_terminal_capabilities(const char* term, EntryKeys* keys) {
    std::string bytes = entry_bytes(term);
    if (keys != nullptr) {
        *keys = keys_of_entry(bytes);
    }
    return bytes.empty() ? TerminalCapabilities{} : capabilities_of_entry(bytes);
}

EntryKeys read_entry_keys(const char* term) { return keys_of_entry(entry_bytes(term)); }

} // namespace platform
