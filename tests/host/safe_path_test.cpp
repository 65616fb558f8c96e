// The walk of a path under attack: directories replaced and links exchanged by another user while
// root loads and saves, climbing above the start, and links the kernel keeps to open files.

#include <gtest/gtest.h>

#include "editor/scripting.h"
#include "editor/settings.h"
#include "file_situations.h"
#include "platform/host/safe_path.h"

namespace {

using namespace host_test;

// Another user who may change a directory on the way replaces it with one of their own holding a
// link: root's load and save reach only what that user could read or write, and nothing is
// created through the link, also when root answers yes to saving over what the path now leads to.
TEST_F(FileSituations, AReplacedDirectoryOnThePathLeadsOnlyWhereItsMakerCouldGo) {
    auto replaced_before_start = [](const std::string& target) {
        return [target](const fs::path& root) {
            shared_parent(root);
            replace_settings_directory(root, target);
        };
    };
    auto replaced_after_load = [](const std::string& target) {
        return [target](const fs::path& root) { replace_settings_directory(root, target); };
    };
    const std::string private_file = "../private/TARNWICK.CFG";
    const std::string locked_new = "../locked/new.cfg";
    const Case cases[] = {
        {"before the start, a link to root's private settings",
         User::root,
         replaced_before_start(private_file),
         R::Unreadable,
         false,
         {},
         "private themselves, so the path is not followed there",
         {}},
        {"before the start, a link to nothing in a directory only root may write",
         User::root,
         replaced_before_start(locked_new),
         R::Unreadable,
         false,
         {},
         "is a symbolic link to nothing, and user 4001 made the symbolic link",
         {}},
        {"after the load, a link to root's private settings, and the operator says yes",
         User::root,
         shared_parent,
         R::Loaded,
         true,
         S::Failed,
         "private themselves, so the path is not followed there",
         {},
         replaced_after_load(private_file),
         true},
        {"after the load, a link to nothing in a directory only root may write, and the operator "
         "says yes",
         User::root,
         shared_parent,
         R::Loaded,
         true,
         S::Failed,
         "is a symbolic link to nothing",
         {},
         replaced_after_load(locked_new),
         true},
        // What the link's maker and the group could write themselves, the save may write for
        // them: a file of the maker's that the group may write.
        {"a link to a settings file the link's maker and the group may write",
         User::root,
         [](const fs::path& root) {
             shared_parent(root);
             make_dir(root / "theirs", 0755, attacker, attacker);
             make_file(root / "theirs" / "TARNWICK.CFG", old_record, 0664, attacker, bbs_group);
             replace_settings_directory(root, "../theirs/TARNWICK.CFG");
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"theirs/TARNWICK.CFG"}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

enum class Swap { after_locate, after_load };

// In a child: the start with the settings directory swapped at `swap`, then a save. 0 when each
// step went as TheStartsOneWalkServesOnlyTheDirectoryItReached says, else the step that did not.
int start_with_a_swap(const fs::path& root, Swap swap) {
    auto swapped = [&](Swap when) {
        if (swap == when) {
            replace_settings_directory(root, "../private/TARNWICK.CFG");
        }
        return !::testing::Test::HasFatalFailure();
    };
    editor::reset();
    setenv("TARNWICK", (root / "settings").c_str(), 1);
    if (!editor::locate_config() || !swapped(Swap::after_locate)) {
        return 3;
    }
    if (editor::load_config() != R::Loaded ||
        std::strcmp(editor::config.bbs_name, "Old BBS") != 0) {
        std::fprintf(stderr, "load: %s\n", editor::config_problem().c_str());
        return 4;
    }
    if (!swapped(Swap::after_load)) {
        return 3;
    }
    if (!editor::check_save()) {
        std::fprintf(stderr, "check: %s\n", editor::config_problem().c_str());
        return 5;
    }
    std::map<std::string, Snapshot> before = snapshot_tree(root);
    std::strcpy(editor::config.bbs_name, new_name);
    if (editor::save_config() != S::Failed ||
        editor::config_problem().find("private themselves") == std::string::npos) {
        std::fprintf(stderr, "save: %s\n", editor::config_problem().c_str());
        return 6;
    }
    return snapshot_tree(root) == before ? 0 : 7;
}

// The start walks the path once: the load and the check go on from the directory the locate's
// walk reached. Another user who may rename it swaps in a directory of their own, holding a link
// to root's private settings, right after the locate or right after the load. The load reads the
// file the locate found there, the check judges that same directory (not the one swapped in), and
// the save, which walks the whole path again, writes nothing through the swapped directory.
TEST_F(FileSituations, TheStartsOneWalkServesOnlyTheDirectoryItReached) {
    for (Swap swap : {Swap::after_locate, Swap::after_load}) {
        SCOPED_TRACE(swap == Swap::after_locate ? "after the locate" : "after the load");
        TempDir temp;
        fs::path root = temp.path() / "bbs";
        ASSERT_EQ(chmod(temp.path().c_str(), 0755), 0);
        shared_parent(root);
        ASSERT_FALSE(HasFatalFailure());
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            _exit(start_with_a_swap(root, swap));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status << " (4: the load, 5: the check, 6: the save, 7: a file changed)";
    }
}

// A group member keeps exchanging root's link in a directory the group may write with a link of
// her own to root's private settings, while root loads and saves: the link that is judged is the
// one that is read, so root reads and writes the settings its own link leads to, or refuses.
TEST_F(FileSituations, ExchangingLinksDuringLoadsAndSavesNeverReachesRootsPrivateFile) {
    TempDir temp;
    fs::path root = temp.path();
    make_dir(root, 0755, 0, 0);
    make_dir(root / "shared", 0775, 0, bbs_group);
    make_dir(root / "real", 0755, 0, 0);
    make_file(root / "real" / "TARNWICK.CFG", old_record, 0664, 0, bbs_group);
    private_settings(root);
    make_link((root / "real" / "TARNWICK.CFG").string(), root / "shared" / "TARNWICK.CFG", 0);
    as_attacker([&] {
        return symlink((root / "private" / "TARNWICK.CFG").c_str(),
                       (root / "shared" / "decoy").c_str()) == 0;
    });
    ASSERT_FALSE(HasFatalFailure());
    std::map<std::string, Snapshot> before = snapshot_tree(root);

    constexpr int rounds = 200;
    constexpr long exchanges = 2000; // at least; more if the rounds take longer
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    std::fflush(nullptr);
    pid_t exchanger = fork();
    ASSERT_GE(exchanger, 0);
    if (exchanger == 0) {
        close(done[1]);
        fcntl(done[0], F_SETFL, O_NONBLOCK);
        if (!become_attacker()) {
            _exit(3);
        }
        std::string a = (root / "shared" / "decoy").string();
        std::string b = (root / "shared" / "TARNWICK.CFG").string();
        char byte = 0;
        long count = 0;
        // Until the rounds are over, and an even number, so both links end where they began.
        while (count < exchanges || read(done[0], &byte, 1) < 0 || count % 2 != 0) {
            if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
                _exit(4);
            }
            ++count;
        }
        _exit(0);
    }
    close(done[0]);

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::fflush(nullptr);
    pid_t editor_child = fork();
    ASSERT_GE(editor_child, 0);
    if (editor_child == 0) {
        close(report[0]);
        alarm(60);
        setenv("TARNWICK", (root / "shared").c_str(), 1);
        int read_secret = 0;
        int loaded = 0;
        int saved = 0;
        for (int round = 0; round < rounds; ++round) {
            editor::reset();
            if (!editor::locate_config() || editor::load_config() != R::Loaded) {
                continue;
            }
            ++loaded;
            if (std::strcmp(editor::config.bbs_name, "Secret") == 0) {
                ++read_secret;
                continue;
            }
            std::snprintf(editor::config.bbs_name, sizeof editor::config.bbs_name, "Round %d",
                          round);
            saved += editor::save_config() == S::Saved ? 1 : 0;
        }
        std::string line = std::to_string(read_secret) + " " + std::to_string(loaded) + " " +
                           std::to_string(saved) + "\n";
        write_all(report[1], line);
        _exit(0);
    }
    close(report[1]);
    std::string line = read_all(report[0]);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(editor_child, &status, 0), editor_child);
    close(done[1]); // the exchanges end
    int exchanger_status = 0;
    ASSERT_EQ(waitpid(exchanger, &exchanger_status, 0), exchanger);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(WIFEXITED(exchanger_status) && WEXITSTATUS(exchanger_status) == 0)
        << exchanger_status;

    int read_secret = -1;
    int loaded = 0;
    int saved = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &read_secret, &loaded, &saved), 3) << line;
    RecordProperty("loaded", loaded);
    RecordProperty("saved", saved);
    EXPECT_EQ(read_secret, 0) << "root's private settings were read through the exchanged link";
    std::map<std::string, Snapshot> after = snapshot_tree(root);
    ASSERT_EQ(after.size(), before.size()) << "a file appeared or went";
    for (const auto& [name, was] : before) {
        SCOPED_TRACE(name);
        if (name == "real/TARNWICK.CFG") {
            EXPECT_EQ(after[name].bytes.substr(0, 4), old_record.substr(0, 4));
            EXPECT_EQ(after[name].mode, was.mode);
            EXPECT_EQ(after[name].gid, was.gid);
            continue;
        }
        EXPECT_EQ(after[name], was) << "a file the save had no business with changed";
    }
}

