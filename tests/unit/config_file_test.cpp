#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "editor/config_file.h"
#include "editor/reset.h"
#include "editor/settings.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t record_size = editor::record_size;
const std::string header("\x01\x00TW", 4);

// The record's bytes, as a string to compare with a file.
std::string record_bytes() {
    const editor::RecordBytes bytes = editor::record_bytes(editor::config);
    return {bytes.begin(), bytes.end()};
}

// The defaults as saved: version 1, "TW", four empty fields, Wildcat.
std::string default_file() { return header + std::string(180, '\0') + std::string("\x01\x00", 2); }

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        editor::reset();
        env.set("TARNWICK", dir.path().c_str());
        ASSERT_TRUE(editor::locate_config());
    }

    fs::path file() const { return dir / editor::config_file_name; }

    TempDir dir;
    ScopedEnv env; // TARNWICK as it was, after every test
};

// The record's two integers are stored low byte first and its texts as they are, whatever the
// byte order of the machine.
TEST(ConfigRecord, IntegersAreLittleEndianAndFieldsBackToBack) {
    editor::ConfigRecord record{};
    record.version = 0x0102;
    record.signature[0] = 'T';
    record.signature[1] = 'W';
    std::strcpy(record.log_file_path, "L");
    std::strcpy(record.ascii_output_path, "A");
    std::strcpy(record.ansi_output_path, "N");
    std::strcpy(record.bbs_name, "B");
    record.log_format = -2; // 0xFFFE
    std::string bytes("\x02\x01TW", 4);
    for (char field : {'L', 'A', 'N', 'B'}) {
        bytes += field + std::string(44, '\0');
    }
    bytes += std::string("\xFE\xFF", 2);

    const editor::RecordBytes encoded = editor::record_bytes(record);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), bytes);
    editor::RecordBytes stored{};
    std::memcpy(stored.data(), bytes.data(), stored.size());
    const editor::ConfigRecord decoded = editor::record_from_bytes(stored);
    EXPECT_EQ(decoded.version, 0x0102);
    EXPECT_EQ(decoded.log_format, -2);
    EXPECT_STREQ(decoded.bbs_name, "B");
    EXPECT_EQ(std::memcmp(&decoded, &record, sizeof record), 0);
}

TEST_F(ConfigFile, NoFileGivesTheDefaultsAndSavesThemExactly) {
    EXPECT_EQ(editor::load_config(), editor::LoadResult::Absent);
    EXPECT_EQ(editor::config.log_format, editor::Wildcat);
    EXPECT_EQ(record_bytes(), default_file());
    ASSERT_EQ(editor::save_config(), editor::SaveResult::Saved);
    EXPECT_EQ(read_bytes(file()), default_file());
}

TEST_F(ConfigFile, FilesAreTestedOnVersionAndSignatureOnly) {
    struct Case {
        const char* what;
        std::string bytes;
        editor::LoadResult result;
    };
    using R = editor::LoadResult;
    std::string full = header + std::string(180, 'x') + std::string("\x03\x00", 2);
    const Case cases[] = {
        {"empty", "", R::Rejected},
        {"1 byte", std::string("\x01", 1), R::Rejected},
        {"2 bytes", std::string("\x01\x00", 2), R::Rejected},
        {"3 bytes", std::string("\x01\x00T", 3), R::Rejected},
        {"4 bytes", header, R::Loaded},
        {"185 bytes", full.substr(0, 185), R::Loaded},
        {"186 bytes", full, R::Loaded},
        {"300 bytes", full + std::string(114, 'y'), R::Loaded},
        {"version 2", std::string("\x02\x00TW", 4) + full.substr(4), R::Rejected},
        {"version 257", std::string("\x01\x01TW", 4) + full.substr(4), R::Rejected},
        {"lower case", std::string("\x01\x00tw", 4) + full.substr(4), R::Rejected},
        {"second letter lower", std::string("\x01\x00Tw", 4) + full.substr(4), R::Rejected},
        {"letters swapped", std::string("\x01\x00WT", 4) + full.substr(4), R::Rejected},
        {"no NUL in the fields, format 99",
         header + std::string(180, 'z') + std::string("\x63\x00", 2), R::Loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(file(), c.bytes);
        EXPECT_EQ(editor::load_config(), c.result);
        EXPECT_EQ(read_bytes(file()), c.bytes); // loading never changes the file
    }
}

TEST_F(ConfigFile, ShortAndLongFilesAreSavedAsTheFullRecord) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string saved;
        int16_t log_format;
    };
    std::string full = header + std::string(45, 'a') + std::string(45, 'b') + std::string(45, 'c') +
                       std::string(45, 'd') + std::string("\x03\x01", 2);
    const Case cases[] = {
        {"4 bytes", header, default_file(), editor::Wildcat},
        // The low byte of log_format from the file, the high byte from the default.
        {"185 bytes", full.substr(0, 185), full.substr(0, 185) + std::string(1, '\0'), 3},
        {"longer than the record", full + "tail", full, 0x0103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(file(), c.bytes);
        ASSERT_EQ(editor::load_config(), editor::LoadResult::Loaded);
        EXPECT_EQ(editor::config.log_format, c.log_format);
        ASSERT_EQ(editor::save_config(), editor::SaveResult::Saved);
        EXPECT_EQ(read_bytes(file()), c.saved);
    }
}

