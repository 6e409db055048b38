// A mirror that would remove more than half of its target's files, and at least 100 of them,
// asks first: the usual sign of a source that is not mounted, or a pair pointed at the wrong
// folder. No leaves the target as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LogEntries.h"
#include "MassRemoval.h"
#include "RunPair.h"

namespace quillmar {
namespace {

using test::EngineFixture;
using test::RunPair;

// A list as the walk would give it: paths below top, in list order; folders end with "/".
ListedEntries ListOf(const std::string& top, const std::vector<std::string>& below) {
    ListedEntries list;
    std::map<std::string, ListedEntries::FolderId> folders = {{"", list.AddTop(top)}};
    auto folderOf = [&](const std::string& path) {
        std::size_t start = 0;
        ListedEntries::FolderId at = folders[""];
        for (std::size_t end; (end = path.find('/', start)) != std::string::npos; start = end + 1) {
            auto [it, added] = folders.try_emplace(path.substr(0, end + 1), 0);
            if (added) it->second = list.AddFolder(at, path.substr(start, end - start));
            at = it->second;
        }
        return at;
    };
    for (const std::string& path : below) {
        ListedEntries::FolderId folder = folderOf(path);
        if (path.ends_with('/')) {
            list.ListFolder(folder);
        } else {
            list.ListFile(folder, path.substr(path.rfind('/') + 1));
        }
    }
    return list;
}

TEST(MassRemoval, CountsTheTargetFilesTheSourceDoesNotHold) {
    const RemovalCount c = CountRemovals(ListOf("/s/", {"a", "x/"}), "/s/", ListOf("/t/", {"a", "b", "d/", "d/c", "x"}), "/t/");
    EXPECT_EQ(c.targetFiles, 4u);
    EXPECT_EQ(c.removed, 3u) << "b, d/c, and x (a file where the source has a folder)";
}

struct Edge {
    const char* what;
    int kept;     // files in both trees
    int extras;   // files only in the target
    bool asks;
};

const std::vector<Edge> kEdges = {
    {"99 of 99 would go", 0, 99, false},
    {"100 of 100 would go", 0, 100, true},
    {"exactly half would go", 100, 100, false},
    {"one more than half would go", 100, 101, true},
    {"most of a large target would go", 10, 300, true},
};

std::vector<test::TreeItem> Trees(const Edge& e) {
    std::vector<test::TreeItem> items = {{"src/", ""}, {"dst/", ""}};
    for (int i = 0; i < e.kept; ++i) {
        items.push_back({"src/k" + std::to_string(i), "same"});
        items.push_back({"dst/k" + std::to_string(i), "same"});
    }
    for (int i = 0; i < e.extras; ++i) items.push_back({"dst/sub/x" + std::to_string(i), "extra"});
    return items;
}

TEST(MassRemoval, AsksAtItsEdgesAndNoLeavesTheTarget) {
    for (const Edge& e : kEdges) {
        // Answered no, answered yes, and allowed beforehand (the batch switch).
        for (int way : {0, 1, 2}) {
            SCOPED_TRACE(std::string(e.what) + (way == 0 ? ", no" : way == 1 ? ", yes" : ", allowed"));
            EngineFixture f;
            test::MakeTree(f.tmp.path(), Trees(e));
            const std::string src = f.tmp / "src/", dst = f.tmp / "dst/";
            for (int i = 0; i < e.kept; ++i) {
                test::SetMtime(src + "k" + std::to_string(i), 1600000000);
                test::SetMtime(dst + "k" + std::to_string(i), 1600000000);
            }
            const auto before = test::ReadTree(dst);
            if (way == 1) f.dialogs.answers.push_back(true);
            f.state().allowMassRemoval = way == 2;

            RunPair(f, SyncAction::Refresh, src, dst, false);

            const std::size_t files = static_cast<std::size_t>(e.kept + e.extras);
            const std::string question =
                entry::MassRemoval(static_cast<std::size_t>(e.extras), files, dst) + " Go on?";
            EXPECT_EQ(f.dialogs.questions,
                      e.asks && way != 2 ? std::vector<std::string>{question} : std::vector<std::string>{});
            const bool refused = e.asks && way == 0;
            if (refused) {
                EXPECT_EQ(test::ReadTree(dst), before);
                EXPECT_EQ(test::FailureLines(f),
                          std::vector<std::string>{
                              "Error: " + entry::MassRemovalRefused(static_cast<std::size_t>(e.extras), files, dst)});
            } else {
                EXPECT_EQ(test::ReadTree(dst).count("sub/x0"), 0u) << "the extras are gone";
                EXPECT_TRUE(test::FailureLines(f).empty()) << f.Log();
            }
        }
    }
}

TEST(MassRemoval, APreviewSaysHowManyWouldGoAndAsksNothing) {
    EngineFixture f;
    test::MakeTree(f.tmp.path(), Trees({"", 0, 120, true}));
    const std::string src = f.tmp / "src/", dst = f.tmp / "dst/";
    RunPair(f, SyncAction::Refresh, src, dst, true);
    EXPECT_TRUE(f.dialogs.questions.empty());
    EXPECT_NE(f.Log().find("\r\nThis run would remove 120 of 120 files from " + dst + ".\r\n"), std::string::npos)
        << f.Log();
}

}  // namespace
}  // namespace quillmar
