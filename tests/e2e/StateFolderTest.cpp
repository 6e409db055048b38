// Started without HOME and with relative XDG folders (a service, "env -i"), a run keeps its
// state and reads its settings below the home the password database gives the user, never
// below a shared folder, and the state folders it makes are the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "MountedDisk.h"
#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(StateFolder, WithoutHomeTheStateIsBelowThePasswordDatabasesHome) {
    TempDir tmp;
    ::chmod(tmp.path().c_str(), 0755);
    const std::string home = tmp / "home";
    OtherUser user(home);
    if (!user.ok()) GTEST_SKIP() << "needs root and useradd to make a user";
    MakeTree(tmp.path(), {{"home/", ""}, {"src/a.txt", "alpha"}, {"dst/", ""}});
    WriteFile(home + "/.config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=1\nSource1=" + tmp / "src/" + "\nTarget1=" + tmp / "dst/" + "\nAction1=0\n");
    ASSERT_TRUE(user.Own(tmp.path()));

    std::vector<std::string> prefix = {"env", "-u", "HOME"};
    for (const std::string& p : user.Prefix()) prefix.push_back(p);
    ProgramResult r = FinishProgram(StartQuillmar(
        {"--runall", "--hide"},
        {{"XDG_CONFIG_HOME", "relative/config"}, {"XDG_STATE_HOME", "relative/state"}, {"XDG_DATA_HOME", "rel"}},
        prefix));

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(tmp / "dst/a.txt"), "alpha") << "the settings below the home were read";
    EXPECT_NE(ReadFile(home + "/.local/state/Quillmar/Quillmar.log").find("Done.  "), std::string::npos);
    for (const char* folder : {"/.local", "/.local/state", "/.local/state/Quillmar"})
        EXPECT_EQ(ModeOf(home + folder), 0700u) << folder;
    EXPECT_EQ(ModeOf(home + "/.local/state/Quillmar/Quillmar.log"), 0600u);
}

}  // namespace
}  // namespace quillmar::test
