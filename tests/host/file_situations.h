#pragma once
// Loading and saving TARNWICK.CFG in the places operators really keep it: tables of file system
// situations. Each case sets up a directory, runs load, check and save in a child process as the
// user the case names, and compares every file under the directory (bytes, owner, group, mode,
// link count, inode, extended attributes with the ACL among them, inode flags) before and after:
// only the file the case names may change, and only to the new record.
//
// The tests run as root on CI machines, and root may read and write anything, so a case that is
// about an ordinary user's rights has its child drop to user 65534 (nobody) with setresuid before
// it touches the file, and another user's attack on the path is played by a child that has
// dropped to user 4001. Setting up other users' files needs root: without it the table is
// skipped.
//
// What the tables share: the records, a snapshot of a whole tree, the other users, the child that
// runs a case, and the fixture that compares before and after.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/config_file.h"
#include "editor/reset.h"
#include "editor/shown_text.h"
#include "temp_dir.h"

namespace host_test {

namespace fs = std::filesystem;
using R = editor::LoadResult;
using S = editor::SaveResult;

constexpr uid_t nobody = 65534;
constexpr gid_t bbs_group = 4242; // a group of operators sharing the file
constexpr char new_name[] = "Saved by test";

inline std::string record(const char* bbs_name) {
    std::string bytes(186, '\0');
    bytes.replace(0, 4, std::string("\x01\x00TW", 4));
    std::strcpy(bytes.data() + 139, bbs_name);
    bytes[184] = '\x01';
    return bytes;
}
inline const std::string old_record = record("Old BBS");
inline const std::string new_record = record(new_name);

// The flags chattr sets and lsattr shows, but e (extents) and the like that say how the file
// system stores a file.
constexpr int shown_flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_IMMUTABLE_FL |
                            FS_APPEND_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL |
                            FS_NOTAIL_FL | FS_NOCOMP_FL | FS_NOCOW_FL | FS_DAX_FL |
                            FS_PROJINHERIT_FL;

// What a file looks like from outside, without following a link.
struct Snapshot {
    std::string bytes; // a link's target, for a link
    uid_t uid;
    gid_t gid;
    mode_t mode; // type and permission bits
    nlink_t links;
    ino_t inode;
    std::map<std::string, std::string> attributes; // extended attributes, the ACL among them
    int flags;                                     // shown_flags, of a file or a directory
    bool operator==(const Snapshot&) const = default;
};

inline std::map<std::string, std::string> attributes_of(const fs::path& file) {
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    ssize_t length = llistxattr(file.c_str(), names.data(), names.size());
    for (size_t at = 0; length > 0 && at < static_cast<size_t>(length);) {
        std::string name(names.data() + at);
        at += name.size() + 1;
        std::string value(65536, '\0');
        ssize_t size = lgetxattr(file.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<size_t>(size));
        attributes[name] = value;
    }
    return attributes;
}

// The inode flags of a regular file or a directory (0 for anything else, or where the file
// system has none).
inline int flags_of(const fs::path& file, mode_t mode) {
    if (!S_ISREG(mode) && !S_ISDIR(mode)) {
        return 0;
    }
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        flags = 0;
    }
    if (fd >= 0) {
        close(fd);
    }
    return flags & shown_flags;
}

inline bool set_flags(const fs::path& file, int flags) {
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    int now = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 &&
                (now = (now & ~shown_flags) | flags, ioctl(fd, FS_IOC_SETFLAGS, &now) == 0);
    if (fd >= 0) {
        close(fd);
    }
    return done;
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access and system.posix_acl_default:
// a version, then (tag, rights, id) entries in the order user, named users, group, named groups,
// mask, other.
struct AclEntry {
    uint16_t tag; // one of the acl_* tags below
    uint16_t rights;
    uint32_t id; // for acl_user and acl_group; no_id for the others
};
constexpr uint16_t acl_user_obj = 1, acl_user = 2, acl_group_obj = 4, acl_group = 8, acl_mask = 16,
                   acl_other = 32;
constexpr uint32_t no_id = 0xffffffff;
// The kernel's form of the list: version 2, then each entry, every number little-endian.
inline std::string acl(const std::vector<AclEntry>& entries) {
    std::string value("\x02\0\0\0", 4);
    auto put = [&value](uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value += static_cast<char>((number >> (8 * i)) & 0xFFu);
        }
    };
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.rights, 2);
        put(e.id, 4);
    }
    return value;
}

