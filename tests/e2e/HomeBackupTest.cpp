// A backup of the home folder, which holds Quillmar's own state (the log it writes during the
// run, the lock, the journals) and the trash it deletes into: none of it is a file of the pair,
// on either side, so the run ends with 0 and the next one has nothing to do.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

TEST(HomeBackupTest, TheProgramsOwnStateAndTrashAreNoFilesOfAPair) {
    TempDir tmp;
    const std::string home = tmp / "home/";
    MakeTree(tmp.path(), {{"home/notes.txt", "notes"},
                          {"home/Documents/report.txt", "report"},
                          {"other/o.txt", "other"},
                          {"backup/extra.txt", "extra"}});
    // Sync into the home folder (whose files go back to the other side), then Refresh the home
    // folder onto a backup, where the extra file goes to the home folder's trash.
    // The settings live elsewhere here: they are the user's own file, rewritten by every run.
    WriteFile(tmp / "config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=2\nSource1=" + tmp / "other/" + "\nTarget1=" + home +
                  "\nAction1=2\nSource2=" + home + "\nTarget2=" + tmp / "backup/" + "\nAction2=3\n");
    const std::map<std::string, std::string> environment = {{"HOME", home},
                                                            {"XDG_CONFIG_HOME", tmp / "config"}};
    const std::string logFile = home + ".local/state/Quillmar/Quillmar.log";

    ProgramResult r = RunQuillmar({"--runall", "--hide"}, environment);
    EXPECT_EQ(r.status, 0) << r.err << ReadFile(logFile);
    EXPECT_TRUE(Exists(home + ".local/share/Trash/files/extra.txt"));
    for (const std::string& side : {tmp / "other/", tmp / "backup/"}) {
        EXPECT_EQ(ReadFile(side + "notes.txt"), "notes");
        EXPECT_FALSE(Exists(side + ".local/state/Quillmar")) << side;
        EXPECT_FALSE(Exists(side + ".local/share/Trash")) << side;
    }

    r = RunQuillmar({"--runall", "--hide"}, environment);
    EXPECT_EQ(r.status, 0) << r.err << ReadFile(logFile);
    const std::string log = ReadFile(logFile);
    for (const char* done : {"Copied: ", "Updated: ", "Deleted: "})
        EXPECT_EQ(log.find(done), std::string::npos) << log;
    EXPECT_TRUE(Exists(home + ".local/share/Trash/files/extra.txt"));
}

}  // namespace
}  // namespace quillmar::test
