#pragma once
// What the fuzz targets share: a check that stops the run loudly (libFuzzer keeps the input that
// made it fail), and a scratch directory on a memory file system where there is one, since every
// input writes and replaces a file.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzz {

inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A new empty directory, made once per process and left for the system to clean.
inline std::string scratch_directory() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string name = base + "/tarnwick-fuzz.XXXXXX";
    require(mkdtemp(name.data()) != nullptr, "a scratch directory can be made");
    return name;
}

} // namespace fuzz
