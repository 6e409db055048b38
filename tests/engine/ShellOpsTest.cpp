#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Fakes.h"
#include "FaultyFileSystem.h"
#include "PosixFileSystem.h"
#include "ShellOps.h"
#include "TempTree.h"

namespace quillmar {
namespace {

using test::Exists;

using Tree = std::map<std::string, std::string>;

using test::ModeOf;

std::uint64_t DeviceOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_dev;
}

class ShellOpsTest : public ::testing::Test {
protected:
    test::TempDir tmp;
    PosixFileSystem realFs;
    test::FaultyFileSystem fs{realFs};
    test::FolderTrash trash{realFs, tmp / "trash"};
    ShellOps shell{fs, trash};
};

TEST_F(ShellOpsTest, GetUniqueNameNumbersTakenNames) {
    test::MakeTree(tmp.path(), {{"a.txt", "1"},
                                {"a(1).txt", "2"},
                                {"README", "3"},
                                {"b(1).txt", "4"},
                                {"folder.txt/", ""},
                                {"broken@", "nowhere"},
                                {"archive.tar.gz", ""},
                                {".bashrc", ""},
                                {".config.json", ""}});
    struct Case {
        std::string name, want;
    };
    for (const Case& c : std::vector<Case>{{"free.txt", "free.txt"},
                                           {"a.txt", "a(2).txt"},
                                           {"README", "README(1)"},
                                           {"b(1).txt", "b(1)(1).txt"},
                                           {"folder.txt", "folder(1).txt"},
                                           {"broken", "broken(1)"},
                                           {"archive.tar.gz", "archive.tar(1).gz"},
                                           // a leading dot starts no extension: the copy stays hidden
                                           {".bashrc", ".bashrc(1)"},
                                           {".config.json", ".config(1).json"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell.GetUniqueName(tmp / c.name), tmp / c.want);
    }
}

TEST(ShellNames, ExtensionAndBaseName) {
    struct Case {
        std::string name, extension, base;
    };
    for (const Case& c : std::vector<Case>{{"report.txt", ".txt", "report"},
                                           {"archive.tar.gz", ".gz", "archive.tar"},
                                           {"photo.jpeg", ".jpeg", "photo"},
                                           {"a.b.c", ".b.c", "a"},
                                           {"README", "", "README"},
                                           {"x.c", ".c", "x"},
                                           {".profile", "", ".profile"},
                                           {".abc", "", ".abc"},
                                           {".config.json", ".json", ".config"},
                                           {"", "", ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetExtension(c.name), c.extension);
        EXPECT_EQ(GetBaseName(c.name), c.base);
    }
}

TEST_F(ShellOpsTest, MakeSureFolderExistsCreatesEveryLevel) {
    EXPECT_TRUE(shell.MakeSureFolderExists(tmp / "x/y/z/"));
    EXPECT_TRUE(shell.MakeSureFolderExists(tmp / "x/y/z"));
    test::WriteFile(tmp / "file", "");
    EXPECT_FALSE(shell.MakeSureFolderExists(tmp / "file/sub"));
    EXPECT_EQ(test::ReadTree(tmp.path()), (Tree{{"file", ""}, {"x/", ""}, {"x/y/", ""}, {"x/y/z/", ""}}));
}

TEST_F(ShellOpsTest, CopyCreatesFoldersAndKeepsDateAndPermissions) {
    test::WriteFile(tmp / "src/a.txt", "hello");
    ::chmod((tmp / "src/a.txt").c_str(), 0640);
    test::SetMtime(tmp / "src/a.txt", 1000000000);

    EXPECT_EQ(shell.ShellCopy(tmp / "src/a.txt", tmp / "new/sub/a.txt", kFlagsCopyMove), 0);

    EXPECT_EQ(test::ReadTree(tmp / "new"), (Tree{{"sub/", ""}, {"sub/a.txt", "hello"}}));
    EXPECT_EQ(test::GetMtime(tmp / "new/sub/a.txt"), 1000000000);
    EXPECT_EQ(ModeOf(tmp / "new/sub/a.txt"), 0640u);
    EXPECT_EQ(test::ReadFile(tmp / "src/a.txt"), "hello");
}

TEST_F(ShellOpsTest, CopyReplacesAnExistingFile) {
    test::MakeTree(tmp.path(), {{"a", "new bytes"}, {"b", "old, longer bytes"}});
    ::chmod((tmp / "b").c_str(), 0444);
    EXPECT_EQ(shell.ShellCopy(tmp / "a", tmp / "b", kFlagsCopyMove), 0);
    EXPECT_EQ(test::ReadTree(tmp.path()), (Tree{{"a", "new bytes"}, {"b", "new bytes"}}));
    EXPECT_EQ(ModeOf(tmp / "b"), ModeOf(tmp / "a"));
}

// Whatever step fails, the destination keeps what it had (nothing, or its old bytes) and no
// temporary is left behind.
TEST_F(ShellOpsTest, FailedCopyLeavesNoPartialFile) {
    std::string big(3 * 1024 * 1024 + 17, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i % 26);
    test::WriteFile(tmp / "src/big", big);
    struct Case {
        const char* what;
        test::Fault fault;
    };
    const std::vector<Case> cases{{"second write", {FsOp::Write, ENOSPC, "quillmar-tmp", 2}},
                                  {"close", {FsOp::Close, EIO, "quillmar-tmp", 1}},
                                  {"permissions", {FsOp::SetMode, EIO, "quillmar-tmp", 1}},
                                  {"times", {FsOp::SetTimes, EIO, "quillmar-tmp", 1}},
                                  {"rename", {FsOp::Rename, EIO, "quillmar-tmp", 1}},
                                  {"read", {FsOp::Read, EIO, "src/big", 2}}};
    for (bool existing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (existing ? " over an old file" : ""));
            std::filesystem::remove_all(tmp / "dst");
            if (existing) test::WriteFile(tmp / "dst/big", "old");
            fs.Clear();
            fs.Add(c.fault);
            testing::internal::CaptureStderr();
            int result = shell.ShellCopy(tmp / "src/big", tmp / "dst/big", kFlagsCopyMove);
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(result, c.fault.error);
            EXPECT_EQ(test::ReadTree(tmp / "dst"), existing ? (Tree{{"big", "old"}}) : Tree{});
            EXPECT_NE(err.find(std::error_code(c.fault.error, std::generic_category()).message()),
                      std::string::npos)
                << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
    fs.Clear();
    EXPECT_EQ(shell.ShellCopy(tmp / "src/big", tmp / "dst/big", kFlagsCopyMove), 0);
    EXPECT_EQ(test::ReadFile(tmp / "dst/big"), big);
}

// A copy that cannot be trusted is no copy: a source that grows or shrinks while it is read,
// or a file system that keeps fewer bytes than it says it wrote, leaves nothing at the
// destination (an old file there stays) and no temporary beside it.
TEST_F(ShellOpsTest, CopyThatIsNotTheSourceLeavesNothing) {
    const std::string big = test::Pattern(3 * 1024 * 1024 + 17, 4);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string change;  // appended to the source after its first block was read; "-" cuts it
    };
    const std::vector<Case> cases{
        {"source grows while it is read", [] {}, "more"},
        {"source shrinks while it is read", [] {}, "-"},
        {"the file system loses the copy's last bytes", [this] { fs.copiesLoseBytes = 1; }, ""},
    };
    for (bool existing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (existing ? " over an old file" : ""));
            std::filesystem::remove_all(tmp / "dst");
            test::WriteFile(tmp / "src/big", big);
            if (existing) test::WriteFile(tmp / "dst/big", "old");
            fs.Clear();
            fs.copiesLoseBytes = 0;
            c.arrange();
            int reads = 0;
            fs.copyBlockByBlock = !c.change.empty();
            fs.beforeCall = [&](FsOp op, const Path& p) {
                if (op != FsOp::Read || p != tmp / "src/big" || ++reads != 2 || c.change.empty()) return;
                if (c.change == "-")
                    ASSERT_EQ(::truncate(p.c_str(), 1000), 0);
                else
                    test::WriteFile(p, big + c.change);
            };
            testing::internal::CaptureStderr();
            int result = shell.ShellCopy(tmp / "src/big", tmp / "dst/big", kFlagsCopyMove);
            (void)testing::internal::GetCapturedStderr();
            fs.beforeCall = nullptr;
            fs.copyBlockByBlock = false;
            EXPECT_NE(result, 0);
            EXPECT_EQ(test::ReadTree(tmp / "dst"), existing ? (Tree{{"big", "old"}}) : Tree{});
        }
    }
}