// An access list on the file; false where the file system has none.
inline bool set_access_list(const fs::path& file, const std::vector<AclEntry>& entries) {
    std::string bytes = acl(entries);
    return setxattr(file.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

inline void set_attribute(const fs::path& file, const char* name, const std::string& value) {
    ASSERT_EQ(lsetxattr(file.c_str(), name, value.data(), value.size(), 0), 0)
        << name << ": " << std::strerror(errno);
}

inline std::map<std::string, Snapshot> snapshot_tree(const fs::path& root) {
    std::map<std::string, Snapshot> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0) {
            continue;
        }
        Snapshot s{.bytes = "",
                   .uid = info.st_uid,
                   .gid = info.st_gid,
                   .mode = info.st_mode,
                   .links = info.st_nlink,
                   .inode = info.st_ino,
                   .attributes = attributes_of(it->path()),
                   .flags = flags_of(it->path(), info.st_mode)};
        if (S_ISLNK(info.st_mode)) {
            s.bytes = fs::read_symlink(it->path()).string();
        } else if (S_ISREG(info.st_mode)) {
            s.bytes = read_bytes(it->path());
        }
        files[it->path().lexically_relative(root).string()] = s;
    }
    return files;
}

// A fresh directory for one case: numbered `number` under `base` when given, else a temporary
// directory. Append-only and immutable marks under it are cleared when it goes, so that it can
// be removed.
class CaseDirectory {
public:
    CaseDirectory(const fs::path& base, int number) {
        if (base.empty()) {
            temp_.emplace();
            path_ = temp_->path();
        } else {
            path_ = base / ("case-" + std::to_string(number));
            fs::create_directory(path_);
        }
    }
    ~CaseDirectory() {
        std::vector<fs::path> all{path_};
        for (const auto& item : fs::recursive_directory_iterator(path_)) {
            all.push_back(item.path());
        }
        constexpr int marks = FS_APPEND_FL | FS_IMMUTABLE_FL;
        for (const fs::path& path : all) {
            struct stat info {};
            int flags = lstat(path.c_str(), &info) == 0 ? flags_of(path, info.st_mode) : 0;
            if ((flags & marks) != 0) {
                set_flags(path, flags & ~marks);
            }
        }
        std::error_code ignored;
        if (!temp_) {
            fs::remove_all(path_, ignored);
        }
    }
    CaseDirectory(const CaseDirectory&) = delete;
    CaseDirectory& operator=(const CaseDirectory&) = delete;

    const fs::path& path() const { return path_; }

private:
    std::optional<TempDir> temp_;
    fs::path path_;
};

// Who runs the editor in a case.
enum class User { root, unprivileged, group_member };

struct Outcome {
    R load = R::Absent;
    bool checked = false;
    S save = S::Failed;
    std::string problem; // after the check, or after the save if one was tried
    std::string save_problem;
};

struct Case {
    const char* what;
    User user;
    std::function<void(const fs::path&)> set_up; // as root; the file is settings/TARNWICK.CFG
    R load;
    bool check;
    std::optional<S> save;            // none: no save is tried (the load refused the file)
    const char* reason;               // in the problem the case ends with (empty: none expected)
    std::vector<std::string> written; // files that must hold the new record after
    std::function<void(const fs::path&)> after_load = {}; // as root, between load and save
    bool accept_and_retry = false; // on Changed or Moved, take the disk's file and save again
    std::optional<rlim_t> size_limit = {};
};

inline void make_file(const fs::path& file, const std::string& bytes, mode_t mode, uid_t uid,
                      gid_t gid) {
    write_bytes(file, bytes);
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    ASSERT_EQ(lchown(file.c_str(), uid, gid), 0);
}

inline void make_dir(const fs::path& dir, mode_t mode, uid_t uid, gid_t gid) {
    fs::create_directories(dir);
    ASSERT_EQ(chmod(dir.c_str(), mode), 0);
    ASSERT_EQ(chown(dir.c_str(), uid, gid), 0);
}

inline void make_link(const std::string& target, const fs::path& link, uid_t uid) {
    fs::create_symlink(target, link);
    ASSERT_EQ(lchown(link.c_str(), uid, uid), 0);
}

// Another user at work on the path: `act` runs in a child that has become the user `attacker`, a
// member of bbs_group, with no way back to root. The tests run as root, and root may do anything
// to any file, so an attack played as root would show nothing: only an ordinary user's rights show
// what another user can really do to the path. The user needs no account.
constexpr uid_t attacker = 4001;