TEST_F(ConfigFile, BytesBehindANulAreWrittenBackExceptWhereANewValueCovers) {
    std::string bytes = header;
    for (const char* field : {"C:\\LOG", "A", "B", "My BBS"}) {
        std::string text = std::string(field) + '\0' + "junk behind";
        bytes += text + std::string(45 - text.size(), '#');
    }
    bytes += std::string("\x03\x00", 2);
    write_bytes(file(), bytes);
    ASSERT_EQ(editor::load_config(), editor::LoadResult::Loaded);
    EXPECT_STREQ(editor::config.log_file_path, "C:\\LOG");
    EXPECT_EQ(editor::config.log_format, editor::Maximus);
    std::strcpy(editor::config.bbs_name, "Longer name"); // as the editor stores a new value
    ASSERT_EQ(editor::save_config(), editor::SaveResult::Saved);

    std::string expected = bytes;
    expected.replace(139, 12, std::string("Longer name\0", 12));
    EXPECT_EQ(read_bytes(file()), expected);
}

TEST_F(ConfigFile, LineFeedsAreStoredAsCrLfAndReadBackTheSame) {
    ASSERT_EQ(editor::load_config(), editor::LoadResult::Absent);
    std::strcpy(editor::config.bbs_name, "two\nlines\n");
    editor::config.log_format = 0x0A0A;
    std::string record = record_bytes();
    ASSERT_EQ(editor::save_config(), editor::SaveResult::Saved);

    std::string on_disk = read_bytes(file());
    EXPECT_EQ(on_disk.size(), record_size + 4);
    EXPECT_EQ(on_disk.substr(139, 12), "two\r\nlines\r\n");
    EXPECT_EQ(on_disk.substr(on_disk.size() - 4), "\r\n\r\n");

    editor::config = {};
    ASSERT_EQ(editor::load_config(), editor::LoadResult::Loaded);
    EXPECT_EQ(record_bytes(), record);
}

TEST_F(ConfigFile, CtrlZEndsTheData) {
    write_bytes(file(), header + "C:\\LOG\\BBS.LOG" + "\x1a" + std::string(200, 'q'));
    ASSERT_EQ(editor::load_config(), editor::LoadResult::Loaded);
    EXPECT_STREQ(editor::config.log_file_path, "C:\\LOG\\BBS.LOG");
    EXPECT_EQ(editor::config.log_file_path[20], '\0');
    EXPECT_EQ(editor::config.bbs_name[0], '\0');
    EXPECT_EQ(editor::config.log_format, editor::Wildcat);

    write_bytes(file(), std::string("\x01\x00T\x1aW", 5));
    EXPECT_EQ(editor::load_config(), editor::LoadResult::Rejected);
}

// After "the file changed on disk", the operator's yes takes what the path leads to now as the
// file to write, but only when that is settings too: the editor never writes over a file that it
// would have refused to load, such as one a link planted during the session points to.
TEST_F(ConfigFile, AYesToAChangedPathWritesOnlyOverSettings) {
    struct Case {
        const char* what;
        bool exists;       // false: the path leads to nothing at the save
        std::string other; // the bytes it leads to
        bool through_link;
        bool taken;
    };
    std::string elsewhere = header + std::string(180, 'e') + std::string("\x02\x00", 2);
    const Case cases[] = {
        {"another editor's settings", true, elsewhere, false, true},
        {"a link to settings", true, elsewhere, true, true},
        {"the file removed", false, "", false, true},
        {"a link to a file of another kind", true, "root:x:0:0:root:/root:/bin/sh\n", true, false},
        {"a file of another kind", true, "not settings at all", false, false},
        {"an empty file", true, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file());
        fs::path other = dir / "other";
        fs::remove(other);
        write_bytes(file(), default_file());
        ASSERT_EQ(editor::load_config(), editor::LoadResult::Loaded);
        std::strcpy(editor::config.bbs_name, "Edited");

        fs::remove(file());
        if (c.exists) {
            write_bytes(c.through_link ? other : file(), c.other);
            if (c.through_link) {
                fs::create_symlink(other, file());
            }
        }
        fs::path target = c.through_link ? other : file();
        ASSERT_NE(editor::save_config(), editor::SaveResult::Saved);
        EXPECT_EQ(editor::accept_disk_state(), c.taken);
        if (c.taken) {
            ASSERT_EQ(editor::save_config(), editor::SaveResult::Saved);
            EXPECT_EQ(read_bytes(target).substr(0, 4), header);
            EXPECT_STREQ(editor::config.bbs_name, "Edited");
        } else {
            EXPECT_NE(editor::config_reason().find("not a settings file"), std::string::npos)
                << editor::config_reason();
            EXPECT_NE(editor::save_config(), editor::SaveResult::Saved);
            EXPECT_EQ(read_bytes(target), c.other);
        }
    }
}