// vfat and some network shares refuse permission bits: the copy stands, with a warning.
TEST_F(ShellOpsTest, CopyToFileSystemWithoutPermissionsStillCopies) {
    test::WriteFile(tmp / "a", "bytes");
    test::SetMtime(tmp / "a", 1200000000);
    fs.Add({FsOp::SetMode, EPERM, "", 0});
    testing::internal::CaptureStderr();
    EXPECT_EQ(shell.ShellCopy(tmp / "a", tmp / "usb/a", kFlagsCopyMove), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::ReadTree(tmp / "usb"), (Tree{{"a", "bytes"}}));
    EXPECT_EQ(test::GetMtime(tmp / "usb/a"), 1200000000);
    EXPECT_NE(err.find("Operation not permitted"), std::string::npos) << err;
}

TEST_F(ShellOpsTest, LinkIsCopiedAsLink) {
    test::MakeTree(tmp.path(), {{"src/target.txt", "pointed at"},
                                {"src/link@", "../src/./target.txt"},
                                {"dst/link", "a file in the way"}});
    test::SetMtime(tmp / "src/link", 1234567890);
    EXPECT_EQ(shell.ShellCopy(tmp / "src/link", tmp / "dst/link", kFlagsCopyMove), 0);
    EXPECT_EQ(test::ReadTree(tmp / "dst"), (Tree{{"link", "-> ../src/./target.txt"}}));
    EXPECT_EQ(test::GetMtime(tmp / "dst/link"), 1234567890);
    EXPECT_EQ(test::ReadFile(tmp / "src/target.txt"), "pointed at");
}

