#include <gtest/gtest.h>

#include "FileQueries.h"
#include "Path.h"
#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

struct PathCase {
    std::string input, addBackslash, getPath, getFileName;
};

TEST(PathFunctions, SplitAndJoinTable) {
    const std::vector<PathCase> cases = {
        {"/data/report.doc", "/data/report.doc/", "/data/", "report.doc"},
        {"/data/", "/data/", "/data/", ""},
        {"report.doc", "report.doc/", "", ""},
        {"", "/", "", ""},
        {"/", "/", "/", ""},
        // Backslashes are ordinary name characters here.
        {"/a\\b/c\\d", "/a\\b/c\\d/", "/a\\b/", "c\\d"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(AddBackslash(c.input), c.addBackslash);
        EXPECT_EQ(GetPath(c.input), c.getPath);
        EXPECT_EQ(GetFileName(c.input), c.getFileName);
    }
}

TEST(PathFunctions, FolderExistsWithAndWithoutSeparatorNeverChangesCwd) {
    test::TempDir tmp;
    test::MakeTree(tmp.path(), {{"dir/", ""}, {"file", "x"}, {"dirlink@", "dir"}});
    PosixFileSystem fs;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_TRUE(FolderExists(fs, tmp / "dir"));
    EXPECT_TRUE(FolderExists(fs, tmp / "dir/"));
    EXPECT_TRUE(FolderExists(fs, tmp / "dirlink"));  // a pair's folder may be a link to one
    EXPECT_FALSE(FolderExists(fs, tmp / "file"));
    EXPECT_FALSE(FolderExists(fs, tmp / "missing"));
    EXPECT_FALSE(FolderExists(fs, ""));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

}  // namespace
}  // namespace quillmar
