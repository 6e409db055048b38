#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "FileActions.h"
#include "SyncAction.h"

namespace quillmar {
namespace {

using test::GetMtime;
using test::ReadFile;
using test::ReadTree;
using test::SetMtime;
using test::WriteFile;
using Tree = std::map<std::string, std::string>;
using Line = test::RecordingPreviewList::Line;

constexpr long long kOld = 1600000000;
constexpr long long kNew = 1600000100;

constexpr SyncAction kCopy = SyncAction::Copy;
constexpr SyncAction kCopyReplace = SyncAction::CopyReplace;
constexpr SyncAction kMove = SyncAction::Move;
constexpr SyncAction kMoveReplace = SyncAction::MoveReplace;
constexpr SyncAction kRename = SyncAction::Rename;
constexpr SyncAction kDelete = SyncAction::Delete;

using test::ModeOf;

class DoActionTest : public ::testing::Test, public test::EngineFixture {
protected:
    std::string s = tmp / "s/";
    std::string t = tmp / "t/";

    DoActionTest() { test::MakeTree(tmp.path(), {{"s/", ""}, {"t/", ""}}); }

    void File(const std::string& path, const std::string& content, long long date) {
        WriteFile(path, content);
        SetMtime(path, date);
    }
    void Run(const std::string& source, const std::string& target, SyncAction action) {
        engine->actions.DoAction(source, target, false, action);
    }
    void StartPreview() {
        state().previewMode = true;
        state().copyVerb = "Copy: ";
        state().moveVerb = "Move: ";
        state().updateVerb = "Update: ";
        state().deleteVerb = "Delete: ";
        preview.CreatePreviewList();
    }
    std::vector<Line> Lines() const { return preview.current ? preview.current->lines : std::vector<Line>{}; }
};

TEST_F(DoActionTest, CopyTakesANewNameWhenTheTargetIsTakenAndDifferent) {
    File(s + "a.txt", "new", kOld);
    File(s + "same.txt", "same", kOld);
    File(t + "a.txt", "other", kOld);
    File(t + "same.txt", "same", kOld);
    File(s + "free.txt", "free", kOld);
    Run(s + "a.txt", t + "a.txt", kCopy);
    Run(s + "same.txt", t + "same.txt", kCopy);
    Run(s + "free.txt", t + "free.txt", kCopy);
    Run(s + "missing.txt", t + "missing.txt", kCopy);
    EXPECT_EQ(ReadTree(t),
              (Tree{{"a.txt", "other"}, {"a(1).txt", "new"}, {"same.txt", "same"}, {"free.txt", "free"}}));
    EXPECT_EQ(Log(), "Copied: " + t + "a(1).txt\r\nFrom: " + s + "a.txt\r\nCopied: " + t +
                         "free.txt\r\nFrom: " + s + "free.txt\r\n");
    EXPECT_EQ(state().writtenCount, 2);
    EXPECT_EQ(state().writtenBytes, 7);
    EXPECT_EQ(state().skippedBytes, 4);
    EXPECT_EQ(GetMtime(t + "a(1).txt"), kOld);
}

TEST_F(DoActionTest, CopyReplaceRespectsTheReadOnlyRule) {
    File(s + "a", "new", kNew);
    File(t + "a", "old", kOld);
    ::chmod((t + "a").c_str(), 0444);
    Run(s + "a", t + "a", kCopyReplace);
    EXPECT_EQ(ReadFile(t + "a"), "old");
    EXPECT_EQ(Log(), "File is Read-Only: " + t + "a\r\n");

    inputs.readOnly = 1;
    Run(s + "a", t + "a", kCopyReplace);
    EXPECT_EQ(ReadFile(t + "a"), "new");
    EXPECT_EQ(trash.trashed, std::vector<std::string>{t + "a"});
    EXPECT_EQ(Log(), "File is Read-Only: " + t + "a\r\nDeleted: " + t + "a\r\nCopied: " + t +
                         "a\r\nFrom: " + s + "a\r\n");
    EXPECT_EQ(state().deletedCount, 1);

    // Identical now: nothing more happens. A later target is left alone too.
    Run(s + "a", t + "a", kCopyReplace);
    SetMtime(t + "a", kNew + 1);
    WriteFile(s + "a", "changed");
    SetMtime(s + "a", kNew);
    Run(s + "a", t + "a", kCopyReplace);
    EXPECT_EQ(ReadFile(t + "a"), "new");
    EXPECT_EQ(state().writtenCount, 1);
}

TEST_F(DoActionTest, CopyReplaceNeverTakesTheOldTargetForTheCopy) {
    File(s + "a", "new", kNew);
    File(t + "a", "old", kOld);
    WriteFile(tmp / "trash", "a file where the trash folder should be");
    fs.Add({FsOp::Open, ENOSPC, "/t/", 0});
    Run(s + "a", t + "a", kCopyReplace);
    EXPECT_EQ(ReadFile(t + "a"), "old");
    EXPECT_EQ(Log(), "Delete Failed: " + t + "a\r\nCopy Failed: " + t + "a\r\nFrom: " + s + "a\r\n");
    EXPECT_EQ(state().writtenCount, 0);
}

TEST_F(DoActionTest, CopyReplacePreviewListsTheDeletionAndTheCopy) {
    StartPreview();
    File(s + "a", "new", kNew);
    File(t + "a", "old", kOld);
    Run(s + "a", t + "a", kCopyReplace);
    EXPECT_EQ(Lines(),
              (std::vector<Line>{
                  {"Delete: " + t + "a", true}, {"Copy: " + t + "a", true}, {"From: " + s + "a", false}}));
    EXPECT_EQ(ReadFile(t + "a"), "old");
}

TEST_F(DoActionTest, MoveOfAnIdenticalFileDeletesTheSource) {
    File(s + "a", "same", kOld);
    File(t + "a", "same", kOld);
    ::chmod((s + "a").c_str(), 0444);  // read-only does not matter here

    StartPreview();
    Run(s + "a", t + "a", kMove);
    EXPECT_EQ(Lines(), (std::vector<Line>{{"Move: " + s + "a", true}, {"To: " + t + "a(1)", false}}));
    EXPECT_EQ(ReadTree(s), (Tree{{"a", "same"}}));

    state().previewMode = false;
    state().deleteVerb = "Deleted: ";
    Run(s + "a", t + "a", kMove);
    EXPECT_EQ(ReadTree(s), Tree{});
    EXPECT_EQ(trash.trashed, std::vector<std::string>{s + "a"});
    EXPECT_NE(Log().find("\r\nDeleted: " + s + "a\r\n"), std::string::npos) << Log();
    EXPECT_EQ(state().deletedCount, 1);
}

TEST_F(DoActionTest, MoveOfADifferentFileTakesAFreeNameAndCountsItsSize) {
    File(s + "a", "moved", kOld);
    File(t + "a", "other", kNew);
    Run(s + "a", t + "a", kMove);
    EXPECT_EQ(ReadTree(t), (Tree{{"a", "other"}, {"a(1)", "moved"}}));
    EXPECT_EQ(Log(), "Moved: " + s + "a\r\nTo: " + t + "a(1)\r\n");
    EXPECT_EQ(state().writtenCount, 1);
    EXPECT_EQ(state().writtenBytes, 5);
}

TEST_F(DoActionTest, MoveOfAReadOnlySource) {
    File(s + "a", "ro", kOld);
    ::chmod((s + "a").c_str(), 0444);
    Run(s + "a", t + "a", kMove);
    EXPECT_EQ(Log(), "File is Read-Only: " + s + "a\r\n");
    inputs.readOnly = 1;
    Run(s + "a", t + "a", kMove);
    EXPECT_EQ(ReadTree(t), (Tree{{"a", "ro"}}));
    EXPECT_EQ(ModeOf(t + "a"), 0444u) << "the moved file stays read-only";
}

TEST_F(DoActionTest, MoveReplaceWithANewerTargetSaysSoInBothRuns) {
    inputs.updateByDate = 1;
    File(s + "a", "older", kOld);
    File(t + "a", "newer", kNew);
    std::string newer = "Newer: " + t + "a\r\nThan: " + s + "a\r\n";
    Run(s + "a", t + "a", kMoveReplace);
    EXPECT_EQ(Log(), newer);
    StartPreview();
    Run(s + "a", t + "a", kMoveReplace);
    EXPECT_EQ(Log(), newer + newer);
    EXPECT_EQ(Lines(), (std::vector<Line>{{"Newer: " + t + "a", false}, {"Than: " + s + "a", false}}));
    EXPECT_EQ(ReadTree(tmp / ""), (Tree{{"s/", ""},
                                        {"s/a", "older"},
                                        {"t/", ""},
                                        {"t/a", "newer"},
                                        {"state/", ""},
                                        {"state/Quillmar.log", newer + newer}}));
}

TEST_F(DoActionTest, MoveReplaceDeletesTheTargetThenMoves) {
    File(s + "a", "mine", kNew);
    File(t + "a", "theirs", kOld);
    Run(s + "a", t + "a", kMoveReplace);
    EXPECT_EQ(ReadTree(t), (Tree{{"a", "mine"}}));
    EXPECT_EQ(Log(), "Deleted: " + t + "a\r\nMoved: " + s + "a\r\nTo: " + t + "a\r\n");
}

TEST_F(DoActionTest, MoveReplaceMovesNothingOntoATargetItCouldNotDelete) {
    File(s + "a", "mine", kNew);
    File(t + "a", "theirs", kOld);
    WriteFile(tmp / "trash", "a file where the trash folder should be");
    Run(s + "a", t + "a", kMoveReplace);
    EXPECT_EQ(ReadFile(t + "a"), "theirs");
    EXPECT_EQ(ReadFile(s + "a"), "mine");
    EXPECT_EQ(Log(), "Delete Failed: " + t + "a\r\n");
    EXPECT_EQ(state().failedEntries, 1);
}

TEST_F(DoActionTest, DeleteOfFoldersFilesAndMissingPaths) {
    test::MakeTree(tmp.path(), {{"s/dir/inner", "x"}, {"s/bare/", ""}, {"s/file", "f"}});
    Run(s + "dir/", "", kDelete);
    Run(s + "bare", "", kDelete);  // a folder as the preview lists it, without its separator
    Run(s + "file", "", kDelete);
    Run(s + "gone", "", kDelete);
    Run(s + "gone/", "", kDelete);
    EXPECT_EQ(ReadTree(s), Tree{});
    EXPECT_EQ(trash.trashed, (std::vector<std::string>{s + "dir", s + "bare", s + "file"}));
    EXPECT_EQ(Log(), "Deleted: " + s + "dir\r\nDeleted: " + s + "bare\r\nDeleted: " + s +
                         "file\r\nDeleted: " + s + "gone\r\nDeleted: " + s + "gone\r\n");
    EXPECT_EQ(state().deletedCount, 5);
}

TEST_F(DoActionTest, DeletePreviewAndReadOnly) {
    test::MakeTree(tmp.path(), {{"s/dir/", ""}, {"s/ro", "r"}});
    ::chmod((s + "ro").c_str(), 0444);
    StartPreview();
    Run(s + "dir/", "", kDelete);
    Run(s + "gone", "", kDelete);
    EXPECT_EQ(Lines(), (std::vector<Line>{{"Delete: " + s + "dir", true}, {"Delete: " + s + "gone", false}}));
    state().previewMode = false;
    state().deleteVerb = "Deleted: ";
    Run(s + "ro", "", kDelete);
    EXPECT_EQ(ReadFile(s + "ro"), "r");
    inputs.readOnly = 1;
    Run(s + "ro", "", kDelete);
    EXPECT_EQ(ReadTree(s), (Tree{{"dir/", ""}}));
    EXPECT_NE(Log().find("File is Read-Only: " + s + "ro\r\nDeleted: " + s + "ro\r\n"), std::string::npos)
        << Log();
}

TEST_F(DoActionTest, RenameOntoATakenName) {
    File(s + "a.txt", "a", kOld);
    File(s + "b.txt", "b", kOld);
    Run(s + "a.txt", s + "b.txt", kRename);
    EXPECT_EQ(ReadTree(s), (Tree{{"b.txt", "b"}, {"b(1).txt", "a"}}));
    EXPECT_EQ(Log(), "Renamed: " + s + "a.txt\r\nTo: " + s + "b(1).txt\r\n");
    EXPECT_EQ(state().writtenCount, 0);
}

TEST_F(DoActionTest, WithoutAnActionTheSelectedOneRuns) {
    File(s + "a", "x", kOld);
    // Nothing selected, and numbers that are no action, do nothing.
    for (int outside : {-1, 10, -2}) {
        inputs.action = outside;
        engine->actions.DoAction(s + "a", t + "a", false);
    }
    EXPECT_EQ(ReadTree(t), Tree{});
    EXPECT_EQ(Log(), "");

    inputs.action = ActionNumber(kCopy);
    engine->actions.DoAction(s + "a", t + "a", false);
    EXPECT_EQ(ReadTree(t), (Tree{{"a", "x"}}));
}

TEST_F(DoActionTest, SynchronisingActionsUpdateTheFile) {
    state().sourceFolder = s;
    state().targetFolder = t;
    File(s + "a", "x", kOld);
    Run(s + "a", t + "a", SyncAction::Refresh);
    EXPECT_EQ(ReadTree(t), (Tree{{"a", "x"}}));
    EXPECT_EQ(Log(), "Copied: a\r\n");
}

}  // namespace
}  // namespace quillmar