// A folder moved onto a folder that is already there is merged entry by entry; one entry that
// cannot move stays where it was, and the others still move, wherever it stands in the listing.
TEST_F(ShellOpsTest, AFolderMergeGoesOnPastAFailingEntry) {
    for (const std::string failing : {"a", "b", "c"}) {
        SCOPED_TRACE(failing + " cannot move");
        std::filesystem::remove_all(tmp / "src");
        std::filesystem::remove_all(tmp / "dst");
        test::MakeTree(tmp.path(), {{"src/d/a", "a"}, {"src/d/b", "b"}, {"src/d/c", "c"}, {"dst/d/old", "old"}});
        fs.Clear();
        fs.Add({FsOp::Rename, EIO, "src/d/" + failing, 0});
        testing::internal::CaptureStderr();
        int result = shell.ShellMove(tmp / "src/d", tmp / "dst/d", kFlagsCopyMove);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, EIO);
        Tree moved{{"a", "a"}, {"b", "b"}, {"c", "c"}, {"old", "old"}};
        moved.erase(failing);
        EXPECT_EQ(test::ReadTree(tmp / "dst/d"), moved);
        EXPECT_EQ(test::ReadTree(tmp / "src/d"), (Tree{{failing, failing}}));
    }
}

TEST_F(ShellOpsTest, FolderIsCopiedWithContents) {
    const Tree want{{"a.txt", "a"},
                    {"empty/", ""},
                    {"sub/", ""},
                    {"sub/b.bin", "\x01\x02"},
                    {"sub/deep/", ""},
                    {"sub/deep/c", "c"},
                    {"sub/up", "-> ../a.txt"}};
    test::MakeTree(tmp / "src/", {{"a.txt", "a"},
                                  {"empty/", ""},
                                  {"sub/b.bin", "\x01\x02"},
                                  {"sub/deep/c", "c"},
                                  {"sub/up@", "../a.txt"}});
    test::SetMtime(tmp / "src/sub/deep/c", 1500000000);
    ::chmod((tmp / "src/sub").c_str(), 0750);
    test::SetMtime(tmp / "src/sub", 1400000000);

    EXPECT_EQ(shell.ShellCopy(tmp / "src", tmp / "out/copy", kFlagsCopyMove), 0);
    EXPECT_EQ(test::ReadTree(tmp / "out/copy"), want);
    Tree wantOut{{"copy/", ""}};  // no temporary beside the copy
    for (const auto& [k, v] : want) wantOut["copy/" + k] = v;
    EXPECT_EQ(test::ReadTree(tmp / "out"), wantOut);
    EXPECT_EQ(test::GetMtime(tmp / "out/copy/sub/deep/c"), 1500000000);
    EXPECT_EQ(test::GetMtime(tmp / "out/copy/sub"), 1400000000);
    EXPECT_EQ(ModeOf(tmp / "out/copy/sub"), 0750u);

    // Copied again onto itself, the folder is merged: an extra file there stays, the rest is replaced.
    test::WriteFile(tmp / "out/copy/extra", "kept");
    test::WriteFile(tmp / "out/copy/a.txt", "changed");
    EXPECT_EQ(shell.ShellCopy(tmp / "src", tmp / "out/copy", kFlagsCopyMove), 0);
    EXPECT_EQ(test::ReadFile(tmp / "out/copy/a.txt"), "a");
    EXPECT_EQ(test::ReadFile(tmp / "out/copy/extra"), "kept");
}

