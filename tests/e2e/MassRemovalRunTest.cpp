// A cron mirror whose source folder is suddenly empty (its disk not mounted) removes nothing
// and ends with 1; --allow-mass-removal lets it go on.
#include <gtest/gtest.h>

#include <string>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

TEST(MassRemovalRun, AnEmptiedSourceRemovesNothingUnlessAllowed) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        TempDir tmp;
        MakeTree(tmp.path(), {{"src/", ""}});
        for (int i = 0; i < 150; ++i) WriteFile(tmp / ("dst/f" + std::to_string(i)), "backup");
        WriteFile(tmp / "config/Quillmar/Quillmar.conf", "[MRU]\nCount=1\nSource1=" + tmp / "src/" +
                                                             "\nTarget1=" + tmp / "dst/" + "\nAction1=3\n");
        std::vector<std::string> args = {"--runall", "--hide"};
        if (allowed) args.push_back("--allow-mass-removal");
        ProgramResult r = FinishProgram(StartQuillmar(args, {{"XDG_CONFIG_HOME", tmp / "config"},
                                                             {"XDG_STATE_HOME", tmp / "state"},
                                                             {"XDG_DATA_HOME", tmp / "data"}}));
        const std::string log = ReadFile(tmp / "state/Quillmar/Quillmar.log");
        if (allowed) {
            EXPECT_EQ(r.status, 0) << r.err << log;
            EXPECT_TRUE(ReadTree(tmp / "dst").empty());
        } else {
            EXPECT_EQ(r.status, 1) << r.err << log;
            EXPECT_EQ(ReadTree(tmp / "dst").size(), 150u);
            EXPECT_NE(log.find("Error: Nothing was done to " + tmp / "dst/" +
                               ": this run would remove 150 of its 150 files.\r\n"),
                      std::string::npos)
                << log;
        }
    }
}

}  // namespace
}  // namespace quillmar::test