// A relative path that climbs above the directory it starts from, after a link another user
// made: the parent is judged as any directory on the way, and one they could not enter ends the
// walk with a refusal. Run in a child, which may change its current directory.
TEST_F(FileSituations, ClimbingAboveTheStartAfterAnotherUsersLinkIsJudgedToo) {
    TempDir temp;
    const fs::path& root = temp.path();
    make_dir(root, 0755, 0, 0);
    private_settings(root);
    make_dir(root / "private" / "work", 0777, 0, 0);
    make_link(".", root / "private" / "work" / "here", attacker);
    std::map<std::string, Snapshot> before = snapshot_tree(root);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir((root / "private" / "work").c_str()) != 0) {
            _exit(3);
        }
        editor::reset();
        if (!editor::locate_config("here/../TARNWICK.CFG")) {
            _exit(4);
        }
        bool refused = editor::load_config() == R::Unreadable &&
                       editor::config_problem().find("could not reach") != std::string::npos;
        _exit(refused ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(snapshot_tree(root), before);
}

// A link the kernel keeps to an open file, /proc/self/fd/N, given as the path: followed to the
// file while it has a name, refused once it has none (nothing is created under the name the link
// shows, "NAME (deleted)").
TEST(FileLinks, AKeptLinkToADeletedFileIsRefusedAndToANamedFileFollowed) {
    TempDir temp;
    fs::path file = temp / "TARNWICK.CFG";
    write_bytes(file, old_record);
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string kept = "/proc/self/fd/" + std::to_string(fd);

    editor::reset();
    ASSERT_TRUE(editor::locate_config(kept.c_str()));
    EXPECT_EQ(editor::load_config(), R::Loaded) << editor::config_problem();
    EXPECT_TRUE(editor::check_save()) << editor::config_problem();

    ASSERT_EQ(unlink(file.c_str()), 0);
    editor::reset();
    ASSERT_TRUE(editor::locate_config(kept.c_str()));
    EXPECT_EQ(editor::load_config(), R::Unreadable);
    EXPECT_NE(editor::config_problem().find("leads to a file that was deleted and has no name"),
              std::string::npos)
        << editor::config_problem();
    EXPECT_FALSE(editor::check_save());
    std::strcpy(editor::config.bbs_name, new_name);
    EXPECT_EQ(editor::save_config(), S::Failed);
    EXPECT_TRUE(fs::is_empty(temp.path())) << "a file was created for the deleted one";
    close(fd);
    editor::reset();
}

