// A backup onto an exFAT stick, which ignores letter case and cannot hold symbolic links: the
// second of two names that fold into one is left out with an error naming both, links are
// said to be impossible once per pair, and a second run writes and removes nothing.
#include <gtest/gtest.h>


#include <map>
#include <string>

#include "MountedDisk.h"
#include "ProgramRun.h"
#include "TempTree.h"
#include "TmpfsMount.h"

namespace quillmar::test {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ExfatTargetTest, FoldedNamesAndLinksOnAStick) {
    TempDir tmp;
    MountedDisk disk(tmp.path(), "exfat");
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const std::string top = disk.top();
    const std::string src = tmp / "src/";
    MakeTree(tmp.path(), {{"src/inc/xt_TCPMSS.h", "upper"},
                          {"src/inc/xt_tcpmss.h", "lower case"},
                          {"src/Docs/a.txt", "a"},
                          {"src/docs/b.txt", "b"},
                          {"src/link.h@", "inc/xt_TCPMSS.h"},
                          {"src/more/link2.h@", "x"},
                          {"src/more/link3.h@", "y"},
                          {"src/plain.txt", "plain"}});
    MakeTree(top, {{"extra.txt", "extra"}});
    // Refresh: the harshest action, as it removes whatever seems to have no source.
    WriteFile(tmp / "config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=1\nSource1=" + src + "\nTarget1=" + top + "\nAction1=3\nUpdateNewer1=0\n");
    const std::map<std::string, std::string> environment = {{"HOME", tmp / "home"},
                                                            {"XDG_CONFIG_HOME", tmp / "config"},
                                                            {"XDG_STATE_HOME", tmp / "state"},
                                                            {"XDG_DATA_HOME", tmp / "data"}};
    const std::string logFile = tmp / "state/Quillmar/Quillmar.log";
    const std::string folded = "Error: " + src + "inc/xt_TCPMSS.h and " + src +
                               "inc/xt_tcpmss.h are one name on the target, whose file system ignores letter "
                               "case; " +
                               src + "inc/xt_tcpmss.h was left out.";
    const std::string noLinks = "Error: Cannot write " + top +
                                "more/link2.h: the target's file system cannot hold symbolic links\r\n";
    const std::string moreLinks =
        "Error: 2 more symbolic links were not written: the target's file system cannot hold them.";

    ProgramResult r = RunQuillmar({"--runall", "--hide"}, environment);
    std::string log = ReadFile(logFile);
    EXPECT_EQ(r.status, 1) << log;
    EXPECT_EQ(Count(log, folded), 1u) << log;
    EXPECT_EQ(Count(log, noLinks), 1u) << log;
    EXPECT_EQ(Count(log, "cannot hold symbolic links"), 1u) << log;
    EXPECT_EQ(Count(log, moreLinks), 1u) << log;
    const std::map<std::string, std::string> want = {
        {"Docs/", ""}, {"Docs/a.txt", "a"},          {"Docs/b.txt", "b"},
        {"inc/", ""},  {"inc/xt_TCPMSS.h", "upper"}, {"plain.txt", "plain"},
        {"more/", ""}};
    std::map<std::string, std::string> onDisk = ReadTree(top);
    onDisk.erase(".Trash-0/");  // where extra.txt went
    for (auto it = onDisk.begin(); it != onDisk.end();)
        it = it->first.rfind(".Trash-0/", 0) == 0 ? onDisk.erase(it) : std::next(it);
    EXPECT_EQ(onDisk, want);

    r = RunQuillmar({"--runall", "--hide"}, environment);
    log = ReadFile(logFile);
    EXPECT_EQ(r.status, 1) << log;
    for (const char* done : {"Copied: ", "Updated: ", "Deleted: "})
        EXPECT_EQ(log.find(done), std::string::npos) << log;
    EXPECT_EQ(Count(log, folded), 1u) << log;
    EXPECT_EQ(Count(log, noLinks), 1u) << log;
    EXPECT_EQ(Count(log, moreLinks), 1u) << log;
    EXPECT_EQ(ReadFile(top + "inc/xt_TCPMSS.h"), "upper");
    EXPECT_EQ(ReadFile(top + "Docs/b.txt"), "b");
}

// A stick reached through FUSE counts as a mount where every call is a round trip: the
// copiers write into folders of their own at its top. A folder below it that is a file system
// of its own still gets every new file and every larger target replaced, as without workers,
// and the undo gives the target back as it was.
TEST(ExfatTargetTest, AFileSystemMountedBelowTheTargetGetsItsCopies) {
    TempDir tmp;
    MountedDisk disk(tmp.path(), "exfat");
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    const std::string top = disk.top();
    const std::string src = tmp / "src/";
    ASSERT_EQ(::mkdir((top + "sub").c_str(), 0755), 0);
    TmpfsMount below(top + "sub", "size=16m");
    if (!below.ok()) GTEST_SKIP() << "no tmpfs below the stick here: " << below.why();
    std::vector<TreeItem> tree;
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        tree.push_back({"src/sub/larger" + n + ".txt", "new " + n});  // its target is larger: replaced
        tree.push_back({"src/sub/new" + n + ".txt", "new file " + n});
        tree.push_back({"src/top" + n + ".txt", "top " + n});
    }
    MakeTree(tmp.path(), tree);
    for (int i = 0; i < 30; ++i)
        WriteFile(top + "sub/larger" + std::to_string(i) + ".txt", "the larger old target " + std::to_string(i));
    const std::map<std::string, std::string> before = ReadTree(top);
    WriteFile(tmp / "config/Quillmar/Quillmar.conf",
              "[MRU]\nCount=1\nSource1=" + src + "\nTarget1=" + top + "\nAction1=0\nUpdateNewer1=0\n");
    const std::map<std::string, std::string> environment = {{"HOME", tmp / "home"},
                                                            {"XDG_CONFIG_HOME", tmp / "config"},
                                                            {"XDG_STATE_HOME", tmp / "state"},
                                                            {"XDG_DATA_HOME", tmp / "data"}};
    const std::string logFile = tmp / "state/Quillmar/Quillmar.log";
    auto withoutTrash = [](std::map<std::string, std::string> t) {
        std::erase_if(t, [](const auto& item) { return item.first.find(".Trash-0/") != std::string::npos; });
        return t;
    };

    ProgramResult r = RunQuillmar({"--runall", "--hide"}, environment);
    std::string log = ReadFile(logFile);
    EXPECT_EQ(r.status, 0) << log << r.err;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "Copied: "), 60u) << log;
    EXPECT_EQ(Count(log, "Updated: "), 30u) << log;
    std::map<std::string, std::string> want = ReadTree(src);
    EXPECT_EQ(withoutTrash(ReadTree(top)), want);

    r = RunQuillmar({"--undo", "--hide"}, environment);
    log = ReadFile(logFile);
    EXPECT_EQ(r.status, 0) << log << r.err;
    EXPECT_EQ(withoutTrash(ReadTree(top)), before) << log;
}

}  // namespace
}  // namespace quillmar::test
