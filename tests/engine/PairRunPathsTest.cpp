// What a pair's source and target mean (folder, folder into folder, file pattern, single
// file), the checks that refuse a pair, the display of the main pass, and stopping.
#include <gtest/gtest.h>

#include "PairRunFixture.h"

namespace quillmar {
namespace {

using test::PairRunFixture;
using test::RunLog;
using test::Tree;
using test::Two;

TEST(PairRunChecks, AValidationErrorLeavesAFourPartLog) {
    PairRunFixture f;
    f.Run(SyncAction::Publish, f.root + "src/", "");
    EXPECT_EQ(f.Log(), "Quillmar 0.1 - Started at " + test::kFakeNow +
                           "\r\n\r\n"
                           "\r\nAction: Publish \r\nSource: " +
                           f.root +
                           "src/\r\n\r\n"
                           "Error: Enter source and target files.\r\n"
                           "\r\nDone.  0 bytes written in 0 Files, 0 Files deleted. " +
                           test::kFakeNow + "\r\n\r\n");
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].text, "Enter source and target files.");
    EXPECT_EQ(f.view.texts[Label::Copying], "View Log - 1 Error");
}

struct RefusalCase {
    const char* name;
    SyncAction action;
    std::string source, target;  // "R/" stands for the test's folder
    std::string message;
    bool stops;
};

std::string WithRoot(std::string text, const std::string& root) {
    for (std::size_t at = 0; (at = text.find("R/", at)) != std::string::npos; at += root.size())
        text.replace(at, 2, root);
    return text;
}

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class PairRunRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PairRunRefusals, LogTheErrorTouchNothingAndStoreNothing) {
    const RefusalCase& c = GetParam();
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "real");
        PairRunFixture f;
        test::MakeTree(f.root, {{"src/a.txt", "a"},
                                {"src/sub/b.txt", "b"},
                                {"data/x.txt", "x"},
                                {"dst/inner/c.txt", "c"},
                                {"srclink@", "src"},
                                {"sublink@", "src/sub"},
                                {"innerlink@", "dst/inner"},
                                {"alink@", "src/a.txt"}});
        Tree before = f.TreeWithoutLog();
        std::string source = WithRoot(c.source, f.root), target = WithRoot(c.target, f.root);
        f.SetPair(c.action, source, target);
        f.state().previewMode = preview;
        f.engine->frame.InitSyncFiles();
        f.engine->pairRun.DoSyncFiles();
        EXPECT_EQ(f.state().stopRequested, c.stops);
        f.engine->frame.FinishSyncFiles();

        std::string message = WithRoot(c.message, f.root);
        EXPECT_EQ(f.Log(), RunLog(c.action, source, target, {"Error: " + message},
                                  "0 bytes written in 0 Files, 0 Files deleted."));
        ASSERT_EQ(f.dialogs.messages.size(), 1u);
        EXPECT_EQ(f.dialogs.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(f.dialogs.messages[0].title, "Quillmar");
        EXPECT_EQ(f.dialogs.messages[0].text, message);
        EXPECT_TRUE(f.inputs.stored.empty());
        EXPECT_EQ(f.TreeWithoutLog(), before);
    }
}

