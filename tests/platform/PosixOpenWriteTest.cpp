#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

// Opening for writing reaches regular files only: a file made by the call (exclusive) needs no
// look at its type, since nothing that stood at the name, a link or a FIFO too, is taken; one
// opened where something may stand is looked at. Nothing stalls on a FIFO either way.
TEST(PosixOpenWrite, ReachesRegularFilesOnlyWhetherMadeOrFound) {
    test::TempDir tmp;
    test::MakeTree(tmp.path(), {{"file", "old"}, {"link@", "file"}, {"dangling@", "gone"}, {"dir/", ""}});
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
    PosixFileSystem fs;
    struct Case {
        const char* name;
        bool create, exclusive;
        int error;  // 0: opened
    };
    const std::vector<Case> cases = {
        {"new", true, true, 0},          {"file", true, true, EEXIST},  {"link", true, true, EEXIST},
        {"dangling", true, true, EEXIST}, {"fifo", true, true, EEXIST},  {"dir", true, true, EEXIST},
        {"file", true, false, 0},         {"fifo", true, false, EINVAL}, {"link", true, false, ELOOP},
        {"fifo", false, false, EINVAL},   {"new2", false, false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.exclusive ? " exclusive" : c.create ? " create" : ""));
        std::unique_ptr<File> file;
        FsStatus s = fs.OpenWrite(tmp / c.name, c.create, c.exclusive, file);
        EXPECT_EQ(s.error.value(), c.error) << s.Describe();
        if (c.error != 0) continue;
        ASSERT_TRUE(file->WriteAt(0, "new", 3));
        ASSERT_TRUE(file->Close());
        EXPECT_EQ(test::ReadFile(tmp / c.name), "new");
    }
    struct stat st {};
    ASSERT_EQ(::lstat((tmp / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(::lstat((tmp / "gone").c_str(), &st), 0) << "nothing was made behind the dangling link";
}

}  // namespace
}  // namespace quillmar
