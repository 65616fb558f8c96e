/*
 * Checks reading and replacing files in the DOS text convention, using real files in a temporary
 * directory. Reads go into a buffer filled with a marker, so that a byte written outside the
 * permitted range shows up afterwards. Writes are compared with the bytes on disk, and refusals
 * with the error code and the directory entry left in place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/pc/dos_file.h"
#include "temp_dir.h"

namespace {

// Room for the data between two guard zones that no read may touch.
struct Guarded {
    static constexpr size_t guard = 16;
    static constexpr unsigned char mark = 0xA5;
    std::array<unsigned char, 512> bytes;

    Guarded() { bytes.fill(mark); }
    unsigned char* data() { return bytes.data() + guard; }
    // `n` must not be negative: the -1 of a failed read would put the end before the start, so the
    // caller asserts the count first.
    std::string text(long n) const { return {bytes.begin() + guard, bytes.begin() + guard + n}; }
    // `size` is the limit given to the read, not the count it returned. With 3, indices 16 to 18
    // may change, while 0 to 15 and 19 to 511 must still hold the mark.
    bool guards_intact(size_t size) const {
        for (size_t i = 0; i < bytes.size(); ++i) {
            if ((i < guard || i >= guard + size) && bytes[i] != mark) {
                return false;
            }
        }
        return true;
    }
};

TEST(DosFile, ReadingTurnsCrLfIntoLfAndStopsAtCtrlZ) {
    struct Case {
        const char* what;
        std::string file;
        size_t size;
        std::string data;
    };
    // The size limits the bytes stored, not those taken from the file: with 3, the four file bytes
    // a, b, CR, LF become a, b, LF and just fit.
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
        {"size zero", "abc", 0, ""},
        {"empty file", "", 100, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(dir / "f", c.file);
        Guarded buffer;
        long n = platform::dos_read((dir / "f").c_str(), buffer.data(), c.size);
        ASSERT_EQ(n, static_cast<long>(c.data.size()));
        EXPECT_EQ(buffer.text(n), c.data);
        EXPECT_TRUE(buffer.guards_intact(c.size));
    }
}

TEST(DosFile, ReadingWhatCannotBeOpenedGivesMinusOne) {
    TempDir dir;
    Guarded buffer;
    EXPECT_EQ(platform::dos_read((dir / "missing").c_str(), buffer.data(), 10), -1);
    EXPECT_EQ(platform::dos_read(dir.path().c_str(), buffer.data(), 10), -1);
    // A size of 0 exempts no byte, so a failed read may not touch even the 10 bytes it was
    // offered.
    EXPECT_TRUE(buffer.guards_intact(0));
}

TEST(DosFile, WritingStoresLfAsCrLf) {
    struct Case {
        const char* what;
        std::string data;
        std::string file;
    };
    const Case cases[] = {
        {"plain bytes", "abc", "abc"},
        {"LF", "a\nb\n", "a\r\nb\r\n"},
        {"two LFs", "\n\n", "\r\n\r\n"},
        {"CR alone kept", "a\rb", "a\rb"},
        {"Ctrl+Z written as it is", "a\x1a", "a\x1a"},
        {"nothing", "", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int error = 0;
        // The cases share one file name, so each after the first replaces the file before it, and
        // the last must leave it empty.
        ASSERT_TRUE(
            platform::dos_replace((dir / "f").c_str(), c.data.data(), c.data.size(), &error));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(read_bytes(dir / "f"), c.file);
    }
}

TEST(DosFile, ReplacingRefusesALoopOfLinks) {
    TempDir dir;
    std::filesystem::create_symlink("b", dir / "a");
    std::filesystem::create_symlink("a", dir / "b");
    int error = 0;
    EXPECT_FALSE(platform::dos_replace((dir / "a").c_str(), "x", 1, &error));
    EXPECT_EQ(error, ELOOP);
    // `is_symlink` looks at the link itself without following it, so it works on a loop and shows
    // that no regular file took its place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "a"));
}

// A pipe stands for any special file (never try this on a real device: a fault would replace it).
TEST(DosFile, ReplacingRefusesASpecialFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    int error = 0;
    // A blocking open for writing would wait for a reader that this pipe does not have, so the
    // refusal has to come without one.
    EXPECT_FALSE(platform::dos_replace((dir / "pipe").c_str(), "x", 1, &error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
}

} // namespace