const std::vector<RefusalCase> kRefusals = {
    {"EmptySource", SyncAction::Publish, "", "R/dst/", "Enter source and target files.", true},
    {"EmptyTarget", SyncAction::Sync, "R/src/", "", "Enter source and target files.", true},
    {"DeleteWithoutSource", SyncAction::Delete, "", "R/dst/", "Enter source and target files.", true},
    {"SameIgnoringCase", SyncAction::Publish, "R/src/", "R/SRC/", "Source and target are the same.", true},
    // The folders below are one or nested only once the texts are read as paths, or by the
    // objects they name: only this pair is refused, a batch goes on.
    {"SameAfterTheSeparator", SyncAction::Refresh, "R/src/", "R/src", "Source and target are the same.",
     false},
    {"SameAfterDotDot", SyncAction::Move, "R/src/", "R/src/sub/../", "Source and target are the same.", false},
    {"PatternInItsOwnFolder", SyncAction::Move, "R/src/*.txt", "R/./src", "Source and target are the same.",
     false},
    {"SingleFileOntoItsOwnFolder", SyncAction::Move, "R/src/a.txt", "R/src/",
     "Source and target are the same.", false},
    {"TargetInsideSource", SyncAction::Publish, "R/src/", "R/src/sub/", "Source and target folders overlap.",
     false},
    {"SourceInsideTarget", SyncAction::Refresh, "R/src/sub/", "R/src/", "Source and target folders overlap.",
     false},
    // Folder into folder would make R/data/backup/data/ inside its own source: refused before
    // that folder is created.
    {"FolderIntoItsOwnSubfolder", SyncAction::Publish, "R/data", "R/data/backup",
     "Source and target folders overlap.", false},
    {"FolderIntoItsParent", SyncAction::Publish, "R/data", "R/.", "Source and target are the same.", false},
    {"FileOntoItselfThroughItsFolder", SyncAction::Move, "R/src/a.txt", "R/src",
     "Source and target are the same.", false},
    {"TargetLinkedToSource", SyncAction::Move, "R/src/", "R/srclink/", "Source and target are the same.", false},
    {"TargetLinkedToSourceNoSeparator", SyncAction::MoveReplace, "R/src/", "R/srclink",
     "Source and target are the same.", false},
    {"TargetLinkedInsideSource", SyncAction::Refresh, "R/src/", "R/sublink/", "Source and target folders overlap.",
     false},
    {"SourceLinkedInsideTarget", SyncAction::Refresh, "R/innerlink/", "R/dst/", "Source and target folders overlap.",
     false},
    {"FolderIntoALinkToItself", SyncAction::Publish, "R/src", "R/srclink", "Source and target folders overlap.",
     false},
    {"SingleFileOntoItselfThroughALink", SyncAction::Move, "R/src/a.txt", "R/srclink/",
     "Source and target are the same.", false},
    {"SingleFileOntoALinkToItself", SyncAction::Publish, "R/src/a.txt", "R/alink", "Source and target are the same.",
     false},
    {"MissingSourceFolder", SyncAction::Sync, "R/nosrc/", "R/dst/", "R/nosrc/ does not exist.", false},
    {"MissingSourceFolderOfAPattern", SyncAction::Delete, "R/nosrc/*.txt", "", "R/nosrc/ does not exist.", false},
    {"MissingTargetFolder", SyncAction::Publish, "R/src/", "R/nope/deeper", "R/nope/ does not exist.", true},
    {"MissingTargetOfAPattern", SyncAction::Publish, "R/src/*.txt", "R/nope/", "R/nope/ does not exist.",
     true},
    // A batch goes on after this one.
    {"SingleFileIntoAMissingFolder", SyncAction::Publish, "R/src/a.txt", "R/nope/", "R/nope/ does not exist.",
     false},
};

INSTANTIATE_TEST_SUITE_P(Checks, PairRunRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PairRunFolders, AFolderWithoutSeparatorWorksOnTheSameNamedTargetFolderWithoutExtraPass) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"Data/x.txt", "x"}, {"Data/in/y.txt", "y"}, {"backup/Data/extra.txt", "e"}});
    f.Run(SyncAction::Refresh, f.root + "Data", f.root + "backup");
    EXPECT_EQ(f.Log(),
              RunLog(SyncAction::Refresh, f.root + "Data", f.root + "backup",
                     {"Copied: in/y.txt", "Copied: x.txt"}, "2 bytes written in 2 Files, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(f.root + "backup"), (Tree{{"Data/", ""},
                                                       {"Data/extra.txt", "e"},
                                                       {"Data/in/", ""},
                                                       {"Data/in/y.txt", "y"},
                                                       {"Data/x.txt", "x"}}));
    EXPECT_EQ(f.state().sourceFolder, f.root + "Data/");
    EXPECT_EQ(f.state().targetFolder, f.root + "backup/Data/");
    EXPECT_EQ(f.inputs.stored.at(0).source, f.root + "Data");
    EXPECT_EQ(f.inputs.stored.at(0).target, f.root + "backup");
}

