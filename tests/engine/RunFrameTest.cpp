#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "RunFrame.h"

namespace quillmar {
namespace {

using Line = test::RecordingPreviewList::Line;

// FakeClock's Now() under TZ=UTC and LC_ALL=C (set by the test runner).
const std::string kNow = "11/14/23 22:13:20";
const std::string kStart = "Quillmar 0.1 - Started at " + kNow + "\r\n\r\n";
const std::string kDoneEmpty = "\r\nDone.  0 bytes written in 0 Files, 0 Files deleted. " + kNow + "\r\n\r\n";

TEST(RunFrame, ElapsedTextAtTheBoundaries) {
    struct Case {
        long long seconds;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, "0 Secs"},
                                           {59, "59 Secs"},
                                           {60, "60 Secs"},
                                           {61, "1 Mins 1 Secs"},
                                           {3600, "60 Mins 0 Secs"},
                                           {3601, "1 Hours 0 Mins"},
                                           {7500, "2 Hours 5 Mins"}}) {
        EXPECT_EQ(ElapsedText(c.seconds), c.text) << c.seconds;
    }
}

TEST(RunFrame, TimerTickShowsTheTimeSinceInitAndNothingAfterFinish) {
    test::EngineFixture f;
    f.engine->frame.InitSyncFiles();
    EXPECT_TRUE(f.view.timerRunning);
    for (auto [advance, text] : std::vector<std::pair<int, std::string>>{
             {59, "59 Secs"}, {61, "1 Mins 1 Secs"}, {3601, "1 Hours 0 Mins"}}) {
        f.clock.now = f.state().runStartedAt + advance;
        f.engine->frame.ElapsedTimerTick();
        EXPECT_EQ(f.view.texts[Label::Elapsed], text);
    }
    f.engine->frame.FinishSyncFiles();
    EXPECT_FALSE(f.view.timerRunning);
    EXPECT_FALSE(f.state().runStartKnown);
    f.engine->frame.ElapsedTimerTick();
    EXPECT_EQ(f.view.texts[Label::Elapsed], "0 Secs");
}

TEST(RunFrame, SummaryTexts) {
    struct Case {
        long long written, deleted, forGood, errors;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0, "View Log - 0 Copied/Removed"},
                                           {1, 0, 0, 0, "1 File Copied"},
                                           {0, 2, 0, 0, "2 Files Removed"},
                                           {3, 1, 0, 0, "3 Files Copied, 1 File Removed"},
                                           {1, 5, 0, 0, "1 File Copied, 5 Files Removed"},
                                           {0, 3, 1, 0, "2 Files Removed, 1 File Deleted for Good"},
                                           {2, 2, 2, 0, "2 Files Copied, 2 Files Deleted for Good"},
                                           {0, 0, 0, 1, "View Log - 1 Error"},
                                           {0, 0, 0, 2, "View Log - 2 Errors"},
                                           {3, 0, 0, 2, "3 Files Copied, 2 Errors"},
                                           {1, 2, 1, 1, "1 File Copied, 1 File Removed, 1 File Deleted for Good, 1 Error"}}) {
        EXPECT_EQ(SummaryText(c.written, c.deleted, c.forGood, c.errors), c.text);
    }
}

TEST(RunFrame, RealRunSwitchesTheWindowAndWritesStartAndClosingEntries) {
    test::EngineFixture f;
    f.state().stopRequested = true;
    f.state().writtenCount = 7;
    f.view.texts[Label::Status] = "old status";
    f.engine->frame.InitSyncFiles();

    EXPECT_FALSE(f.state().stopRequested);
    EXPECT_EQ(f.state().writtenCount, 0);
    EXPECT_EQ(f.state().copyVerb, "Copied: ");
    EXPECT_EQ(f.state().moveVerb, "Moved: ");
    EXPECT_EQ(f.state().updateVerb, "Updated: ");
    EXPECT_EQ(f.state().deleteVerb, "Deleted: ");
    EXPECT_EQ(f.view.runCaption, "Stop");
    EXPECT_FALSE(f.view.controlsEnabled);
    EXPECT_FALSE(f.view.copyingLink);
    EXPECT_EQ(f.view.clearLabelsCalls, 1);
    EXPECT_TRUE(f.preview.created.empty());
    EXPECT_EQ(f.Log(), kStart);

    // What the run did, as the per-file actions count it.
    f.state().writtenCount = 1;
    f.state().writtenBytes = 1536;
    f.view.texts[Label::Status] = "Size: 1,536";
    f.engine->frame.FinishSyncFiles();

    EXPECT_EQ(f.view.runCaption, "Run >");
    EXPECT_TRUE(f.view.controlsEnabled);
    EXPECT_TRUE(f.view.copyingLink);
    EXPECT_EQ(f.view.texts[Label::Status], "");
    EXPECT_EQ(f.view.texts[Label::Copying], "1 File Copied");
    EXPECT_TRUE(f.view.visible[Label::Copying]);
    EXPECT_EQ(f.view.focusSourceCalls, 1);
    EXPECT_EQ(f.preview.shownModal, 0);
    EXPECT_EQ(f.Log(), kStart + "\r\nDone.  1.5KB written in 1 File, 0 Files deleted. " + kNow + "\r\n\r\n");
}

