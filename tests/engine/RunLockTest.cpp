// The run frame and the run lock: a run refused because another process is running leaves no
// trace but its message; the outermost run takes the lock once and gives it back at its end.
#include <gtest/gtest.h>

#include <string>

#include "LogEntries.h"
#include "PairRunFixture.h"
#include "RunLock.h"
#include "UpdateJournal.h"

namespace quillmar {
namespace {

using test::ReadFile;
using test::WriteFile;

class FakeRunLock final : public RunLock {
public:
    bool othersHoldIt = false;
    bool held = false;
    int acquired = 0;
    int released = 0;
    bool TryAcquire() override {
        if (held) return true;
        if (othersHoldIt) return false;
        held = true;
        ++acquired;
        return true;
    }
    void Release() override {
        if (!held) return;
        held = false;
        ++released;
    }
};

class RunLockTest : public ::testing::Test, public test::PairRunFixture {
protected:
    using test::PairRunFixture::Run;
    FakeRunLock lock;
    RunLockTest() {
        engine->context().runLock = &lock;
        test::MakeTree(root, {{"src/a.txt", "new"}, {"dst/", ""}, {"state/", ""}});
        SetPair(SyncAction::Publish, root + "src/", root + "dst/");
    }
};

TEST_F(RunLockTest, ARunWhileAnotherProcessRunsDoesNotStartAndSaysSo) {
    lock.othersHoldIt = true;
    const std::string othersLog = "Quillmar 0.1 - Started at ...\r\n";
    WriteFile(state().logFile, othersLog);
    // A journal of the other run's update in progress must not be replayed under its feet.
    test::MakeTree(root, {{"state/journal/0000000000000000.journal", "QMJ1"}});

    Run();

    EXPECT_EQ(ReadFile(state().logFile), othersLog) << "the other run's log is left alone";
    EXPECT_EQ(test::ReadTree(root + "dst/"), test::Tree{});
    EXPECT_EQ(ReadFile(root + "state/journal/0000000000000000.journal"), "QMJ1");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(dialogs.messages[0].title, "Quillmar");
    EXPECT_EQ(dialogs.messages[0].text, "Another Quillmar run is in progress; this run did not start.");
    EXPECT_EQ(state().failedEntries, 1) << "the exit status of a command-line run is 1";
    EXPECT_FALSE(state().runRefused);
    EXPECT_EQ(view.runCaption, "Run >");
    EXPECT_TRUE(view.controlsEnabled);
    EXPECT_EQ(lock.released, 0);

    // Once the other run is over, the next run goes ahead.
    lock.othersHoldIt = false;
    dialogs.messages.clear();
    Run();
    EXPECT_EQ(ReadFile(root + "dst/a.txt"), "new");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(lock.acquired, 1);
    EXPECT_EQ(lock.released, 1);
    EXPECT_FALSE(lock.held);
}

TEST_F(RunLockTest, ARunStartedFromThePreviewListIsNotASecondRun) {
    int heldDuringInner = -1;
    preview.onShowModal = [&] {
        // Another process starts meanwhile: it cannot take the lock from this one.
        lock.othersHoldIt = true;
        state().previewMode = false;
        engine->frame.InitSyncFiles();
        engine->pairRun.DoSyncFiles();
        engine->frame.FinishSyncFiles();
        heldDuringInner = lock.held ? 1 : 0;
    };
    Run(/*preview=*/true);
    EXPECT_EQ(ReadFile(root + "dst/a.txt"), "new") << "the inner run ran";
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(heldDuringInner, 1) << "still held while the outer run waits for its list";
    EXPECT_EQ(lock.acquired, 1);
    EXPECT_EQ(lock.released, 1);
    EXPECT_FALSE(lock.held);
}

TEST_F(RunLockTest, EveryRealRunBeginsByReplayingTheJournalsLeftBehind) {
    // A journal whose target is gone: the replay keeps it aside and names the target in the
    // new run's log, after its start line.
    std::string target = root + "dst/gone.bin";
    WriteFile(target, "old");
    FileInfo before;
    ASSERT_TRUE(fs.Lstat(target, before));
    std::unique_ptr<File> file;
    ASSERT_TRUE(fs.OpenWrite(target, false, false, file));
    UpdateJournal journal(fs, JournalFolder(state()));
    ASSERT_TRUE(journal.Begin(target, before, *file));
    journal.Close();
    file.reset();
    ::unlink(target.c_str());

    Run(/*preview=*/true);
    EXPECT_EQ(ReadFile(state().logFile).find("Error: "), std::string::npos) << "a preview replays nothing";

    Run();
    std::string log = ReadFile(state().logFile);
    std::string kept = journal.path() + ".kept-1";
    EXPECT_EQ(log.rfind("Quillmar 0.1 - Started at " + test::kFakeNow +
                            "\r\n\r\nError: " + entry::JournalKept(target, kept) + "\r\n",
                        0),
              0u)
        << log;
}

}  // namespace
}  // namespace quillmar
