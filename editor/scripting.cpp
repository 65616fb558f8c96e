#include "editor/scripting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "editor/exit_status.h"
#include "editor/messages.h"
#include "editor/setting_text.h"
#include "editor/shown_text.h"

namespace editor {
namespace {

// Finds and reads the file. Returns the exit status, the problem reported, where the run ends
// here; nothing when the record is there to use.
[[nodiscard]] std::optional<int> read_record(const char* given, LoadResult& result) {
    if (!locate_config(given)) {
        report_unusable_path(given);
        return status_rejected;
    }
    result = load_config();
    if (result == LoadResult::Rejected) {
        report_refused_file();
        return status_rejected;
    }
    if (result == LoadResult::Unreadable) {
        report_unloadable();
        return status_rejected;
    }
    return std::nullopt;
}

// read_record, for reading only: a file that is not there is reported too.
[[nodiscard]] std::optional<int> read_existing(const char* given, LoadResult& result) {
    std::optional<int> status = read_record(given, result);
    if (!status && result == LoadResult::Absent) {
        report_absent();
        return status_rejected;
    }
    return status;
}

// Names each of `shown` that holds bytes shown as '?' in `form`.
void report_unshown_bytes(std::span<const Setting> shown, TextForm form) {
    for (const Setting& setting : shown) {
        int unshown = 0;
        shown_value(setting, config, form, &unshown);
        if (unshown > 0) {
            report_unshown(setting, unshown);
        }
    }
}

// What a good file holds that the editor keeps but would not make itself.
std::string oddities(const ConfigRecord& record) {
    std::string notes;
    for (const Setting& setting : settings) {
        if (!setting.is_format() &&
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

int write_output(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        report_output_failed(errno);
        return status_no_output;
    }
    return 0;
}

namespace {

// The --check line on standard output, shown as a message is, and `status` once it is written.
int check_line(const std::string& line, int status) {
    int written = write_output(message_text(line) + "\n");
    return written != 0 ? written : status;
}

} // namespace

int print_settings(const char* given, bool escapes) {
    LoadResult result{};
    if (std::optional<int> status = read_existing(given, result)) {
        return *status;
    }
    TextForm form{.utf8 = locale_is_utf8(), .escapes = escapes};
    std::string text;
    for (const Setting& setting : settings) {
        text += std::string(setting.name) + "=" + shown_value(setting, config, form) + "\n";
    }
    int status = write_output(text);
    report_unshown_bytes(settings, form);
    return status;
}

int get_setting(const char* given, const Setting& setting, bool escapes) {
    LoadResult result{};
    if (std::optional<int> status = read_existing(given, result)) {
        return *status;
    }
    TextForm form{.utf8 = locale_is_utf8(), .escapes = escapes};
    int status = write_output(shown_value(setting, config, form) + "\n");
    report_unshown_bytes(std::span(&setting, 1), form);
    return status;
}

int set_settings(const char* given, std::span<const Assignment> assignments, bool escapes) {
    LoadResult result{};
    if (std::optional<int> status = read_record(given, result)) {
        return *status;
    }
    TextForm form{.utf8 = locale_is_utf8(), .escapes = escapes};
    ConfigRecord changed = config;
    bool refused = false;
    for (const Assignment& assignment : assignments) {
        std::string problem = store_value(*assignment.setting, assignment.value, form, changed);
        if (!problem.empty()) {
            report_refused_value(*assignment.setting, problem);
            refused = true;
        }
    }
    if (refused) {
        report_nothing_written();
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
        report_not_saved();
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
    std::string line = std::string(config_path) + ": ";
    int status = 0;
    switch (result) {
    case LoadResult::Rejected:
        return check_line(line + "refused: " + refusal_text(), status_rejected);
    case LoadResult::Unreadable:
        return check_line(line + "refused: " + config_reason(), status_rejected);
    case LoadResult::Absent:
        line += "absent: the editor starts from the defaults, and saving creates the file";
        break;
    case LoadResult::Loaded:
        if (std::string problem = record_size_problem(); !problem.empty()) {
            line += problem;
            status = status_rejected;
        } else {
            line += "good";
        }
        if (std::string notes = oddities(config); !notes.empty()) {
            line += " (kept as they are: " + notes + ")";
        }
        break;
    }
    // The file can be read; whether it can be written is worth knowing before an edit is lost.
    if (!check_save()) {
        line += "; but saving would fail: " + config_reason();
        // No directory for the file is a path that cannot be used, wherever it came from.
        if (result == LoadResult::Absent && directory_missing()) {
            status = status_rejected;
        }
    } else if (std::string lost = save_loss_problem(); !lost.empty()) {
        // A warning: the save works, and the settings are saved whole.
        line += "; but " + lost;
    }
    return check_line(line, status);
}

} // namespace editor
