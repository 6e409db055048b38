// The preview list read back: a preview of a pair whose files carry hostile names, run from its
// list window with every line checked, must do exactly what the real run of the pair does.
#include <map>
#include <string>

#include "HostileNames.h"
#include "ListWindowTestHost.h"

namespace quillmar::test {
namespace {

using Tree = std::map<std::string, std::string>;

class HostileRunBack : public ::testing::TestWithParam<HostileName> {
protected:
    ListWindowTestHost host;
    std::string n = GetParam().name;
    std::string src = host.tmp / "src/";
    std::string dst = host.tmp / "dst/";
    std::string deep = "inner/" + n + "/" + n;

    void SetUp() override {
        MakeTree(host.tmp.path(),
                 {{"src/" + n, "top"}, {"src/" + deep, "deep"}, {"src/keep/k", "k"}, {"dst/", ""}});
    }
    void Show(SyncAction action) {
        host.window.boxes[0] = QString::fromStdString(src);
        host.window.boxes[1] = QString::fromStdString(dst);
        host.window.boxes[2].clear();
        host.window.action = static_cast<int>(action);
    }
    // The preview of the shown pair, then its list's Run command with the lines as the preview
    // checked them.
    void PreviewAndRun(SyncAction action) {
        Show(action);
        host.whileShown.push_back([](formPreview& form) { ButtonOf(form, "btnRun")->click(); });
        host.PreviewShownPair();
    }
    void RealRun(SyncAction action) {
        Show(action);
        SyncEngine& engine = *host.syncEngine;
        engine.frame.InitSyncFiles();
        engine.pairRun.DoSyncFiles();
        engine.frame.FinishSyncFiles();
    }
    std::string Failures() {
        std::string failures;
        for (const std::string& line : SplitText(ReadFile(host.tmp / "state/Quillmar.log"), "\r\n")) {
            if (line.starts_with("Error: ") || line.find(" Failed: ") != std::string::npos)
                failures += line + "\n";
        }
        return failures;
    }
    // A name holding CR LF is split in two by the preview list, whose lines are the log's lines:
    // its lines would name other paths, so its entries are listed unchecked and nothing is run
    // for them.
    bool SplitByTheList() const { return n.find("\r\n") != std::string::npos; }
};

TEST_P(HostileRunBack, PublishPreviewRunsAsThePublish) {
    PreviewAndRun(SyncAction::Publish);
    if (SplitByTheList()) {
        EXPECT_EQ(ReadTree(dst), (Tree{{"keep/", ""}, {"keep/k", "k"}}));
        EXPECT_EQ(Failures(), "");
        return;
    }
    EXPECT_EQ(ReadTree(dst), ReadTree(src));
    EXPECT_EQ(Failures(), "");
}

TEST_P(HostileRunBack, RefreshPreviewRunsAsTheRefresh) {
    RealRun(SyncAction::Publish);
    MakeTree(dst, {{"keep/" + n, "extra file"}, {"gone/" + n + "/" + n, "extra deep"}});
    WriteFile(src + n, "top, changed");
    PreviewAndRun(SyncAction::Refresh);
    if (SplitByTheList()) {
        EXPECT_EQ(ReadFile(dst + "keep/" + n), "extra file");  // named wrongly, so left alone
        EXPECT_NE(ReadFile(dst + n), "top, changed");
        return;
    }
    EXPECT_EQ(ReadTree(dst), ReadTree(src));
    EXPECT_EQ(Failures(), "");
    EXPECT_EQ(host.trash.trashed.size(), 2u);
}

TEST_P(HostileRunBack, MovePreviewRunsAsTheMove) {
    const Tree original = ReadTree(src);
    PreviewAndRun(SyncAction::Move);
    if (SplitByTheList()) {
        EXPECT_EQ(ReadFile(src + n), "top");  // nothing moved under a wrong name
        EXPECT_EQ(ReadFile(src + deep), "deep");
        return;
    }
    EXPECT_EQ(ReadTree(dst), original);
    EXPECT_EQ(ReadTree(src), (Tree{{"inner/", ""}, {"inner/" + n + "/", ""}, {"keep/", ""}}));
    EXPECT_EQ(Failures(), "");
}

INSTANTIATE_TEST_SUITE_P(Names, HostileRunBack, ::testing::ValuesIn(HostileNameTable()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace quillmar::test