TEST(PairRunFolders, ARealRunCreatesTheNewTargetFolderAndAPreviewEndsWithItsError) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"Data/x.txt", "x"}, {"backup/", ""}});
    f.Run(SyncAction::Publish, f.root + "Data", f.root + "backup", true);
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Publish, f.root + "Data", f.root + "backup",
                              {"Error: " + f.root + "backup/Data/ does not exist."},
                              "0 bytes written in 0 Files, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(f.root + "backup"), Tree{});
    EXPECT_TRUE(f.inputs.stored.empty());

    f.Run(SyncAction::Publish, f.root + "Data", f.root + "backup");
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Publish, f.root + "Data", f.root + "backup", {"Copied: x.txt"},
                              "1 bytes written in 1 File, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(f.root + "backup"), (Tree{{"Data/", ""}, {"Data/x.txt", "x"}}));
}

TEST(PairRunFolders, AMissingTargetWithoutSeparatorIsCutToItsFolder) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a.txt", "a"}, {"dst/", ""}});
    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/New");
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Publish, f.root + "src/", f.root + "dst/New", {"Copied: a.txt"},
                              "1 bytes written in 1 File, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(f.root + "dst"), (Tree{{"a.txt", "a"}}));
    EXPECT_EQ(f.inputs.stored.at(0).target, f.root + "dst/New");
}

TEST(PairRunFolders, DeleteOfAFolderWithoutSeparatorAndNoTargetDeletesItsContents) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a.txt", "a"}, {"data/", ""}});
    f.Run(SyncAction::Delete, f.root + "src", "");
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Delete, f.root + "src", "", {"Deleted: " + f.root + "src/a.txt"},
                              "0 bytes written in 0 Files, 1 File deleted."));
    EXPECT_EQ(f.TreeWithoutLog(),
              (Tree{{"data/", ""}, {"src/", ""}, {"trash/", ""}, {"trash/1-a.txt", "a"}}));
}

TEST(PairRunSingleFile, TargetFormsGiveTheFileItsPlace) {
    struct Case {
        const char* target;
        std::vector<std::string> entries;  // "R/" for the test's folder
        Tree out;
    };
    for (const Case& c : std::vector<Case>{
             {"R/out", {"Copied: a.txt"}, {{"a.txt", "alpha"}}},
             {"R/out/", {"Copied: a.txt"}, {{"a.txt", "alpha"}}},
             {"R/out/b.txt", {Two("Copied: b.txt", "From: a.txt")}, {{"b.txt", "alpha"}}},
         }) {
        SCOPED_TRACE(c.target);
        PairRunFixture f;
        test::MakeTree(f.root, {{"src/a.txt", "alpha"}, {"out/", ""}});
        std::string target = WithRoot(c.target, f.root);
        f.Run(SyncAction::Publish, f.root + "src/a.txt", target);
        std::vector<std::string> entries;
        for (const std::string& e : c.entries) entries.push_back(WithRoot(e, f.root));
        EXPECT_EQ(f.Log(), RunLog(SyncAction::Publish, f.root + "src/a.txt", target, entries,
                                  "5 bytes written in 1 File, 0 Files deleted."));
        EXPECT_EQ(test::ReadTree(f.root + "out"), c.out);
        EXPECT_EQ(f.view.texts[Label::TotalFiles], "1 File");
        EXPECT_EQ(f.view.bars[Bar::Total], f.view.barBoxWidth);
        EXPECT_EQ(f.inputs.stored.size(), 1u);
    }
}

