#pragma once
// The users and groups a path is judged by, read from /etc/passwd and /etc/group rather than
// through the name service: the program is linked statically, and a user or group that only a
// directory service knows is then judged by number, which never grants more than it would by
// name.

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct User {
    std::string name;
    uid_t id;
    gid_t group; // the primary group
};

struct Group {
    std::string name;
    gid_t id;
    std::vector<std::string> members; // by user name, as the group file lists them
};

// Every entry of /etc/passwd and /etc/group, in file order; none where the file cannot be read.
[[nodiscard]] std::vector<User> read_users();
[[nodiscard]] std::vector<Group> read_groups();

// Someone other than root and the user running the program who could have changed where a path
// leads, and how.
struct Steerer {
    enum class Kind { user, group, anyone } kind;
    unsigned id;     // the user or the group
    std::string how; // e.g. "may write /srv/bbs"
};

// The two files, read when first needed (most paths have no one else to judge) and at most once.
class Accounts {
public:
    // How a message names `s`: "user eve", "the members of group ops", "any user".
    [[nodiscard]] std::string who(const Steerer& s) const;

    // The user whose private group `group` is (named after them, their primary group, with no
    // other member), or none.
    [[nodiscard]] bool private_group_of(gid_t group, uid_t* user) const;

    // Whether the user `user` is in the group `group`, as the files say (the user need not be
    // logged in).
    [[nodiscard]] bool user_in_group(uid_t user, gid_t group) const;

    // The users the files name as members of `group`: those whose primary group it is and those
    // the group file lists, each once, in file order.
    [[nodiscard]] std::vector<uid_t> members_of(gid_t group) const;

private:
    const std::vector<User>& users() const;
    const std::vector<Group>& groups() const;
    void load() const;

    mutable bool read_ = false;
    mutable std::vector<User> users_;
    mutable std::vector<Group> groups_;
};

} // namespace platform
