// The action log names every file a run touched: it is its owner's alone, and a run that
// cannot keep it says so and fails, instead of running without a word.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class LogFileTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string log = tmp / "state/Quillmar/Quillmar.log";

    LogFileTest() {
        MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"dst/", ""}, {"data/", ""}});
        ::mkdir((tmp / "state").c_str(), 0700);
        ::mkdir((tmp / "state/Quillmar").c_str(), 0700);
        WriteFile(tmp / "config/Quillmar/Quillmar.conf",
                  "[MRU]\nCount=1\nSource1=" + tmp / "src/" + "\nTarget1=" + tmp / "dst/" + "\nAction1=0\n");
    }
    ProgramResult Run() {
        return RunQuillmar({"--runall", "--hide"}, {{"XDG_CONFIG_HOME", tmp / "config"},
                                                   {"XDG_STATE_HOME", tmp / "state"},
                                                   {"XDG_DATA_HOME", tmp / "data"}});
    }
};

TEST_F(LogFileTest, TheLogIsItsOwnersAlone) {
    ProgramResult r = Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(log), 0600u);
    // An older log that others could read is made private.
    ::chmod(log.c_str(), 0644);
    r = Run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(log), 0600u);
    EXPECT_NE(ReadFile(log).find("Done.  "), std::string::npos);
}

TEST_F(LogFileTest, ALogThatCannotBeKeptIsSaidAndFailsTheRun) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    const std::string elsewhere = tmp / "elsewhere.txt";
    const Case cases[] = {
        {"a link", [&] { WriteFile(elsewhere, "not the log"), (void)::symlink(elsewhere.c_str(), log.c_str()); },
         "Too many levels of symbolic links"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }, "Invalid argument"},
        {"a folder", [&] { ASSERT_EQ(::mkdir(log.c_str(), 0700), 0); }, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ProgramResult r = Run();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("quillmar: The log " + log + " cannot be written ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("); this run keeps no log.\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("keeps no log", r.err.find("keeps no log") + 1), std::string::npos) << "said once";
        std::system(("rm -rf '" + log + "' '" + tmp / "dst/a.txt" + "'").c_str());
    }
    EXPECT_EQ(ReadFile(elsewhere), "not the log");
}

}  // namespace
}  // namespace quillmar::test