TEST(PairRunMainPass, RefreshesTheDisplayAtMostEvery30MsAndAlwaysForTheLastEntry) {
    PairRunFixture f;
    std::vector<test::TreeItem> items;
    for (char c = 'a'; c <= 'j'; ++c) items.push_back({std::string("src/") + c + ".txt", "x"});
    items.push_back({"dst/", ""});
    test::MakeTree(f.root, items);
    f.view.barBoxWidth = 4;
    f.clock.autoAdvanceMs = 10;  // each entry's tick is 10 ms after the one before
    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/", true);

    EXPECT_EQ(
        f.view.history[Label::TotalFiles],
        (std::vector<std::string>{"1 of 10 Files", "4 of 10 Files", "7 of 10 Files", "10 of 10 Files"}));
    // 4 x 1/10 rounds to 0, the bar's width already; then 2, 3, 4; and full width at the end.
    EXPECT_EQ(f.view.barHistory[Bar::Total], (std::vector<int>{2, 3, 4, 4}));
}

TEST(PairRunMainPass, PumpsOnTheDisplayTicksOnlyAndASingleFilePumpsOnce) {
    PairRunFixture f;
    std::vector<test::TreeItem> items;
    for (char c = 'a'; c <= 'j'; ++c) items.push_back({std::string("src/") + c + ".txt", "x"});
    items.push_back({"dst/", ""});
    test::MakeTree(f.root, items);
    f.clock.autoAdvanceMs = 10;
    std::vector<std::string> shownAtPump;
    f.pump.onPump = [&] { shownAtPump.push_back(f.view.texts[Label::TotalFiles]); };
    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/");
    // The list's folders pump once each; then only the refreshes of the pass, no file's own.
    std::vector<std::string> passPumps(shownAtPump.end() - 4, shownAtPump.end());
    EXPECT_EQ(passPumps, (std::vector<std::string>{"1 of 10 Files", "4 of 10 Files", "7 of 10 Files",
                                                   "10 of 10 Files"}));
    EXPECT_EQ(test::ReadTree(f.root + "dst").size(), 10u);

    const int before = f.pump.pumps;
    f.Run(SyncAction::Publish, f.root + "src/a.txt", f.root + "dst/");
    EXPECT_EQ(f.pump.pumps - before, 1) << "a file on its own lets events through once";
}

TEST(PairRunMainPass, TheByteLabelsChangeOnlyWithTheirTextAndEveryRunShowsItsOwn) {
    PairRunFixture f;
    // 1,100 bytes and then 10 bytes at a time: the skipped total reads 1.1KB all along.
    test::MakeTree(f.root, {{"src/a", std::string(1100, 'a')},
                            {"src/b", "0123456789"},
                            {"src/c", "0123456789"},
                            {"src/d", "0123456789"},
                            {"dst/", ""}});
    for (const char* name : {"a", "b", "c", "d"}) test::SetMtime(f.root + "src/" + name, 1600000000);
    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/");
    EXPECT_EQ(f.view.history[Label::Write], (std::vector<std::string>{"1.1KB"}));
    f.view.history.clear();

    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/");
    EXPECT_EQ(f.view.history[Label::Skip], (std::vector<std::string>{"1.1KB"}));
    EXPECT_EQ(f.view.texts[Label::Skip], "1.1KB");
    f.view.history.clear();

    // A new run shows its first count again, though the text is the one the last run ended with.
    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/");
    EXPECT_EQ(f.view.history[Label::Skip], (std::vector<std::string>{"1.1KB"}));
    EXPECT_EQ(f.view.texts[Label::Skip], "1.1KB");
}

