// Names that trip up text handling, run through whole pairs on real trees: each must be
// listed, compared, copied, moved and removed under its own bytes, and the preview must name
// it exactly as the real run then treats it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ActionLog.h"
#include "DeepTree.h"
#include "HostileNames.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::CheckedLines;
using test::EngineFixture;
using test::FailureLines;
using test::LogLines;
using test::MakeTree;
using test::ReadTree;
using test::RunPair;
using test::WriteFile;
using Tree = std::map<std::string, std::string>;

using test::HostileName;
using test::HostileNameTable;

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The checked lines a preview list shows for these single-line entries: an entry whose name
// holds CR LF spreads over several lines there, which would name other paths, so it is listed
// unchecked.
std::vector<std::string> FirstLines(std::vector<std::string> entries) {
    std::vector<std::string> checked;
    for (const std::string& e : entries) {
        if (e.find("\r\n") == std::string::npos) checked.push_back(e);
    }
    return checked;
}

// Whether the list holds the entry's lines one after the other.
bool HoldsEntry(const test::PreviewLines& lines, const std::string& entry) {
    std::vector<std::string> pieces = SplitText(entry, "\r\n");
    for (std::size_t i = 0; i + pieces.size() <= lines.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < pieces.size() && all; ++k) all = lines[i + k].text == pieces[k];
        if (all) return true;
    }
    return false;
}

// A source with the name as a file at the top, as a folder below "inner" holding a file of the
// same name, and a plain folder beside them.
class HostileNames : public ::testing::TestWithParam<HostileName> {
protected:
    EngineFixture f;
    std::string n = GetParam().name;
    std::string src = f.tmp / "src/";
    std::string dst = f.tmp / "dst/";
    std::string deep = "inner/" + n + "/" + n;

    void SetUp() override {
        MakeTree(f.tmp.path(),
                 {{"src/" + n, "top"}, {"src/" + deep, "deep"}, {"src/keep/k", "k"}, {"dst/", ""}});
    }
    void ExpectNoFailures() { EXPECT_EQ(FailureLines(f), std::vector<std::string>{}); }
};

TEST_P(HostileNames, PublishCopiesAndUpdatesUnderTheSameBytes) {
    RunPair(f, SyncAction::Publish, src, dst, false);
    EXPECT_EQ(ReadTree(dst), ReadTree(src));
    ExpectNoFailures();
    std::vector<std::string> log = LogLines(f);
    if (n.find("\r\n") == std::string::npos) {
        EXPECT_NE(std::find(log.begin(), log.end(), "Copied: " + n), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "Copied: " + deep), log.end());
    }

    // A changed top file, and a deep target larger than its source: it is kept aside while the
    // new copy is written, then goes to the trash.
    WriteFile(src + n, "top, changed");
    WriteFile(dst + deep, "an older and much longer copy of the deep file");
    test::SetMtime(dst + deep, 1500000000);
    RunPair(f, SyncAction::Publish, src, dst, false);
    EXPECT_EQ(ReadTree(dst), ReadTree(src));
    ExpectNoFailures();
    ASSERT_EQ(f.trash.trashed.size(), 1u);
    EXPECT_EQ(f.trash.trashed[0].substr(0, dst.size() + 6), dst + "inner/");
    Tree trashed = ReadTree(f.tmp / "trash");
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed.begin()->second, "an older and much longer copy of the deep file");
}

