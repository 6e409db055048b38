// Names that trip up text handling, run through whole pairs on real trees: each must be
// listed, compared, copied, moved and removed under its own bytes, and the preview must name
// it exactly as the real run then treats it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DeepTree.h"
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

struct HostileName {
    std::string label;
    std::string name;
};

const std::vector<HostileName>& HostileNameTable() {
    static const std::vector<HostileName> names = {
        {"Newline", "line\nbreak.txt"},
        {"CarriageReturn", "carriage\rreturn.txt"},
        {"CrLf", "two\r\nlines.txt"},
        {"Backslash", "back\\slash.txt"},
        {"LeadingDash", "-rf"},
        {"Star", "*.txt"},
        {"QuestionMark", "why?.txt"},
        {"Bracket", "[abc].txt"},
        {"NotUtf8", "bad\xff\xc3(name\x80.txt"},
        {"Blanks", "  blank  "},
        {"Name255Bytes", std::string(251, 'n') + ".txt"},
    };
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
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
        MakeTree(f.tmp.path(), {{"src/" + n, "top"}, {"src/" + deep, "deep"}, {"src/keep/k", "k"}, {"dst/", ""}});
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
    EXPECT_EQ(f.fs.calls, std::vector<std::string>(f.fs.calls.size(), "open-write " + f.state().logFile));
    EXPECT_EQ(Sorted(CheckedLines(lines)),
              Sorted({"Update: " + n, "Delete: " + dst + "gone", "Delete: " + dst + "gone/" + n,
                      "Delete: " + dst + "gone/" + n + "/" + n, "Delete: " + dst + "keep/" + n}));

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
    std::vector<std::string> expected;
    for (const std::string& file : {n, deep, std::string("keep/k")}) {
        expected.push_back("Move: " + src + file);
        expected.push_back("To: " + dst + file);
    }
    std::vector<std::string> moveLines;
    for (const auto& line : lines) {
        if (line.text.starts_with("Move: ") || line.text.starts_with("To: ")) moveLines.push_back(line.text);
    }
    if (n.find("\r\n") == std::string::npos) {
        EXPECT_EQ(Sorted(moveLines), Sorted(expected));
    }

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
        test::WriteDeepFile(src, folders, "at" + std::to_string(level) + ".txt", "level " + std::to_string(level));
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

    RunPair(f, SyncAction::Publish, src, dst, false);
    expectCopiedOrReported(test::ReadDeepTree(dst));
    EXPECT_EQ(test::ReadDeepTree(src), original);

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

}  // namespace
}  // namespace quillmar
