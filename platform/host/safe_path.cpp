#include "platform/host/safe_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/host/access_rule.h"
#include "platform/host/accounts.h"
#include "platform/host/portable.h"
#include "platform/host/walk_names.h"

namespace platform {

struct WalkSoFar {
    std::vector<Steerer> steerers; // everyone who could have steered the walk to the place
    Accounts accounts;             // the account files, once read
    std::string shown;             // how the messages show the place's directory
    int anyone_links;              // anyone_may_link(), once asked (-1: not yet)
    int hops;                      // the symbolic links followed on the way
};

namespace {

using walk_names::anyone_may_link;
using walk_names::components;
using walk_names::joined;
using walk_names::on_procfs;
using walk_names::open_name;
using walk_names::others_could_link;
using walk_names::Step;

constexpr int max_link_hops = 40; // the kernel's own limit

// The directories the walk is in, from where it started: each open, with what it is. How the
// messages show each is the start of the walk's shown path, `shown_length` long, so that a deep
// walk keeps one path, not one per directory.
struct Directory {
    Fd fd;
    struct stat info;
    size_t shown_length;
};

// Why nothing goes through a file whose access list cannot be read (`error`): the mode alone
// would say who may change it wrongly either way.
FileStatus unknown_list(const std::string& shown, int error) {
    return refused("the access list of " + shown + " cannot be read (" + std::strerror(error) +
                   "), so who else could change the path is not known");
}

class Walk {
public:
    explicit Walk(Use use) : use_(use) {}

    FileStatus run(const char* path, Place* place);
    FileStatus run_on(const Place& from, const std::string& rest, Place* place);

private:
    // Walks the names of `steps` from the directory the walk is in.
    FileStatus walk_steps(std::deque<Step> steps, Place* place);
    // Adds who could have changed the entry `entry` of the directory `in` (shown as `shown`);
    // refused where the directory's access list cannot be read.
    FileStatus steered_by_entry(const Directory& in, const std::string& in_shown,
                                const struct stat& entry, const std::string& shown);
    void add(Steerer s);
    // The first of those who could steer the walk that could not do `bits` to `info`, the file
    // open as `fd` (`name` in `directory`, where it is not a directory itself), into `*unable`
    // (null when all could); refused where the file's access list cannot be read.
    FileStatus first_unable(int fd, const struct stat& info, mode_t bits, const Steerer** unable,
                            const std::string& shown, int directory = -1,
                            const char* name = nullptr) const;
    // How the messages show `d`.
    std::string shown_of(const Directory& d) const { return shown_.substr(0, d.shown_length); }
    FileStatus follow_link(const Directory& in, const std::string& name, int link,
                           const struct stat& info, const std::string& shown);
    FileStatus restart_at_root();
    FileStatus go_up(const std::string& shown);
    bool is_last_name() const;
    // Takes one name of the path; done_ when it was the end.
    FileStatus take(Step step, Place* place);
    FileStatus enter(Fd fd, const struct stat& info, const std::string& shown);
    FileStatus finish(Place* place, const Step& last, bool exists, int fd, const struct stat& info);
    // The end of the walk judged for its use: the file there, or its creation where there is none.
    FileStatus judge_end(const Directory& in, const Step& last, bool exists, int fd,
                         const struct stat& info) const;

