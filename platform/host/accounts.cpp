/*
 * Loads the account files into two vectors and answers questions of names and membership from
 * them. Public methods reach the data through users() and groups(); whichever runs first loads
 * both files, and later edits to them go unseen by that object. Lookups scan from the start, so of
 * two entries with the same id the first one counts. Const methods fill the mutable members, so
 * threads sharing an object need their own locking.
 */
#include "platform/host/accounts.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace platform {

std::vector<User> read_users() {
    std::vector<User> users;
    if (std::FILE* file = std::fopen("/etc/passwd", "re")) {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> text(16384);
        while (fgetpwent_r(file, &entry, text.data(), text.size(), &found) == 0) {
            // The entry's strings lie in `text`, which the next call overwrites, so the name is
            // copied out now.
            users.push_back({.name = found->pw_name, .id = found->pw_uid, .group = found->pw_gid});
        }
        std::fclose(file);
    }
    return users;
}

std::vector<Group> read_groups() {
    std::vector<Group> groups;
    if (std::FILE* file = std::fopen("/etc/group", "re")) {
        struct group entry {};
        struct group* found = nullptr;
        std::vector<char> text(65536);
        while (fgetgrent_r(file, &entry, text.data(), text.size(), &found) == 0) {
            Group g{.name = found->gr_name, .id = found->gr_gid, .members = {}};
            for (char** member = found->gr_mem; *member != nullptr; ++member) {
                g.members.emplace_back(*member);
            }
            groups.push_back(std::move(g));
        }
        std::fclose(file);
    }
    return groups;
}

namespace {

// The result points into the vector and holds only while that is unchanged; Accounts fills its
// vectors once.
const User* find_user(const std::vector<User>& users, uid_t id) {
    for (const User& u : users) {
        if (u.id == id) {
            return &u;
        }
    }
    return nullptr;
}

const Group* find_group(const std::vector<Group>& groups, gid_t id) {
    for (const Group& g : groups) {
        if (g.id == id) {
            return &g;
        }
    }
    return nullptr;
}

} // namespace

std::string Accounts::who(const Steerer& s) const {
    switch (s.kind) {
    case Steerer::Kind::user: {
        const User* u = find_user(users(), s.id);
        return "user " + (u != nullptr ? u->name : std::to_string(s.id));
    }
    case Steerer::Kind::group: {
        const Group* g = find_group(groups(), s.id);
        return "the members of group " + (g != nullptr ? g->name : std::to_string(s.id));
    }
    case Steerer::Kind::anyone:
        break;
    }
    return "any user";
}

bool Accounts::private_group_of(gid_t group, uid_t* user) const {
    const Group* g = find_group(groups(), group);
    if (g == nullptr) {
        return false;
    }
    for (const std::string& member : g->members) {
        // A group may list its own namesake and still be private; one other name makes it shared.
        if (member != g->name) {
            return false;
        }
    }
    for (const User& u : users()) {
        // Both must match: a group called eve that is not eve's primary group is not hers. `user`
        // is written only on success.
        if (u.name == g->name && u.group == group) {
            *user = u.id;
            return true;
        }
    }
    return false;
}

bool Accounts::user_in_group(uid_t user, gid_t group) const {
    const User* u = find_user(users(), user);
    // A user the file lacks counts as in no group, since members are listed by name and only the
    // number is known.
    if (u == nullptr) {
        return false;
    }
    if (u->group == group) {
        return true;
    }
    const Group* g = find_group(groups(), group);
    if (g == nullptr) {
        return false;
    }
    for (const std::string& member : g->members) {
        if (member == u->name) {
            return true;
        }
    }
    return false;
}

std::vector<uid_t> Accounts::members_of(gid_t group) const {
    std::vector<uid_t> members;
    const Group* g = find_group(groups(), group);
    for (const User& u : users()) {
        bool listed = g != nullptr &&
                      std::find(g->members.begin(), g->members.end(), u.name) != g->members.end();
        // The primary group counts even when the group file has no such entry. Two names sharing
        // one id give that id once.
        if ((u.group == group || listed) &&
            std::find(members.begin(), members.end(), u.id) == members.end()) {
            members.push_back(u.id);
        }
    }
    return members;
}

const std::vector<User>& Accounts::users() const {
    if (!read_) {
        load();
    }
    return users_;
}

const std::vector<Group>& Accounts::groups() const {
    if (!read_) {
        load();
    }
    return groups_;
}

void Accounts::load() const {
    users_ = read_users();
    groups_ = read_groups();
    // Set even when a file could not be read, so an empty result stands and is not tried again.
    read_ = true;
}

} // namespace platform
