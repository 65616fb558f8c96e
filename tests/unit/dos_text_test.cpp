/*
 * Checks the DOS text conversion on bytes in memory, with no file involved. Decoding writes into a
 * caller's buffer up to a limit and returns the count stored, while encoding returns a new vector
 * that can be longer than its input. Marker bytes around the decoding buffer reveal a write
 * outside the limit.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/pc/dos_text.h"

namespace {

// Room for the data between two guard zones that no read may touch.
struct Guarded {
    static constexpr size_t guard = 16;
    static constexpr unsigned char mark = 0xA5;
    // With 16 bytes in front, 496 remain from `data()` on; the largest limit in the table below,
    // 186, leaves 310 marked bytes behind it.
    std::array<unsigned char, 512> bytes;

    Guarded() { bytes.fill(mark); }
    unsigned char* data() { return bytes.data() + guard; }
    std::string text(long n) const { return {bytes.begin() + guard, bytes.begin() + guard + n}; }
    bool guards_intact(size_t size) const {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if ((i < guard || i >= guard + size) && bytes[i] != mark) {
                return false;
            }
        }
        return true;
    }
};

TEST(DosText, ReadingTurnsCrLfIntoLfAndStopsAtCtrlZ) {
    struct Case {
        const char* what;
        std::string file;
        size_t size;
        std::string data;
    };
    // A CR is dropped only directly before an LF, so CR CR LF keeps its first CR, and a CR that
    // ends the input stays. The strings with a NUL are given their length, because one built from
    // the bare literal would end at the NUL.
    const Case cases[] = {
        {"plain bytes", "abc", 100, "abc"},
        {"CR LF", "a\r\nb\r\n", 100, "a\nb\n"},
        {"lone CR kept", "a\rb\r", 100, "a\rb\r"},
        {"CR CR LF", "a\r\r\nb", 100, "a\r\nb"},
        {"LF alone kept", "a\nb", 100, "a\nb"},
        {"Ctrl+Z ends the data",
         "ab\x1a"
         "cd",
         100, "ab"},
        {"CR before Ctrl+Z", "a\r\x1a\n", 100, "a\r"},
        {"NUL is data", std::string("a\0b", 3), 100, std::string("a\0b", 3)},
        {"stops at size", std::string(300, 'x'), 186, std::string(186, 'x')},
        {"CR LF at the limit is one byte", "ab\r\ncd", 3, "ab\n"},
        {"CR last of the bytes", "ab\r", 100, "ab\r"},
        {"size zero", "abc", 0, ""},
        {"empty file", "", 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guarded buffer;
        size_t n = platform::dos_decode(reinterpret_cast<const unsigned char*>(c.file.data()),
                                        c.file.size(), buffer.data(), c.size);
        ASSERT_EQ(n, c.data.size());
        EXPECT_EQ(buffer.text(static_cast<long>(n)), c.data);
        EXPECT_TRUE(buffer.guards_intact(c.size));
    }
}

TEST(DosText, WritingStoresLfAsCrLf) {
    struct Case {
        const char* what;
        std::string data;
        std::string file;
    };
    // Each LF gains a CR, so two LFs grow to four bytes. Ctrl+Z is ordinary data in this
    // direction, although decoding stops at it.
    const Case cases[] = {
        {"plain bytes", "abc", "abc"},
        {"LF", "a\nb\n", "a\r\nb\r\n"},
        {"two LFs", "\n\n", "\r\n\r\n"},
        {"CR alone kept", "a\rb", "a\rb"},
        {"Ctrl+Z written as it is", "a\x1a", "a\x1a"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = platform::dos_encode(c.data.data(), c.data.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.file);
    }
}

} // namespace
