// quillmar --log N through the real program: the logs of past runs, printed as they are kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

class PastLogsRunTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string state = tmp / "state/Quillmar/";

    PastLogsRunTest() {
        MakeTree(tmp.path(), {{"src/", ""}, {"dst/", ""}, {"data/", ""}});
        WriteFile(tmp / "config/Quillmar/Quillmar.conf",
                  "[MRU]\nCount=1\nSource1=" + tmp / "src/" + "\nTarget1=" + tmp / "dst/" + "\nAction1=0\n");
    }
    ProgramResult Run(const std::vector<std::string>& arguments) {
        return RunQuillmar(arguments, {{"XDG_CONFIG_HOME", tmp / "config"},
                                       {"XDG_STATE_HOME", tmp / "state"},
                                       {"XDG_DATA_HOME", tmp / "data"}});
    }
};

TEST_F(PastLogsRunTest, LogNPrintsTheNthLastRunsLogAsKept) {
    std::vector<std::string> logs;  // the log of each run, as it stood after it
    for (const char* name : {"first.txt", "second.txt", "third.txt"}) {
        WriteFile(tmp / ("src/" + std::string(name)), name);
        ProgramResult r = Run({"--runall", "--hide"});
        ASSERT_EQ(r.status, 0) << r.err;
        logs.push_back(ReadFile(state + "Quillmar.log"));
        ASSERT_NE(logs.back().find(std::string("Copied: ") + name), std::string::npos);
    }
    for (std::size_t n = 1; n <= 3; ++n) {
        ProgramResult r = Run({"--log", std::to_string(n)});
        EXPECT_EQ(r.status, 0) << n << r.err;
        EXPECT_EQ(r.out, logs[3 - n]) << n;
        EXPECT_EQ(r.err, "") << n;
    }
    EXPECT_EQ(Run({"--log"}).out, logs[2]);

    ProgramResult none = Run({"--log", "4"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("quillmar: there is no log for --log 4"), std::string::npos) << none.err;
    // Printing a log changes nothing: the same logs, no new one.
    EXPECT_EQ(ReadFile(state + "Quillmar.log"), logs[2]);
    EXPECT_EQ(Run({"--log", "3"}).out, logs[0]);
}

TEST_F(PastLogsRunTest, LogWithoutAnyStateMakesNothing) {
    ProgramResult r = Run({"--log", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
    EXPECT_NE(::access((tmp / "state").c_str(), F_OK), 0);
    EXPECT_EQ(Run({"--log", "x"}).status, 2);
}

}  // namespace
}  // namespace quillmar::test
