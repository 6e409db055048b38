// Whole pair runs over real temporary trees: the trees they leave and the log they write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PairRunFixture.h"

namespace quillmar {
namespace {

using test::PairRunFixture;
using test::RunLog;
using test::Tree;
using test::Two;

constexpr long long kOld = 1600000000;  // target files are older than their sources
constexpr long long kNew = 1650000000;

// src holds a.txt, sub/b.txt and an empty folder; dst holds an older, different a.txt.
void MakeActionTrees(PairRunFixture& f) {
    test::MakeTree(
        f.root,
        {{"src/a.txt", "alpha"}, {"src/sub/b.txt", "bravo!"}, {"src/empty/", ""}, {"dst/a.txt", "old"}});
    test::SetMtime(f.root + "src/a.txt", kNew);
    test::SetMtime(f.root + "src/sub/b.txt", kNew);
    test::SetMtime(f.root + "dst/a.txt", kOld);
}

const Tree kSrcBefore = {{"a.txt", "alpha"}, {"empty/", ""}, {"sub/", ""}, {"sub/b.txt", "bravo!"}};
const Tree kDstBefore = {{"a.txt", "old"}};

struct ActionCase {
    const char* name;
    SyncAction action;
    bool preview;
    bool withTarget;
    // Entries with "S/" and "D/" standing for the source and target folders.
    std::vector<std::string> entries;
    std::string done;
    Tree src, dst;
    std::vector<std::string> checked;  // checked preview lines, same placeholders
};

// One pass over the text, so a root that itself holds "D/" is left alone.
std::string Expand(const std::string& text, const std::string& root) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] == 'S' || text[i] == 'D') && i + 1 < text.size() && text[i + 1] == '/') {
            out += root + (text[i] == 'S' ? "src/" : "dst/");
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class PairRunActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(PairRunActions, LeaveTheTreesAndTheLog) {
    const ActionCase& c = GetParam();
    PairRunFixture f;
    MakeActionTrees(f);
    std::string source = f.root + "src/";
    std::string target = c.withTarget ? f.root + "dst/" : "";
    f.Run(c.action, source, target, c.preview);

    std::vector<std::string> entries;
    for (const std::string& e : c.entries) entries.push_back(Expand(e, f.root));
    EXPECT_EQ(f.Log(), RunLog(c.action, source, target, entries, c.done));
    EXPECT_EQ(test::ReadTree(f.root + "src"), c.src);
    EXPECT_EQ(test::ReadTree(f.root + "dst"), c.dst);
    std::vector<std::string> checked;
    for (const std::string& e : c.checked) checked.push_back(Expand(e, f.root));
    EXPECT_EQ(f.CheckedLines(), checked);
    ASSERT_EQ(f.inputs.stored.size(), 1u);
    EXPECT_EQ(f.inputs.stored[0].source, source);
    EXPECT_EQ(f.inputs.stored[0].target, target);
    EXPECT_FALSE(f.state().stopRequested);
}

const std::vector<ActionCase> kActionCases = {
    {"Publish",
     SyncAction::Publish,
     false,
     true,
     {"Copied: sub/b.txt", "Updated: a.txt"},
     "11 bytes written in 2 Files, 0 Files deleted.",
     kSrcBefore,
     {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "bravo!"}},
     {}},
    {"PublishPreview",
     SyncAction::Publish,
     true,
     true,
     {"Copy: sub/b.txt", "Update: a.txt"},
     "0 bytes written in 1 File, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Copy: sub/b.txt", "Update: a.txt"}},
    {"Update",
     SyncAction::Update,
     false,
     true,
     {"Updated: a.txt"},
     "5 bytes written in 1 File, 0 Files deleted.",
     kSrcBefore,
     {{"a.txt", "alpha"}},
     {}},
    {"UpdatePreview",
     SyncAction::Update,
     true,
     true,
     {"Update: a.txt"},
     "0 bytes written in 1 File, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Update: a.txt"}},
    {"CopyNumbersATakenName",
     SyncAction::Copy,
     false,
     true,
     {Two("Copied: D/sub/b.txt", "From: S/sub/b.txt"), Two("Copied: D/a(1).txt", "From: S/a.txt")},
     "11 bytes written in 2 Files, 0 Files deleted.",
     kSrcBefore,
     {{"a.txt", "old"}, {"a(1).txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "bravo!"}},
     {}},
    {"CopyPreview",
     SyncAction::Copy,
     true,
     true,
     {Two("Copy: D/sub/b.txt", "From: S/sub/b.txt"), Two("Copy: D/a(1).txt", "From: S/a.txt")},
     "0 bytes written in 0 Files, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Copy: D/sub/b.txt", "Copy: D/a(1).txt"}},
    {"CopyReplace",
     SyncAction::CopyReplace,
     false,
     true,
     {Two("Copied: D/sub/b.txt", "From: S/sub/b.txt"), "Deleted: D/a.txt",
      Two("Copied: D/a.txt", "From: S/a.txt")},
     "11 bytes written in 2 Files, 1 File deleted.",
     kSrcBefore,
     {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "bravo!"}},
     {}},
    {"CopyReplacePreview",
     SyncAction::CopyReplace,
     true,
     true,
     {Two("Copy: D/sub/b.txt", "From: S/sub/b.txt"), "Delete: D/a.txt",
      Two("Copy: D/a.txt", "From: S/a.txt")},
     "0 bytes written in 0 Files, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Copy: D/sub/b.txt", "Delete: D/a.txt", "Copy: D/a.txt"}},
    {"MoveNumbersATakenName",
     SyncAction::Move,
     false,
     true,
     {Two("Moved: S/sub/b.txt", "To: D/sub/b.txt"), Two("Moved: S/a.txt", "To: D/a(1).txt")},
     "11 bytes written in 2 Files, 0 Files deleted.",
     {{"empty/", ""}, {"sub/", ""}},
     {{"a.txt", "old"}, {"a(1).txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "bravo!"}},
     {}},
    {"MovePreview",
     SyncAction::Move,
     true,
     true,
     {Two("Move: S/sub/b.txt", "To: D/sub/b.txt"), Two("Move: S/a.txt", "To: D/a(1).txt")},
     "0 bytes written in 0 Files, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Move: S/sub/b.txt", "Move: S/a.txt"}},
    {"MoveReplace",
     SyncAction::MoveReplace,
     false,
     true,
     {Two("Moved: S/sub/b.txt", "To: D/sub/b.txt"), "Deleted: D/a.txt", Two("Moved: S/a.txt", "To: D/a.txt")},
     "11 bytes written in 2 Files, 1 File deleted.",
     {{"empty/", ""}, {"sub/", ""}},
     {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "bravo!"}},
     {}},
    {"MoveReplacePreview",
     SyncAction::MoveReplace,
     true,
     true,
     {Two("Move: S/sub/b.txt", "To: D/sub/b.txt"), "Delete: D/a.txt", Two("Move: S/a.txt", "To: D/a.txt")},
     "0 bytes written in 0 Files, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Move: S/sub/b.txt", "Delete: D/a.txt", "Move: S/a.txt"}},
    {"Rename",
     SyncAction::Rename,
     false,
     true,
     {Two("Renamed: S/sub/b.txt", "To: D/sub/b.txt"), Two("Renamed: S/a.txt", "To: D/a(1).txt")},
     "0 bytes written in 0 Files, 0 Files deleted.",
     {{"empty/", ""}, {"sub/", ""}},
     {{"a.txt", "old"}, {"a(1).txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "bravo!"}},
     {}},
    {"RenamePreview",
     SyncAction::Rename,
     true,
     true,
     {Two("Rename: S/sub/b.txt", "To: D/sub/b.txt"), Two("Rename: S/a.txt", "To: D/a(1).txt")},
     "0 bytes written in 0 Files, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Rename: S/sub/b.txt", "Rename: S/a.txt"}},
    // Folders are handed over too, each before its contents; a file gone with its folder
    // is still logged and counted.
    {"DeleteWithoutTarget",
     SyncAction::Delete,
     false,
     false,
     {"Deleted: S/empty", "Deleted: S/sub", "Deleted: S/sub/b.txt", "Deleted: S/a.txt"},
     "0 bytes written in 0 Files, 4 Files deleted.",
     {},
     kDstBefore,
     {}},
    {"DeleteWithoutTargetPreview",
     SyncAction::Delete,
     true,
     false,
     {"Delete: S/empty", "Delete: S/sub", "Delete: S/sub/b.txt", "Delete: S/a.txt"},
     "0 bytes written in 0 Files, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Delete: S/empty", "Delete: S/sub", "Delete: S/sub/b.txt", "Delete: S/a.txt"}},
    {"DeleteWithTarget",
     SyncAction::Delete,
     false,
     true,
     {"Deleted: S/empty", "Deleted: S/sub", "Deleted: S/sub/b.txt", "Deleted: S/a.txt", "Deleted: D/a.txt"},
     "0 bytes written in 0 Files, 5 Files deleted.",
     {},
     {},
     {}},
    {"DeleteWithTargetPreview",
     SyncAction::Delete,
     true,
     true,
     {"Delete: S/empty", "Delete: S/sub", "Delete: S/sub/b.txt", "Delete: S/a.txt", "Delete: D/a.txt"},
     "0 bytes written in 0 Files, 0 Files deleted.",
     kSrcBefore,
     kDstBefore,
     {"Delete: S/empty", "Delete: S/sub", "Delete: S/sub/b.txt", "Delete: S/a.txt", "Delete: D/a.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Tree, PairRunActions, ::testing::ValuesIn(kActionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PairRunSync, RestoresTargetOnlyFilesAndFoldersToTheSource) {
    PairRunFixture f;
    test::MakeTree(
        f.root,
        {{"src/a.txt", "alpha"}, {"dst/only.txt", "only"}, {"dst/extra/", ""}, {"dst/deep/x.txt", "x"}});
    f.Run(SyncAction::Sync, f.root + "src/", f.root + "dst/");

    const std::string s = f.root + "src/", d = f.root + "dst/";
    EXPECT_EQ(f.Log(),
              RunLog(SyncAction::Sync, s, d,
                     {"Copied: a.txt", Two("Copied: " + s + "deep/x.txt", "From: " + d + "deep/x.txt"),
                      Two("Copied: " + s + "only.txt", "From: " + d + "only.txt")},
                     "10 bytes written in 3 Files, 0 Files deleted."));
    Tree both = {
        {"a.txt", "alpha"}, {"deep/", ""}, {"deep/x.txt", "x"}, {"extra/", ""}, {"only.txt", "only"}};
    EXPECT_EQ(test::ReadTree(s), both);
    EXPECT_EQ(test::ReadTree(d), both);
    EXPECT_EQ(f.view.texts[Label::Status], "");  // emptied by the end of the run
    EXPECT_TRUE(f.Showed(Label::Status, "Synchonizing..."));
    EXPECT_EQ(f.view.texts[Label::Copying], "3 Files Copied");
}

TEST(PairRunSync, PreviewListsTheRestoresAndCreatesNothing) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a.txt", "alpha"}, {"dst/only.txt", "only"}, {"dst/extra/", ""}});
    f.Run(SyncAction::Sync, f.root + "src/", f.root + "dst/", true);

    const std::string s = f.root + "src/", d = f.root + "dst/";
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Sync, s, d,
                              {"Copy: a.txt", Two("Copy: " + s + "only.txt", "From: " + d + "only.txt")},
                              "0 bytes written in 0 Files, 0 Files deleted."));
    EXPECT_EQ(f.CheckedLines(), (std::vector<std::string>{"Copy: a.txt", "Copy: " + s + "only.txt"}));
    EXPECT_EQ(test::ReadTree(s), (Tree{{"a.txt", "alpha"}}));
    EXPECT_TRUE(f.Showed(Label::Status, "Previewing folder..."));
}

