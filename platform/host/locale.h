#pragma once
// The locale's character set, read from the variables setlocale would use, without loading the
// locale. Nothing else in the program reads LC_ALL, LC_CTYPE or LANG.

namespace platform {

// The locale variables; a null pointer is an unset variable.
struct LocaleEnvironment {
    const char* lc_all = nullptr;
    const char* lc_ctype = nullptr;
    const char* lang = nullptr;
};

// The locale variables of this process.
LocaleEnvironment locale_environment();

// Whether the locale the variables name uses UTF-8 (LC_ALL, then LC_CTYPE, then LANG, as
// setlocale picks them; without any, the C locale). Pure.
bool locale_is_utf8(const LocaleEnvironment& environment);

} // namespace platform