    Use use_;
    Accounts accounts_;
    std::vector<Directory> directories_;
    std::string shown_;     // how the messages show the last directory entered
    int anyone_links_ = -1; // anyone_may_link(), once asked
    std::deque<Step> steps_;
    std::vector<Steerer> steerers_;
    int hops_ = 0;
    struct stat reached_ {}; // what the last name led to, for a check
    bool done_ = false;      // the place is found (or refused) before the steps ran out
    Step last_;              // the last name, once reached, with its file
    Fd last_fd_;
    struct stat last_info_ {};
};

void Walk::add(Steerer s) {
    if (s.kind == Steerer::Kind::group) {
        uid_t owner = 0;
        if (accounts_.private_group_of(s.id, &owner)) {
            s = {.kind = Steerer::Kind::user, .id = owner, .how = s.how};
        } else {
            // Each member as themselves, with their own entries of an access list; the group's
            // own entry stands for members the files do not name.
            std::string as_member = s.how + " as one of " + accounts_.who(s);
            for (uid_t member : accounts_.members_of(s.id)) {
                add({.kind = Steerer::Kind::user, .id = member, .how = as_member});
            }
        }
    }
    if (s.kind == Steerer::Kind::user && (s.id == 0 || s.id == geteuid())) {
        return;
    }
    for (const Steerer& known : steerers_) {
        if (known.kind == s.kind && known.id == s.id) {
            return;
        }
    }
    steerers_.push_back(std::move(s));
}

FileStatus Walk::steered_by_entry(const Directory& in, const std::string& in_shown,
                                  const struct stat& entry, const std::string& shown) {
    const struct stat& dir = in.info;
    std::string dir_shown = in_shown;
    if (dir_shown == ".") {
        dir_shown = "the current directory";
    }
    if (S_ISLNK(entry.st_mode)) {
        add({.kind = Steerer::Kind::user,
             .id = entry.st_uid,
             .how = "made the symbolic link " + shown});
    }
    add({.kind = Steerer::Kind::user, .id = dir.st_uid, .how = "owns " + dir_shown});
    // Writing a directory takes the right to write it and to search it.
    constexpr mode_t writes = may_write | may_search;
    AccessList rights{};
    if (!read_access_list(in.fd.get(), dir, &rights)) {
        return unknown_list(dir_shown, errno);
    }
    std::vector<Steerer> writers;
    if (allows(rights.group & rights.mask, writes)) {
        writers.push_back({.kind = Steerer::Kind::group, .id = dir.st_gid, .how = ""});
    }
    for (const auto& [user, granted] : rights.users) {
        if (allows(granted & rights.mask, writes)) {
            writers.push_back({.kind = Steerer::Kind::user, .id = user, .how = ""});
        }
    }
    for (const auto& [group, granted] : rights.groups) {
        if (allows(granted & rights.mask, writes)) {
            writers.push_back({.kind = Steerer::Kind::group, .id = group, .how = ""});
        }
    }
    if (allows(rights.other, writes)) {
        writers.push_back({.kind = Steerer::Kind::anyone, .id = 0, .how = ""});
    }
    std::string how = "may write " + dir_shown;
    if ((dir.st_mode & S_ISVTX) != 0 && !writers.empty()) {
        // Only the owners of the directory and of the entry can remove or rename it; but the
        // owner of an inode is not who made a name for it, where anyone may link.
        add({.kind = Steerer::Kind::user,
             .id = entry.st_uid,
             .how = "owns " + shown + " in the sticky directory " + dir_shown});
        if (anyone_links_ < 0) {
            anyone_links_ = anyone_may_link() ? 1 : 0;
        }
        if (!others_could_link(entry, anyone_links_ == 1)) {
            return file_ok;
        }
        how += ", where anyone may link a file they do not own (fs.protected_hardlinks is 0), so " +
               shown + " may be their link";
    }
    for (Steerer& writer : writers) {
        writer.how = how;
        add(std::move(writer));
    }
    return file_ok;
}

FileStatus Walk::first_unable(int fd, const struct stat& info, mode_t bits, const Steerer** unable,
                              const std::string& shown, int directory, const char* name) const {
    *unable = nullptr;
    if (steerers_.empty()) {
        return file_ok;
    }
    AccessList rights{};
    if (!read_access_list(fd, info, &rights, directory, name)) {
        return unknown_list(shown, errno);
    }
    for (const Steerer& s : steerers_) {
        if (!could(accounts_, s, info, rights, bits)) {
            *unable = &s;
            return file_ok;
        }
    }
    return file_ok;
}

FileStatus Walk::enter(Fd fd, const struct stat& info, const std::string& shown) {
    const Steerer* s = nullptr;
    if (FileStatus judged = first_unable(fd.get(), info, may_search, &s, shown);
        judged.fault != FileFault::none) {
        return judged;
    }
    if (s != nullptr) {
        return refused(accounts_.who(*s) + " " + s->how + ", and could not reach " + shown +
                       " themselves, so the path is not followed there");
    }
    shown_ = shown;
    directories_.push_back({.fd = std::move(fd), .info = info, .shown_length = shown_.size()});
    return file_ok;
}

// The target of the symbolic link open as `link`, read from the link itself.
FileStatus read_link(int link, std::string* target) {
    std::vector<char> text(PATH_MAX + 1);
    ssize_t n = readlinkat(link, "", text.data(), text.size());
    if (n <= 0 || static_cast<size_t>(n) >= text.size()) {
        int error = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
        return system_fault("cannot read the symbolic link", error);
    }
    target->assign(text.data(), static_cast<size_t>(n));
    return file_ok;
}

// A link the kernel keeps (an open file's, a process's directory), `name` in `directory`: its
// text names the file only while the file has a name, so a file without one is refused, and a
// check that the text leads to that very file is added to `names`.
FileStatus check_kept_link(int directory, const std::string& name, const std::string& shown,
                           std::deque<Step>* names) {
    Fd kept(openat(directory, name.c_str(), O_PATH | O_CLOEXEC));
    struct stat file {};
    if (kept.get() < 0 || fstat(kept.get(), &file) != 0) {
        return system_fault("cannot follow the symbolic link", errno);
    }
    if (on_procfs(kept.get())) {
        return file_ok; // a process's own directory in /proc, which the text names
    }
    if (file.st_nlink == 0) {
        return refused(shown + " leads to a file that was deleted and has no name, so nothing "
                               "is read or written through it");
    }
    if (!S_ISREG(file.st_mode) && !S_ISDIR(file.st_mode)) {
        return not_regular(file.st_mode);
    }
    Step check;
    check.expect = true;
    check.device = file.st_dev;
    check.inode = file.st_ino;
    names->push_back(std::move(check));
    return file_ok;
}

FileStatus Walk::follow_link(const Directory& in, const std::string& name, int link,
                             const struct stat& info, const std::string& shown) {
    if (++hops_ > max_link_hops) {
        return system_fault("cannot follow the symbolic link", ELOOP);
    }
    std::string target;
    FileStatus status = read_link(link, &target);
    if (status.fault != FileFault::none) {
        return status;
    }
    std::deque<Step> names = components(target);
    if (on_procfs(link)) {
        status = check_kept_link(in.fd.get(), name, shown, &names);
        if (status.fault != FileFault::none) {
            return status;
        }
    }
    // Those who could have made this link (other than the user and root), who join those who
    // could steer the walk.
    std::vector<Steerer> so_far = std::move(steerers_);
    steerers_.clear();
    status = steered_by_entry(in, shown_of(in), info, shown);
    std::vector<Steerer> makers = std::move(steerers_);
    steerers_ = std::move(so_far);
    if (status.fault != FileFault::none) {
        return status;
    }
    for (const Steerer& s : makers) {
        add(s);
    }
    auto last = std::find_if(names.rbegin(), names.rend(), [](const Step& n) { return !n.expect; });
    if (last != names.rend() && !makers.empty()) {
        last->foreign_link = shown + " is a symbolic link to nothing, and " +
                             accounts_.who(makers.front()) + " " + makers.front().how +
                             "; no file is created through a link another user could have made";
    }
    if (!target.empty() && target[0] == '/') {
        status = restart_at_root();
        if (status.fault != FileFault::none) {
            return status;
        }
    }
    steps_.insert(steps_.begin(), names.begin(), names.end());
    return file_ok;
}

FileStatus Walk::restart_at_root() {
    Fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat root_info {};
    if (root.get() < 0 || fstat(root.get(), &root_info) != 0) {
        return system_fault("cannot open its directory", errno);
    }
    directories_.clear();
    // Where the walk now is, for the check that a kept link (/proc/self/root) led here.
    reached_ = root_info;
    return enter(std::move(root), root_info, "/");
}

FileStatus Walk::judge_end(const Directory& in, const Step& last, bool exists, int fd,
                           const struct stat& info) const {
    std::string in_shown = shown_of(in);
    std::string shown = last.name.empty() ? in_shown : joined(in_shown, last.name);
    const Steerer* s = nullptr;
    if (use_ == Use::find) {
        return file_ok; // only a name is looked for: what uses it walks to it again, judged then
    }
    if (!exists) {
        if (!last.foreign_link.empty()) {
            return refused(last.foreign_link);
        }
        if (use_ != Use::write) {
            return file_ok;
        }
        FileStatus judged =
            first_unable(in.fd.get(), in.info, may_write | may_search, &s, in_shown);
        if (s == nullptr) {
            return judged;
        }
        return refused(accounts_.who(*s) + " " + s->how + ", and could not create " + shown +
                       " themselves, so it is not created");
    }
    bool own_directory = last.name.empty() || S_ISDIR(info.st_mode);
    FileStatus judged =
        first_unable(fd, info, use_ == Use::read ? may_read : may_write, &s, shown,
                     own_directory ? -1 : in.fd.get(), own_directory ? nullptr : last.name.c_str());
    if (s == nullptr) {
        return judged;
    }
    return refused(accounts_.who(*s) + " " + s->how + ", and could not " +
                   (use_ == Use::read ? "read " : "write ") + shown + " themselves, so it is not " +
                   (use_ == Use::read ? "read" : "written"));
}

FileStatus Walk::finish(Place* place, const Step& last, bool exists, int fd,
                        const struct stat& info) {
    Directory& in = directories_.back();
    FileStatus judged = judge_end(in, last, exists, fd, info);
    place->exists = exists;
    if (exists) {
        place->info = info;
    }
    place->directory_info = in.info;
    place->walked = std::make_shared<const WalkSoFar>(WalkSoFar{.steerers = steerers_,
                                                                .accounts = accounts_,
                                                                .shown = shown_of(in),
                                                                .anyone_links = anyone_links_,
                                                                .hops = hops_});
    place->directory = std::move(in.fd);
    return judged;
}

// Above where the walk started (".." from the first directory), judged as the entry that leads
// back down.
FileStatus Walk::go_up(const std::string& shown) {
    Directory& in = directories_.back();
    Fd parent(openat(in.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat parent_info {};
    if (parent.get() < 0 || fstat(parent.get(), &parent_info) != 0) {
        return system_fault("cannot open its directory", errno);
    }
    struct stat child = in.info;
    std::string child_shown = shown_of(in);
    Directory up{.fd = std::move(parent), .info = parent_info, .shown_length = 0};
    if (FileStatus status = steered_by_entry(up, shown, child, child_shown);
        status.fault != FileFault::none) {
        return status;
    }
    directories_.clear();
    return enter(std::move(up.fd), parent_info, shown);
}

bool Walk::is_last_name() const {
    return std::all_of(steps_.begin(), steps_.end(), [](const Step& s) { return s.expect; });
}

FileStatus Walk::take(Step step, Place* place) {
    bool is_last = is_last_name();
    Directory& in = directories_.back();
    if (step.name.empty()) { // a path that ends in "/": the directory reached, entered
        place->name = ".";
        done_ = true;
        return finish(place, Step(), true, in.fd.get(), in.info);
    }
    std::string shown = joined(shown_of(in), step.name);
    if (step.name == "..") {
        FileStatus up = file_ok;
        if (directories_.size() > 1) {
            directories_.pop_back();
        } else {
            up = go_up(shown);
        }
        if (up.fault != FileFault::none) {
            return up; // the walk ends here: no directory is left to go on from
        }
        reached_ = directories_.back().info;
        if (is_last) {
            place->name = ".";
            done_ = true;
            return finish(place, Step(), true, directories_.back().fd.get(), reached_);
        }
        return file_ok;
    }
    Fd fd(open_name(in.fd.get(), step.name, !is_last));
    struct stat info {};
    if (fd.get() < 0) {
        int error = errno;
        if (error != ENOENT || !is_last) {
            return system_fault(is_last ? "cannot examine the file" : "cannot open its directory",
                                error);
        }
        place->name = step.name;
        done_ = true;
        if (!steps_.empty()) {
            // The link that named it keeps a file that has no name here.
            return refused("a link the kernel keeps to an open file leads to a file that has no "
                           "name here, so nothing is read or written through it");
        }
        return finish(place, step, false, -1, info);
    }
    if (fstat(fd.get(), &info) != 0) {
        return system_fault("cannot examine the file", errno);
    }
    if (S_ISLNK(info.st_mode) && !(is_last && use_ == Use::find)) {
        return follow_link(in, step.name, fd.get(), info, shown);
    }
    if (FileStatus status = steered_by_entry(in, shown_of(in), info, shown);
        status.fault != FileFault::none) {
        return status;
    }
    reached_ = info;
    if (is_last) {
        // The checks that may follow, then the end.
        place->name = step.name;
        last_ = std::move(step);
        last_info_ = info;
        last_fd_ = std::move(fd);
        return file_ok;
    }
    if (!S_ISDIR(info.st_mode)) {
        return system_fault("cannot open its directory", ENOTDIR);
    }
    return enter(std::move(fd), info, shown);
}

FileStatus Walk::run(const char* path, Place* place) {
    bool absolute = path[0] == '/';
    Fd start(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat start_info {};
    if (start.get() < 0 || fstat(start.get(), &start_info) != 0) {
        return system_fault("cannot open its directory", errno);
    }
    shown_ = absolute ? "/" : ".";
    directories_.push_back({.fd = std::move(start), .info = start_info, .shown_length = 1});
    return walk_steps(components(path, true), place);
}

FileStatus Walk::run_on(const Place& from, const std::string& rest, Place* place) {
    if (!from.walked || from.directory.get() < 0) {
        return system_fault("cannot open its directory", EBADF);
    }
    const WalkSoFar& so_far = *from.walked;
    steerers_ = so_far.steerers;
    accounts_ = so_far.accounts;
    anyone_links_ = so_far.anyone_links;
    hops_ = so_far.hops;
    // The directory as it is now: who may write it decides who could change the names in it.
    Fd start(fcntl(from.directory.get(), F_DUPFD_CLOEXEC, 0));
    struct stat start_info {};
    if (start.get() < 0 || fstat(start.get(), &start_info) != 0) {
        return system_fault("cannot open its directory", errno);
    }
    shown_ = so_far.shown;
    directories_.push_back(
        {.fd = std::move(start), .info = start_info, .shown_length = shown_.size()});
    return walk_steps(components(rest, true), place);
}

FileStatus Walk::walk_steps(std::deque<Step> steps, Place* place) {
    steps_ = std::move(steps);
    const Directory& start = directories_.back();
    if (steps_.empty()) { // the starting directory itself
        place->name = ".";
        return finish(place, Step(), true, start.fd.get(), start.info);
    }
    reached_ = start.info;
    while (!steps_.empty()) {
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step.expect) {
            if (reached_.st_dev != step.device || reached_.st_ino != step.inode) {
                return refused("a link the kernel keeps to an open file leads to a file that "
                               "has no name here, so nothing is read or written through it");
            }
            continue;
        }
        FileStatus taken = take(std::move(step), place);
        if (taken.fault != FileFault::none || done_) {
            return taken;
        }
    }
    if (last_fd_.get() < 0) {
        return system_fault("cannot open its directory", ENOENT);
    }
    return finish(place, last_, true, last_fd_.get(), last_info_);
}

} // namespace

FileStatus walk_to_place(const char* path, Use use, Place* place) {
    Walk walk(use);
    return walk.run(path, place);
}

FileStatus walk_on(const Place& from, const std::string& rest, Use use, Place* place) {
    Walk walk(use);
    return walk.run_on(from, rest, place);
}

FileStatus walk_route(const Route& route, Use use, Place* place) {
    return route.from != nullptr ? walk_on(*route.from, route.rest, use, place)
                                 : walk_to_place(route.path, use, place);
}

} // namespace platform
