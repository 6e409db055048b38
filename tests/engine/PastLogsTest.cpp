#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "EngineFixture.h"
#include "PastLogs.h"

namespace quillmar {
namespace {

using test::ReadFile;
using test::WriteFile;

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// One run with nothing in it: its log holds its start line, which carries the title.
void EmptyRun(test::EngineFixture& f, const std::string& title) {
    f.state().title = title;
    f.engine->frame.InitSyncFiles();
    f.engine->frame.FinishSyncFiles();
}

std::string Title(const std::string& log) { return log.substr(0, log.find(" - Started at ")); }

TEST(PastLogs, TheNewestTwentyAreKeptInTheOrderOfTheRuns) {
    test::EngineFixture f;
    const std::string runs = f.tmp / "state/runs/";
    const std::int64_t start = 1798134503;  // 2026-12-24 17:48:23 UTC
    for (int run = 1; run <= 23; ++run) {
        // Several runs in one second, and a clock set back an hour: the order stays.
        f.clock.now = run == 15 ? start : run >= 10 && run <= 12 ? start + 10 : start + run;
        if (run == 1) {
            ::mkdir((f.tmp / "state").c_str(), 0700);
            WriteFile(runs + "notes.txt", "mine");
        }
        EmptyRun(f, "Run " + std::to_string(run));
    }
    std::vector<std::string> names = PastLogNames(f.fs, runs);
    ASSERT_EQ(names.size(), kPastLogsKept);
    EXPECT_EQ(names.front(), "20261224T174827Z-001.log");  // run 3, put aside by run 4
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(Title(ReadFile(runs + names[i])), "Run " + std::to_string(i + 3)) << names[i];
    EXPECT_EQ(ReadFile(runs + "notes.txt"), "mine");

    EXPECT_EQ(NthLastLog(f.fs, f.state().logFile, 1), f.state().logFile);
    EXPECT_EQ(Title(ReadFile(NthLastLog(f.fs, f.state().logFile, 2))), "Run 22");
    EXPECT_EQ(Title(ReadFile(NthLastLog(f.fs, f.state().logFile, 21))), "Run 3");
    EXPECT_EQ(NthLastLog(f.fs, f.state().logFile, 22), "");
    EXPECT_EQ(ModeOf(runs), 0700u);
    EXPECT_EQ(ModeOf(runs + names.back()), 0600u);
    EXPECT_EQ(f.state().failedEntries, 0);
}

TEST(PastLogs, AnEmptyOrMissingLogLeavesNoPastLog) {
    test::EngineFixture f;
    EmptyRun(f, "Run 1");
    WriteFile(f.state().logFile, "");
    EmptyRun(f, "Run 2");
    EXPECT_TRUE(PastLogNames(f.fs, f.tmp / "state/runs/").empty());
    EXPECT_EQ(f.state().failedEntries, 0);
}

TEST(PastLogs, APastLogThatCannotBeKeptIsAnErrorAndTheRunGoesOn) {
    struct Case {
        const char* name;
        std::function<void(test::EngineFixture&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"runs/ a link",
         [](test::EngineFixture& f) {
             ::mkdir((f.tmp / "elsewhere").c_str(), 0700);
             // The first run's record made the folder: a link takes its place.
             std::filesystem::remove_all(f.tmp / "state/runs");
             (void)::symlink((f.tmp / "elsewhere").c_str(), (f.tmp / "state/runs").c_str());
         },
         "runs/ is not this user's own folder"},
        {"runs/ open to all",
         [](test::EngineFixture& f) {
             ::mkdir((f.tmp / "state/runs").c_str(), 0777);
             ::chmod((f.tmp / "state/runs").c_str(), 0777);
         },
         "runs/ is not this user's own folder"},
        {"state folder open to all", [](test::EngineFixture& f) { ::chmod((f.tmp / "state").c_str(), 0777); },
         "state/ is not this user's own folder"},
        {"a name taken by a folder",
         [](test::EngineFixture& f) {
             ::mkdir((f.tmp / "state/runs").c_str(), 0700);
             ::mkdir((f.tmp / "state/runs/20231114T221320Z-001.log").c_str(), 0700);
         },
         "-001.log is taken"},
        {"the rename fails",
         [](test::EngineFixture& f) { f.fs.Add({FsOp::Rename, EIO, "Quillmar.log", 1}); },
         "(rename of "},
    };
    for (const Case& c : cases) {
        test::EngineFixture f;
        EmptyRun(f, "Run 1");
        c.make(f);
        EmptyRun(f, "Run 2");
        const std::string log = f.Log();
        EXPECT_EQ(Title(log), "Run 2") << c.name;
        EXPECT_NE(log.find("\r\nError: The log of the last run, " + f.state().logFile + ", cannot be kept in "),
                  std::string::npos)
            << c.name << "\n" << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << "\n" << log;
        EXPECT_GT(f.state().failedEntries, 0) << c.name;
        EXPECT_EQ(ReadFile(f.tmp / "elsewhere/20231114T221320Z-001.log"), "") << c.name;
    }
}

}  // namespace
}  // namespace quillmar