TEST_F(ShellOpsTest, FailedFolderCopyLeavesNothingAndFolderNeverCopiesIntoItself) {
    test::MakeTree(tmp / "src/", {{"a", "a"}, {"sub/b", "b"}, {"sub/c", "c"}});
    fs.Add({FsOp::Write, EIO, "/c", 1});
    testing::internal::CaptureStderr();
    EXPECT_EQ(shell.ShellCopy(tmp / "src", tmp / "out/copy", kFlagsCopyMove), EIO);
    EXPECT_EQ(shell.ShellCopy(tmp / "src", tmp / "src/sub/again", kFlagsCopyMove), EINVAL);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::ReadTree(tmp / "out"), Tree{});
    EXPECT_EQ(test::ReadTree(tmp / "src"), (Tree{{"a", "a"}, {"sub/", ""}, {"sub/b", "b"}, {"sub/c", "c"}}));
}

TEST_F(ShellOpsTest, MoveAndRenameOnOneFileSystem) {
    test::MakeTree(
        tmp.path(),
        {{"a", "a"}, {"b", "b"}, {"old", "replaced"}, {"d1/x", "x"}, {"d2/y", "y"}, {"d2/x", "old x"}});
    test::SetMtime(tmp / "a", 1100000000);
    EXPECT_EQ(shell.ShellMove(tmp / "a", tmp / "m/n/a", kFlagsCopyMove), 0);
    EXPECT_EQ(shell.ShellMove(tmp / "b", tmp / "old", kFlagsCopyMove), 0);
    EXPECT_EQ(shell.ShellRename(tmp / "d1/x", tmp / "r/s/x2"), 0);
    test::WriteFile(tmp / "d1/z", "z");
    EXPECT_EQ(shell.ShellMove(tmp / "d1", tmp / "d2", kFlagsCopyMove), 0);  // merged
    EXPECT_EQ(test::ReadTree(tmp.path()), (Tree{{"d2/", ""},
                                                {"d2/x", "old x"},
                                                {"d2/y", "y"},
                                                {"d2/z", "z"},
                                                {"m/", ""},
                                                {"m/n/", ""},
                                                {"m/n/a", "a"},
                                                {"old", "b"},
                                                {"r/", ""},
                                                {"r/s/", ""},
                                                {"r/s/x2", "x"}}));
    EXPECT_EQ(test::GetMtime(tmp / "m/n/a"), 1100000000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(shell.ShellRename(tmp / "missing", tmp / "r/t"), ENOENT);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file or directory"), std::string::npos);
}

class CrossDeviceTest : public ShellOpsTest {
protected:
    void SetUp() override {
        if (!Exists("/dev/shm") || DeviceOf("/dev/shm") == DeviceOf(tmp.path()))
            GTEST_SKIP() << "needs /dev/shm on a file system of its own";
        shm = std::make_unique<test::TempDir>("/dev/shm");
    }
    std::unique_ptr<test::TempDir> shm;
};

TEST_F(CrossDeviceTest, MoveCopiesThenRemovesSource) {
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    test::MakeTree(
        shm->path(),
        {{"file.bin", bytes}, {"dir/a", "a"}, {"dir/sub/b", "b"}, {"dir/l@", "a"}, {"link@", "/nowhere"}});
    test::SetMtime(*shm / "file.bin", 1300000000);
    ::chmod((*shm / "file.bin").c_str(), 0600);

    EXPECT_EQ(shell.ShellMove(*shm / "file.bin", tmp / "in/file.bin", kFlagsCopyMove), 0);
    EXPECT_EQ(shell.ShellMove(*shm / "dir/", tmp / "in/dir", kFlagsCopyMove), 0);
    EXPECT_EQ(shell.ShellMove(*shm / "link", tmp / "in/link", kFlagsCopyMove), 0);

    EXPECT_EQ(test::ReadTree(shm->path()), Tree{});
    EXPECT_EQ(test::ReadTree(tmp / "in"), (Tree{{"dir/", ""},
                                                {"dir/a", "a"},
                                                {"dir/l", "-> a"},
                                                {"dir/sub/", ""},
                                                {"dir/sub/b", "b"},
                                                {"file.bin", bytes},
                                                {"link", "-> /nowhere"}}));
    EXPECT_EQ(test::GetMtime(tmp / "in/file.bin"), 1300000000);
    EXPECT_EQ(ModeOf(tmp / "in/file.bin"), 0600u);
}

TEST_F(CrossDeviceTest, FailedCopyKeepsTheSource) {
    test::MakeTree(shm->path(), {{"file", "precious"}, {"dir/a", "a"}, {"dir/b", "b"}});
    testing::internal::CaptureStderr();
    fs.Add({FsOp::Write, ENOSPC, "", 0});
    EXPECT_EQ(shell.ShellMove(*shm / "file", tmp / "in/file", kFlagsCopyMove), ENOSPC);
    EXPECT_EQ(shell.ShellMove(*shm / "dir", tmp / "in/dir", kFlagsCopyMove), ENOSPC);
    fs.Clear();
    // The copy is complete but the source cannot go: the copy stays and so does the source.
    fs.Add({FsOp::Unlink, EIO, "/b", 0});
    EXPECT_EQ(shell.ShellMove(*shm / "dir", tmp / "in/dir2", kFlagsCopyMove), EIO);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::ReadTree(shm->path()), (Tree{{"dir/", ""}, {"dir/b", "b"}, {"file", "precious"}}));
    EXPECT_EQ(test::ReadTree(tmp / "in"), (Tree{{"dir2/", ""}, {"dir2/a", "a"}, {"dir2/b", "b"}}));
}

