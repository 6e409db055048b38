// Entries of the action log that the other tests do not meet: the failure entries of the
// direct actions and of the removal pass, the unchecked notes of a preview, and a log that
// cannot be written at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FileActions.h"
#include "PairRunFixture.h"

namespace quillmar {
namespace {

using Line = test::RecordingPreviewList::Line;
using test::PairRunFixture;
using test::RunLog;
using test::Tree;
using test::Two;

struct FailureCase {
    const char* name;
    SyncAction action;
    test::Fault fault;
    // With "S/" for the source folder and "D/" for the target folder.
    std::string entry;
};

// One pass over the text, so a folder name that itself holds "D/" is left alone.
std::string Expand(const std::string& text, const std::string& s, const std::string& d) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] == 'S' || text[i] == 'D') && i + 1 < text.size() && text[i + 1] == '/') {
            out += text[i] == 'S' ? s : d;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(LogEntries, FailedCopyMoveAndRenameNameBothPaths) {
    const std::vector<FailureCase> cases = {
        {"copy",
         SyncAction::Copy,
         {FsOp::Open, ENOSPC, "/dst/", 0},
         "Copy Failed: D/file.txt\r\nFrom: S/file.txt"},
        {"move",
         SyncAction::Move,
         {FsOp::Rename, EIO, "/src/file.txt", 0},
         "Move Failed: S/file.txt\r\nTo: D/file.txt"},
        {"move-replace",
         SyncAction::MoveReplace,
         {FsOp::Rename, EIO, "/src/file.txt", 0},
         "Move Failed: S/file.txt\r\nTo: D/file.txt"},
        {"rename",
         SyncAction::Rename,
         {FsOp::Rename, EIO, "/src/file.txt", 0},
         "Rename Failed: S/file.txt\r\nTo: D/file.txt"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::EngineFixture f;
        const std::string s = f.tmp / "src/", d = f.tmp / "dst/";
        test::MakeTree(f.tmp.path(), {{"src/file.txt", "bytes"}, {"dst/", ""}});
        f.fs.Add(c.fault);
        testing::internal::CaptureStderr();
        f.engine->actions.DoAction(s + "file.txt", d + "file.txt", false, c.action);
        const std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_EQ(f.Log(), Expand(c.entry, s, d) + "\r\n");
        EXPECT_EQ(test::ReadTree(f.tmp / "src"), (Tree{{"file.txt", "bytes"}}));
        EXPECT_EQ(test::ReadTree(d), Tree{});
        EXPECT_EQ(f.state().writtenCount, 0);
        EXPECT_EQ(f.state().writtenBytes, 0);
        EXPECT_EQ(f.state().failedEntries, 1);
        // The reason goes to standard error; the log keeps its own entry.
        EXPECT_NE(errors.find(std::error_code(c.fault.error, std::generic_category()).message()),
                  std::string::npos)
            << errors;
    }
}

TEST(LogEntries, FailedRemovalsOfTheRefreshPassAreCheckedAndNotCounted) {
    PairRunFixture f;
    test::MakeTree(f.root,
                   {{"src/a.txt", "a"}, {"dst/a.txt", "a"}, {"dst/extra/x", "x"}, {"dst/stray", "s"}});
    test::SetMtime(f.root + "src/a.txt", 1600000000);
    test::SetMtime(f.root + "dst/a.txt", 1600000000);
    test::WriteFile(f.tmp / "trash", "a file where the trash folder should be");
    testing::internal::CaptureStderr();
    f.Run(SyncAction::Refresh, f.root + "src/", f.root + "dst/");
    testing::internal::GetCapturedStderr();

    const std::string d = f.root + "dst/";
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Refresh, f.root + "src/", d,
                              {"Delete Failed: " + d + "extra", "Delete Failed: " + d + "extra/x",
                               "Delete Failed: " + d + "stray"},
                              "0 bytes written in 0 Files, 0 Files deleted."));
    EXPECT_EQ(test::ReadTree(d), (Tree{{"a.txt", "a"}, {"extra/", ""}, {"extra/x", "x"}, {"stray", "s"}}));
    EXPECT_EQ(f.state().failedEntries, 3);
    EXPECT_EQ(f.view.texts[Label::Copying], "View Log - 3 Errors");
}

