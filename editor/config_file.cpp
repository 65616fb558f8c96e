#include "editor/config_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "editor/reset.h"
#include "platform/pc/safe_file.h"

namespace editor {

const std::array<const char*, 4> log_format_names = {"*** NOT CONFIGURED ***", "Wildcat", "PCBoard",
                                                     "Maximus"};

namespace {

struct State {
    ConfigRecord config{};
    char config_path[config_path_size]{};
    int save_error = 0;
    platform::FileIdentity loaded{}; // what load_config read; exists false for no file
    platform::FileStatus problem{};  // why the last load, check or save did not succeed
};
State state;

} // namespace

ConfigRecord& config = state.config;
char (&config_path)[config_path_size] = state.config_path;
int& save_error = state.save_error;

void reset_config_file() { state = {}; }

namespace {

constexpr int16_t record_version = 1;
constexpr char separator[] = "/";

} // namespace

bool locate_config() {
    // An empty value is no value, as in DOS, where SET TARNWICK= removes the variable.
    const char* directory = std::getenv("TARNWICK");
    if (directory == nullptr || directory[0] == '\0') {
        std::strcpy(config_path, config_file_name);
        return true;
    }
    size_t length = std::strlen(directory) + std::strlen(separator) + std::strlen(config_file_name);
    if (length >= config_path_size) {
        config_path[0] = '\0';
        return false;
    }
    std::strcpy(config_path, directory);
    std::strcat(config_path, separator);
    std::strcat(config_path, config_file_name);
    return true;
}

LoadResult load_config() {
    // Defaults first, so a short read keeps them; version and signature stay zero until the test,
    // so a file too short to hold them fails it.
    config = {};
    config.log_format = Wildcat;
    state.problem = {};
    long stored = 0;
    state.problem = platform::dos_load(config_path, &config, sizeof config, &stored, &state.loaded);
    if (state.problem.fault != platform::FileFault::none) {
        config = {};
        config.log_format = Wildcat;
        return LoadResult::Unreadable;
    }
    LoadResult result = LoadResult::Absent;
    if (state.loaded.exists) {
        if (config.version != record_version || config.signature[0] != 'T' ||
            config.signature[1] != 'W') {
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
    state.problem = platform::dos_check_save(config_path, &way);
    return state.problem.fault == platform::FileFault::none;
}

SaveResult save_config() {
    save_error = 0;
    state.problem = platform::dos_save(config_path, &config, sizeof config, &state.loaded);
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
    case platform::FileFault::unsafe_link:
        return SaveResult::Failed;
    }
    return SaveResult::Failed;
}

bool accept_disk_state() {
    platform::FileIdentity now{};
    platform::FileStatus status = platform::current_identity(config_path, &now);
    if (status.fault != platform::FileFault::none) {
        state.problem = status;
        return false;
    }
    state.loaded = now;
    return true;
}

std::string config_problem() {
    return shown_path(config_path) + ": " + platform::describe(state.problem);
}

std::string shown_path(const char* path) { return platform::escaped_text(path); }

} // namespace editor
