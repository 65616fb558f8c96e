#pragma once
// Environment changes that last for one scope: each variable goes back to what it was (its value,
// or unset) when the ScopedEnv ends, so no test leaves TERM or NO_COLOR changed for the next.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            apply(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
        }
    }

    // Sets `name` to `value`; a null `value` unsets it.
    void set(const char* name, const char* value) {
        bool seen = false;
        for (const auto& entry : saved_) {
            seen = seen || entry.first == name;
        }
        if (!seen) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        apply(name, value);
    }

private:
    static void apply(const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