TEST(LogEntries, APreviewListsRefusalsAndErrorsUnchecked) {
    test::EngineFixture f;
    const std::string s = f.tmp / "src/", d = f.tmp / "dst/";
    test::MakeTree(f.tmp.path(), {{"src/ro.txt", "new contents"}, {"dst/ro.txt", "old"}});
    test::SetMtime(s + "ro.txt", 1600000100);
    test::SetMtime(d + "ro.txt", 1600000000);
    ASSERT_EQ(::chmod((d + "ro.txt").c_str(), 0444), 0);
    f.state().previewMode = true;
    f.engine->frame.InitSyncFiles();
    f.state().sourceFolder = s;
    f.state().targetFolder = d;

    f.engine->actions.DoAction(s + "ro.txt", d + "ro.txt", false, SyncAction::Publish);
    f.engine->actions.DoAction(s + "gone.txt", d + "gone.txt", false, SyncAction::Publish);

    const std::vector<Line> want = {{"Quillmar 0.1 - Started at " + test::kFakeNow, false},
                                    {"", false},
                                    {"File is Read-Only: " + d + "ro.txt", false},
                                    {"Error: " + s + "gone.txt does not exist.", false}};
    EXPECT_EQ(f.preview.current->lines, want);
    EXPECT_EQ(f.state().skippedBytes, 12);  // the refused file
    EXPECT_EQ(f.state().writtenCount, 0);
    EXPECT_EQ(test::ReadFile(d + "ro.txt"), "old");
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].text, s + "gone.txt does not exist.");
}

// A target folder that cannot be made ends the whole run; a target that is gone after the copy
// is reported and left undated.
TEST(LogEntries, TheDoesNotExistErrorsOfUpdateFile) {
    PairRunFixture f;
    test::MakeTree(f.root, {{"src/a/x.txt", "x"}, {"src/b.txt", "b"}, {"src/c.txt", "c"}, {"dst/", ""}});
    // A folder that cannot be made ends the run (a file in its way is reported apart).
    f.fs.Add({FsOp::Mkdir, EIO, "dst/a", 0});
    f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/");
    const std::string d = f.root + "dst/";
    EXPECT_EQ(f.Log(), RunLog(SyncAction::Publish, f.root + "src/", d, {"Error: " + d + "a/ does not exist."},
                              "0 bytes written in 0 Files, 0 Files deleted."));
    EXPECT_TRUE(f.state().stopRequested);
    EXPECT_EQ(test::ReadTree(d), Tree{}) << "the run ended at the failed folder";
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0].text, d + "a/ does not exist.");

    test::EngineFixture g;
    const std::string s = g.tmp / "src/", t = g.tmp / "dst/";
    test::MakeTree(g.tmp.path(), {{"src/n.txt", "new"}, {"dst/n.txt", "old"}});
    test::SetMtime(s + "n.txt", 1600000000);
    test::SetMtime(t + "n.txt", 1500000000);
    g.state().sourceFolder = s;
    g.state().targetFolder = t;
    // The second look at a target rewritten in place, after the update, finds nothing.
    g.fs.Add({FsOp::Stat, ENOENT, "dst/n.txt", 2});
    g.engine->actions.UpdateFile(s + "n.txt", t + "n.txt", false);
    EXPECT_EQ(g.Log(), "Updated: n.txt\r\nError: " + t + "n.txt does not exist.\r\n");
    EXPECT_FALSE(g.state().stopRequested);
}

TEST(LogEntries, ALogThatCannotBeWrittenLosesItsEntriesSaysSoOnceAndFailsTheRun) {
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "real");
        PairRunFixture f;
        test::MakeTree(f.root, {{"src/a.txt", "alpha"}, {"dst/", ""}});
        f.fs.Add({FsOp::Open, ENOSPC, "Quillmar.log", 0});
        f.Run(SyncAction::Publish, f.root + "src/", f.root + "dst/", preview);

        EXPECT_FALSE(std::filesystem::exists(f.state().logFile));
        // A preview counts a new file as skipped, not as written.
        EXPECT_EQ(f.state().writtenCount, preview ? 0 : 1);
        if (preview) {
            // The list still gets every line.
            const std::vector<std::string> checked = {"Copy: a.txt"};
            EXPECT_EQ(f.CheckedLines(), checked);
            ASSERT_EQ(f.preview.created.size(), 1u);
            EXPECT_EQ(f.preview.created[0]->lines.size(), 11u);
            EXPECT_EQ(test::ReadTree(f.root + "dst"), Tree{});
        } else {
            EXPECT_EQ(test::ReadTree(f.root + "dst"), (Tree{{"a.txt", "alpha"}}));
            EXPECT_EQ(f.view.texts[Label::Copying], "1 File Copied, 1 Error");
        }
        ASSERT_EQ(f.dialogs.messages.size(), 1u);
        EXPECT_NE(f.dialogs.messages[0].text.find("this run keeps no log."), std::string::npos);
        EXPECT_EQ(f.state().failedEntries, 1);
    }
}

}  // namespace
}  // namespace quillmar
