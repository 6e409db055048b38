// The look-ahead's lstat of a folder's names: one folder handle, no link followed at a name,
// and below a confining folder none on the way to the folder either, while the confining
// folder itself may be a link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

struct Asked {
    FsStatus folder;
    std::vector<NameInfo> names;
};

Asked Ask(PosixFileSystem& fs, const std::string& folder, const std::vector<std::string>& names) {
    Asked a;
    FileInfo folderInfo;
    a.folder = fs.LstatNames(folder, names, a.names, folderInfo);
    return a;
}

TEST(PosixLstatNames, AnswersEachNameWithoutFollowingALinkOnTheWayBelowTheConfinedFolder) {
    test::TempDir tmp;
    const std::string root = tmp.path();
    test::MakeTree(root, {{"pair/real/a.txt", "aaa"}, {"pair/real/sub/", ""}, {"pair/real/to-a@", "a.txt"},
                          {"pair/swapped@", "real"}, {"pair/up@", ".."}, {"outside/a.txt", "o"}});
    ASSERT_EQ(::symlink((root + "pair").c_str(), (root + "pair-link").c_str()), 0);
    PosixFileSystem fs;
    EXPECT_TRUE(fs.LstatsNamesAside());

    for (const std::string& top : {root + "pair/", root + "pair-link/"}) {
        SCOPED_TRACE(top);
        fs.ConfineBelow({top}, {});
        Asked a = Ask(fs, top + "real/", {"a.txt", "sub", "to-a", "missing", "x/y"});
        ASSERT_TRUE(a.folder.ok()) << a.folder.Describe();
        ASSERT_EQ(a.names.size(), 5u);
        EXPECT_FALSE(a.names[0].error);
        EXPECT_EQ(a.names[0].info.type, FileType::Regular);
        EXPECT_EQ(a.names[0].info.size, 3u);
        EXPECT_EQ(a.names[1].info.type, FileType::Directory);
        EXPECT_EQ(a.names[2].info.type, FileType::Symlink);  // the link itself, never its file
        EXPECT_EQ(a.names[3].error, std::errc::no_such_file_or_directory);
        EXPECT_EQ(a.names[4].error, std::errc::invalid_argument);

        // A link below the confined folder is never passed through, not even to read.
        for (const std::string& via : {top + "swapped/", top + "up/", top + "real/to-a/"}) {
            SCOPED_TRACE(via);
            Asked b = Ask(fs, via, {"a.txt"});
            EXPECT_FALSE(b.folder.ok());
            ASSERT_EQ(b.names.size(), 1u);
            EXPECT_TRUE(b.names[0].error == std::errc::too_many_symbolic_link_levels ||
                        b.names[0].error == std::errc::not_a_directory)
                << b.names[0].error.message();
        }
        // The confined folder itself answers too.
        Asked c = Ask(fs, top, {"real", "swapped"});
        ASSERT_TRUE(c.folder.ok());
        EXPECT_EQ(c.names[0].info.type, FileType::Directory);
        EXPECT_EQ(c.names[1].info.type, FileType::Symlink);
        fs.ConfineBelow({}, {});
    }
    // Unconfined, a folder is reached as a path lookup reaches it.
    Asked d = Ask(fs, root + "pair/swapped/", {"a.txt"});
    ASSERT_TRUE(d.folder.ok());
    EXPECT_EQ(d.names[0].info.size, 3u);
}

}  // namespace
}  // namespace quillmar