TEST_F(ConfigFile, ANewFileGetsTheUmaskPermissions) {
    mode_t old = umask(027);
    editor::SaveResult saved = editor::save_config();
    umask(old);
    ASSERT_EQ(saved, editor::SaveResult::Saved);
    struct stat info {};
    ASSERT_EQ(stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ConfigLocation, TheVariableNamesTheDirectoryTakenUnchanged) {
    struct Case {
        const char* what;
        const char* value; // null: unset
        const char* path;
    };
    const Case cases[] = {
        {"unset", nullptr, "TARNWICK.CFG"},
        {"a directory", "/srv/bbs", "/srv/bbs/TARNWICK.CFG"},
        {"a trailing slash", "/srv/bbs/", "/srv/bbs//TARNWICK.CFG"},
        {"empty, which is unset", "", "TARNWICK.CFG"},
        {"relative", "cfg", "cfg/TARNWICK.CFG"},
    };
    ScopedEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.set("TARNWICK", c.value);
        EXPECT_TRUE(editor::locate_config());
        EXPECT_STREQ(editor::config_path, c.path);
    }
}

TEST(ConfigLocation, AValueTooLongForThePathLimitIsRefused) {
    const size_t room = PATH_MAX - 1 - std::strlen("/TARNWICK.CFG"); // the longest value that fits
    std::string longest(room, 'd');
    ScopedEnv env;
    env.set("TARNWICK", longest.c_str());
    EXPECT_TRUE(editor::locate_config());
    EXPECT_EQ(std::strlen(editor::config_path), static_cast<size_t>(PATH_MAX - 1));

    std::string too_long(room + 1, 'd');
    env.set("TARNWICK", too_long.c_str());
    EXPECT_FALSE(editor::locate_config());
    EXPECT_STREQ(editor::config_path, "");
}