// src: a.txt and keep/k.txt; dst: the same two, and extra files and folders.
void MakeRefreshTrees(PairRunFixture& f) {
    test::MakeTree(f.root, {{"src/a.txt", "alpha"},
                            {"src/keep/k.txt", "k"},
                            {"dst/a.txt", "alpha"},
                            {"dst/keep/k.txt", "k"},
                            {"dst/keep/x.txt", "x"},
                            {"dst/gone/g1.txt", "1"},
                            {"dst/gone/g2.txt", "2"},
                            {"dst/gone/inner/i.txt", "i"},
                            {"dst/ro.txt", "ro"},
                            {"dst/rodir/", ""},
                            {"dst/stray.txt", "s"}});
    for (const char* p : {"a.txt", "keep/k.txt"}) {
        test::SetMtime(f.root + "src/" + p, kNew);
        test::SetMtime(f.root + "dst/" + p, kNew);
    }
    ASSERT_EQ(chmod((f.root + "dst/ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod((f.root + "dst/rodir").c_str(), 0555), 0);
}

TEST(PairRunRefresh, RemovesExtraFilesAndFoldersCountingAGoneFoldersFilesWithoutEntries) {
    PairRunFixture f;
    MakeRefreshTrees(f);
    f.Run(SyncAction::Refresh, f.root + "src/", f.root + "dst/");

    const std::string s = f.root + "src/", d = f.root + "dst/";
    // gone/ counts once, and its three files count too as they are met, already gone;
    // gone/inner/ is neither logged nor counted. Read-only entries stay.
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Refresh, s, d,
                              {"Deleted: " + d + "gone", "Deleted: " + d + "keep/x.txt",
                               "File is Read-Only: " + d + "rodir", "File is Read-Only: " + d + "ro.txt",
                               "Deleted: " + d + "stray.txt"},
                              "0 bytes written in 0 Files, 6 Files deleted."));
    EXPECT_EQ(
        test::ReadTree(d),
        (Tree{{"a.txt", "alpha"}, {"keep/", ""}, {"keep/k.txt", "k"}, {"ro.txt", "ro"}, {"rodir/", ""}}));
    EXPECT_EQ(f.state().skippedBytes, 6);
    EXPECT_EQ(f.view.texts[Label::Copying], "6 Files Removed");
    EXPECT_TRUE(f.Showed(Label::Status, "Removing additional files from target folder..."));
}

TEST(PairRunRefresh, AnExtraDeletedForGoodSaysSoAndIsCountedApart) {
    PairRunFixture f;
    MakeRefreshTrees(f);
    f.trash.outcome = TrashOutcome::DeletedForGood;  // the mount has no trash
    f.Run(SyncAction::Refresh, f.root + "src/", f.root + "dst/");

    const std::string s = f.root + "src/", d = f.root + "dst/";
    const std::string forGood = "Deleted for Good (no trash): ";
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Refresh, s, d,
                              {forGood + d + "gone", forGood + d + "keep/x.txt", "File is Read-Only: " + d + "rodir",
                               "File is Read-Only: " + d + "ro.txt", forGood + d + "stray.txt"},
                              "0 bytes written in 0 Files, 6 Files deleted."));
    EXPECT_EQ(f.view.texts[Label::Copying], "6 Files Deleted for Good");
}

