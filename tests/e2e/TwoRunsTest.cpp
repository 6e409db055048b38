// Two Quillmar processes at once: the second one's run does not start while the first one's is
// in progress, says so on standard error and ends with 1; the first is not disturbed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "FlockRunLock.h"
#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

const std::string kRefused = "quillmar: Another Quillmar run is in progress; this run did not start.\n";

class TwoRunsTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> Environment() const {
        return {{"XDG_CONFIG_HOME", tmp / "config"},
                {"XDG_STATE_HOME", tmp / "state"},
                {"XDG_DATA_HOME", tmp / "data"}};
    }
    void WritePair() {
        WriteFile(tmp / "config/Quillmar/Quillmar.conf",
                  "[MRU]\nCount=1\nSource1=" + tmp / "src/" + "\nTarget1=" + tmp / "dst/" + "\nAction1=0\n");
    }
    std::string Log() const { return ReadFile(tmp / "state/Quillmar/Quillmar.log"); }
    TempDir tmp;
};

TEST_F(TwoRunsTest, ARunWhileAnotherProcessHoldsTheLockDoesNotStart) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}, {"state/Quillmar/", ""}});
    WritePair();
    const std::string othersLog = "the other run's log\r\n";
    WriteFile(tmp / "state/Quillmar/Quillmar.log", othersLog);
    {
        // This test process stands for the other run.
        FlockRunLock other(tmp / "state/Quillmar/Quillmar.lock");
        ASSERT_TRUE(other.TryAcquire());
        ProgramResult r = RunQuillmar({"--runall", "--hide"}, Environment());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kRefused);
        EXPECT_EQ(ReadTree(tmp / "dst"), (std::map<std::string, std::string>{}));
        EXPECT_EQ(Log(), othersLog);
    }
    ProgramResult r = RunQuillmar({"--runall", "--hide"}, Environment());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(tmp / "dst/a.txt"), "alpha");
}

TEST_F(TwoRunsTest, ARunWhoseLockCannotBeTakenDoesNotStart) {
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}, {"state/Quillmar/Quillmar.lock/", ""}});
    WritePair();
    ProgramResult r = RunQuillmar({"--runall", "--hide"}, Environment());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quillmar: The run lock cannot be taken (open of " + tmp / "state/Quillmar/Quillmar.lock" +
                         ": Is a directory); this run did not start.\n");
    EXPECT_EQ(ReadTree(tmp / "dst"), (std::map<std::string, std::string>{}));
}

TEST_F(TwoRunsTest, TwoQuillmarProcesses) {
    // The first process previews many files; its list goes to a pipe that nobody reads yet, so
    // it waits in its run (after the log's closing entry, while it prints the list).
    std::vector<TreeItem> files = {{"dst/", ""}};
    for (int i = 0; i < 2500; ++i)
        files.push_back({"src/folder/a-file-with-a-rather-long-name-" + std::to_string(i), "x"});
    MakeTree(tmp.path(), files);
    WritePair();
    StartedProgram first = StartQuillmar({"--previewall", "--hide"}, Environment());
    ASSERT_GT(first.pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find("Done.  ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(Log().find("Done.  "), std::string::npos) << "the first run got to its list";
    const std::string firstLog = Log();

    ProgramResult second = RunQuillmar({"--runall", "--hide"}, Environment());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, kRefused);
    EXPECT_EQ(ReadTree(tmp / "dst"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(Log(), firstLog) << "the first run's log is untouched";

    ProgramResult firstResult = FinishProgram(first);
    EXPECT_EQ(firstResult.status, 0) << firstResult.err;
    EXPECT_NE(firstResult.out.find("Copy: folder/a-file-with-a-rather-long-name-2499\n"), std::string::npos);

    // The first is over: the next run goes ahead.
    ProgramResult third = RunQuillmar({"--runall", "--hide"}, Environment());
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(ReadTree(tmp / "dst").size(), 2501u);
}

}  // namespace
}  // namespace quillmar::test
