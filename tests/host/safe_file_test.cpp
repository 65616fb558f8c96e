// The load, the check at start and the save, case by case: what each refuses, where each works,
// that a save writes the loaded file or nothing, and what is left after a full disk, the longest
// path and a signal during a save.

#include <gtest/gtest.h>

#include <sys/file.h>

#include <random>

#include "file_situations.h"

namespace {

using namespace host_test;

TEST_F(FileSituations, LoadingRefusesWhatItCannotReadAndNeverBlocks) {
    auto special = [](const std::function<void(const fs::path&)>& make) {
        return [make](const fs::path& root) {
            make_dir(root / "settings", 0755, 0, 0);
            make(root / "settings" / "TARNWICK.CFG");
        };
    };
    const Case cases[] = {
        {"an unreadable file of the user's own",
         User::unprivileged,
         file_in(0755, nobody, nobody, 0200, nobody, nobody),
         R::Unreadable,
         false,
         {},
         "cannot open the file: Permission denied",
         {}},
        {"another user's 0600 file",
         User::unprivileged,
         file_in(0755, 0, 0, 0600, 0, 0),
         R::Unreadable,
         false,
         {},
         "cannot open the file: Permission denied",
         {}},
        // Root reads any file its permissions forbid, so for root "unreadable" is an I/O error:
        // the process's own memory file reads as one at offset 0.
        {"a file whose read fails (root)",
         User::root,
         special([](const fs::path& p) { make_link("/proc/self/mem", p, 0); }),
         R::Unreadable,
         false,
         {},
         "cannot read the file: Input/output error",
         {}},
        {"a directory it may not search",
         User::unprivileged,
         [](const fs::path& root) {
             make_dir(root / "settings", 0700, 0, 0);
             make_file(root / "settings" / "TARNWICK.CFG", old_record, 0666, 0, 0);
         },
         R::Unreadable,
         false,
         {},
         "Permission denied",
         {}},
        {"a FIFO",
         User::root,
         special([](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }),
         R::Unreadable,
         false,
         {},
         "it is a FIFO, not a regular file",
         {}},
        {"a directory",
         User::root,
         special([](const fs::path& p) { fs::create_directory(p); }),
         R::Unreadable,
         false,
         {},
         "it is a directory, not a regular file",
         {}},
        {"a device (the null device's numbers)",
         User::root,
         special([](const fs::path& p) {
             // Where making device nodes is not permitted (some containers), a link of root's
             // own to the null device leads to the same kind of file.
             if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 make_link("/dev/null", p, 0);
             }
         }),
         R::Unreadable,
         false,
         {},
         "it is a character device, not a regular file",
         {}},
        {"a socket",
         User::root,
         special([](const fs::path& p) {
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(p.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, p.c_str());
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
         }),
         R::Unreadable,
         false,
         {},
         "it is a socket, not a regular file",
         {}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

TEST_F(FileSituations, TheSaveWorksWhereverTheOperatorMayWriteTheFile) {
    const Case cases[] = {
        {"no file yet",
         User::root,
         [](const fs::path& root) { make_dir(root / "settings", 0755, 0, 0); },
         R::Absent,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"the user's own file",
         User::unprivileged,
         file_in(0755, nobody, nobody, 0640, nobody, nobody),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"root saves another user's file, which keeps its owner",
         User::root,
         file_in(0755, 0, 0, 0600, nobody, nobody),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"a writable file in a read-only directory",
         User::unprivileged,
         file_in(0755, 0, 0, 0646, 0, 0),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"root's 0666 file in a sticky world-writable directory",
         User::unprivileged,
         file_in(01777, 0, 0, 0666, 0, 0),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"a shared group file saved by a group member",
         User::group_member,
         file_in(02775, 0, bbs_group, 0664, 0, bbs_group),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"a group file its owner saves, keeping the group",
         User::group_member,
         file_in(0775, 0, bbs_group, 0664, nobody, bbs_group),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"a hard-linked file: both names see the save",
         User::root,
         hard_linked,
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG", "other-name"}},
        {"a symbolic link: the file it leads to is saved, the link stays",
         User::root,
         [](const fs::path& root) {
             make_dir(root / "settings", 0755, 0, 0);
             make_dir(root / "real", 0755, 0, 0);
             make_file(root / "real" / "target.cfg", old_record, 0640, nobody, 0);
             make_link("../real/target.cfg", root / "settings" / "TARNWICK.CFG", 0);
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"real/target.cfg"}},
        {"the configuration directory a link of the operator's own",
         User::root,
         [](const fs::path& root) {
             make_dir(root / "real-dir", 0755, 0, 0);
             make_file(root / "real-dir" / "TARNWICK.CFG", old_record, 0644, 0, 0);
             make_link("real-dir", root / "settings", 0);
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"real-dir/TARNWICK.CFG"}},
        // The sticky bit keeps others from replacing what the user made, as in /tmp.
        {"the user's own directory and link in a sticky directory anyone may write",
         User::unprivileged,
         [](const fs::path& root) {
             ASSERT_EQ(chmod(root.c_str(), 01777), 0);
             make_dir(root / "mine", 0755, nobody, nobody);
             make_file(root / "mine" / "real.cfg", old_record, 0644, nobody, nobody);
             make_dir(root / "settings", 0755, nobody, nobody);
             make_link("../mine/real.cfg", root / "settings" / "TARNWICK.CFG", nobody);
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"mine/real.cfg"}},
        {"a link to a file with a 250-character name",
         User::root,
         [](const fs::path& root) {
             make_dir(root / "settings", 0755, 0, 0);
             make_file(root / "settings" / std::string(250, 'n'), old_record, 0644, 0, 0);
             make_link(std::string(250, 'n'), root / "settings" / "TARNWICK.CFG", 0);
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/" + std::string(250, 'n')}},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

TEST_F(FileSituations, WhereTheSaveCannotWorkTheStartSaysSoAndNothingChanges) {
    const Case cases[] = {
        {"a read-only file of the user's own",
         User::unprivileged,
         file_in(0755, nobody, nobody, 0444, nobody, nobody),
         R::Loaded,
         false,
         S::Failed,
         "cannot write the file: Permission denied",
         {}},
        {"a read-only directory with no file yet",
         User::unprivileged,
         [](const fs::path& root) { make_dir(root / "settings", 0755, 0, 0); },
         R::Absent,
         false,
         S::Failed,
         "cannot create the file in its directory: Permission denied",
         {}},
        {"TARNWICK names a missing directory",
         User::root,
         [](const fs::path&) {},
         R::Absent,
         false,
         S::Failed,
         "cannot open its directory: No such file or directory",
         {}},
        {"TARNWICK names a file",
         User::root,
         [](const fs::path& root) { make_file(root / "settings", "a file", 0644, 0, 0); },
         R::Absent,
         false,
         S::Failed,
         "cannot open its directory: Not a directory",
         {}},
        {"a file size limit too small for the record",
         User::root,
         file_in(0755, 0, 0, 0644, 0, 0),
         R::Loaded,
         true,
         S::Failed,
         "cannot write the new file: File too large",
         {},
         {},
         false,
         100},
        {"a file size limit, hard-linked file written in place",
         User::root,
         hard_linked,
         R::Loaded,
         true,
         S::Failed,
         "cannot write the file: File too large",
         {},
         {},
         false,
         100},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

// Someone else at work in the directory while the editor is open: the save writes the loaded file
// or nothing, and a file of root's that a link now points at is never touched.
TEST_F(FileSituations, TheSaveWritesTheLoadedFileOrNothing) {
    auto shared_dir = [](const fs::path& root) {
        // Another user's group (nobody's) may write the directory and the file; root runs the
        // editor.
        make_dir(root / "settings", 0775, 0, nobody);
        make_file(root / "settings" / "TARNWICK.CFG", old_record, 0664, 0, nobody);
        make_file(root / "victim", "root's own file", 0600, 0, 0);
    };
    auto swap_for_link = [](const fs::path& root) {
        fs::remove(root / "settings" / "TARNWICK.CFG");
        make_link((root / "victim").string(), root / "settings" / "TARNWICK.CFG", nobody);
    };
    // Another tool writes the file in place, as the editor itself may.
    auto rewrite = [](const fs::path& root) {
        std::ofstream out(root / "settings" / "TARNWICK.CFG", std::ios::binary | std::ios::in);
        out.write(record("X").data(), 186);
    };
    const Case cases[] = {
        {"a link planted before the start",
         User::root,
         [&](const fs::path& root) {
             make_dir(root / "settings", 0775, 0, nobody);
             make_file(root / "victim", "root's own file", 0600, 0, 0);
             make_link((root / "victim").string(), root / "settings" / "TARNWICK.CFG", nobody);
         },
         R::Unreadable,
         false,
         {},
         "TARNWICK.CFG, and could not read ",
         {}},
        {"a link to the configuration directory planted by another user",
         User::root,
         [](const fs::path& root) {
             ASSERT_EQ(chmod(root.c_str(), 0777), 0); // a directory anyone may write
             make_dir(root / "elsewhere", 0755, 0, 0);
             make_file(root / "elsewhere" / "TARNWICK.CFG", old_record, 0600, 0, 0);
             make_link("elsewhere", root / "settings", nobody);
         },
         R::Unreadable,
         false,
         {},
         "settings, and could not read ",
         {}},
        {"a dangling link planted before the start",
         User::root,
         [&](const fs::path& root) {
             make_dir(root / "settings", 01777, 0, 0);
             make_link((root / "created-by-the-save").string(), root / "settings" / "TARNWICK.CFG",
                       nobody);
         },
         R::Unreadable,
         false,
         {},
         "TARNWICK.CFG is a symbolic link to nothing, and user nobody made",
         {}},
        {"the file swapped for a link to root's file after the load",
         User::root,
         shared_dir,
         R::Loaded,
         true,
         S::Failed,
         "TARNWICK.CFG, and could not write ",
         {},
         swap_for_link},
        {"the file swapped for another file after the load",
         User::root,
         shared_dir,
         R::Loaded,
         true,
         S::Moved,
         "now leads to another file",
         {},
         [](const fs::path& root) {
             fs::rename(root / "settings" / "TARNWICK.CFG", root / "settings" / "old");
             make_file(root / "settings" / "TARNWICK.CFG", old_record, 0664, nobody, nobody);
         }},
        {"the operator's own link changed to another file after the load",
         User::root,
         [](const fs::path& root) {
             make_dir(root / "settings", 0755, 0, 0);
             make_file(root / "settings" / "a.cfg", old_record, 0644, 0, 0);
             make_file(root / "settings" / "b.cfg", old_record, 0644, 0, 0);
             make_link("a.cfg", root / "settings" / "TARNWICK.CFG", 0);
         },
         R::Loaded,
         true,
         S::Moved,
         "now leads to another file",
         {},
         [](const fs::path& root) {
             fs::remove(root / "settings" / "TARNWICK.CFG");
             make_link("b.cfg", root / "settings" / "TARNWICK.CFG", 0);
         }},
        {"the file removed after the load",
         User::root,
         shared_dir,
         R::Loaded,
         true,
         S::Moved,
         "or to none",
         {},
         [](const fs::path& root) { fs::remove(root / "settings" / "TARNWICK.CFG"); }},
        {"the file rewritten by another tool after the load",
         User::root,
         shared_dir,
         R::Loaded,
         true,
         S::Changed,
         "changed on disk since it was loaded",
         {},
         rewrite},
        {"a file created by another editor after the load",
         User::root,
         [](const fs::path& root) { make_dir(root / "settings", 0755, 0, 0); },
         R::Absent,
         true,
         S::Changed,
         "changed on disk",
         {},
         [](const fs::path& root) {
             make_file(root / "settings" / "TARNWICK.CFG", record("Other"), 0644, 0, 0);
         }},
        {"a changed file written over once the operator agrees",
         User::root,
         shared_dir,
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"},
         rewrite,
         true},
    };
    for (const Case& c : cases) {
        run(c);
    }
}

// A path of the longest length the editor accepts can be saved: the new file's name does not
// grow with the path.
TEST(FileLimits, TheLongestAcceptedPathCanBeSaved) {
    TempDir temp;
    std::string dir = temp.path().string();
    size_t room = PATH_MAX - 1 - std::strlen("/TARNWICK.CFG");
    while (dir.size() < room) {
        size_t part = std::min<size_t>(200, room - dir.size() - 1);
        dir += "/" + std::string(part, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << std::strerror(errno);
    }
    ASSERT_EQ(dir.size(), room);
    editor::reset();
    setenv("TARNWICK", dir.c_str(), 1);
    ASSERT_TRUE(editor::locate_config());
    EXPECT_EQ(editor::load_config(), R::Absent);
    EXPECT_TRUE(editor::check_save()) << editor::config_problem();
    std::strcpy(editor::config.bbs_name, new_name);
    EXPECT_EQ(editor::save_config(), S::Saved) << editor::config_problem();
    EXPECT_EQ(editor::load_config(), R::Loaded);
    EXPECT_STREQ(editor::config.bbs_name, new_name);
    unsetenv("TARNWICK");
    editor::reset();
}

// A full file system: a tmpfs of a few blocks, filled, so the new file cannot get a block. The
// old file keeps its bytes and nothing is left beside it.
TEST_F(FileSituations, AFullFileSystemFailsTheSaveAndKeepsTheOldFile_NeedsTmpfsMount) {
    TempDir temp;
    fs::path mount_point = temp / "small";
    fs::create_directory(mount_point);
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=16k,mode=0755") != 0) {
        GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount_point};
    fs::path settings = mount_point / "settings";
    fs::create_directory(settings);
    write_bytes(settings / "TARNWICK.CFG", old_record);
    {
        int fd = open((mount_point / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    auto before = snapshot_tree(mount_point);

    editor::reset();
    setenv("TARNWICK", settings.c_str(), 1);
    ASSERT_TRUE(editor::locate_config());
    ASSERT_EQ(editor::load_config(), R::Loaded);
    EXPECT_TRUE(editor::check_save()); // space is not something the check can know
    std::strcpy(editor::config.bbs_name, new_name);
    EXPECT_EQ(editor::save_config(), S::Failed);
    EXPECT_EQ(editor::save_error, ENOSPC);
    EXPECT_NE(editor::config_problem().find(std::strerror(ENOSPC)), std::string::npos)
        << editor::config_problem();
    EXPECT_EQ(snapshot_tree(mount_point), before);

    // A second name makes the save write in place, which needs no new block: it goes through.
    fs::create_hard_link(settings / "TARNWICK.CFG", mount_point / "second-name");
    EXPECT_EQ(editor::save_config(), S::Saved) << editor::config_problem();
    EXPECT_EQ(read_bytes(mount_point / "second-name"), new_record);
    write_bytes(settings / "TARNWICK.CFG", old_record);
    fs::remove(mount_point / "second-name");
    ASSERT_EQ(editor::load_config(), R::Loaded);
    std::strcpy(editor::config.bbs_name, new_name);
    EXPECT_EQ(editor::save_config(), S::Failed);

    // Room made elsewhere, the same save goes through.
    fs::remove(mount_point / "filler");
    EXPECT_EQ(editor::save_config(), S::Saved);
    EXPECT_EQ(read_bytes(settings / "TARNWICK.CFG"), new_record);
    unsetenv("TARNWICK");
    editor::reset();
}

// A terminating signal during a save waits for the save to end: the timer fires while a save is
// under way, the program dies right after it, and no new file is ever left beside the old one.
TEST_F(FileSituations, ASignalDuringASaveLeavesNoNewFileBehind) {
    TempDir temp;
    write_bytes(temp / "TARNWICK.CFG", old_record);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            editor::reset();
            setenv("TARNWICK", temp.path().c_str(), 1);
            if (!editor::locate_config() || editor::load_config() != R::Loaded) {
                _exit(3);
            }
            std::signal(SIGALRM, SIG_DFL);
            itimerval timer{};
            timer.it_value.tv_usec = 200 + round * 50;
            setitimer(ITIMER_REAL, &timer, nullptr);
            for (;;) {
                (void)editor::save_config(); // saved or not, again, until the alarm ends it
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << status;
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(temp.path())) {
            names.push_back(item.path().filename().string());
        }
        ASSERT_EQ(names, std::vector<std::string>{"TARNWICK.CFG"});
        ASSERT_EQ(read_bytes(temp / "TARNWICK.CFG"), old_record);
    }
}

// What a save killed between naming its new file and renaming it leaves, .tarnwick- and eight
// letters, is removed by the next load or save of the directory, but only such a file: a regular
// file of the running user's with one link that no save under way holds locked.
TEST(KilledSaves, TheNextLoadOrSaveRemovesOnlyAStaleHiddenFile) {
    TempDir temp;
    write_bytes(temp / "TARNWICK.CFG", old_record);
    auto plant = [&](const char* name) {
        write_bytes(temp / name, "half a record");
        return temp / name;
    };
    plant(".tarnwick-Stale001");
    plant(".tarnwick-Live0001");
    plant(".tarnwick-Linked01");
    fs::create_hard_link(temp / ".tarnwick-Linked01", temp / "second-name");
    fs::create_symlink("TARNWICK.CFG", temp / ".tarnwick-Link0001");
    plant(".tarnwick-short");
    plant("tarnwick-NoDot001");
    bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(lchown(plant(".tarnwick-Others01").c_str(), attacker, attacker), 0);
    }
    // A save under way in another process holds its file's lock; this open file stands for it.
    int live = open((temp / ".tarnwick-Live0001").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(temp.path())) {
            found.push_back(item.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<std::string> kept = {
        ".tarnwick-Link0001", ".tarnwick-Linked01", ".tarnwick-Live0001", ".tarnwick-short",
        "TARNWICK.CFG",       "second-name",        "tarnwick-NoDot001"};
    if (as_root) {
        kept.push_back(".tarnwick-Others01");
        std::sort(kept.begin(), kept.end());
    }
    editor::reset();
    setenv("TARNWICK", temp.path().c_str(), 1);
    ASSERT_TRUE(editor::locate_config());
    ASSERT_EQ(editor::load_config(), R::Loaded);
    EXPECT_EQ(names(), kept);

    // Once the save that held it is gone, its file is stale too; a save removes it as a load does.
    close(live);
    std::strcpy(editor::config.bbs_name, new_name);
    EXPECT_EQ(editor::save_config(), S::Saved) << editor::config_problem();
    kept.erase(std::find(kept.begin(), kept.end(), ".tarnwick-Live0001"));
    EXPECT_EQ(names(), kept);
    EXPECT_EQ(read_bytes(temp / "TARNWICK.CFG"), new_record);
    unsetenv("TARNWICK");
    editor::reset();
}

// Saves at full speed, each killed with SIGKILL at a random moment: a hidden file is left now and
// then (the window between naming the new file and the rename), and the next load removes it,
// every time. The file itself is always the old record or the new one, whole.
TEST(KilledSaves, UnslowedSavesKilledAtRandomLeaveNothingPastTheNextLoad) {
    constexpr int rounds = 300;
    TempDir temp;
    write_bytes(temp / "TARNWICK.CFG", old_record);
    std::mt19937 random(20261226);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    auto hidden = [&] {
        int count = 0;
        for (const auto& item : fs::directory_iterator(temp.path())) {
            count += item.path().filename().string().rfind(".tarnwick-", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    int left_by_kills = 0;
    int left_after_load = 0;
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            editor::reset();
            setenv("TARNWICK", temp.path().c_str(), 1);
            if (!editor::locate_config() || editor::load_config() != R::Loaded) {
                _exit(3);
            }
            ssize_t told = write(ready[1], "r", 1);
            (void)told;
            // Saves one after another, each of what the last one wrote (the yes to "The file
            // changed on disk" takes the file as it is now).
            for (int n = 0;; ++n) {
                std::memset(editor::config.bbs_name, 0, sizeof editor::config.bbs_name);
                std::strcpy(editor::config.bbs_name, n % 2 == 0 ? new_name : "Old BBS");
                if (editor::save_config() != S::Saved && !editor::accept_disk_state()) {
                    _exit(4);
                }
            }
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        left_by_kills += hidden();
        std::string bytes = read_bytes(temp / "TARNWICK.CFG");
        ASSERT_TRUE(bytes == old_record || bytes == new_record) << "round " << round;

        editor::reset();
        setenv("TARNWICK", temp.path().c_str(), 1);
        ASSERT_TRUE(editor::locate_config());
        ASSERT_EQ(editor::load_config(), R::Loaded);
        left_after_load += hidden();
        unsetenv("TARNWICK");
        editor::reset();
    }
    RecordProperty("left_by_kills", left_by_kills);
    std::printf("%d kills left %d hidden files; after the next load: %d\n", rounds, left_by_kills,
                left_after_load);
    EXPECT_EQ(left_after_load, 0);
}

} // namespace
