// Who could have written a file, read from its access list where it has one.

#include <gtest/gtest.h>

#include "file_situations.h"

namespace {

using namespace host_test;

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

// The account files of a machine with two operators in group ops (4242): eve (4001) and bob
// (4002, whose primary group it is).
const std::string passwd_text = "root:x:0:0:root:/root:/bin/sh\n"
                                "eve:x:4001:4001::/nonexistent:/bin/sh\n"
                                "bob:x:4002:4242::/nonexistent:/bin/sh\n";
const std::string group_text = "root:x:0:\n"
                               "eve:x:4001:\n"
                               "ops:x:4242:eve\n";

// The members of a group that may write the directory are judged one by one, each with their own
// entries of the file's access list: an entry that shuts eve out of the file means she could not
// read it herself, however the group's entry reads.
TEST_F(FileSituations, EachMemberOfAWritingGroupIsJudgedAsThemselves_NeedsMountNamespace) {
    TempDir temp;
    const fs::path& root = temp.path();
    make_dir(root, 0755, 0, 0);
    make_dir(root / "settings", 0775, 0, 4242);
    fs::path file = root / "settings" / "TARNWICK.CFG";
    make_file(file, record("Shared"), 0660, 0, 4242);
    struct Case {
        const char* what;
        std::vector<AclEntry> list;
        bool readable;
    };
    const Case cases[] = {
        {"the group may read it, eve too", {}, true},
        {"an entry shuts eve out",
         {{acl_user_obj, 6, no_id},
          {acl_user, 0, 4001},
          {acl_group_obj, 6, no_id},
          {acl_mask, 6, no_id},
          {acl_other, 0, no_id}},
         false},
        {"an entry shuts bob out, whose primary group it is",
         {{acl_user_obj, 6, no_id},
          {acl_user, 0, 4002},
          {acl_group_obj, 6, no_id},
          {acl_mask, 6, no_id},
          {acl_other, 0, no_id}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.list.empty() && !set_access_list(file, c.list)) {
            GTEST_SKIP() << "the file system of the temporary directory has no access lists";
        }
        std::string why;
        int status = in_namespace(
            {.replaced = {{"/etc/passwd", passwd_text}, {"/etc/group", group_text}},
             .without_proc = false},
            [&] {
                return load_check_and_accept(root / "settings", c.readable, "Shared",
                                             "as one of the members of group ops");
            },
            &why);
        if (status < 0) {
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(status, 0);
    }
}

// Without /proc (a chroot, a rescue shell, a container) the access lists are read all the same,
// from the directories opened for reading: a user whom a directory's list lets write it counts,
// whatever its mode says. Where a list cannot be read, as by an ordinary user from a directory
// they may only search, the path is refused, never judged by the mode alone.
TEST_F(FileSituations, WithoutProcAccessListsAreReadOrThePathRefused_NeedsMountNamespace) {
    TempDir temp;
    const fs::path& root = temp.path();
    make_dir(root, 0755, 0, 0);
    make_dir(root / "settings", 0755, 0, 0);
    make_file(root / "settings" / "TARNWICK.CFG", record("Secret"), 0600, 0, 0);
    if (!set_access_list(root / "settings", {{acl_user_obj, 7, no_id},
                                             {acl_user, 7, attacker},
                                             {acl_group_obj, 5, no_id},
                                             {acl_mask, 7, no_id},
                                             {acl_other, 5, no_id}})) {
        GTEST_SKIP() << "the file system of the temporary directory has no access lists";
    }
    make_dir(root / "locked", 0711, 0, 0);
    make_dir(root / "locked" / "settings", 0755, 0, 0);
    make_file(root / "locked" / "settings" / "TARNWICK.CFG", record("Open"), 0644, 0, 0);
    for (bool without_proc : {false, true}) {
        SCOPED_TRACE(without_proc ? "without /proc" : "with /proc");
        std::string why;
        int status = in_namespace(
            {.replaced = {}, .without_proc = without_proc},
            [&] {
                return load_check_and_accept(root / "settings", false, "", "user 4001 may write");
            },
            &why);
        if (status < 0) {
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(status, 0) << "user 4001 may write the directory";
        // As an ordinary user, through a directory they may search but not read.
        status = in_namespace(
            {.replaced = {}, .without_proc = without_proc},
            [&] {
                if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                    setresuid(nobody, nobody, nobody) != 0) {
                    return 5;
                }
                return load_check_and_accept(root / "locked" / "settings", !without_proc, "Open",
                                             "cannot be read");
            },
            &why);
        EXPECT_EQ(status, 0);
    }
}

} // namespace