// Where a given path leads, in a directory holding: a.cfg; b.CFG and B.cfg; the directory node
// with Tarnwick.cfg; the directory both with TARNWICK.CFG and tarnwick.CFG; the directory several
// with Tarnwick.cfg and tarnwick.CFG; the directory empty; the directory odd with a directory
// named tarnwick.cfg; and link, a symbolic link to node.
TEST(ConfigLocation, AGivenPathIsTheFileMeantOrRefused) {
    TempDir dir;
    for (const char* name : {"node", "both", "several", "empty", "odd", "odd/tarnwick.cfg"}) {
        std::filesystem::create_directory(dir / name);
    }
    for (const char* name : {"a.cfg", "b.CFG", "B.cfg", "node/Tarnwick.cfg", "both/TARNWICK.CFG",
                             "both/tarnwick.CFG", "several/Tarnwick.cfg", "several/tarnwick.CFG"}) {
        write_bytes(dir / name, "");
    }
    std::filesystem::create_directory_symlink(dir / "node", dir / "link");
    struct Case {
        const char* given; // inside dir
        const char* path;  // config_path inside dir; null when refused
        int error;         // locate_error when refused
    };
    const Case cases[] = {
        {"a.cfg", "a.cfg", 0},
        {"A.CFG", "a.cfg", 0},            // names nothing: the file but for case
        {"new.cfg", "new.cfg", 0},        // a new file
        {"new.Cfg", "new.Cfg", 0},        // .cfg in any case
        {"new", nullptr, ENOENT},         // not .cfg: a typo, not a new file
        {"new.cfg.bak", nullptr, ENOENT}, // .cfg only at the end
        {"new.cfgx", nullptr, ENOENT},
        {"b.cfg", nullptr, editor::locate_several}, // two files have it but for case
        {"node", "node/Tarnwick.cfg", 0},
        {"node/", "node/Tarnwick.cfg", 0},
        {"link", "link/Tarnwick.cfg", 0}, // a link to a directory is a directory
        {"both", "both/TARNWICK.CFG", 0}, // the exact name wins over its variants
        {"both/", "both/TARNWICK.CFG", 0},
        {"several", nullptr, editor::locate_several},
        {"empty", "empty/TARNWICK.CFG", 0},
        {"odd", "odd/tarnwick.cfg", 0}, // the load then refuses a directory
        {"missing/", nullptr, ENOENT},
        {"missing/x.cfg", nullptr, ENOENT},
        {"a.cfg/x.cfg", nullptr, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string given = (dir / c.given).string();
        if (c.path != nullptr) {
            EXPECT_TRUE(editor::locate_config(given.c_str()));
            EXPECT_EQ(editor::config_path, (dir / c.path).string());
        } else {
            EXPECT_FALSE(editor::locate_config(given.c_str()));
            EXPECT_EQ(editor::locate_error, c.error);
        }
    }
    EXPECT_FALSE(editor::locate_config(""));
    EXPECT_EQ(editor::locate_error, editor::locate_empty);
    // The names found for a refused path, for the message.
    EXPECT_FALSE(editor::locate_config((dir / "several").c_str()));
    EXPECT_EQ(editor::locate_variants(),
              (std::vector<std::string>{"Tarnwick.cfg", "tarnwick.CFG"}));
    EXPECT_EQ(editor::config_path, (dir / "several/TARNWICK.CFG").string());
}

// TARNWICK's directory is searched as a given one: its one case variant, kept after a trailing
// slash.
TEST(ConfigLocation, TheVariablesDirectoryIsSearchedTheSameWay) {
    TempDir dir;
    write_bytes(dir / "tarnwick.cfg", "");
    ScopedEnv env;
    std::string with_slash = dir.path().string() + "/";
    env.set("TARNWICK", with_slash.c_str());
    EXPECT_TRUE(editor::locate_config());
    EXPECT_EQ(editor::config_path, with_slash + "/tarnwick.cfg");
    write_bytes(dir / "TARNWICK.cfg", "");
    EXPECT_FALSE(editor::locate_config());
    EXPECT_EQ(editor::locate_error, editor::locate_several);
    // The exact name, once there, is the file whatever else is beside it: another user who may
    // write the directory cannot block the file with a variant of its name.
    write_bytes(dir / "TARNWICK.CFG", "");
    EXPECT_TRUE(editor::locate_config());
    EXPECT_EQ(editor::config_path, with_slash + "/TARNWICK.CFG");
}

TEST(LogFormat, NamesAreIndexedByValue) {
    EXPECT_STREQ(editor::log_format_names[editor::NotConfigured].menu, "*** NOT CONFIGURED ***");
    EXPECT_STREQ(editor::log_format_names[editor::Wildcat].menu, "Wildcat");
    EXPECT_STREQ(editor::log_format_names[editor::PCBoard].menu, "PCBoard");
    EXPECT_STREQ(editor::log_format_names[editor::Maximus].menu, "Maximus");
}

// What the loader must make of any file: the DOS reading of its bytes over the defaults, accepted
// on version 1 and "TW" alone, and nothing written outside the record.
TEST_F(ConfigFile, AnyBytesOfAnyLengthLoadSafely) {
    std::mt19937 random(20240601);
    const char special[] = {'\x0d', '\x0a', '\x1a', '\0', 'T', 'W', '\x01'};
    std::string path_before = editor::config_path;
    for (int round = 0; round < 400; ++round) {
        size_t length = random() % 400;
        std::string bytes;
        for (size_t i = 0; i < length; ++i) {
            bytes += random() % 4 == 0 ? special[random() % sizeof special]
                                       : static_cast<char>(random() % 256);
        }
        if (round % 2 == 0) {
            bytes.replace(0, std::min<size_t>(4, bytes.size()), header.substr(0, 4));
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << length << " bytes");
        write_bytes(file(), bytes);

        std::string data; // the DOS reading
        for (size_t i = 0; i < bytes.size() && bytes[i] != '\x1a' && data.size() < record_size;
             ++i) {
            bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
            data += crlf ? '\n' : bytes[i];
            i += crlf ? 1 : 0;
        }
        std::string expected = std::string(record_size, '\0');
        expected[184] = '\x01';
        expected.replace(0, data.size(), data);
        bool good = expected.compare(0, 4, header) == 0;

        std::memset(&editor::config, 0x5A, sizeof editor::config);
        ASSERT_EQ(editor::load_config(),
                  good ? editor::LoadResult::Loaded : editor::LoadResult::Rejected);
        if (good) {
            ASSERT_EQ(record_bytes(), expected);
        }
        ASSERT_EQ(editor::config_path, path_before);
    }
}

} // namespace