// The entries find_entry_ignoring_case lists, or "(errno N)" where the listing fails.
std::vector<std::string> entries(const platform::Place& place, std::string_view name) {
    std::vector<std::string> found;
    if (int error = platform::find_entry_ignoring_case(place, name, found); error != 0) {
        return {"(errno " + std::to_string(error) + ")"};
    }
    return found;
}

// Finding a name: the walk for Use::find stops at the last name without following it, a path
// ending in "/" enters the directory it names, and the names that are TARNWICK.CFG but for case
// are listed from the directory the walk opened, even once another directory has taken its name.
TEST(FindingAName, TheListingIsOfTheDirectoryTheWalkOpened) {
    TempDir temp;
    fs::create_directory(temp / "dir");
    write_bytes(temp / "dir" / "tarnwick.cfg", "");
    write_bytes(temp / "dir" / "other.cfg", "");
    fs::create_directory_symlink(temp / "dir", temp / "link");
    struct Case {
        const char* path; // inside temp
        const char* name; // the place's name
        bool exists;
        mode_t type; // when exists
    };
    const Case cases[] = {
        {"dir/TARNWICK.CFG", "TARNWICK.CFG", false, 0},
        {"dir/", ".", true, S_IFDIR},
        {"dir/.", ".", true, S_IFDIR},
        {"link", "link", true, S_IFLNK}, // the last name is not followed
        {"link/", ".", true, S_IFDIR},   // but "/" enters where it leads
        {"link/TARNWICK.CFG", "TARNWICK.CFG", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform::Place place{};
        std::string path = (temp / c.path).string();
        ASSERT_EQ(platform::walk_to_place(path.c_str(), platform::Use::find, &place).fault,
                  platform::FileFault::none);
        EXPECT_EQ(place.name, c.name);
        EXPECT_EQ(place.exists, c.exists);
        if (c.exists) {
            EXPECT_EQ(place.info.st_mode & S_IFMT, c.type);
        }
        if (c.type != S_IFLNK) {
            EXPECT_EQ(entries(place, "TARNWICK.CFG"), std::vector<std::string>{"tarnwick.cfg"});
        }
    }
    platform::Place walked{};
    ASSERT_EQ(platform::walk_to_place((temp / "dir/").c_str(), platform::Use::find, &walked).fault,
              platform::FileFault::none);
    fs::rename(temp / "dir", temp / "dir.old");
    fs::create_directory(temp / "dir");
    write_bytes(temp / "dir" / "TARNWICK.CFG", "");
    write_bytes(temp / "dir" / "Tarnwick.Cfg", "");
    EXPECT_EQ(entries(walked, "TARNWICK.CFG"), std::vector<std::string>{"tarnwick.cfg"});
    EXPECT_EQ(entries(walked, "no such name"), std::vector<std::string>{});
}

// Whether `text` is lines of text a terminal only shows: no control character but the line ends,
// and no C1 control in its UTF-8 form either.
bool only_shown(const std::string& text) {
    for (size_t k = 0; k < text.size(); ++k) {
        auto byte = static_cast<unsigned char>(text[k]);
        bool c1 = byte == 0xC2 && k + 1 < text.size() &&
                  static_cast<unsigned char>(text[k + 1]) >= 0x80 &&
                  static_cast<unsigned char>(text[k + 1]) < 0xA0;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
            return false;
        }
    }
    return true;
}

