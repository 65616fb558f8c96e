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

} // namespace
