// A file or link in the target where the source has a folder, and a folder where the source
// has a file or link: Refresh puts the source's item in its place in the same run; the other
// actions report it once and go on with the other files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PairRunFixture.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::PairRunFixture;
using test::Tree;

struct WayCase {
    const char* name;
    SyncAction action;
    std::vector<test::TreeItem> source, target;  // below src/ and dst/
    Tree wantTarget;
    std::vector<std::string> wantFailures;  // "T/" stands for dst/
    int deleted;
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

const Tree kMirrored = {{"a/", ""}, {"a/f.txt", "f"}, {"z.txt", "z"}};

const std::vector<WayCase> kWayCases = {
    {"RefreshReplacesAFile", SyncAction::Refresh, {{"a/f.txt", "f"}, {"z.txt", "z"}}, {{"a", "old"}},
     kMirrored, {}, 1},
    {"RefreshReplacesALink", SyncAction::Refresh, {{"a/f.txt", "f"}, {"z.txt", "z"}}, {{"a@", "../data"}},
     kMirrored, {}, 1},
    {"RefreshReplacesAFolder", SyncAction::Refresh, {{"a", "new"}, {"z.txt", "z"}},
     {{"a/old.txt", "o"}, {"a/sub/deep.txt", "d"}}, {{"a", "new"}, {"z.txt", "z"}}, {}, 1},
    {"RefreshReplacesAFolderWithALink", SyncAction::Refresh, {{"a@", "elsewhere"}, {"z.txt", "z"}},
     {{"a/old.txt", "o"}}, {{"a", "-> elsewhere"}, {"z.txt", "z"}}, {}, 1},
    {"PublishReportsAFile", SyncAction::Publish, {{"a/f.txt", "f"}, {"z.txt", "z"}}, {{"a", "old"}},
     {{"a", "old"}, {"z.txt", "z"}}, {"Error: T/a is a file; the folder cannot be made."}, 0},
    {"PublishReportsALink", SyncAction::Publish, {{"a/f.txt", "f"}, {"z.txt", "z"}}, {{"a@", "../data"}},
     {{"a", "-> ../data"}, {"z.txt", "z"}}, {"Error: T/a is a link; the folder cannot be made."}, 0},
    {"PublishReportsAFolder", SyncAction::Publish, {{"a", "new"}, {"z.txt", "z"}}, {{"a/old.txt", "o"}},
     {{"a/", ""}, {"a/old.txt", "o"}, {"z.txt", "z"}},
     {"Error: T/a is a folder; the file cannot take its place."}, 0},
    // Sync's restore pass leaves the conflict to the main pass's one report.
    {"SyncReportsAFileOnce", SyncAction::Sync, {{"a/f.txt", "f"}, {"z.txt", "z"}}, {{"a", "old"}},
     {{"a", "old"}, {"z.txt", "z"}}, {"Error: T/a is a file; the folder cannot be made."}, 0},
    {"SyncReportsAFolderOnce", SyncAction::Sync, {{"a", "new"}, {"z.txt", "z"}}, {{"a/old.txt", "o"}},
     {{"a/", ""}, {"a/old.txt", "o"}, {"z.txt", "z"}},
     {"Error: T/a is a folder; the file cannot take its place."}, 0},
};

class ItemsInTheWay : public ::testing::TestWithParam<WayCase> {};

TEST_P(ItemsInTheWay, AreReplacedByRefreshAndReportedByTheOthers) {
    const WayCase& c = GetParam();
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/", ""}, {"dst/", ""}, {"data/keep.txt", "k"}});
    test::MakeTree(f.root + "src/", c.source);
    test::MakeTree(f.root + "dst/", c.target);
    const Tree sourceBefore = test::ReadTree(f.root + "src");

    f.Run(c.action, f.root + "src/", f.root + "dst/");
    EXPECT_EQ(test::ReadTree(f.root + "dst"), c.wantTarget);
    std::vector<std::string> want;
    for (std::string line : c.wantFailures) want.push_back(line.replace(line.find("T/"), 2, f.root + "dst/"));
    EXPECT_EQ(test::FailureLines(f), want) << f.Log();
    EXPECT_EQ(f.state().deletedCount, c.deleted);
    EXPECT_FALSE(f.state().stopRequested);
    EXPECT_EQ(test::ReadTree(f.root + "src"), sourceBefore);
    EXPECT_EQ(test::ReadTree(f.root + "data"), (Tree{{"keep.txt", "k"}}));

    // One run converges: the next one finds nothing to do, or the same single report.
    f.Run(c.action, f.root + "src/", f.root + "dst/");
    EXPECT_EQ(test::FailureLines(f), want);
    EXPECT_EQ(f.Log().find("Copied: "), std::string::npos) << f.Log();
    EXPECT_EQ(f.Log().find("Deleted: "), std::string::npos) << f.Log();
}

INSTANTIATE_TEST_SUITE_P(Trees, ItemsInTheWay, ::testing::ValuesIn(kWayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO (or a device node) where the source has a file is named for what it is, never opened
// (a FIFO would hold the run), and Refresh puts the file in its place.
TEST(ItemsInTheWayOfOtherKinds, AreNamedForWhatTheyAre) {
    struct Case {
        const char* name;
        SyncAction action;
        bool replaced;  // the file took the FIFO's place
        std::vector<std::string> wantFailures;
    };
    const std::vector<Case> cases = {
        {"Publish", SyncAction::Publish, false, {"Error: T/a is not a file; the file cannot take its place."}},
        {"Refresh", SyncAction::Refresh, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairRunFixture f;
        test::MakeTree(f.root, {{"src/a", "new"}, {"src/z.txt", "z"}, {"dst/", ""}});
        ASSERT_EQ(::mkfifo((f.root + "dst/a").c_str(), 0644), 0);
        f.Run(c.action, f.root + "src/", f.root + "dst/");
        std::vector<std::string> want;
        for (std::string line : c.wantFailures) want.push_back(line.replace(line.find("T/"), 2, f.root + "dst/"));
        EXPECT_EQ(test::FailureLines(f), want) << f.Log();
        EXPECT_FALSE(f.state().stopRequested);
        struct stat st;
        ASSERT_EQ(::lstat((f.root + "dst/a").c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), !c.replaced);
        EXPECT_EQ(test::ReadFile(f.root + "dst/z.txt"), "z");
        if (c.replaced) {
            EXPECT_EQ(test::ReadFile(f.root + "dst/a"), "new");
        }
    }
}

TEST(ItemsInTheWayPreview, RefreshShowsTheRemovalAndTheCopyAndChangesNothing) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a/f.txt", "f"}, {"src/b", "b"}, {"dst/a", "old"}, {"dst/b/x.txt", "x"}});
    const Tree before = f.TreeWithoutLog();
    f.Run(SyncAction::Refresh, f.root + "src/", f.root + "dst/", true);
    EXPECT_EQ(f.CheckedLines(), (std::vector<std::string>{"Delete: " + f.root + "dst/a", "Copy: a/f.txt",
                                                          "Delete: " + f.root + "dst/b", "Copy: b"}));
    EXPECT_EQ(f.TreeWithoutLog(), before);
}

}  // namespace
}  // namespace quillmar
