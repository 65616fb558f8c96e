#include "editor/config_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "editor/reset.h"
#include "editor/shown_text.h"
#include "platform/host/safe_file.h"

namespace editor {

ConfigRecord config{};
char config_path[config_path_size]{};
int save_error = 0;
int locate_error = 0;

namespace {

// What the load, check and save remember between calls.
struct State {
    platform::FileIdentity loaded{}; // what load_config read; exists false for no file
    platform::FileStatus problem{};  // why the last load, check or save did not succeed
    // Set instead of `problem` when the file can be read but is not to be written over.
    const char* refusal = nullptr;
    platform::SaveLosses lost{};       // what the last check found a save could not keep
    long loaded_size = 0;              // the bytes the last load stored
    bool loaded_more = false;          // the last load's file goes on past the record
    std::vector<std::string> variants; // what locate_config found of the name, but for case
    // Where locate_config's walk reached, and the name that leads from there to the file: the
    // load and the check at start go on from it rather than walk the directories again. Dropped
    // once they are done; a save always walks the whole path.
    platform::Place located{};
    std::string located_name;
};
State state;

constexpr int16_t record_version = 1;
constexpr char separator[] = "/";

} // namespace

void reset_config_file() {
    config = {};
    std::memset(config_path, 0, sizeof config_path);
    save_error = 0;
    locate_error = 0;
    state = {};
}

namespace {

// config_path = the parts back to back, if they fit.
bool set_config_path(std::initializer_list<const char*> parts) {
    size_t length = 0;
    for (const char* part : parts) {
        length += std::strlen(part);
    }
    config_path[0] = '\0';
    if (length >= config_path_size) {
        locate_error = ENAMETOOLONG;
        return false;
    }
    for (const char* part : parts) {
        std::strcat(config_path, part);
    }
    return true;
}

// Keeps where the locate's walk reached, `name` leading from there to the file.
bool located_at(platform::Place place, std::string name) {
    state.located = std::move(place);
    state.located_name = std::move(name);
    return true;
}

// From here on every walk starts afresh.
void forget_located() {
    state.located = {};
    state.located_name.clear();
}

bool ends_in_cfg(std::string_view name) {
    constexpr std::string_view extension = ".cfg";
    return name.size() >= extension.size() &&
           platform::same_ignoring_case(name.substr(name.size() - extension.size()), extension);
}

// config_path = `prefix` and the entry of the place's directory named exactly `name` when there is
// one; else the one entry that is `name` but for letter case, or `name` itself when there is none
// (`*none` then true). Several entries but for case, none of them exact, are refused
// (locate_several), config_path then holding `prefix` and `name` for the message.
bool choose_entry(const platform::Place& place, const std::string& prefix, std::string_view name,
                  bool* none = nullptr) {
    if (int error = platform::find_entry_ignoring_case(place, name, state.variants); error != 0) {
        // A directory not listed to its end may hold the file in another letter case: the name
        // is not guessed.
        set_config_path({prefix.c_str(), std::string(name).c_str()});
        locate_error = locate_unlisted;
        state.refusal = nullptr;
        state.problem = platform::system_fault(
            "cannot list its directory, so another letter case of the name cannot be ruled out",
            error);
        return false;
    }
    if (none != nullptr) {
        *none = state.variants.empty();
    }
    if (std::ranges::find(state.variants, name) != state.variants.end()) {
        // The exact name is the file, as it is for everything that opens it by that name; the
        // others, beside it, cannot block its use.
        state.variants.assign(1, std::string(name));
    }
    std::string chosen = state.variants.size() == 1 ? state.variants[0] : std::string(name);
    if (!set_config_path({prefix.c_str(), chosen.c_str()})) {
        return false;
    }
    if (state.variants.size() > 1) {
        locate_error = locate_several;
        return false;
    }
    return true;
}

// The file in the directory `directory` (a path ending in "/", or empty for the current
// directory), as choose_entry finds it. A
// directory that cannot be walked to gives no entries: the load or the save then says what is
// wrong with it.
bool locate_in(const std::string& directory) {
    platform::Place place{};
    if (platform::walk_to_place(directory.c_str(), platform::Use::find, &place).fault !=
        platform::FileFault::none) {
        state.variants.clear();
        return set_config_path({directory.c_str(), config_file_name});
    }
    if (!choose_entry(place, directory, config_file_name)) {
        return false;
    }
    return located_at(std::move(place), config_path + directory.size());
}

// A path from the command line: a directory holds the file; anything else that exists is the
// file itself, of any name. A path that names nothing is the file that is there but for letter
// case, or else a new file, provided its directory exists and its name ends in .cfg, so that a
// mistyped path fails now and never leaves a stray file behind.
bool locate_given(const char* given) {
    std::string_view path = given;
    if (path.empty()) {
        locate_error = locate_empty;
        return false;
    }
    if (path.size() >= config_path_size) {
        locate_error = ENAMETOOLONG;
        return false;
    }
    bool names_directory = path.back() == '/';
    platform::Place entry{};
    platform::FileStatus found = platform::walk_to_place(given, platform::Use::find, &entry);
    if (found.fault == platform::FileFault::system) {
        locate_error = found.error;
        return false;
    }
    if (found.fault != platform::FileFault::none) {
        return set_config_path({given}); // the load says why the path is not followed
    }
    if (!entry.exists) {
        if (names_directory) {
            locate_error = ENOENT;
            return false;
        }
        size_t slash = path.rfind('/');
        std::string prefix(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
        bool none = false;
        if (!choose_entry(entry, prefix, entry.name, &none)) {
            return false;
        }
        if (none && !ends_in_cfg(entry.name)) {
            config_path[0] = '\0';
            locate_error = ENOENT;
            return false;
        }
        return located_at(std::move(entry), config_path + prefix.size());
    }
    if (names_directory) { // the walk went into the directory: the place is the directory
        if (!choose_entry(entry, given, config_file_name)) {
            return false;
        }
        return located_at(std::move(entry), config_path + path.size());
    }
    // A directory, or a symbolic link that leads to one, holds the file.
    std::string name = entry.name;
    std::string directory = std::string(path) + separator;
    platform::Place inside{};
    if ((S_ISDIR(entry.info.st_mode) || S_ISLNK(entry.info.st_mode)) &&
        platform::walk_on(entry, name + separator, platform::Use::find, &inside).fault ==
            platform::FileFault::none) {
        if (!choose_entry(inside, directory, config_file_name)) {
            return false;
        }
        return located_at(std::move(inside), config_path + directory.size());
    }
    set_config_path({given});
    return located_at(std::move(entry), name);
}

} // namespace

bool locate_config(const char* given) {
    locate_error = 0;
    state.variants.clear();
    forget_located();
    if (given != nullptr) {
        return locate_given(given);
    }
    // An empty value is no value, as in DOS, where SET TARNWICK= removes the variable.
    const char* directory = std::getenv("TARNWICK");
    if (directory == nullptr || directory[0] == '\0') {
        return locate_in(""); // the current directory
    }
    return locate_in(std::string(directory) + separator);
}

const std::vector<std::string>& locate_variants() { return state.variants; }

long loaded_size() { return state.loaded_size; }

bool loaded_more() { return state.loaded_more; }

const platform::SaveLosses& save_losses() { return state.lost; }

bool directory_missing() {
    const platform::FileStatus& p = state.problem;
    return p.fault == platform::FileFault::system && (p.error == ENOENT || p.error == ENOTDIR);
}

long loaded_file_size() { return state.loaded.exists ? static_cast<long>(state.loaded.size) : 0; }

namespace {

// The record's defaults but for version and signature, which stay zero until the load's test, so
// a file too short to hold them fails it.
void set_defaults() {
    config = {};
    config.log_format = Wildcat;
}

bool holds_settings(const ConfigRecord& record) {
    return record.version == record_version && record.signature[0] == 'T' &&
           record.signature[1] == 'W';
}

void set_problem(const platform::FileStatus& problem) {
    state.problem = problem;
    state.refusal = nullptr;
}

// The way to the file for the load and the check at start: on from where the locate reached, if
// it reached a place, else config_path from its start.
platform::Route start_route() {
    if (state.located.walked) {
        return {.path = nullptr, .from = &state.located, .rest = state.located_name};
    }
    return {.path = config_path, .from = nullptr, .rest = {}};
}

// Reads the file the route leads to over `record`'s bytes, so that a short file keeps the rest.
// `more`: whether the file goes on past the record.
platform::FileStatus read_over(const platform::Route& route, ConfigRecord& record, long* stored,
                               bool* more, platform::FileIdentity* identity) {
    RecordBytes bytes = record_bytes(record);
    platform::FileStatus status =
        platform::load_text_file(route, bytes.data(), bytes.size(), stored, more, identity);
    record = record_from_bytes(bytes);
    return status;
}

} // namespace

LoadResult load_config() {
    // Defaults first, so a short read keeps them.
    set_defaults();
    long stored = 0;
    set_problem(read_over(start_route(), config, &stored, &state.loaded_more, &state.loaded));
    state.loaded_size = stored;
    if (state.problem.fault != platform::FileFault::none) {
        set_defaults();
        return LoadResult::Unreadable;
    }
    LoadResult result = LoadResult::Absent;
    if (state.loaded.exists) {
        if (!holds_settings(config)) {
            return LoadResult::Rejected;
        }
        result = LoadResult::Loaded;
    }
    config.version = record_version;
    config.signature[0] = 'T';
    config.signature[1] = 'W';
    return result;
}

bool check_save() {
    platform::SaveWay way{};
    set_problem(platform::check_text_file_save(start_route(), &way, &state.lost));
    forget_located();
    return state.problem.fault == platform::FileFault::none;
}

SaveResult save_config() {
    save_error = 0;
    forget_located();
    const RecordBytes bytes = record_bytes(config);
    set_problem(platform::save_text_file(config_path, bytes.data(), bytes.size(), &state.loaded));
    switch (state.problem.fault) {
    case platform::FileFault::none:
        return SaveResult::Saved;
    case platform::FileFault::changed:
        return SaveResult::Changed;
    case platform::FileFault::moved:
        return SaveResult::Moved;
    case platform::FileFault::system:
        save_error = state.problem.error;
        return SaveResult::Failed;
    case platform::FileFault::not_regular:
    case platform::FileFault::refused:
        return SaveResult::Failed;
    }
    return SaveResult::Failed;
}

bool accept_disk_state() {
    // What the path leads to now is read as the load reads a file, so that a yes writes over
    // another version of the settings and never over a file the editor would have refused to
    // load (one that a link planted during the session points to, say).
    ConfigRecord found{};
    long stored = 0;
    platform::FileIdentity now{};
    bool more = false;
    set_problem(
        read_over({.path = config_path, .from = nullptr, .rest = {}}, found, &stored, &more, &now));
    if (state.problem.fault != platform::FileFault::none) {
        return false;
    }
    if (now.exists && !holds_settings(found)) {
        state.refusal = "the path now leads to a file that is not a settings file, so the editor "
                        "does not write over it";
        return false;
    }
    state.loaded = now;
    return true;
}

std::string config_problem(bool utf8) {
    // The reason names directories and link targets, which others may have chosen.
    return shown_path(std::string(config_path) + ": " + config_reason(), utf8);
}

std::string config_reason() {
    return state.refusal != nullptr ? state.refusal : platform::describe_file_status(state.problem);
}

} // namespace editor
