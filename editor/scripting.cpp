#include "editor/scripting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/driver.h"

namespace editor {
namespace {

// A problem on standard error: "tarnwick-config: SUBJECT: WHAT".
void complain(std::string_view subject, const std::string& what) {
    std::string shown = shown_path(subject, locale_is_utf8());
    std::fprintf(stderr, "tarnwick-config: %s: %s\n", shown.c_str(), what.c_str());
}

// Why load_config refused the record it read.
std::string refusal(const ConfigRecord& record) {
    if (record.version == 0) {
        return "the version is 0, not 1 (or the file is shorter than its 4-byte start)";
    }
    if (record.version != 1) {
        return "the version is " + std::to_string(record.version) + ", not 1";
    }
    std::string_view signature(record.signature, sizeof record.signature);
    return "the signature is '" + shown_path(signature, false) + "', not 'TW'";
}

std::string refused_text() { return "Bad configuration file: " + refusal(config); }

// Finds and reads the file. Returns -1 when the record is there to use, else the exit status
// after the problem was reported.
int read_record(const char* given, LoadResult& result) {
    if (!locate_config(given)) {
        report_unusable_path(given);
        return status_rejected;
    }
    result = load_config();
    if (result == LoadResult::Rejected) {
        complain(config_path, refused_text());
        return status_rejected;
    }
    if (result == LoadResult::Unreadable) {
        complain(config_path, "cannot be loaded: " + config_reason());
        return status_rejected;
    }
    return -1;
}

// What a good file holds that the editor keeps but would not make itself.
std::string oddities(const ConfigRecord& record) {
    std::string notes;
    for (const Setting& setting : settings) {
        if (setting.field != nullptr &&
            strnlen(record.*setting.field, text_field_size) == text_field_size) {
            notes += notes.empty() ? "" : ", ";
            notes += std::string(setting.name) + " has no terminating NUL";
        }
    }
    if (record.log_format < NotConfigured || record.log_format > Maximus) {
        notes += notes.empty() ? "" : ", ";
        notes += "log_format " + std::to_string(record.log_format) + " names no format";
    }
    return notes;
}

} // namespace

void report_unusable_path(const char* given) {
    // Without a PATH the path came from TARNWICK.
    std::string_view subject = given != nullptr ? given : "TARNWICK";
    if (locate_error == ENAMETOOLONG) {
        complain(subject, "the path of the file would be longer than the system allows");
    } else if (locate_error == ENOENT) {
        complain(subject, "no such directory");
    } else {
        complain(subject, std::strerror(locate_error));
    }
}

int write_output(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "tarnwick-config: cannot write the output: %s\n",
                     std::strerror(errno));
        return status_rejected;
    }
    return 0;
}

int print_settings(const char* given) {
    LoadResult result{};
    if (int status = read_record(given, result); status >= 0) {
        return status;
    }
    bool utf8 = locale_is_utf8();
    std::string text;
    for (const Setting& setting : settings) {
        text += std::string(setting.name) + "=" + shown_value(setting, config, utf8) + "\n";
    }
    return write_output(text);
}

int get_setting(const char* given, const Setting& setting) {
    LoadResult result{};
    if (int status = read_record(given, result); status >= 0) {
        return status;
    }
    return write_output(shown_value(setting, config, locale_is_utf8()) + "\n");
}

int set_settings(const char* given, std::span<const Assignment> assignments) {
    LoadResult result{};
    if (int status = read_record(given, result); status >= 0) {
        return status;
    }
    bool utf8 = locale_is_utf8();
    ConfigRecord changed = config;
    bool refused = false;
    for (const Assignment& assignment : assignments) {
        std::string problem = store_value(*assignment.setting, assignment.value, utf8, changed);
        if (!problem.empty()) {
            complain(assignment.setting->name, "refused: " + problem);
            refused = true;
        }
    }
    if (refused) {
        complain(config_path, "nothing was written");
        return status_bad_value;
    }
    // A file that already holds every value is left alone: writing it again could only change
    // bytes that the DOS text convention reads differently from how it writes them.
    if (result == LoadResult::Loaded && std::memcmp(&changed, &config, sizeof config) == 0) {
        return 0;
    }
    config = changed;
    // No operator to ask: a file that changed or moved since it was read is not written over.
    if (save_config() != SaveResult::Saved) {
        complain(config_path,
                 "could not save: " + config_reason() + " (nothing on disk was changed)");
        return status_not_saved;
    }
    return 0;
}

int check_file(const char* given) {
    if (!locate_config(given)) {
        report_unusable_path(given);
        return status_rejected;
    }
    LoadResult result = load_config();
    std::string line = shown_path(config_path, locale_is_utf8()) + ": ";
    switch (result) {
    case LoadResult::Rejected:
        write_output(line + "refused: " + refused_text() + "\n");
        return status_rejected;
    case LoadResult::Unreadable:
        write_output(line + "refused: " + config_reason() + "\n");
        return status_rejected;
    case LoadResult::Absent:
        line += "absent: the editor starts from the defaults, and saving creates the file";
        break;
    case LoadResult::Loaded:
        line += "good";
        if (std::string notes = oddities(config); !notes.empty()) {
            line += " (kept as they are: " + notes + ")";
        }
        break;
    }
    // The file can be read; whether it can be written is worth knowing before an edit is lost.
    if (!check_save()) {
        line += "; but saving would fail: " + config_reason();
    }
    return write_output(line + "\n");
}

} // namespace editor
