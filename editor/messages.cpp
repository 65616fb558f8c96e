/*
 * Words the program's failures and prints them on standard error. A report function picks a
 * subject, such as the settings path or a setting's name, and sends it with a reason through
 * complain to say, which makes the text printable and writes it; reports without a subject call
 * say directly. Some functions only return their text, for a caller to place elsewhere. Many
 * reasons come from state left by the last locate, load or save, so a report belongs right after
 * the step it describes.
 */
#include "editor/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/config_file.h"
#include "editor/config_record.h"
#include "editor/shown_text.h"

namespace editor {
namespace {

constexpr char program_name[] = "tarnwick-config";

// "tarnwick-config: WHAT" on standard error, the one place a message is written. All of WHAT is
// outside text as far as the terminal is concerned: the reason names directories and link targets
// another user may have chosen, so it is shown as a path is.
void say(const std::string& what) {
    // The text is passed as an argument, not as the format, so a '%' in a path is printed as it
    // stands.
    std::fprintf(stderr, "%s: %s\n", program_name, message_text(what).c_str());
}

void complain(std::string_view subject, const std::string& what) {
    say(std::string(subject) + ": " + what);
}

// "N byte" or "N bytes".
std::string bytes_text(long count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// Why load_config refused the record it read: `stored` bytes of it came from the file, which
// holds `size`.
std::string refusal(const ConfigRecord& record, long stored, long size) {
    constexpr long start_size = 4;
    // Length is tested before content: with under 4 bytes stored, the version and signature did
    // not both come whole from the file. With 3 stored of 186 the data stopped early at the 0x1A;
    // with 3 of 3 the file is simply short.
    if (stored < start_size && size > stored) {
        return "its data ends after " + bytes_text(stored) +
               " at a 0x1A (Ctrl+Z), where its version and signature take 4";
    }
    if (stored < start_size) {
        return "the file is too short: " + bytes_text(stored) +
               ", where its version and signature take 4";
    }
    // When version and signature are both wrong, only the version is named.
    if (record.version != 1) {
        return "the version is " + std::to_string(record.version) + ", not 1";
    }
    // The signature is two characters with no NUL after them, so the view needs its length given.
    std::string_view signature(record.signature, sizeof record.signature);
    return "the signature is '" + shown_path(signature, false) + "', not 'TW'";
}

// "A, B and C", each shown as a path.
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t k = 0; k < names.size(); ++k) {
        // The first name is tested first, so a single name gets no " and "; two give "A and B".
        text += k == 0 ? "" : k + 1 == names.size() ? " and " : ", ";
        text += shown_path(names[k], locale_is_utf8());
    }
    return text;
}

} // namespace

std::string message_text(std::string_view text) { return shown_path(text, locale_is_utf8()); }

// The special locate_ values must be tested before the last branch, which takes whatever is left
// as an errno for strerror.
void report_unusable_path(const char* given) {
    // Without a PATH the path came from TARNWICK.
    std::string_view subject = given != nullptr ? given : "TARNWICK";
    if (locate_error == locate_empty) {
        say("the PATH given is empty: name a file or a directory, or leave PATH out for the "
            "file in $TARNWICK or the current directory");
    } else if (locate_error == locate_several) {
        complain(config_path, "several files have this name in different letter case (" +
                                  listed(locate_variants()) +
                                  "), which DOS takes for one; keep one of them");
    } else if (locate_error == locate_unlisted) {
        complain(config_path, config_reason());
    } else if (locate_error == ENAMETOOLONG) {
        complain(subject, "the path of the file would be longer than the system allows");
    } else if (locate_error == ENOENT) {
        complain(subject, "no such file or directory");
    } else {
        complain(subject, std::strerror(locate_error));
    }
}

void report_unloadable() { complain(config_path, "cannot be loaded: " + config_reason()); }

void report_bad_file() {
    std::puts("Bad configuration file");
    // Standard output may be buffered; flushing it keeps this line ahead of the one on standard
    // error when both go to the same place.
    std::fflush(stdout);
    report_refused_file();
}

void report_refused_file() { complain(config_path, refusal_text()); }

std::string refusal_text() {
    // Reads the global config, so it must still hold the refused record.
    return "Bad configuration file: " + refusal(config, loaded_size(), loaded_file_size());
}

std::string record_size_problem() {
    constexpr long whole = record_size;
    if (loaded_size() < whole) {
        return "cut short: " + std::to_string(loaded_size()) + " of " + std::to_string(whole) +
               " bytes: the rest are read as defaults";
    }
    // Reached only when all 186 bytes were read. A 200-byte file, for example, gives "the file
    // holds 200 bytes where the record takes 186".
    if (loaded_more()) {
        return "too long: the file holds " + bytes_text(loaded_file_size()) +
               " where the record takes " + std::to_string(whole) +
               ": the rest are not read, and a save leaves them out";
    }
    return {};
}

std::string save_loss_problem() {
    const platform::SaveLosses& lost = save_losses();
    std::vector<std::string> names;
    if (lost.capabilities) {
        names.emplace_back("its file capabilities (security.capability)");
    }
    if (lost.set_user_id) {
        names.emplace_back("its set-user-ID bit");
    }
    if (lost.set_group_id) {
        names.emplace_back("its set-group-ID bit");
    }
    if (names.empty()) {
        return {};
    }
    // "it" fits one lost bit alone; capabilities are plural even as the only loss, so they take
    // "them", as two or more losses do.
    return "saving loses " + listed(names) + ", which the kernel takes from a file written in " +
           "place; set " + (names.size() == 1 && !lost.capabilities ? "it" : "them") +
           " again after saving";
}

void report_absent() {
    complain(config_path, "absent: there is no such file (--set, or Exit and save in the editor, "
                          "creates it)");
}

void report_unshown(const Setting& setting, int count) {
    complain(setting.name, bytes_text(count) +
                               " shown as '?' (a control character, or not a character of this "
                               "locale); -e shows every byte");
}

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
