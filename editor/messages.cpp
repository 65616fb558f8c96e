#include "editor/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "editor/config_file.h"
#include "editor/setting_text.h"

namespace editor {
namespace {

constexpr char program_name[] = "tarnwick-config";

// "tarnwick-config: WHAT" on standard error.
void say(const std::string& what) { std::fprintf(stderr, "%s: %s\n", program_name, what.c_str()); }

void complain(std::string_view subject, const std::string& what) {
    say(shown_path(subject, locale_is_utf8()) + ": " + what);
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

void report_unloadable() { complain(config_path, "cannot be loaded: " + config_reason()); }

void report_bad_file() {
    std::puts("Bad configuration file");
    std::fflush(stdout);
}

void report_refused_file() { complain(config_path, refusal_text()); }

std::string refusal_text() { return "Bad configuration file: " + refusal(config); }

void report_not_saved() {
    complain(config_path, "could not save: " + config_reason() + " (nothing on disk was changed)");
}

void report_refused_value(const Setting& setting, const std::string& problem) {
    complain(setting.name, "refused: " + problem);
}

void report_nothing_written() { complain(config_path, "nothing was written"); }

void report_usage(const std::string& problem) {
    say(problem + "; see " + program_name + " --help");
}

void report_output_failed(int error) {
    say(std::string("cannot write the output: ") + std::strerror(error));
}

} // namespace editor
