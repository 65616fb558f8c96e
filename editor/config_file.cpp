#include "editor/config_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "editor/reset.h"
#include "editor/setting_text.h"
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

bool is_directory(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        locate_error = errno;
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        locate_error = ENOTDIR;
        return false;
    }
    return true;
}

// The name of the file in `directory`: TARNWICK.CFG, or, when that is not there, the one file
// whose name differs from it only in case (a tarnwick.cfg copied from a DOS disk), so that it is
// edited instead of a second file being made beside it.
std::string file_name_in(const char* directory) {
    std::string exact = std::string(directory) + separator + config_file_name;
    struct stat status {};
    if (lstat(exact.c_str(), &status) == 0 || errno != ENOENT) {
        return config_file_name;
    }
    std::string found;
    int matches = 0;
    if (DIR* listing = opendir(directory)) {
        while (const dirent* entry = readdir(listing)) {
            if (strcasecmp(entry->d_name, config_file_name) == 0) {
                found = entry->d_name;
                ++matches;
            }
        }
        closedir(listing);
    }
    return matches == 1 ? found : std::string(config_file_name);
}

// A path from the command line: a directory holds the file, anything else is the file, and in
// either case the directory must be there, so that a mistyped path fails now and not at the save.
bool locate_given(const char* given) {
    std::string_view path = given;
    if (path.empty()) {
        locate_error = ENOENT;
        return false;
    }
    struct stat status {};
    if (path.back() == '/' || (stat(given, &status) == 0 && S_ISDIR(status.st_mode))) {
        if (!is_directory(given)) {
            return false;
        }
        std::string name = file_name_in(given);
        return set_config_path({given, path.back() == '/' ? "" : separator, name.c_str()});
    }
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string_view::npos ? std::string(".")
                            : slash == 0                    ? std::string("/")
                                                            : std::string(path.substr(0, slash));
    if (!is_directory(directory.c_str())) {
        return false;
    }
    return set_config_path({given});
}

} // namespace

bool locate_config(const char* given) {
    locate_error = 0;
    if (given != nullptr) {
        return locate_given(given);
    }
    // An empty value is no value, as in DOS, where SET TARNWICK= removes the variable.
    const char* directory = std::getenv("TARNWICK");
    if (directory == nullptr || directory[0] == '\0') {
        return set_config_path({config_file_name});
    }
    return set_config_path({directory, separator, config_file_name});
}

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

} // namespace

LoadResult load_config() {
    // Defaults first, so a short read keeps them.
    set_defaults();
    long stored = 0;
    set_problem(
        platform::load_text_file(config_path, &config, sizeof config, &stored, &state.loaded));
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
    set_problem(platform::check_text_file_save(config_path, &way));
    return state.problem.fault == platform::FileFault::none;
}

SaveResult save_config() {
    save_error = 0;
    set_problem(platform::save_text_file(config_path, &config, sizeof config, &state.loaded));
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
    set_problem(platform::load_text_file(config_path, &found, sizeof found, &stored, &now));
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
    return shown_path(config_path, utf8) + ": " + config_reason();
}

std::string config_reason() {
    return state.refusal != nullptr ? state.refusal : platform::describe_file_status(state.problem);
}

} // namespace editor