TEST_F(CrossDeviceTest, AMoveKeepsItsSourceWhenTheSourceChangedDuringTheCopy) {
    // Each edit keeps the size; some keep the date too, so only the change time tells.
    struct Case {
        const char* name;
        const char* item;      // what is moved
        const char* edited;    // the file edited while the copy runs
        bool keepDate;
    };
    const Case cases[] = {
        {"a file, edited with a new date", "file", "file", false},
        {"a file, edited and dated back", "file", "file", true},
        {"a folder whose file is edited and dated back", "dir", "dir/b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dest;
        test::MakeTree(shm->path(), {{"file", "version 1"}, {"dir/a", "a"}, {"dir/b", "version 1"}});
        const std::string edited = *shm / c.edited;
        test::SetMtime(edited, 1300000000);
        bool done = false;
        fs.beforeCall = [&](FsOp op, const Path& path) {
            if (done || op != FsOp::Rename || path.find(dest.path()) != 0) return;
            done = true;  // the copy is written; its rename into place comes next
            test::WriteFile(edited, "version 2");
            if (c.keepDate) test::SetMtime(edited, 1300000000);
        };
        testing::internal::CaptureStderr();
        EXPECT_EQ(shell.ShellMove(*shm / c.item, dest / c.item, kFlagsCopyMove), ECANCELED);
        testing::internal::GetCapturedStderr();
        fs.beforeCall = nullptr;
        EXPECT_TRUE(done);
        EXPECT_EQ(test::ReadFile(edited), "version 2") << "the edit survives in the source";
        std::system(("rm -rf '" + *shm / "file" + "' '" + *shm / "dir" + "'").c_str());
    }
}

TEST_F(ShellOpsTest, ACopyThatCannotHaveTheSourcesOwnerHasNoSetIdBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
    test::MakeTree(tmp.path(), {{"setuid", "program"}, {"dir/setgid", "program"}});
    for (const char* p : {"setuid", "dir/setgid"}) ASSERT_EQ(::chown((tmp / p).c_str(), 54321, 54321), 0);
    ::chmod((tmp / "setuid").c_str(), 04755);
    ::chmod((tmp / "dir/setgid").c_str(), 02755);
    fs.Add({FsOp::SetOwner, EPERM, "", 0});
    EXPECT_EQ(shell.ShellCopy(tmp / "setuid", tmp / "out/setuid", kFlagsCopyMove), 0);
    EXPECT_EQ(shell.ShellCopy(tmp / "dir", tmp / "out/dir", kFlagsCopyMove), 0);
    for (const char* p : {"out/setuid", "out/dir/setgid"}) {
        struct stat st;
        ASSERT_EQ(::lstat((tmp / p).c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_uid, 0u) << p;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << p;
    }
}

TEST_F(ShellOpsTest, DeleteGoesToTheTrash) {
    test::MakeTree(tmp.path(), {{"a", "a"}, {"dir/x", "x"}});
    EXPECT_EQ(shell.ShellDelete(tmp / "a", kFlagsDelete), 0);
    EXPECT_EQ(shell.ShellDelete(tmp / "dir/", kFlagsDelete), 0);
    EXPECT_EQ(trash.trashed, (std::vector<std::string>{tmp / "a", tmp / "dir"}));
    EXPECT_FALSE(Exists(tmp / "a"));
    EXPECT_FALSE(Exists(tmp / "dir"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(shell.ShellDelete(tmp / "a", kFlagsDelete), ENOENT);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("delete of " + tmp / "a"), std::string::npos) << err;
}

}  // namespace
}  // namespace quillmar