TEST(PairRunMainPass, AStopDuringSyncEndsThePassSkipsTheRestoreAndStillStoresThePair) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a.txt", "a"},
                            {"src/b.txt", "b"},
                            {"src/c.txt", "c"},
                            {"dst/b.txt", "b"},
                            {"dst/only.txt", "o"}});
    test::SetMtime(f.root + "src/b.txt", 1600000000);
    test::SetMtime(f.root + "dst/b.txt", 1600000000);
    f.clock.autoAdvanceMs = 30;
    // Escape pressed while the second entry is shown.
    f.pump.onPump = [&] {
        if (f.view.texts[Label::TotalFiles] == "2 of 3 Files") f.state().stopRequested = true;
    };
    f.Run(SyncAction::Sync, f.root + "src/", f.root + "dst/");

    EXPECT_EQ(f.Log(), RunLog(SyncAction::Sync, f.root + "src/", f.root + "dst/", {"Copied: a.txt"},
                              "1 bytes written in 1 File, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(f.root + "dst"), (Tree{{"a.txt", "a"}, {"b.txt", "b"}, {"only.txt", "o"}}));
    EXPECT_EQ(test::ReadTree(f.root + "src"), (Tree{{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}}));
    EXPECT_EQ(f.inputs.stored.size(), 1u);
    EXPECT_FALSE(f.Showed(Label::Status, "Synchonizing..."));
}

TEST(PairRunRefresh, AnUnreadableSourceFolderRemovesNothingAndTheRunGoesOn) {
    PairRunFixture f;
    test::MakeTree(
        f.root,
        {{"src/a.txt", "a"}, {"src/locked/l.txt", "l"}, {"dst/locked/l.txt", "l"}, {"dst/stray.txt", "s"}});
    f.fs.Add({FsOp::List, EACCES, "src/locked", 0});
    f.Run(SyncAction::Refresh, f.root + "src/", f.root + "dst/");

    EXPECT_EQ(f.Log(), RunLog(SyncAction::Refresh, f.root + "src/", f.root + "dst/",
                              {"Copied: a.txt", "Error: Some folders of " + f.root + "src/ could not be read (" +
                                                    f.root + "src/locked/); no files were removed from " +
                                                    f.root + "dst/."},
                              "1 bytes written in 1 File, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(f.root + "dst"),
              (Tree{{"a.txt", "a"}, {"locked/", ""}, {"locked/l.txt", "l"}, {"stray.txt", "s"}}));
    EXPECT_FALSE(f.state().stopRequested);
    EXPECT_EQ(f.inputs.stored.size(), 1u);
}

TEST(PairRunRefresh, APreviewIntoANamedFolderNotMadeYetListsItsCopiesAndMakesNothing) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"Docs/a.txt", "a"}, {"T/other/keep.txt", "k"}});
    Tree before = f.TreeWithoutLog();
    f.Run(SyncAction::Refresh, f.root + "Docs/", f.root + "T/Docs-mirror", true);
    EXPECT_EQ(f.CheckedLines(), (std::vector<std::string>{"Copy: a.txt"}));
    EXPECT_EQ(f.TreeWithoutLog(), before);
}

TEST(PairRunDelete, ThePreviewKeepsTheFoldersThatHoldExcludedEntries) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"S/box/inner/y.keep", "y"}, {"S/box/z.txt", "z"}, {"S/gone/w.txt", "w"}});
    f.Run(SyncAction::Delete, f.root + "S/", "", true, "*.keep");
    const std::string s = f.root + "S/";
    EXPECT_EQ(f.CheckedLines(),
              (std::vector<std::string>{"Delete: " + s + "box/z.txt", "Delete: " + s + "gone",
                                        "Delete: " + s + "gone/w.txt"}));
}

TEST(PairRunRefresh, AMissingSourceFolderRemovesNothing) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"dst/keep.txt", "k"}});
    f.Run(SyncAction::Refresh, f.root + "nosrc/", f.root + "dst/");
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Refresh, f.root + "nosrc/", f.root + "dst/",
                              {"Error: " + f.root + "nosrc/ does not exist."},
                              "0 bytes written in 0 Files, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(f.root + "dst"), (Tree{{"keep.txt", "k"}}));
}

}  // namespace
}  // namespace quillmar