TEST(PairRunRefresh, PreviewChecksADeleteLineForEveryExtraEntryAndRemovesNothing) {
    PairRunFixture f;
    MakeRefreshTrees(f);
    Tree before = test::ReadTree(f.root + "dst");
    f.Run(SyncAction::Refresh, f.root + "src/", f.root + "dst/", true);

    const std::string d = f.root + "dst/";
    std::vector<std::string> deletes;
    for (const char* p : {"gone", "gone/inner", "gone/inner/i.txt", "gone/g1.txt", "gone/g2.txt",
                          "keep/x.txt", "rodir", "ro.txt", "stray.txt"})
        deletes.push_back("Delete: " + d + p);
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Refresh, f.root + "src/", d, deletes,
                              "0 bytes written in 0 Files, 0 Files deleted."));
    EXPECT_EQ(f.CheckedLines(), deletes);
    EXPECT_EQ(test::ReadTree(f.root + "dst"), before);
}

TEST(PairRunRefresh, TheExcludeTextHoldsForBothPassesAndTheHeaderShowsIt) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a.txt", "a"}, {"src/a.tmp", "t"}, {"dst/x.tmp", "x"}, {"dst/y.txt", "y"}});
    f.SetPair(SyncAction::Refresh, f.root + "src/", f.root + "dst/", "*.tmp", "Daily");
    f.Run();
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Refresh, f.root + "src/", f.root + "dst/",
                              {"Copied: a.txt", "Deleted: " + f.root + "dst/y.txt"},
                              "1 bytes written in 1 File, 1 File deleted.", "*.tmp", "Daily"));
    EXPECT_EQ(test::ReadTree(f.root + "dst"), (Tree{{"a.txt", "a"}, {"x.tmp", "x"}}));
    EXPECT_EQ(f.inputs.stored.at(0).exclude, "*.tmp");
    EXPECT_EQ(f.inputs.stored.at(0).description, "Daily");
}

TEST(PairRunRefresh, AFilePatternOrASourceWithoutSeparatorMakesNoRemovalPass) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a.doc", "a"}, {"src/b.txt", "b"}, {"dst/stray.doc", "s"}});
    f.Run(SyncAction::Refresh, f.root + "src/*.doc", f.root + "dst/");
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Refresh, f.root + "src/*.doc", f.root + "dst/", {"Copied: a.doc"},
                              "1 bytes written in 1 File, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(f.root + "dst"), (Tree{{"a.doc", "a"}, {"stray.doc", "s"}}));
}

}  // namespace
}  // namespace quillmar
