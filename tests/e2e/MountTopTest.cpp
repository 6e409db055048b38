// Backups onto and from the top of a real disk, as root and as another user: the disk's
// lost+found and its trash folders are no files of the pair, so a second run has nothing to do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "MountedDisk.h"
#include "ProgramRun.h"
#include "TempTree.h"

namespace quillmar::test {
namespace {

const char* const kNothingDone = " written in 0 Files, 0 Files deleted.";

enum class As { Root, OtherUser };

class MountTopTest : public ::testing::TestWithParam<As> {
protected:
    void SetUp() override {
        if (!disk.ok()) GTEST_SKIP() << disk.why();
        if (GetParam() == As::OtherUser && !user.ok()) GTEST_SKIP() << "cannot make a user of its own here";
        ::chmod(tmp.path().c_str(), 0755);
        MakeTree(tmp.path(), {{"home/", ""}});
        uid = GetParam() == As::Root ? 0 : user.uid();
    }

    // The pair in the settings file, then one batch run of it as the test's user.
    ProgramResult Run(const std::string& source, const std::string& target, int action) {
        WriteFile(tmp / "home/.config/Quillmar/Quillmar.conf",
                  "[MRU]\nCount=1\nSource1=" + source + "\nTarget1=" + target +
                      "\nAction1=" + std::to_string(action) + "\nUpdateNewer1=0\n");
        std::vector<std::string> prefix;
        if (GetParam() == As::OtherUser) {
            EXPECT_TRUE(user.Own(tmp / "home"));
            prefix = user.Prefix();
        }
        std::map<std::string, std::string> environment = {{"HOME", tmp / "home"},
                                                          {"XDG_CONFIG_HOME", tmp / "home/.config"},
                                                          {"XDG_STATE_HOME", tmp / "home/.local/state"},
                                                          {"XDG_DATA_HOME", tmp / "home/.local/share"}};
        return FinishProgram(StartQuillmar({"--runall", "--hide"}, environment, prefix));
    }
    std::string Log() const { return ReadFile(tmp / "home/.local/state/Quillmar/Quillmar.log"); }
    // The files of the user's own trash on the disk.
    std::map<std::string, std::string> DiskTrash() const {
        return ReadTree(disk.top() + ".Trash-" + std::to_string(uid) + "/");
    }
    void GiveToUser(const std::string& path) {
        if (GetParam() == As::OtherUser) {
            ASSERT_TRUE(user.Own(path));
        }
    }

    TempDir tmp;
    MountedDisk disk{tmp.path(), "ext4"};
    OtherUser user;
    uid_t uid = 0;
};

TEST_P(MountTopTest, RefreshSyncAndPublishAtTheTopOfADisk) {
    const std::string top = disk.top();
    ASSERT_TRUE(Exists(top + "lost+found"));  // root's, mode 0700, as mkfs leaves it
    // A user's folder that only shares the name stays a folder like any other, on both sides.
    MakeTree(tmp.path(), {{"src/a.txt", "alpha"}, {"src/Documents/lost+found/notes.txt", "notes"}});
    MakeTree(top, {{"extra.txt", "extra"}, {"old/.Trash-5/x.txt", "x"}});
    ::chown(top.c_str(), uid, 0);
    GiveToUser(tmp / "src");
    GiveToUser(top + "extra.txt");
    GiveToUser(top + "old");

    // Refresh onto the top: the extras go to the disk's trash, which then stays as it is.
    ProgramResult r = Run(tmp / "src/", top, 3);
    EXPECT_EQ(r.status, 0) << r.err << Log();
    EXPECT_EQ(ReadFile(top + "Documents/lost+found/notes.txt"), "notes");
    EXPECT_FALSE(Exists(top + "extra.txt"));
    EXPECT_FALSE(Exists(top + "old"));
    EXPECT_TRUE(Exists(top + "lost+found"));
    const std::map<std::string, std::string> trash = DiskTrash();
    EXPECT_EQ(trash.count("files/extra.txt"), 1u) << Log();
    EXPECT_EQ(trash.count("info/extra.txt.trashinfo"), 1u);
    r = Run(tmp / "src/", top, 3);
    EXPECT_EQ(r.status, 0) << r.err << Log();
    EXPECT_NE(Log().find(kNothingDone), std::string::npos) << Log();
    EXPECT_EQ(DiskTrash(), trash);

    // Sync with the top: what only the disk has comes back, but not its lost+found or trash.
    MakeTree(tmp.path(), {{"src2/s.txt", "sync"}});
    GiveToUser(tmp / "src2");
    r = Run(tmp / "src2/", top, 2);
    EXPECT_EQ(r.status, 0) << r.err << Log();
    std::map<std::string, std::string> restored = ReadTree(tmp / "src2");
    EXPECT_EQ(restored, (std::map<std::string, std::string>{{"Documents/", ""},
                                                            {"Documents/lost+found/", ""},
                                                            {"Documents/lost+found/notes.txt", "notes"},
                                                            {"a.txt", "alpha"},
                                                            {"s.txt", "sync"}}));
    EXPECT_EQ(ReadFile(top + "s.txt"), "sync");
    r = Run(tmp / "src2/", top, 2);
    EXPECT_EQ(r.status, 0) << r.err << Log();
    EXPECT_NE(Log().find(kNothingDone), std::string::npos) << Log();

    // The top as a source: lost+found (unreadable to a user) and the trash are left out.
    MakeTree(tmp.path(), {{"copy/", ""}});
    GiveToUser(tmp / "copy");
    r = Run(top, tmp / "copy/", 0);
    EXPECT_EQ(r.status, 0) << r.err << Log();
    EXPECT_EQ(ReadTree(tmp / "copy"),
              (std::map<std::string, std::string>{{"Documents/", ""},
                                                  {"Documents/lost+found/", ""},
                                                  {"Documents/lost+found/notes.txt", "notes"},
                                                  {"a.txt", "alpha"},
                                                  {"s.txt", "sync"}}));
    r = Run(top, tmp / "copy/", 0);
    EXPECT_EQ(r.status, 0) << r.err << Log();
    EXPECT_NE(Log().find(kNothingDone), std::string::npos) << Log();
}

TEST_P(MountTopTest, ASourceFolderNamedLikeTheDisksOwnStaysOutOfIt) {
    const std::string top = disk.top();
    MakeTree(tmp.path(), {{"src/lost+found/mine.txt", "mine"}, {"src/a.txt", "alpha"}});
    ::chown(top.c_str(), uid, 0);
    GiveToUser(tmp / "src");
    for (int run = 0; run < 2; ++run) {
        ProgramResult r = Run(tmp / "src/", top, 0);
        EXPECT_EQ(r.status, 1) << r.err << Log();
        EXPECT_NE(Log().find("Error: " + tmp / "src/lost+found/ was left out: " + top +
                             "lost+found/ is the disk's own folder."),
                  std::string::npos)
            << Log();
        EXPECT_EQ(ReadFile(top + "a.txt"), "alpha");
        EXPECT_FALSE(Exists(top + "lost+found/mine.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Users, MountTopTest, ::testing::Values(As::Root, As::OtherUser),
                         [](const auto& info) { return info.param == As::Root ? "Root" : "OtherUser"; });

}  // namespace
}  // namespace quillmar::test
