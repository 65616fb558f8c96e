// Loading and saving TARNWICK.CFG in the places operators really keep it: one table of filesystem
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

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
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

namespace {

namespace fs = std::filesystem;
using R = editor::LoadResult;
using S = editor::SaveResult;

constexpr uid_t nobody = 65534;
constexpr gid_t bbs_group = 4242; // a group of operators sharing the file
constexpr char new_name[] = "Saved by test";

std::string record(const char* bbs_name) {
    std::string bytes(186, '\0');
    bytes.replace(0, 4, std::string("\x01\x00TW", 4));
    std::strcpy(bytes.data() + 139, bbs_name);
    bytes[184] = '\x01';
    return bytes;
}
const std::string old_record = record("Old BBS");
const std::string new_record = record(new_name);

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

std::map<std::string, std::string> attributes_of(const fs::path& file) {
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
int flags_of(const fs::path& file, mode_t mode) {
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

bool set_flags(const fs::path& file, int flags) {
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
std::string acl(const std::vector<AclEntry>& entries) {
    std::string value("\x02\0\0\0", 4);
    for (const AclEntry& e : entries) {
        char bytes[8];
        std::memcpy(bytes, &e.tag, 2);
        std::memcpy(bytes + 2, &e.rights, 2);
        std::memcpy(bytes + 4, &e.id, 4);
        value.append(bytes, 8);
    }
    return value;
}

void set_attribute(const fs::path& file, const char* name, const std::string& value) {
    ASSERT_EQ(lsetxattr(file.c_str(), name, value.data(), value.size(), 0), 0)
        << name << ": " << std::strerror(errno);
}

std::map<std::string, Snapshot> snapshot_tree(const fs::path& root) {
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

void make_file(const fs::path& file, const std::string& bytes, mode_t mode, uid_t uid, gid_t gid) {
    write_bytes(file, bytes);
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    ASSERT_EQ(lchown(file.c_str(), uid, gid), 0);
}

void make_dir(const fs::path& dir, mode_t mode, uid_t uid, gid_t gid) {
    fs::create_directories(dir);
    ASSERT_EQ(chmod(dir.c_str(), mode), 0);
    ASSERT_EQ(chown(dir.c_str(), uid, gid), 0);
}

void make_link(const std::string& target, const fs::path& link, uid_t uid) {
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
bool become_attacker() {
    gid_t groups[] = {bbs_group};
    return setgroups(1, groups) == 0 && setresgid(attacker, attacker, attacker) == 0 &&
           setresuid(attacker, attacker, attacker) == 0;
}

void as_attacker(const std::function<bool()>& act) {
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
void replace_settings_directory(const fs::path& root, const std::string& target) {
    as_attacker([&] {
        return rename((root / "settings").c_str(), (root / "settings.old").c_str()) == 0 &&
               mkdir((root / "settings").c_str(), 0755) == 0 &&
               symlink(target.c_str(), (root / "settings" / "TARNWICK.CFG").c_str()) == 0;
    });
}

// A parent directory that the operators' group may write, holding the configuration directory
// of root's, with a file the group may write; and beside it a directory only root may enter,
// holding root's own settings, and one only root may write.
void shared_parent(const fs::path& root) {
    make_dir(root / "locked", 0755, 0, 0);
    make_dir(root, 0775, 0, bbs_group);
    make_dir(root / "settings", 0755, 0, 0);
    make_file(root / "settings" / "TARNWICK.CFG", old_record, 0664, 0, bbs_group);
    make_dir(root / "private", 0700, 0, 0);
    make_file(root / "private" / "TARNWICK.CFG", record("Secret"), 0600, 0, 0);
}

bool write_all(int fd, const std::string& text) {
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string read_all(int fd) {
    std::string text;
    char chunk[512];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

// The child: becomes the case's user, then load, check, (wait for the parent), save. Reports on
// `report` one line per step; never returns.
[[noreturn]] void run_child(const Case& c, const fs::path& settings, int report, int go) {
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
    editor::locate_config();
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

Outcome parse(const std::string& text) {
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
std::function<void(const fs::path&)> file_in(mode_t dir_mode, uid_t dir_uid, gid_t dir_gid,
                                             mode_t mode, uid_t uid, gid_t gid) {
    return [=](const fs::path& root) {
        make_dir(root / "settings", dir_mode, dir_uid, dir_gid);
        make_file(root / "settings" / "TARNWICK.CFG", old_record, mode, uid, gid);
    };
}

// TARNWICK.CFG with a second name outside the configuration directory.
void hard_linked(const fs::path& root) {
    file_in(0755, 0, 0, 0644, 0, 0)(root);
    fs::create_hard_link(root / "settings" / "TARNWICK.CFG", root / "other-name");
}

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

// A directory on a file system that keeps ACLs, extended attributes of every namespace and inode
// flags: the temporary directory where it has them all, else a small ext4 image mounted on a loop
// device. Where neither can be had, `path` is empty and `missing` says why.
class RichFileSystem {
public:
    RichFileSystem() {
        chmod(temp_.path().c_str(), 0755); // the cases' ordinary user walks through it
        missing = lacks(temp_.path());
        if (missing.empty()) {
            path = temp_.path();
            return;
        }
        fs::path image = temp_ / "ext4.img";
        fs::path mount_point = temp_ / "ext4";
        fs::create_directory(mount_point);
        std::ofstream(image).close();
        fs::resize_file(image, 16 << 20);
        std::string command = "mkfs.ext4 -q -F '" + image.string() + "' >/dev/null 2>&1 && " +
                              "mount -o loop '" + image.string() + "' '" + mount_point.string() +
                              "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            missing += "; and no ext4 image could be made and mounted on a loop device";
            return;
        }
        mounted_ = mount_point;
        chmod(mount_point.c_str(), 0755);
        missing = lacks(mount_point);
        if (missing.empty()) {
            path = mount_point;
        }
    }
    ~RichFileSystem() {
        if (!mounted_.empty()) {
            umount2(mounted_.c_str(), MNT_DETACH);
        }
    }
    RichFileSystem(const RichFileSystem&) = delete;
    RichFileSystem& operator=(const RichFileSystem&) = delete;

    fs::path path;
    std::string missing;

private:
    // What the file system under `directory` lacks, or nothing.
    static std::string lacks(const fs::path& directory) {
        fs::path probe = directory / "probe";
        std::ofstream(probe).close();
        std::string missing;
        std::string owner_only = acl({{acl_user_obj, 6, 0},
                                      {acl_user, 4, nobody},
                                      {acl_group_obj, 0, 0},
                                      {acl_mask, 4, 0},
                                      {acl_other, 0, 0}});
        for (const char* name : {"user.probe", "trusted.probe", "security.probe"}) {
            if (lsetxattr(probe.c_str(), name, "1", 1, 0) != 0) {
                missing = std::string(name) + " attributes";
            }
        }
        if (lsetxattr(probe.c_str(), "system.posix_acl_access", owner_only.data(),
                      owner_only.size(), 0) != 0) {
            missing = "ACLs";
        }
        // Every flag the cases set (a tmpfs has some, but not sync).
        for (int flags :
             {FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL, FS_APPEND_FL, FS_IMMUTABLE_FL}) {
            if (!set_flags(probe, flags) || !set_flags(probe, 0)) {
                missing = "inode flags";
            }
        }
        fs::remove(probe);
        return missing.empty() ? "" : directory.string() + " has no " + missing;
    }

    TempDir temp_;
    fs::path mounted_;
};

// All a file has beyond its bytes comes through the save: an ACL of its own, none where the
// directory's default ACL would give one, attributes of every namespace, inode flags. Where the
// new file cannot be given one of them the file is written in place; where nothing can write it
// (append-only, immutable), the start says so.
TEST_F(FileSituations, TheSaveKeepsTheFilesAclAttributesAndFlags_NeedsXattrsAndFlags) {
    RichFileSystem rich;
    if (rich.path.empty()) {
        GTEST_SKIP() << rich.missing;
    }
    auto file = [](const fs::path& root) { return root / "settings" / "TARNWICK.CFG"; };
    // A default ACL that lets another user in, and the group write, in the settings directory.
    const std::string letting_in = acl({{acl_user_obj, 7, 0},
                                        {acl_user, 6, nobody},
                                        {acl_group_obj, 7, 0},
                                        {acl_mask, 7, 0},
                                        {acl_other, 0, 0}});
    // The file's own ACL: its owner and one reader.
    const std::string one_reader = acl({{acl_user_obj, 6, 0},
                                        {acl_user, 4, 0},
                                        {acl_group_obj, 0, 0},
                                        {acl_mask, 4, 0},
                                        {acl_other, 0, 0}});
    auto with = [&](const std::function<void(const fs::path&)>& more) {
        return [more](const fs::path& root) {
            make_dir(root / "settings", 0755, 0, 0);
            make_file(root / "settings" / "TARNWICK.CFG", old_record, 0644, 0, 0);
            more(root);
        };
    };
    auto flagged = [&](int flags, bool directory) {
        return with([=](const fs::path& root) {
            ASSERT_TRUE(set_flags(directory ? root / "settings" : file(root), flags));
        });
    };
    const Case cases[] = {
        {"a 0660 file without ACL in a directory with a default ACL: still none, and the group "
         "keeps write",
         User::root,
         [&](const fs::path& root) {
             make_dir(root / "settings", 02775, 0, bbs_group);
             make_file(file(root), old_record, 0660, 0, bbs_group);
             set_attribute(root / "settings", "system.posix_acl_default", letting_in);
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"a file with an ACL of its own, in a directory with another default ACL",
         User::root,
         [&](const fs::path& root) {
             make_dir(root / "settings", 0755, 0, 0);
             make_file(file(root), old_record, 0640, nobody, nobody);
             set_attribute(file(root), "system.posix_acl_access", one_reader);
             set_attribute(root / "settings", "system.posix_acl_default", letting_in);
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"the owner saves her file with an ACL of its own",
         User::unprivileged,
         [&](const fs::path& root) {
             make_dir(root / "settings", 0755, nobody, nobody);
             make_file(file(root), old_record, 0640, nobody, nobody);
             set_attribute(file(root), "system.posix_acl_access", one_reader);
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"attributes of every namespace, on another user's file",
         User::root,
         [&](const fs::path& root) {
             make_dir(root / "settings", 0755, 0, 0);
             make_file(file(root), old_record, 0644, nobody, nobody);
             set_attribute(file(root), "user.origin", "node 1");
             set_attribute(file(root), "trusted.origin", "node 2");
             set_attribute(file(root), "security.origin", std::string("\0\1\2", 3));
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"an attribute its owner may not set (security.*): written in place, and kept",
         User::unprivileged,
         [&](const fs::path& root) {
             make_dir(root / "settings", 0755, nobody, nobody);
             make_file(file(root), old_record, 0644, nobody, nobody);
             set_attribute(file(root), "security.origin", "set by root");
             set_attribute(file(root), "user.origin", "node 1");
         },
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"flags of the file's own (nodump, noatime)",
         User::root,
         flagged(FS_NODUMP_FL | FS_NOATIME_FL, false),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"flags a new file in the directory would get (sync, nodump), which the file has not",
         User::root,
         flagged(FS_SYNC_FL | FS_NODUMP_FL, true),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"an append-only directory: the file is written in place",
         User::root,
         flagged(FS_APPEND_FL, true),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
        {"an append-only file",
         User::root,
         flagged(FS_APPEND_FL, false),
         R::Loaded,
         false,
         S::Failed,
         "cannot rewrite a file marked append-only: Operation not permitted",
         {}},
        {"an immutable file",
         User::root,
         flagged(FS_IMMUTABLE_FL, false),
         R::Loaded,
         false,
         S::Failed,
         "cannot change a file marked immutable: Operation not permitted",
         {}},
    };
    for (const Case& c : cases) {
        run(c, rich.path);
    }
}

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

// An access list on the file; false where the file system has none.
bool set_access_list(const fs::path& file, const std::vector<AclEntry>& entries) {
    std::string bytes = acl(entries);
    return setxattr(file.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// Who could write the file is read from its access list where it has one, not from the mode
// alone, whose group bits then show only the list's mask.
TEST_F(FileSituations, TheAccessListSaysWhoCouldHaveWrittenTheFile) {
    {
        TempDir probe;
        write_bytes(probe / "f", "x");
        if (!set_access_list(
                probe / "f",
                {{acl_user_obj, 6, no_id}, {acl_group_obj, 4, no_id}, {acl_other, 4, no_id}})) {
            GTEST_SKIP() << "the file system of the temporary directory has no access lists";
        }
    }
    auto listed = [](const std::vector<AclEntry>& entries, gid_t file_group) {
        return [entries, file_group](const fs::path& root) {
            make_dir(root / "settings", 0775, 0, bbs_group);
            make_file(root / "settings" / "TARNWICK.CFG", old_record, 0664, 0, file_group);
            ASSERT_TRUE(set_access_list(root / "settings" / "TARNWICK.CFG", entries));
        };
    };
    const Case cases[] = {
        // The mode reads 0664, but the group may only read; one named user may write.
        {"the group may write by the mode, and only read by the list",
         User::root,
         listed({{acl_user_obj, 6, no_id},
                 {acl_user, 6, attacker},
                 {acl_group_obj, 4, no_id},
                 {acl_mask, 6, no_id},
                 {acl_other, 4, no_id}},
                bbs_group),
         R::Loaded,
         false,
         S::Failed,
         "settings, and could not write ",
         {}},
        // The mode reads 0775 with root's group; the list lets one other user write.
        {"a directory whose list lets another user write it",
         User::root,
         [](const fs::path& root) {
             make_dir(root / "settings", 0755, 0, 0);
             make_file(root / "settings" / "TARNWICK.CFG", old_record, 0664, 0, 0);
             ASSERT_TRUE(set_access_list(root / "settings", {{acl_user_obj, 7, no_id},
                                                             {acl_user, 7, attacker},
                                                             {acl_group_obj, 5, no_id},
                                                             {acl_mask, 7, no_id},
                                                             {acl_other, 5, no_id}}));
         },
         R::Loaded,
         false,
         S::Failed,
         "user 4001 may write ",
         {}},
        {"root's file that the list lets the group write",
         User::root,
         listed({{acl_user_obj, 6, no_id},
                 {acl_group_obj, 4, no_id},
                 {acl_group, 6, bbs_group},
                 {acl_mask, 6, no_id},
                 {acl_other, 4, no_id}},
                0),
         R::Loaded,
         true,
         S::Saved,
         "",
         {"settings/TARNWICK.CFG"}},
    };
    for (const Case& c : cases) {
        run(c);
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
    make_dir(root / "private", 0700, 0, 0);
    make_file(root / "private" / "TARNWICK.CFG", record("Secret"), 0600, 0, 0);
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
            editor::locate_config();
            R load = editor::load_config();
            if (load != R::Loaded) {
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
    make_dir(root / "private", 0700, 0, 0);
    make_file(root / "private" / "TARNWICK.CFG", record("Secret"), 0600, 0, 0);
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

// Keeping all a file has is no reason to give up the replacing save where it can keep it: the
// file is a new one, whole from its first moment, with the old one's ACL, attributes and flags.
TEST_F(FileSituations, AFileWithAclAttributesAndFlagsIsStillReplacedWhole_NeedsXattrsAndFlags) {
    RichFileSystem rich;
    if (rich.path.empty()) {
        GTEST_SKIP() << rich.missing;
    }
    fs::path settings = rich.path / "settings";
    fs::path file = settings / "TARNWICK.CFG";
    make_dir(settings, 0755, 0, 0);
    make_file(file, old_record, 0640, nobody, bbs_group);
    ASSERT_TRUE(set_access_list(file, {{acl_user_obj, 6, no_id},
                                       {acl_user, 4, 0},
                                       {acl_group_obj, 4, no_id},
                                       {acl_mask, 4, no_id},
                                       {acl_other, 0, no_id}}));
    set_attribute(file, "user.origin", "node 1");
    set_attribute(file, "trusted.origin", "node 2");
    ASSERT_TRUE(set_flags(file, FS_NODUMP_FL));
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::map<std::string, std::string> attributes = attributes_of(file);

    editor::reset();
    setenv("TARNWICK", settings.c_str(), 1);
    ASSERT_TRUE(editor::locate_config());
    ASSERT_EQ(editor::load_config(), R::Loaded);
    std::strcpy(editor::config.bbs_name, new_name);
    EXPECT_EQ(editor::save_config(), S::Saved) << editor::config_problem();
    unsetenv("TARNWICK");
    editor::reset();

    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(read_bytes(file), new_record);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(attributes_of(file), attributes);
    EXPECT_EQ(flags_of(file, after.st_mode), FS_NODUMP_FL);
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(settings)) {
        names.push_back(item.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"TARNWICK.CFG"});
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
            editor::locate_config();
            if (editor::load_config() != R::Loaded) {
                _exit(3);
            }
            std::signal(SIGALRM, SIG_DFL);
            itimerval timer{};
            timer.it_value.tv_usec = 200 + round * 50;
            setitimer(ITIMER_REAL, &timer, nullptr);
            for (;;) {
                editor::save_config();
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

} // namespace
