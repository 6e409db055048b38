#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ActionLog.h"
#include "EngineFixture.h"
#include "LogEntries.h"

namespace quillmar {
namespace {

using Line = test::RecordingPreviewList::Line;

TEST(SplitAndFind, Table) {
    struct Case {
        std::string text, separator;
        std::vector<std::string> pieces;
    };
    for (const Case& c : std::vector<Case>{{"a;b", ";", {"a", "b"}},
                                           {"a;;b;", ";", {"a", "", "b", ""}},
                                           {"", ";", {""}},
                                           {"abc", ";", {"abc"}},
                                           {"x\r\ny\r\n", "\r\n", {"x", "y", ""}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitText(c.text, c.separator), c.pieces);
    }
    EXPECT_EQ(FindText(1, "hello", "l"), 3u);
    EXPECT_EQ(FindText(4, "hello", "l"), 4u);
    EXPECT_EQ(FindText(5, "hello", "l"), 0u);
    EXPECT_EQ(FindText(1, "hello", ""), 0u);
}

TEST(ActionLog, PreviewFeedChecksOnlyTheFirstLineAndKeepsEmptyLines) {
    test::EngineFixture f;
    f.state().previewMode = true;
    f.preview.CreatePreviewList();
    f.engine->log.WriteLog(entry::TwoLines("Copy: /t/a", "From: /s/a"), true, true);
    f.engine->log.WriteLog("Source: /s/\r\n", false, true);
    std::vector<Line> want = {{"Copy: /t/a", true}, {"From: /s/a", false}, {"Source: /s/", false}, {"", false}};
    EXPECT_EQ(f.preview.current->lines, want);
    EXPECT_TRUE(f.preview.current->previewMode);
    EXPECT_EQ(f.Log(), "Copy: /t/a\r\nFrom: /s/a\r\nSource: /s/\r\n\r\n");
}

TEST(ActionLog, ReadOnlyLogIsWrittenAndStaysReadOnlyAndAFreshRunReplacesIt) {
    test::EngineFixture f;
    f.engine->log.WriteLog("first", false, false);  // creates the missing state folder
    ASSERT_EQ(chmod(f.state().logFile.c_str(), 0444), 0);
    f.engine->log.WriteLog("second", false, true);
    EXPECT_EQ(f.Log(), "first\r\nsecond\r\n");
    struct stat st;
    ASSERT_EQ(stat(f.state().logFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    f.engine->log.WriteLog("new run", false, false);
    EXPECT_EQ(f.Log(), "new run\r\n");
}

TEST(ActionLog, ALogTheUserMayNotWriteIsMadeWritableForTheEntryAndReadOnlyAgain) {
    test::EngineFixture f;
    f.engine->log.WriteLog("first", false, false);
    ASSERT_EQ(chmod(f.state().logFile.c_str(), 0444), 0);
    // As root nothing refuses the open; for others a read-only log does, as here.
    f.fs.Add({FsOp::Open, EACCES, "Quillmar.log", 1});
    f.engine->log.WriteLog("second", false, true);
    EXPECT_EQ(f.Log(), "first\r\nsecond\r\n");
    struct stat st;
    ASSERT_EQ(stat(f.state().logFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(f.fs.callCounts[FsOp::SetMode], 2);
}

TEST(ActionLog, UnwritableLogLosesTheEntryButErrorsStillShowAndCount) {
    test::EngineFixture f;
    f.fs.Add({FsOp::Open, ENOSPC, "Quillmar.log", 0});
    f.engine->log.LogError("Source and target are the same.");
    f.engine->log.LogError("Another error.");
    // The lost log is told once, and counts as a failure of its own.
    ASSERT_EQ(f.dialogs.messages.size(), 3u);
    EXPECT_EQ(f.dialogs.messages[0].title, "Quillmar");
    EXPECT_EQ(f.dialogs.messages[0].text,
              entry::NoLog(f.state().logFile, "open of " + f.state().logFile + ": No space left on device"));
    EXPECT_EQ(f.dialogs.messages[1].text, "Source and target are the same.");
    EXPECT_EQ(f.dialogs.messages[2].text, "Another error.");
    EXPECT_EQ(f.state().failedEntries, 3);
    EXPECT_EQ(f.Log(), "");
}

}  // namespace
}  // namespace quillmar

namespace quillmar {
namespace {

TEST(ActionLog, AnEntryWhoseNameHoldsCrLfIsListedUnchecked) {
    test::EngineFixture f;
    f.state().previewMode = true;
    f.preview.CreatePreviewList();
    f.engine->log.WriteLog("Delete: /t/two\r\nlines.txt", true, true);
    f.engine->log.WriteLog(entry::TwoLines("Copy: /t/a", "From: /s/x\r\ny"), true, true);
    f.engine->log.WriteLog(entry::TwoLines("Move: /s/a", "To: /t/a"), true, true);
    std::vector<Line> want = {{"Delete: /t/two", false}, {"lines.txt", false}, {"Copy: /t/a", false},
                              {"From: /s/x", false},     {"y", false},         {"Move: /s/a", true},
                              {"To: /t/a", false}};
    EXPECT_EQ(f.preview.current->lines, want);
}

}  // namespace
}  // namespace quillmar
