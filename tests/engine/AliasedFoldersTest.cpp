// Folders that are one object under two names: a bind mount, and a target inside its source
// that the exclude text keeps out of the listing.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

// A source inside its target that only the target's listing leaves out: Publish writes the
// source's own sub/a.txt onto T/sub/a.txt, which is the source's a.txt.
TEST(AliasedFolders, ASourceInsideItsTargetIsNotKeptApartByTheTargetsListing) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"T/sub/a.txt", "source a"}, {"T/sub/sub/a.txt", "source sub a"}});
    f.Run(SyncAction::Publish, f.root + "T/sub/", f.root + "T/", false, "*/T/sub/");
    EXPECT_EQ(test::FailureLines(f), std::vector<std::string>{"Error: Source and target folders overlap."}) << f.Log();
    EXPECT_EQ(test::ReadFile(f.root + "T/sub/a.txt"), "source a");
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

// Bind mounts made for one test, taken down at its end whatever happened.
struct BindMounts {
    std::vector<std::string> made;
    bool Bind(const std::string& from, const std::string& at) {
        if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        made.push_back(at);
        return true;
    }
    bool Tmpfs(const std::string& at) {
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
        made.push_back(at);
        return true;
    }
    // The mount at `from` goes on top of whatever is mounted at `at`.
    bool Move(const std::string& from, const std::string& at) {
        if (::mount(from.c_str(), at.c_str(), nullptr, MS_MOVE, nullptr) != 0) return false;
        std::erase(made, from);
        made.push_back(at);
        return true;
    }
    ~BindMounts() {
        for (auto at = made.rbegin(); at != made.rend(); ++at) ::umount2(at->c_str(), MNT_DETACH);
    }
};

// The two trees of a pair that show one folder through a bind mount, where no ".." leads from
// one to the other: the pair is refused before anything is written, and neither tree changes.
// Without the refusal, Publish overwrote a source file with another and Refresh deleted source
// files for good (the trash cannot take them across the mount).
TEST(AliasedFolders, TreesThatShowOneFolderThroughABindMountAreRefused) {
    struct Case {
        const char* what;
        const char* from;  // bound at `at`, both below the test's folder
        const char* at;
        SyncAction action;
        const char* source;
        const char* target;
        const char* exclude;
        bool refused;
    } cases[] = {
        {"the target is a subfolder of the source", "S/sub", "T", SyncAction::Publish, "S/", "T/", "", true},
        {"the same, for Refresh", "S/sub", "T", SyncAction::Refresh, "S/", "T/", "", true},
        {"the same, for Sync", "S/sub", "T", SyncAction::Sync, "S/", "T/", "", true},
        {"a new folder in the target's place", "S/sub", "T", SyncAction::Refresh, "S/", "T/new", "", true},
        {"the source is a subfolder of the target", "T/sub", "S", SyncAction::Refresh, "S/", "T/", "", true},
        {"a mount in the source shows the target", "T", "S/m", SyncAction::Publish, "S/", "T/", "", true},
        {"a mount in the target shows a source folder", "S/sub", "T/m", SyncAction::Refresh, "S/", "T/", "", true},
        // The source's listing leaves the folder out, the target's does not: Refresh took its
        // files for extras.
        {"the same, a folder the exclude leaves out of the source", "S/sub", "T/m", SyncAction::Refresh, "S/", "T/",
         "*/sub/", true},
        {"the exclude keeps the shown folder out", "S/sub", "T", SyncAction::Publish, "S/", "T/", "*/sub/", false},
        {"a mount in the source shows another folder", "X", "S/m", SyncAction::Publish, "S/", "T/", "", false},
        // The target's listing leaves the source out, but Publish writes the source's sub/
        // onto T/sub/ all the same.
        {"an exclude of the source that only the target's paths match", "T/sub", "S", SyncAction::Publish, "S/", "T/",
         "*/T/sub/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairRunFixture f;
        test::MakeTree(f.root, {{"S/a.txt", "source a"}, {"S/sub/a.txt", "sub a"}, {"S/sub/z.txt", "z"}, {"S/m/", ""},
                                {"T/m/", ""}, {"T/sub/", ""}, {"X/x.txt", "x"}});
        BindMounts mounts;
        if (!mounts.Bind(f.root + c.from, f.root + c.at)) GTEST_SKIP() << "no bind mount here: " << std::strerror(errno);
        const Tree before = f.TreeWithoutLog();
        f.Run(c.action, f.root + c.source, f.root + c.target, false, c.exclude);
        if (c.refused) {
            EXPECT_EQ(test::FailureLines(f), std::vector<std::string>{"Error: Source and target folders overlap."})
                << f.Log();
            EXPECT_EQ(f.TreeWithoutLog(), before);
        } else {
            EXPECT_TRUE(test::FailureLines(f).empty()) << f.Log();
            EXPECT_TRUE(f.Log().find("Copied: ") != std::string::npos || f.Log().find("Updated: ") != std::string::npos)
                << f.Log();
        }
    }
}

// Which mount a path shows is the kernel's answer, not the table's line order: a mount moved
// onto a point is listed before the one it covers, and a mount that another covers shows
// nothing. Before, the moved bind mount of a source subfolder let Refresh delete source files
// for good, and a covered one refused ordinary pairs.
TEST(AliasedFolders, TheMountThatAPathReachesIsTheOneThatCounts) {
    enum Kind { Bind, Tmpfs, Move };
    struct Step {
        Kind kind;
        const char* from;  // Bind and Move: the folder or mount put at `at`
        const char* at;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* source;
        const char* target;
        bool refused;
    } cases[] = {
        {"a source subfolder moved onto the target's tmpfs",
         {{Bind, "S/sub", "A"}, {Tmpfs, "", "T"}, {Move, "A", "T"}}, "S/", "T/", true},
        {"the target moved onto a tmpfs in the source",
         {{Bind, "T", "A"}, {Tmpfs, "", "S/m"}, {Move, "A", "S/m"}}, "S/", "T/", true},
        {"a tmpfs over a bind mount of the target in the source",
         {{Bind, "T", "S/m"}, {Tmpfs, "", "S/m"}}, "S/", "T/", false},
        {"a tmpfs over the folder that holds a bind mount of a source subfolder",
         {{Bind, "S/sub", "A/T"}, {Tmpfs, "", "A"}}, "S/", "A/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PairRunFixture f;
        test::MakeTree(f.root, {{"S/a.txt", "source a"}, {"S/sub/a.txt", "sub a"}, {"S/sub/z.txt", "z"}, {"S/m/", ""},
                                {"T/", ""}, {"A/T/", ""}});
        BindMounts mounts;
        for (const Step& s : c.steps) {
            const std::string at = f.root + s.at;
            const bool ok = s.kind == Bind    ? mounts.Bind(f.root + s.from, at)
                            : s.kind == Tmpfs ? mounts.Tmpfs(at)
                                              : mounts.Move(f.root + s.from, at);
            if (!ok) GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
        }
        const Tree before = test::ReadTree(f.root + "S");
        f.Run(SyncAction::Refresh, f.root + c.source, f.root + c.target);
        if (c.refused) {
            EXPECT_EQ(test::FailureLines(f), std::vector<std::string>{"Error: Source and target folders overlap."})
                << f.Log();
            EXPECT_EQ(test::ReadTree(f.root + "S"), before);
        } else {
            EXPECT_TRUE(test::FailureLines(f).empty()) << f.Log();
            EXPECT_NE(f.Log().find("Copied: a.txt"), std::string::npos) << f.Log();
        }
    }
}

}  // namespace
}  // namespace quillmar
