#pragma once
// The names a walk goes by: a path cut into steps, one name opened without following it, and
// what the kernel lets others link. For the walk in safe_path.cpp.

#include <sys/stat.h>
#include <sys/types.h>

#include <deque>
#include <string>

namespace platform::walk_names {

// One step of the walk: a name to go to, or a check that the last name led to a given file.
struct Step {
    std::string name;
    bool expect = false; // a check: the file reached is device/inode
    dev_t device = 0;
    ino_t inode = 0;
    // For the last name of a link's target: why no file is created through the link, when
    // another user could have made it (empty otherwise).
    std::string foreign_link;
};

// `name` in `directory` as the messages show it (a walk from "." shows names as they are).
std::string joined(const std::string& directory, const std::string& name);

// The names of a path, in order, without empty ones and ".". With `into`, a path that ends in "/"
// or "." ends with an empty name, which enters the directory reached.
std::deque<Step> components(const std::string& path, bool into = false);

// Opens one name in `directory` as a path, never following it, and never further than the name.
// A name on the way to the file is asked for as a directory first, which mounts an automounted
// directory as opening it would; a link or a file there is then opened as it is.
int open_name(int directory, const std::string& name, bool on_the_way);

// Whether `fd` is on the proc file system, whose links are the kernel's own.
bool on_procfs(int fd);

// Whether the kernel lets any user make a hard link to a file they do not own
// (fs.protected_hardlinks is 0, the kernel's own default). Where it cannot be told, it does.
bool anyone_may_link();

// Whether another user who may write the directory could have put `entry` there under its name
// although it is not theirs: a hard link to a regular file that has another name, or to a
// symbolic link, where the kernel lets anyone link what they do not own.
bool others_could_link(const struct stat& entry, bool anyone_links);

} // namespace platform::walk_names
