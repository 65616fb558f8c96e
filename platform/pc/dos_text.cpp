/*
 * Converts between text in memory with LF line ends and file bytes with CR LF, working on buffers
 * alone.
 */
#include "platform/pc/dos_text.h"

namespace platform {
namespace {

constexpr unsigned char cr = 0x0D;
constexpr unsigned char lf = 0x0A;
constexpr unsigned char end_of_file = 0x1A;

} // namespace

size_t dos_decode(const unsigned char* file, size_t count, void* data, size_t size) {
    auto* out = static_cast<unsigned char*>(data);
    size_t stored = 0;
    for (size_t i = 0; i < count && stored < size && file[i] != end_of_file; ++i) {
        // Only the CR next to the LF is dropped: CR CR LF gives CR LF, and a CR that is the last
        // byte stays, as nothing is read past `count`.
        if (file[i] == cr && i + 1 < count && file[i + 1] == lf) {
            ++i;
        }
        out[stored++] = file[i];
    }
    return stored;
}

std::vector<unsigned char> dos_encode(const void* data, size_t size) {
    std::vector<unsigned char> bytes;
    // Twice the size covers the worst case, data made up of line feeds alone.
    bytes.reserve(size * 2);
    const auto* in = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (in[i] == lf) {
            bytes.push_back(cr);
        }
        bytes.push_back(in[i]);
    }
    return bytes;
}

} // namespace platform
