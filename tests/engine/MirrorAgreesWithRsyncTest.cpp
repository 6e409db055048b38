// Random source trees over random earlier target states, each run through Quillmar and through
// rsync on identical copies: Refresh with "do not update a newer target" off must leave what
// `rsync -a --delete` leaves, items in the way included; Publish with it on must leave what
// `rsync -a -u` leaves wherever nothing is in the way. A second run must then find nothing to
// do. Quillmar makes no folder that holds no file, so only rsync's empty folders may differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PairRunFixture.h"
#include "RandomTree.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::PairRunFixture;

using test::Item;
using test::Look;
using test::Make;
using test::Seen;
using test::TreeMaker;

// The trees agree but for empty folders that only rsync made.
void ExpectAgree(const std::string& ours, const std::string& theirs) {
    Seen a, b;
    Look(ours, "", a);
    Look(theirs, "", b);
    EXPECT_EQ(a.items, b.items);
    for (const std::string& folder : a.folders) EXPECT_TRUE(b.folders.count(folder)) << "only ours: " << folder;
    for (const std::string& folder : b.folders) {
        if (a.folders.count(folder)) continue;
        for (const auto& [path, what] : b.items) EXPECT_FALSE(path.starts_with(folder)) << "rsync's " << path;
    }
}

std::vector<std::string> ChangeLines(const PairRunFixture& f) {
    std::vector<std::string> out;
    for (const std::string& line : test::LogLines(f)) {
        for (const char* verb : {"Copied: ", "Updated: ", "Deleted: ", "Moved: "})
            if (line.starts_with(verb)) out.push_back(line);
    }
    return out;
}

bool RsyncWorks() { return std::system("rsync --version > /dev/null 2>&1") == 0; }

// Every case is a folder of its own below src/, ours/ and theirs/, so that one rsync call
// (which takes longer to start than a case takes to run) serves them all.
void Agree(SyncAction action, const char* rsyncOptions, bool inTheWay, int cases, unsigned seed) {
    TreeMaker maker(seed);
    // The trees live in memory: the syncs at the end of each run cost nothing there.
    PairRunFixture f("/dev/shm");
    const std::string root = f.root;
    for (const char* side : {"src", "ours", "theirs"}) ASSERT_EQ(::mkdir((root + side).c_str(), 0755), 0);
    for (int n = 0; n < cases; ++n) {
        std::vector<Item> source;
        maker.Source("", 0, source);
        const std::vector<Item> target = maker.Target(source, inTheWay);
        const std::string name = "/c" + std::to_string(n) + "/";
        Make(root + "src" + name, source);
        Make(root + "ours" + name, target);
        Make(root + "theirs" + name, target);
        if (::testing::Test::HasFatalFailure()) return;
    }
    f.inputs.updateByDate = action == SyncAction::Publish ? 1 : 0;
    const std::string command = std::string("rsync ") + rsyncOptions + " '" + root + "src/' '" + root + "theirs/'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (int n = 0; n < cases; ++n) {
        SCOPED_TRACE("case c" + std::to_string(n));
        const std::string name = "/c" + std::to_string(n) + "/";
        f.Run(action, root + "src" + name, root + "ours" + name);
        EXPECT_EQ(test::FailureLines(f), std::vector<std::string>{}) << f.Log();
        ExpectAgree(root + "ours" + name, root + "theirs" + name);

        f.Run(action, root + "src" + name, root + "ours" + name);
        EXPECT_EQ(ChangeLines(f), std::vector<std::string>{}) << f.Log();
        EXPECT_EQ(test::FailureLines(f), std::vector<std::string>{}) << f.Log();
        if (::testing::Test::HasFailure()) return;  // one case tells enough
    }
}

TEST(MirrorAgreesWithRsync, RefreshIsRsyncWithDelete) {
    if (!RsyncWorks()) GTEST_SKIP() << "rsync is not installed";
    Agree(SyncAction::Refresh, "-a --delete", true, 300, 13);
}

TEST(MirrorAgreesWithRsync, PublishIsRsyncWithUpdateWhereNothingIsInTheWay) {
    if (!RsyncWorks()) GTEST_SKIP() << "rsync is not installed";
    Agree(SyncAction::Publish, "-a -u", false, 300, 14);
}

}  // namespace
}  // namespace quillmar