TEST_P(HostileNames, RefreshRemovesOnlyTargetOnlyEntriesToTheTrash) {
    RunPair(f, SyncAction::Publish, src, dst, false);
    MakeTree(dst, {{"keep/" + n, "extra file"}, {"gone/" + n + "/" + n, "extra deep"}});
    WriteFile(src + n, "top, changed");
    const Tree sourceBefore = ReadTree(src), targetBefore = ReadTree(dst);
    f.fs.calls.clear();

    test::PreviewLines lines = RunPair(f, SyncAction::Refresh, src, dst, true);
    EXPECT_EQ(ReadTree(src), sourceBefore);
    EXPECT_EQ(ReadTree(dst), targetBefore);
    EXPECT_TRUE(f.trash.trashed.empty());
    // Nothing but the program's own state: the log, and the last run's log put aside.
    for (const std::string& call : f.fs.calls)
        EXPECT_NE(call.find(" " + f.tmp / "state/"), std::string::npos) << call;
    EXPECT_EQ(Sorted(CheckedLines(lines)),
              Sorted(FirstLines({"Update: " + n, "Delete: " + dst + "gone", "Delete: " + dst + "gone/" + n,
                                 "Delete: " + dst + "gone/" + n + "/" + n, "Delete: " + dst + "keep/" + n})));

    RunPair(f, SyncAction::Refresh, src, dst, false);
    EXPECT_EQ(ReadTree(dst), ReadTree(src));
    ExpectNoFailures();
    EXPECT_EQ(Sorted(f.trash.trashed), Sorted({dst + "gone", dst + "keep/" + n}));
    std::multiset<std::string> trashedContents;
    for (const auto& [path, content] : ReadTree(f.tmp / "trash")) {
        if (!content.empty()) trashedContents.insert(content);
    }
    EXPECT_EQ(trashedContents, (std::multiset<std::string>{"extra deep", "extra file"}));
}

TEST_P(HostileNames, MoveMovesEveryFileUnderItsOwnName) {
    const Tree original = ReadTree(src);
    test::PreviewLines lines = RunPair(f, SyncAction::Move, src, dst, true);
    EXPECT_EQ(ReadTree(src), original);
    EXPECT_EQ(ReadTree(dst), Tree{});
    for (const std::string& file : {n, deep, std::string("keep/k")})
        EXPECT_TRUE(HoldsEntry(lines, "Move: " + src + file + "\r\nTo: " + dst + file)) << file;
    // Entries whose names hold CR LF are listed unchecked.
    const bool split = n.find("\r\n") != std::string::npos;
    EXPECT_EQ(CheckedLines(lines).size(), split ? 1u : 3u);

    RunPair(f, SyncAction::Move, src, dst, false);
    EXPECT_EQ(ReadTree(dst), original);
    EXPECT_EQ(ReadTree(src), (Tree{{"inner/", ""}, {"inner/" + n + "/", ""}, {"keep/", ""}}));
    ExpectNoFailures();
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames, ::testing::ValuesIn(HostileNameTable()),
                         [](const auto& info) { return info.param.label; });

// Removes a tree deeper than PATH_MAX before the temporary folder goes.
struct DeepCleanup {
    std::string root;
    ~DeepCleanup() { test::RemoveDeepContents(root); }
};