// Another user names a directory with bytes meant for root's terminal (a clipboard write, a
// question the terminal answers by typing, a line break with a fake prompt, a C1 CSI) and leads
// root's path through it to a link to nothing. The refusal names that directory: on
// standard output for --check and on standard error for every other mode, in every locale, it
// comes escaped, one line a message.
TEST_F(FileSituations, AnotherUsersNamesReachRootsTerminalOnlyEscaped) {
    TempDir temp;
    const fs::path& root = temp.path();
    make_dir(root, 0755, 0, 0);
    make_dir(root / "shared", 0777, 0, 0);
    const std::string hostile = "\x1b]52;c;SGk=\x07\x1b[6n\nroot# \xc2\x9b"
                                "2J";
    as_attacker([&] {
        fs::path dir = root / "shared" / hostile;
        return mkdir(dir.c_str(), 0755) == 0 && symlink("nothing", (dir / "x").c_str()) == 0 &&
               symlink((hostile + "/x").c_str(), (root / "shared" / "TARNWICK.CFG").c_str()) == 0;
    });
    const editor::Setting* bbs_name = editor::find_setting("bbs_name");
    ASSERT_NE(bbs_name, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        for (bool check : {true, false}) {
            SCOPED_TRACE(std::string(locale) + (check ? " --check" : " --get"));
            int out[2];
            int err[2];
            ASSERT_EQ(pipe(out), 0);
            ASSERT_EQ(pipe(err), 0);
            std::fflush(nullptr);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                dup2(out[1], STDOUT_FILENO);
                dup2(err[1], STDERR_FILENO);
                setenv("LC_ALL", locale, 1);
                setenv("TARNWICK", (root / "shared").c_str(), 1);
                editor::reset();
                int status = check ? editor::check_file(nullptr)
                                   : editor::get_setting(nullptr, *bbs_name, false);
                std::fflush(nullptr);
                _exit(status);
            }
            close(out[1]);
            close(err[1]);
            std::string said = read_all(out[0]) + read_all(err[0]);
            close(out[0]);
            close(err[0]);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_NE(said.find("is a symbolic link to nothing"), std::string::npos) << said;
            EXPECT_NE(said.find("\\x1b]52;c;SGk=\\x07\\x1b[6n\\x0aroot# \\xc2\\x9b2J"),
                      std::string::npos)
                << said;
            EXPECT_TRUE(only_shown(said)) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
}

// Where the kernel lets anyone link files they do not own (fs.protected_hardlinks 0, its own
// default), another user can hard-link root's private file, or a symbolic link of root's, into a
// sticky directory under the name root is about to use. The owner of the inode is not who made
// the name: the directory's writers count, and they could not read root's file. Where the kernel
// keeps users from it (1), nobody else could have made the name and root's file is read.
//
// CI's kernel says 1, so no ordinary user can make these links there; root makes them in the
// attacker's place, and the walk is shown the setting through a mount namespace, never by
// changing it for the whole machine.
TEST_F(FileSituations, ANameAnyoneCouldLinkInAStickyDirectoryCountsAsTheirs_NeedsMountNamespace) {
    TempDir temp;
    const fs::path& root = temp.path();
    make_dir(root, 0755, 0, 0);
    private_settings(root);
    make_dir(root / "links", 0700, 0, 0);
    make_link((root / "private" / "TARNWICK.CFG").string(), root / "links" / "to-secret", 0);
    make_dir(root / "spool", 01777, 0, 0);
    struct Case {
        const char* what;
        const char* source; // inside root, linked as spool/TARNWICK.CFG without following it
    };
    const Case cases[] = {
        {"a hard link to root's file", "private/TARNWICK.CFG"},
        {"a hard link to root's symbolic link", "links/to-secret"},
    };
    const char* protected_hardlinks = "/proc/sys/fs/protected_hardlinks";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path planted = root / "spool" / "TARNWICK.CFG";
        ASSERT_EQ(linkat(AT_FDCWD, (root / c.source).c_str(), AT_FDCWD, planted.c_str(), 0), 0)
            << std::strerror(errno);
        std::map<std::string, Snapshot> before = snapshot_tree(root);
        for (const char* setting : {"0\n", "1\n"}) {
            SCOPED_TRACE(setting);
            bool anyone_links = setting[0] == '0';
            std::string why;
            int status = in_namespace(
                {.replaced = {{protected_hardlinks, setting}}, .without_proc = false},
                [&] {
                    return load_check_and_accept(root / "spool", !anyone_links, "Secret",
                                                 "fs.protected_hardlinks is 0");
                },
                &why);
            if (status < 0) {
                GTEST_SKIP() << why;
            }
            EXPECT_EQ(status, 0);
        }
        EXPECT_EQ(snapshot_tree(root), before);
        fs::remove(planted);
    }
}

// The process's own root, /proc/self/root, is a link the kernel keeps to "/": the path through it
// is walked from "/" and judged as any other, so the file is loaded.
TEST(FileLinks, TheProcessRootIsWalkedAsTheRoot) {
    TempDir temp;
    write_bytes(temp / "TARNWICK.CFG", old_record);
    std::string path = "/proc/self/root" + (temp / "TARNWICK.CFG").string();
    editor::reset();
    ASSERT_TRUE(editor::locate_config(path.c_str()));
    EXPECT_EQ(editor::load_config(), R::Loaded) << editor::config_problem();
    EXPECT_TRUE(editor::check_save()) << editor::config_problem();
    editor::reset();
}

} // namespace