// `act` says whether each of its steps worked.
// In a child: becomes the attacker for good; false if it cannot.
inline bool become_attacker() {
    gid_t groups[] = {bbs_group};
    return setgroups(1, groups) == 0 && setresgid(attacker, attacker, attacker) == 0 &&
           setresuid(attacker, attacker, attacker) == 0;
}

inline void as_attacker(const std::function<bool()>& act) {
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!become_attacker()) {
            _exit(3);
        }
        umask(022);
        bool worked = act();
        if (!worked) {
            std::perror("the attack");
        }
        std::fflush(nullptr);
        _exit(worked ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the attack failed: " << status;
}

// As the attacker: the configuration directory moved aside and replaced by one of the attacker's
// own, holding a link named TARNWICK.CFG to `target`.
inline void replace_settings_directory(const fs::path& root, const std::string& target) {
    as_attacker([&] {
        return rename((root / "settings").c_str(), (root / "settings.old").c_str()) == 0 &&
               mkdir((root / "settings").c_str(), 0755) == 0 &&
               symlink(target.c_str(), (root / "settings" / "TARNWICK.CFG").c_str()) == 0;
    });
}

// A directory only root may enter, holding root's own settings ("Secret"): what no walk another
// user steered may reach.
inline void private_settings(const fs::path& root) {
    make_dir(root / "private", 0700, 0, 0);
    make_file(root / "private" / "TARNWICK.CFG", record("Secret"), 0600, 0, 0);
}

// A parent directory that the operators' group may write, holding the configuration directory
// of root's, with a file the group may write; and beside it a directory only root may enter,
// holding root's own settings, and one only root may write.
inline void shared_parent(const fs::path& root) {
    make_dir(root / "locked", 0755, 0, 0);
    make_dir(root, 0775, 0, bbs_group);
    make_dir(root / "settings", 0755, 0, 0);
    make_file(root / "settings" / "TARNWICK.CFG", old_record, 0664, 0, bbs_group);
    private_settings(root);
}

