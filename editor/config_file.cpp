#include "editor/config_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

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
    int locate_error = 0;
};
State state;

} // namespace

ConfigRecord& config = state.config;
char (&config_path)[config_path_size] = state.config_path;
int& save_error = state.save_error;
int& locate_error = state.locate_error;

void reset_config_file() { state = {}; }

namespace {

constexpr int16_t record_version = 1;
constexpr char separator[] = "/";

} // namespace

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
    const char* directory = std::getenv("TARNWICK");
    if (directory == nullptr) {
        return set_config_path({config_file_name});
    }
    return set_config_path({directory, separator, config_file_name});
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
