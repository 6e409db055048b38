// The compact list gives back exactly the paths the walk found, whatever order they are read
// in, across the blocks of its store, and for names that are not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fakes.h"
#include "FileList.h"
#include "ListedEntries.h"
#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

using Paths = std::vector<std::string>;

// Every way of reading a path agrees: one reader front to back, one back to front, PathOf.
void ExpectReadersAgree(const ListedEntries& list, const Paths& want) {
    ASSERT_EQ(list.Paths(), want);
    ListedEntries::Reader backwards(list);
    std::string out = "old content";
    for (std::size_t i = list.size(); i-- > 0;) {
        EXPECT_EQ(backwards.Path(i), want[i]);
        list.PathOf(i, out);
        EXPECT_EQ(out, want[i]);
        EXPECT_EQ(list.IsFolder(i), want[i].ends_with('/')) << want[i];
    }
}

TEST(ListedEntries, TwoWalksIntoOneListWithForeignBytesAndLeftOutFolders) {
    test::TempDir tmp;
    test::MakeTree(tmp.path(), {{"S/caf\xe9/\xff\xfe.txt", ""},
                                {"S/caf\xe9/x.tmp", ""},
                                {"S/caf\xe9/in/y.tmp", ""},
                                {"S/plain/a", ""},
                                {"S/z", ""},
                                {"T/t", ""}});
    PosixFileSystem fs;
    test::CountingPump pump;
    FileListResult result;
    BuildFileList(fs, pump, tmp / "S", "*.tmp", kWholeTree, result);
    BuildFileList(fs, pump, tmp / "T/", "", kWholeTree, result);
    const std::string s = tmp / "S/";
    const Paths want = {s + "caf\xe9/", s + "caf\xe9/in/", s + "caf\xe9/\xff\xfe.txt",
                        s + "plain/",   s + "plain/a",     s + "z",
                        tmp / "T/t"};
    ExpectReadersAgree(result.entries, want);
    // Only folders that hold something excluded, at any depth, are marked; files never are.
    std::vector<bool> leftOut;
    for (std::size_t i = 0; i < result.entries.size(); ++i) leftOut.push_back(result.entries.HoldsLeftOut(i));
    EXPECT_EQ(leftOut, (std::vector<bool>{true, true, false, false, false, false, false}));
}

TEST(ListedEntries, NamesAcrossBlocksAndLongerThanABlock) {
    ListedEntries list;
    Paths want;
    ListedEntries::FolderId top = list.AddTop("/top/");
    ListedEntries::FolderId sub = list.AddFolder(top, "sub");
    list.ListFolder(sub);
    want.push_back("/top/sub/");
    // Enough names to fill several blocks of the store, one of them far longer than a block.
    for (int i = 0; i < 40000; ++i) {
        std::string name = "file" + std::to_string(i);
        if (i == 20000) name = std::string(600000, 'L');
        list.ListFile(sub, name);
        want.push_back("/top/sub/" + name);
    }
    list.ListFile(top, "last");
    want.push_back("/top/last");
    ExpectReadersAgree(list, want);
}

}  // namespace
}  // namespace quillmar