// Folders nested until their path is longer than PATH_MAX (4,096 bytes): the file system
// refuses every call on the deepest paths, so they cannot be copied or moved. Nothing may be
// lost or mangled, and the run must say that it left something out.
TEST(HostilePaths, APathBeyondPathMaxIsReportedAndNothingIsLost) {
    EngineFixture f;
    DeepCleanup cleanup{f.tmp.path()};
    const std::string src = f.tmp / "src/", dst = f.tmp / "dst/", moved = f.tmp / "moved/";
    MakeTree(f.tmp.path(), {{"src/shallow.txt", "shallow"}, {"dst/", ""}, {"moved/", ""}});
    std::vector<std::string> folders;
    for (int level = 0; level < 20; ++level) {
        folders.push_back(std::to_string(level) + std::string(220, 'd'));
        test::WriteDeepFile(src, folders, "at" + std::to_string(level) + ".txt",
                            "level " + std::to_string(level));
    }
    ASSERT_GT(test::MakeDeepFolders(src, folders).size(), 4096u);
    const Tree original = test::ReadDeepTree(src);

    // Every file either arrives unchanged, or the log says the run could not reach it.
    auto expectCopiedOrReported = [&](const Tree& got) {
        std::size_t missing = 0;
        for (const auto& [path, content] : original) {
            auto it = got.find(path);
            if (it == got.end()) {
                ++missing;
            } else {
                EXPECT_EQ(it->second, content) << path;
            }
        }
        for (const auto& [path, content] : got) EXPECT_TRUE(original.count(path)) << "unexpected " << path;
        EXPECT_GT(missing, 0u);  // the deepest files cannot be reached through their full path
        EXPECT_FALSE(FailureLines(f).empty()) << f.Log();
    };

    // The preview says so too, and changes nothing.
    test::PreviewLines lines = RunPair(f, SyncAction::Publish, src, dst, true);
    EXPECT_EQ(test::ReadDeepTree(dst), Tree{});
    EXPECT_FALSE(FailureLines(f).empty());
    EXPECT_EQ(CheckedLines(lines).size(), 19u);  // shallow.txt and the 18 files within reach

    RunPair(f, SyncAction::Publish, src, dst, false);
    const Tree published = test::ReadDeepTree(dst);
    expectCopiedOrReported(published);
    EXPECT_EQ(test::ReadDeepTree(src), original);

    // Refresh: a source it cannot list in full removes nothing from the target.
    test::WriteDeepFile(dst, {}, "extra.txt", "extra");
    RunPair(f, SyncAction::Refresh, src, dst, false);
    Tree refreshed = test::ReadDeepTree(dst);
    EXPECT_EQ(refreshed.erase("extra.txt"), 1u);
    EXPECT_EQ(refreshed, published);
    EXPECT_FALSE(FailureLines(f).empty());

    // A target folder with a longer path than the source's: the source lists in full, but the
    // deepest copies cannot be made.
    const std::string longer = f.tmp / (std::string(250, 't') + "/");
    MakeTree(f.tmp.path(), {{std::string(250, 't') + "/", ""}});
    RunPair(f, SyncAction::Publish, src + folders[0] + "/", longer, false);
    Tree below;
    for (const auto& [path, content] : test::ReadDeepTree(longer)) below[folders[0] + "/" + path] = content;
    for (const auto& [path, content] : original) {
        if (!path.starts_with(folders[0] + "/")) below.emplace(path, content);  // outside this pair
    }
    expectCopiedOrReported(below);

    // A move leaves what it cannot reach where it is.
    RunPair(f, SyncAction::Move, src, moved, false);
    Tree there = test::ReadDeepTree(moved), left = test::ReadDeepTree(src);
    expectCopiedOrReported(there);
    for (const auto& [path, content] : original) {
        if (path.back() == '/') continue;
        bool atTarget = there.count(path) && there.at(path) == content;
        bool atSource = left.count(path) && left.at(path) == content;
        EXPECT_NE(atTarget, atSource) << path;
    }
}

// The same for a folder the system refuses to list, on either side a pass reads.
TEST(HostilePaths, AFolderThatCannotBeListedIsReported) {
    struct Case {
        SyncAction action;
        std::string unreadable;  // below tmp
    };
    for (const Case& c : std::vector<Case>{{SyncAction::Publish, "src/sub"},
                                           {SyncAction::Sync, "dst/only"},
                                           {SyncAction::Delete, "dst/sub"}}) {
        EngineFixture f;
        MakeTree(f.tmp.path(), {{"src/a", "a"}, {"src/sub/b", "b"}, {"dst/sub/b", "b"}, {"dst/only/c", "c"}});
        f.fs.Add({FsOp::List, EIO, c.unreadable, 0});
        RunPair(f, c.action, f.tmp / "src/", f.tmp / "dst/", false);
        std::string folder = f.tmp / c.unreadable.substr(0, 4);
        EXPECT_EQ(FailureLines(f),
                  (std::vector<std::string>{"Error: Some folders of " + folder + " could not be read (" +
                                            (f.tmp / c.unreadable) + "/); their files were left out."}))
            << ActionName(static_cast<int>(c.action));
    }
}

}  // namespace
}  // namespace quillmar
