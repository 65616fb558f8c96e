// What a save keeps of a file besides its bytes: its ACL, extended attributes and inode flags, on
// a file system that has them all.

#include <gtest/gtest.h>

#include "file_situations.h"

namespace {

using namespace host_test;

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

} // namespace
