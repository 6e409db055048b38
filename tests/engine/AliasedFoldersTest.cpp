// Folders that are one object under two names: a bind mount, and a target inside its source
// that the exclude text keeps out of the listing.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "PairRunFixture.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::PairRunFixture;
using test::Tree;

TEST(AliasedFolders, ATargetInsideTheSourceThatTheExcludeLeavesOutRuns) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"S/a.txt", "a"}, {"S/sub/b.txt", "b"}, {"S/backup/old.txt", "o"}});
    for (int run = 0; run < 2; ++run) {
        f.Run(SyncAction::Refresh, f.root + "S/", f.root + "S/backup/", false, "*/backup/");
        EXPECT_TRUE(test::FailureLines(f).empty()) << f.Log();
    }
    EXPECT_EQ(test::ReadTree(f.root + "S/backup"), (Tree{{"a.txt", "a"}, {"sub/", ""}, {"sub/b.txt", "b"}}));
    EXPECT_EQ(f.Log().find("Copied: "), std::string::npos);  // the second run had nothing to do
    // Without the exclude the same pair is refused.
    f.Run(SyncAction::Refresh, f.root + "S/", f.root + "S/backup/", false, "*.tmp");
    EXPECT_NE(f.Log().find("Error: Source and target folders overlap."), std::string::npos);
}

TEST(AliasedFolders, ABindMountOfTheSourceIsTheSource) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a.txt", "a"}, {"mnt/", ""}});
    if (::mount((f.root + "src").c_str(), (f.root + "mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
    for (SyncAction action : {SyncAction::Move, SyncAction::Refresh}) {
        f.Run(action, f.root + "src/", f.root + "mnt/");
        EXPECT_NE(f.Log().find("Error: Source and target are the same."), std::string::npos) << f.Log();
    }
    ::umount2((f.root + "mnt").c_str(), MNT_DETACH);
    EXPECT_EQ(test::ReadFile(f.root + "src/a.txt"), "a");
}

}  // namespace
}  // namespace quillmar