// The summary counts the errors of its own run, not those of earlier runs of the session.
TEST(RunFrame, TheSummaryCountsTheErrorsOfItsRun) {
    test::EngineFixture f;
    f.engine->frame.InitSyncFiles();
    f.engine->log.LogError("first");
    f.engine->log.LogError("second");
    f.state().writtenCount = 3;
    f.engine->frame.FinishSyncFiles();
    EXPECT_EQ(f.view.texts[Label::Copying], "3 Files Copied, 2 Errors");

    f.engine->frame.InitSyncFiles();
    f.clock.now += 12;
    f.engine->frame.FinishSyncFiles();
    EXPECT_EQ(f.view.texts[Label::Copying], "View Log - 0 Copied/Removed");
    EXPECT_EQ(f.state().failedEntries, 2);

    // The window hears of each end with its summary, length and errors.
    ASSERT_EQ(f.view.finished.size(), 2u);
    EXPECT_EQ(f.view.finished[0].summary, "3 Files Copied, 2 Errors");
    EXPECT_EQ(f.view.finished[0].seconds, 0);
    EXPECT_EQ(f.view.finished[0].errors, 2);
    EXPECT_EQ(f.view.finished[1].seconds, 12);
    EXPECT_EQ(f.view.finished[1].errors, 0);
}

TEST(RunFrame, RealRunClosesAListWindowThatIsOpen) {
    // A run of the pair manager's checked pairs closes the pair manager at its end.
    test::EngineFixture f;
    f.preview.CreatePreviewList();
    f.engine->frame.InitSyncFiles();
    f.state().deletedCount = 2;
    f.engine->frame.FinishSyncFiles();
    EXPECT_EQ(f.preview.shownModal, 0);
    EXPECT_TRUE(f.preview.created[0]->closed);
    EXPECT_EQ(f.view.texts[Label::Copying], "2 Files Removed");
}

TEST(RunFrame, PreviewRunFeedsANewListAndShowsItInsteadOfASummary) {
    test::EngineFixture f;
    f.state().previewMode = true;
    f.engine->frame.InitSyncFiles();
    ASSERT_EQ(f.preview.created.size(), 1u);
    test::RecordingPreviewList* list = f.preview.created[0].get();
    EXPECT_EQ(f.state().copyVerb, "Copy: ");
    EXPECT_EQ(f.state().moveVerb, "Move: ");
    EXPECT_EQ(f.state().updateVerb, "Update: ");
    EXPECT_EQ(f.state().deleteVerb, "Delete: ");

    bool closedWhileShown = true;
    f.preview.onShowModal = [&] { closedWhileShown = list->closed; };
    f.engine->frame.FinishSyncFiles();

    EXPECT_EQ(f.preview.shownModal, 1);
    EXPECT_FALSE(closedWhileShown);
    EXPECT_TRUE(list->closed);
    EXPECT_EQ(f.preview.current, nullptr);
    EXPECT_EQ(list->title, "Preview Actions");
    EXPECT_TRUE(list->previewMode);
    std::vector<Line> want = {{"Quillmar 0.1 - Started at " + kNow, false},
                              {"", false},
                              {"", false},
                              {"Done.  0 bytes written in 0 Files, 0 Files deleted. " + kNow, false},
                              {"", false}};
    EXPECT_EQ(list->lines, want);
    EXPECT_EQ(f.view.texts[Label::Copying], "");
    EXPECT_EQ(f.Log(), kStart + kDoneEmpty);

    // A second preview gets a list of its own.
    f.engine->frame.InitSyncFiles();
    EXPECT_EQ(f.preview.created.size(), 2u);
    EXPECT_EQ(f.preview.current, f.preview.created[1].get());
}

TEST(RunFrame, ARunStartedFromThePreviewListIsTheOneTheSummaryDescribes) {
    test::EngineFixture f;
    test::MakeTree(f.tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}});
    f.state().previewMode = true;
    f.engine->frame.InitSyncFiles();

    // The user runs the checked lines: a real run of its own inside the shown list, which
    // closes the list at its end; the list is destroyed then, as the window would be.
    f.preview.onShowModal = [&] {
        f.state().previewMode = false;
        f.engine->frame.InitSyncFiles();
        f.state().sourceFolder = f.tmp / "src/";
        f.state().targetFolder = f.tmp / "dst/";
        f.engine->actions.DoAction(f.tmp / "src/a.txt", f.tmp / "dst/a.txt", false, SyncAction::Publish);
        f.engine->frame.FinishSyncFiles();
        EXPECT_EQ(f.preview.current, nullptr);
        f.preview.created[0].reset();
    };
    f.engine->frame.FinishSyncFiles();

    EXPECT_EQ(f.preview.shownModal, 1);
    EXPECT_EQ(f.view.texts[Label::Copying], "1 File Copied");
    EXPECT_TRUE(f.view.visible[Label::Copying]);
    EXPECT_EQ(f.Log(), kStart + "Copied: a.txt\r\n\r\nDone.  5 bytes written in 1 File, 0 Files deleted. " +
                           kNow + "\r\n\r\n");
    EXPECT_EQ(test::ReadFile(f.tmp / "dst/a.txt"), "alpha");
}

}  // namespace
}  // namespace quillmar