inline bool write_all(int fd, const std::string& text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

inline std::string read_all(int fd) {
    std::string text;
    char chunk[512];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

// The child: becomes the case's user, then load, check, (wait for the parent), save. Reports on
// `report` one line per step; never returns.
[[noreturn]] inline void run_child(const Case& c, const fs::path& settings, int report, int go) {
    alarm(10); // a load that blocks would hang the test: it dies instead
    umask(022);
    if (c.user != User::root) {
        // The saved user stays root, so nothing here could not be undone; the checks the editor
        // makes go by the effective user, which is nobody from here on.
        gid_t groups[] = {bbs_group};
        size_t count = c.user == User::group_member ? 1 : 0;
        if (setgroups(count, groups) != 0 || setresgid(nobody, nobody, 0) != 0 ||
            setresuid(nobody, nobody, 0) != 0) {
            _exit(3);
        }
    }
    if (c.size_limit) {
        rlimit limit{.rlim_cur = *c.size_limit, .rlim_max = RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    editor::reset();
    setenv("TARNWICK", settings.c_str(), 1);
    if (!editor::locate_config()) {
        // A directory that cannot be listed refuses the file as a load that cannot read it
        // would; any other failure to locate is reported as such.
        if (editor::locate_error == editor::locate_unlisted) {
            write_all(report, "load " + std::to_string(static_cast<int>(R::Unreadable)) +
                                  "\nproblem " + editor::config_problem() + "\n");
        } else {
            write_all(report, "locate " + std::to_string(editor::locate_error) + "\n");
        }
        _exit(0);
    }
    R load = editor::load_config();
    std::string line = "load " + std::to_string(static_cast<int>(load)) + "\n";
    if (load == R::Unreadable) {
        write_all(report, line + "problem " + editor::config_problem() + "\n");
        _exit(0);
    }
    bool checked = editor::check_save();
    line += "check " + std::to_string(checked ? 1 : 0) + "\n";
    line += "problem " + (checked ? std::string() : editor::config_problem()) + "\n";
    write_all(report, line);
    char byte = 0;
    if (read(go, &byte, 1) != 1) { // the parent has done what happens between load and save
        _exit(4);
    }
    std::strcpy(editor::config.bbs_name, new_name);
    S save = editor::save_config();
    if ((save == S::Changed || save == S::Moved) && c.accept_and_retry &&
        editor::accept_disk_state()) {
        save = editor::save_config();
    }
    write_all(report, "save " + std::to_string(static_cast<int>(save)) + "\nsaveproblem " +
                          (save == S::Saved ? std::string() : editor::config_problem()) + "\n");
    _exit(0);
}

inline Outcome parse(const std::string& text) {
    Outcome o;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        size_t blank = line.find(' ');
        std::string key = line.substr(0, blank);
        std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "load") {
            o.load = static_cast<R>(std::stoi(value));
        } else if (key == "check") {
            o.checked = value == "1";
        } else if (key == "problem") {
            o.problem = value;
        } else if (key == "save") {
            o.save = static_cast<S>(std::stoi(value));
        } else if (key == "saveproblem") {
            o.save_problem = value;
        }
    }
    return o;
}

class FileSituations : public ::testing::Test {
protected:
    static int failed_parts() {
        const ::testing::TestResult* result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int failed = 0;
        for (int i = 0; i < result->total_part_count(); ++i) {
            failed += result->GetTestPartResult(i).fatally_failed() ? 1 : 0;
        }
        return failed;
    }

    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "setting up other users' files needs root (CI runs as root)";
        }
    }

    // Runs one case in a fresh directory and checks everything it promises: a directory under
    // `base` when given (a file system the case needs), else in the temporary directory.
    void run(const Case& c, const fs::path& base = {}) {
        SCOPED_TRACE(c.what);
        CaseDirectory directory(base, ++cases_in_base_);
        const fs::path& root = directory.path();
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        fs::path settings = root / "settings";
        // A fatal failure of an earlier case must not stop this one: only a new one does.
        int failed_before = failed_parts();
        c.set_up(root);
        if (failed_parts() > failed_before) {
            return;
        }

        int report[2];
        int go[2];
        ASSERT_EQ(pipe(report), 0);
        ASSERT_EQ(pipe(go), 0);
        std::fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            close(go[1]);
            run_child(c, settings, report[1], go[0]);
        }
        close(report[1]);
        close(go[0]);

        // The first report ends with the problem line of the load or the check; after a refused
        // load the child has ended.
        std::map<std::string, Snapshot> before = snapshot_tree(root);
        std::string text;
        for (char ch = 0; read(report[0], &ch, 1) == 1;) {
            text += ch;
            size_t line = text.rfind('\n', text.size() - 2);
            line = line == std::string::npos ? 0 : line + 1;
            if (ch == '\n' && text.compare(line, 8, "problem ") == 0) {
                break;
            }
        }
        bool refused =
            text.rfind("load " + std::to_string(static_cast<int>(R::Unreadable)), 0) == 0;
        if (!refused) {
            if (c.after_load) {
                c.after_load(root);
                before = snapshot_tree(root);
            }
            ASSERT_EQ(write(go[1], "g", 1), 1);
        }
        close(go[1]);
        text += read_all(report[0]);
        close(report[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child ended with " << status << " (14 is SIGALRM: the load blocked)";
        Outcome o = parse(text);

        EXPECT_EQ(o.load, c.load);
        if (c.load != R::Unreadable) {
            EXPECT_EQ(o.checked, c.check) << o.problem;
        }
        std::string last_problem = o.problem;
        if (c.save) {
            EXPECT_EQ(o.save, *c.save) << o.save_problem;
            if (o.save != S::Saved) {
                last_problem = o.save_problem;
            }
        }
        if (*c.reason != '\0') {
            EXPECT_NE(last_problem.find(c.reason), std::string::npos) << last_problem;
            EXPECT_EQ(last_problem.rfind(
                          editor::shown_path((settings / "TARNWICK.CFG").string(), false), 0),
                      0u)
                << "the message starts with the path: " << last_problem;
        } else {
            EXPECT_EQ(last_problem, "");
        }

        std::map<std::string, Snapshot> after = snapshot_tree(root);
        for (const auto& [name, was] : before) {
            SCOPED_TRACE(name);
            auto now = after.find(name);
            ASSERT_NE(now, after.end()) << "a file is gone";
            bool is_written =
                std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            if (!is_written) {
                EXPECT_EQ(now->second, was) << "a file the save had no business with changed";
                continue;
            }
            EXPECT_EQ(now->second.bytes, new_record);
            EXPECT_EQ(now->second.uid, was.uid);
            EXPECT_EQ(now->second.gid, was.gid);
            EXPECT_EQ(now->second.mode, was.mode);
            EXPECT_EQ(now->second.links, was.links);
            EXPECT_EQ(now->second.attributes, was.attributes);
            EXPECT_EQ(now->second.flags, was.flags);
        }
        for (const auto& [name, now] : after) {
            SCOPED_TRACE(name);
            if (before.count(name) != 0) {
                continue;
            }
            bool is_written =
                std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            ASSERT_TRUE(is_written) << "a file appeared that the save should not have made";
            EXPECT_EQ(now.bytes, new_record);
            EXPECT_EQ(now.uid, c.user == User::root ? 0u : nobody);
            EXPECT_EQ(now.mode & 07777, 0644u); // the umask of 022
            EXPECT_EQ(now.links, 1u);
        }
    }

private:
    int cases_in_base_ = 0;
};

// The configuration directory, owned and moded as given, with TARNWICK.CFG holding the old record.
inline std::function<void(const fs::path&)> file_in(mode_t dir_mode, uid_t dir_uid, gid_t dir_gid,
                                                    mode_t mode, uid_t uid, gid_t gid) {
    return [=](const fs::path& root) {
        make_dir(root / "settings", dir_mode, dir_uid, dir_gid);
        make_file(root / "settings" / "TARNWICK.CFG", old_record, mode, uid, gid);
    };
}

// TARNWICK.CFG with a second name outside the configuration directory.
inline void hard_linked(const fs::path& root) {
    file_in(0755, 0, 0, 0644, 0, 0)(root);
    fs::create_hard_link(root / "settings" / "TARNWICK.CFG", root / "other-name");
}

// What a child sees in a mount namespace of its own: files read as other texts (a test's file
// bound over each), and /proc gone where asked. For the kernel's settings and the account files a
// test needs other than the machine's, which a test must not change for everyone else on it.
struct Namespace {
    std::vector<std::pair<std::string, std::string>> replaced; // (path, the text read there)
    bool without_proc = false;
};

// Runs `body` in a child in the namespace `ns`, as root; its result is the child's exit status
// (0: all it checked held). -1 where no namespace can be had here, `why` then saying why.
inline int in_namespace(const Namespace& ns, const std::function<int()>& body, std::string* why) {
    TempDir texts;
    std::vector<std::string> sources;
    for (const auto& [path, text] : ns.replaced) {
        sources.push_back((texts / std::to_string(sources.size())).string());
        write_bytes(sources.back(), text);
        chmod(sources.back().c_str(), 0644);
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        alarm(20);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            _exit(100);
        }
        for (size_t k = 0; k < sources.size(); ++k) {
            if (mount(sources[k].c_str(), ns.replaced[k].first.c_str(), nullptr, MS_BIND,
                      nullptr) != 0) {
                _exit(101);
            }
        }
        if (ns.without_proc && umount2("/proc", MNT_DETACH) != 0) {
            _exit(102);
        }
        std::fflush(nullptr);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        *why = "the child ended with " + std::to_string(status);
        return 99;
    }
    int code = WEXITSTATUS(status);
    if (code >= 100 && code <= 102) {
        *why = "a mount namespace of its own (unshare and bind mounts) is not permitted here";
        return -1;
    }
    return code;
}

// The load, the check and the yes to saving over what the path leads to now, in a child, the
// settings in TARNWICK: 0 when each went as `readable` says (the load reads the record named
// `name`, or it is refused with `reason` and nothing else takes the file), else which did not.
inline int load_check_and_accept(const fs::path& settings, bool readable, const char* name,
                                 const char* reason) {
    editor::reset();
    setenv("TARNWICK", settings.c_str(), 1);
    if (!editor::locate_config()) {
        return 1;
    }
    R load = editor::load_config();
    if (readable) {
        return load == R::Loaded && std::strcmp(editor::config.bbs_name, name) == 0 ? 0 : 2;
    }
    if (load != R::Unreadable || editor::config_problem().find(reason) == std::string::npos) {
        std::fprintf(stderr, "load %d: %s\n", static_cast<int>(load),
                     editor::config_problem().c_str());
        return 3;
    }
    if (editor::check_save() || editor::accept_disk_state()) {
        return 4; // a save, or a yes at "The file changed on disk", would write through the name
    }
    return 0;
}

} // namespace host_test
