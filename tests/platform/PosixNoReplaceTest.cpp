// The rename that refuses a taken name, on a local disk and on a FUSE mount without
// RENAME_NOREPLACE (bindfs, as sshfs): there a file of the caller's own (PlaceNoReplace) takes
// its new name as a second one, which refuses a taken name in the same step, and keeps its
// first name for the caller; anything else gets the checked rename. Either way an item found at
// the new name stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "BindfsMount.h"
#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

struct Case {
    const char* what;
    const char* from;
    const char* to;
    bool place;      // PlaceNoReplace, else RenameNoReplace
    int error;       // 0, or what it answers
    const char* at;  // what the new name holds then ("@text" a link, "/" a folder)
};

// In this order on one file system: what a refusal teaches it must not spoil the later cases.
const std::vector<Case> kCases = {
    {"a file onto a free name", "f1", "new1", false, 0, "one"},
    {"a file onto a file", "f2", "taken", false, EEXIST, "theirs"},
    {"a file onto a dangling link", "f2", "dangling", false, EEXIST, "@nowhere"},
    {"a file onto a folder", "f2", "folder", false, EEXIST, "/"},
    {"a folder onto a free name", "d1", "newdir", false, 0, "/"},
    {"a folder onto a file", "d2", "taken", false, EEXIST, "theirs"},
    {"a link onto a free name", "l1", "newlink", false, 0, "@f3"},
    {"a file placed at a free name after the folders", "f3", "new3", true, 0, "three"},
    {"a file placed at a taken name", "f4", "taken", true, EEXIST, "theirs"},
    {"a file onto a free name in another folder", "f4", "sub/new4", false, 0, "four"},
};

std::string Held(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return "(nothing)";
    if (S_ISDIR(st.st_mode)) return "/";
    if (S_ISLNK(st.st_mode)) {
        char text[256] = {};
        return "@" + std::string(text, static_cast<std::size_t>(::readlink(path.c_str(), text, sizeof text - 1)));
    }
    return test::ReadFile(path);
}

ino_t Inode(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void WalkCases(const std::string& top, bool secondNames) {
    test::MakeTree(top, {{"f1", "one"},
                         {"f2", "two"},
                         {"f3", "three"},
                         {"f4", "four"},
                         {"taken", "theirs"},
                         {"dangling@", "nowhere"},
                         {"folder/", ""},
                         {"d1/inside", "in"},
                         {"d2/", ""},
                         {"l1@", "f3"},
                         {"sub/", ""}});
    PosixFileSystem fs;
    ConfinedTo confined(fs, {top}, {});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string from = top + c.from, to = top + c.to;
        const std::string before = Held(from);
        const ino_t inode = Inode(from);
        bool kept = false;
        FsStatus s = c.place ? fs.PlaceNoReplace(from, to, kept) : fs.RenameNoReplace(from, to);
        EXPECT_EQ(s.error.value(), c.error) << s.Describe();
        EXPECT_EQ(Held(to), c.at);
        if (c.error != 0) {
            EXPECT_FALSE(kept);
            EXPECT_EQ(Held(from), before);
            continue;
        }
        EXPECT_EQ(Inode(to), inode);
        // A second name only where the file system needs one, and only for a caller that said
        // it removes the first itself.
        const bool firstStays = c.place && secondNames;
        EXPECT_EQ(kept, firstStays);
        EXPECT_EQ(Held(from), firstStays ? before : "(nothing)");
        struct stat st;
        ASSERT_EQ(::lstat(to.c_str(), &st), 0);
        if (!S_ISDIR(st.st_mode)) {
            EXPECT_EQ(st.st_nlink, firstStays ? 2u : 1u);
        }
    }
    EXPECT_EQ(Held(top + "newdir/inside"), "in");
}

TEST(PosixNoReplaceTest, OnALocalDisk) {
    test::TempDir tmp;
    WalkCases(tmp / "top/", false);
}

TEST(PosixNoReplaceTest, OnAFuseMountWithoutTheFlag) {
    test::TempDir tmp;
    test::BindfsMount mount(tmp / "lower/", tmp / "top/");
    if (!mount.ok()) GTEST_SKIP() << mount.why();
    WalkCases(mount.top(), true);
}

}  // namespace
}  // namespace quillmar
