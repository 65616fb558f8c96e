#include "editor/config_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "editor/reset.h"
#include "platform/pc/dos_file.h"

namespace editor {

const std::array<const char*, 4> log_format_names = {"*** NOT CONFIGURED ***", "Wildcat", "PCBoard",
                                                     "Maximus"};

namespace {

struct State {
    ConfigRecord config{};
    char config_path[config_path_size]{};
    int save_error = 0;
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
    const char* directory = std::getenv("TARNWICK");
    if (directory == nullptr) {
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
    LoadResult result = LoadResult::Absent;
    long read = platform::dos_read(config_path, &config, sizeof config);
    if (read >= 0) {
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

bool save_config() {
    save_error = 0;
    // Under a file size limit the write would raise SIGXFSZ, which ends the program in the middle
    // of the save (the terminal left raw, the new file left beside the old one). Ignored for the
    // save, the write fails with EFBIG instead and the failure is reported like any other.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous);
    bool saved = platform::dos_replace(config_path, &config, sizeof config, &save_error);
    sigaction(SIGXFSZ, &previous, nullptr);
    if (saved) {
        return true;
    }
    if (save_error == 0) {
        save_error = EIO;
    }
    return false;
}

} // namespace editor
