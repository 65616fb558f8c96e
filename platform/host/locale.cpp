/*
 * Judges from environment strings alone whether the locale's text is UTF-8: one function takes a
 * snapshot of three variables, the other decides by the first that is set and not empty.
 */
#include "platform/host/locale.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

LocaleEnvironment locale_environment() {
    // getenv's pointers lead into the environment itself, so a later setenv or unsetenv may leave
    // the snapshot stale.
    return {.lc_all = std::getenv("LC_ALL"),
            .lc_ctype = std::getenv("LC_CTYPE"),
            .lang = std::getenv("LANG")};
}

bool locale_is_utf8(const LocaleEnvironment& environment) {
    // The variable setlocale would use: its codeset is the part after the '.', up to a '@'. An
    // empty variable counts as unset.
    for (const char* value : {environment.lc_all, environment.lc_ctype, environment.lang}) {
        if (value == nullptr || value[0] == '\0') {
            continue;
        }
        const char* dot = std::strchr(value, '.');
        // A name without a codeset, such as "C", settles the answer: later variables are not
        // asked.
        if (dot == nullptr) {
            return false;
        }
        // "de_DE.UTF-8@euro" gives "UTF-8"; without an '@' the codeset runs to the end.
        std::string_view codeset(dot + 1, std::strcspn(dot + 1, "@"));
        return equal_ignoring_case(codeset, "UTF-8") || equal_ignoring_case(codeset, "utf8");
    }
    return false;
}

} // namespace platform
