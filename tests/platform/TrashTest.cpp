#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "FaultyFileSystem.h"
#include "FreedesktopTrash.h"
#include "PosixFileSystem.h"
#include "TempTree.h"
#include "TmpfsMount.h"

namespace quillmar {
namespace {

using Tree = std::map<std::string, std::string>;

std::uint64_t DeviceOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The info file's lines other than the date, which is only checked for its form.
std::string InfoWithoutDate(const std::string& text) {
    static const std::regex date("DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n");
    std::smatch m;
    if (!std::regex_search(text, m, date)) return "no date in: " + text;
    return m.prefix().str() + m.suffix().str();
}

// A home trash of its own for every test, through XDG_DATA_HOME.
class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old) m_oldDataHome = std::make_unique<std::string>(old);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    }
    void TearDown() override {
        if (m_oldDataHome)
            ::setenv("XDG_DATA_HOME", m_oldDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    std::string files() const { return home / "data/Trash/files/"; }
    // The caller's look at an item, as Prepare and MovePrepared take it.
    FileInfo lstat(const std::string& path) {
        FileInfo item;
        EXPECT_TRUE(realFs.Lstat(path, item)) << path;
        return item;
    }
    std::string info(const std::string& name) const {
        return test::ReadFile(home / "data/Trash/info/" + name + ".trashinfo");
    }

    test::TempDir home;
    test::TempDir work;
    PosixFileSystem realFs;
    test::FaultyFileSystem fs{realFs};
    FreedesktopTrash trash{fs};

private:
    std::unique_ptr<std::string> m_oldDataHome;
};

TEST(TrashPaths, PercentEncoding) {
    EXPECT_EQ(PercentEncodePath("/t/plain-name_1.txt~"), "/t/plain-name_1.txt~");
    EXPECT_EQ(PercentEncodePath("/t/a b%#?\n\\\xff\xc3\xa9"), "/t/a%20b%25%23%3F%0A%5C%FF%C3%A9");
}

TEST_F(TrashTest, FileGoesToTheHomeTrashWithItsInfo) {
    test::WriteFile(work / "my file.txt", "bytes");
    ASSERT_TRUE(trash.MoveToTrash(work / "my file.txt"));
    EXPECT_FALSE(Exists(work / "my file.txt"));
    EXPECT_EQ(test::ReadTree(files()), (Tree{{"my file.txt", "bytes"}}));
    EXPECT_EQ(InfoWithoutDate(info("my file.txt")),
              "[Trash Info]\nPath=" + work / "my%20file.txt" + "\n");
    EXPECT_NE(info("my file.txt").find("%20file.txt"), std::string::npos);
}

TEST_F(TrashTest, SameNameTwiceGetsTwoEntries) {
    test::WriteFile(work / "a.txt", "first");
    ASSERT_TRUE(trash.MoveToTrash(work / "a.txt"));
    test::WriteFile(work / "sub/a.txt", "second");
    ASSERT_TRUE(trash.MoveToTrash(work / "sub/a.txt"));
    EXPECT_EQ(test::ReadTree(files()), (Tree{{"a.txt", "first"}, {"a.txt.2", "second"}}));
    EXPECT_EQ(InfoWithoutDate(info("a.txt")),
              "[Trash Info]\nPath=" + work / "a.txt" + "\n");
    EXPECT_EQ(InfoWithoutDate(info("a.txt.2")),
              "[Trash Info]\nPath=" + work / "sub/a.txt" + "\n");
}

// Another program trashing an item of the same name has written its info file and not yet
// moved its item: the name is theirs, and ours takes the next one.
TEST_F(TrashTest, ANameWhoseInfoFileStandsIsTaken) {
    test::WriteFile(home / "data/Trash/info/a.txt.trashinfo", "theirs");
    test::WriteFile(work / "a.txt", "ours");
    ASSERT_TRUE(trash.MoveToTrash(work / "a.txt"));
    EXPECT_EQ(test::ReadTree(files()), (Tree{{"a.txt.2", "ours"}}));
    EXPECT_EQ(info("a.txt"), "theirs");
}

TEST_F(TrashTest, FolderGoesWholeAndLinksStayLinks) {
    test::MakeTree(work.path(), {{"keep.txt", "kept"},
                                 {"dir/x", "x"},
                                 {"dir/sub/y", "y"},
                                 {"dir/out@", "../keep.txt"},
                                 {"link@", "keep.txt"}});
    ASSERT_TRUE(trash.MoveToTrash(work / "dir/"));
    ASSERT_TRUE(trash.MoveToTrash(work / "link"));
    EXPECT_EQ(test::ReadTree(work.path()), (Tree{{"keep.txt", "kept"}}));
    EXPECT_EQ(test::ReadTree(files()), (Tree{{"dir/", ""},
                                             {"dir/out", "-> ../keep.txt"},
                                             {"dir/sub/", ""},
                                             {"dir/sub/y", "y"},
                                             {"dir/x", "x"},
                                             {"link", "-> keep.txt"}}));
    EXPECT_EQ(InfoWithoutDate(info("dir")), "[Trash Info]\nPath=" + PercentEncodePath(work / "dir") + "\n");
}

TEST_F(TrashTest, NameThatIsNotUtf8) {
    const std::string name = "caf\xe9\xff\n.txt";
    test::WriteFile(work / name, "latin-1");
    ASSERT_TRUE(trash.MoveToTrash(work / name));
    EXPECT_FALSE(Exists(work / name));
    EXPECT_EQ(test::ReadTree(files()), (Tree{{name, "latin-1"}}));
    EXPECT_NE(info(name).find("Path=" + PercentEncodePath(work.path()) + "caf%E9%FF%0A.txt\n"),
              std::string::npos)
        << info(name);
}

TEST_F(TrashTest, FailedMoveKeepsTheItemAndDropsItsInfo) {
    test::WriteFile(work / "a", "a");
    fs.Add({FsOp::Rename, EIO, work / "a", 0});
    FsStatus s = trash.MoveToTrash(work / "a");
    EXPECT_EQ(s.error.value(), EIO);
    EXPECT_EQ(test::ReadFile(work / "a"), "a");
    EXPECT_EQ(test::ReadTree(home / "data/Trash"), (Tree{{"files/", ""}, {"info/", ""}}));
    EXPECT_EQ(trash.MoveToTrash(work / "missing").error.value(), ENOENT);
}

// Where no trash folder can be made, the item is deleted for good, and the outcome says so
// (links are removed, never followed).
TEST_F(TrashTest, NoTrashMeansDeletedForGood) {
    test::MakeTree(work.path(), {{"target", "stays"}, {"dir/x", "x"}, {"dir/l@", "../target"}, {"f", "f"}});
    fs.Add({FsOp::Mkdir, EACCES, "Trash", 0});
    testing::internal::CaptureStderr();
    for (const char* item : {"dir", "f"}) {
        TrashOutcome outcome = TrashOutcome::Trashed;
        EXPECT_TRUE(trash.MoveToTrash(work / item, "", outcome));
        EXPECT_EQ(outcome, TrashOutcome::DeletedForGood) << item;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::ReadTree(work.path()), (Tree{{"target", "stays"}}));
    EXPECT_NE(err.find("deleted for good"), std::string::npos) << err;
    EXPECT_FALSE(Exists(home / "data/Trash"));
}

// A failure that may pass never deletes for good: the item stays, and the failure is told.
TEST_F(TrashTest, APassingFaultKeepsTheItem) {
    struct Case {
        const char* name;
        test::Fault fault;
        bool trashMissing;  // the home trash has not been made yet
    };
    const Case cases[] = {
        {"no space for the info file", {FsOp::Open, ENOSPC, ".trashinfo", 0}, false},
        {"an I/O error writing the info file", {FsOp::Write, EIO, ".trashinfo", 0}, false},
        {"the trash cannot be written just now", {FsOp::Open, EACCES, ".trashinfo", 0}, false},
        {"no space to make the trash", {FsOp::Mkdir, ENOSPC, "Trash", 0}, true},
        {"an I/O error making the trash", {FsOp::Mkdir, EIO, "Trash", 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.trashMissing) {
            test::WriteFile(work / "earlier", "makes the trash");
            ASSERT_TRUE(trash.MoveToTrash(work / "earlier"));
        }
        test::WriteFile(work / "a", "precious");
        fs.Add(c.fault);
        testing::internal::CaptureStderr();
        TrashOutcome outcome = TrashOutcome::Trashed;
        FsStatus s = trash.MoveToTrash(work / "a", "", outcome);
        std::string err = testing::internal::GetCapturedStderr();
        fs.Clear();
        EXPECT_EQ(s.error.value(), c.fault.error);
        EXPECT_EQ(outcome, TrashOutcome::Trashed);
        EXPECT_EQ(test::ReadFile(work / "a"), "precious");
        EXPECT_EQ(err.find("deleted for good"), std::string::npos) << err;
        std::system(("rm -rf '" + home / "data/Trash" + "'").c_str());
    }
}

TEST_F(TrashTest, ASetAsideCopyGoesInUnderItsOriginalName) {
    test::WriteFile(work / "a.txt.Quillmar1", "the old a.txt");
    TrashOutcome outcome = TrashOutcome::DeletedForGood;
    ASSERT_TRUE(trash.MoveToTrash(work / "a.txt.Quillmar1", work / "a.txt", outcome));
    EXPECT_EQ(outcome, TrashOutcome::Trashed);
    EXPECT_EQ(test::ReadTree(files()), (Tree{{"a.txt", "the old a.txt"}}));
    EXPECT_EQ(InfoWithoutDate(info("a.txt")), "[Trash Info]\nPath=" + PercentEncodePath(work / "a.txt") + "\n");
}

TEST_F(TrashTest, RenameAcrossFileSystemsEverywhereMeansDeletedForGood) {
    test::WriteFile(work / "a", "a");
    fs.Add({FsOp::Rename, EXDEV, work / "a", 0});
    // Keeps the test away from the trash folders of the real mount's top, also where they exist.
    fs.Add({FsOp::Mkdir, EACCES, "/.Trash", 0});
    fs.Add({FsOp::Open, EACCES, "/.Trash", 0});
    testing::internal::CaptureStderr();
    EXPECT_TRUE(trash.MoveToTrash(work / "a"));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Exists(work / "a"));
    EXPECT_EQ(test::ReadTree(home / "data/Trash"), (Tree{{"files/", ""}, {"info/", ""}}));
}

// An item on another file system than the home trash goes to its own mount's trash folder,
// with a Path relative to that mount's top. /dev/shm is such a mount here; the test leaves the
// trash folder it may create there, but removes what it put in it.
TEST_F(TrashTest, ItemOnAnotherMountGoesToThatMountsTrash) {
    if (!Exists("/dev/shm") || DeviceOf("/dev/shm") == DeviceOf(home.path()) ||
        DeviceOf("/dev") == DeviceOf("/dev/shm"))
        GTEST_SKIP() << "needs /dev/shm as a mount of its own";
    if (Exists("/dev/shm/.Trash")) GTEST_SKIP() << "/dev/shm has a shared trash";
    test::TempDir shm("/dev/shm");
    const std::string relative = shm.path().substr(std::string("/dev/shm/").size()) + "odd name";
    test::WriteFile(shm / "odd name", "on tmpfs");

    ASSERT_TRUE(trash.MoveToTrash(shm / "odd name"));

    const std::string top = "/dev/shm/.Trash-" + std::to_string(::getuid()) + "/";
    std::string trashName = "odd name";
    for (int n = 2;
         test::ReadFile(top + "info/" + trashName + ".trashinfo").find(PercentEncodePath(relative)) ==
             std::string::npos &&
         n < 1000;
         ++n)
        trashName = "odd name." + std::to_string(n);
    const std::string content = test::ReadFile(top + "files/" + trashName);
    const std::string infoText = test::ReadFile(top + "info/" + trashName + ".trashinfo");
    struct stat st {};
    const bool topMade = ::lstat(top.c_str(), &st) == 0;
    ::unlink((top + "files/" + trashName).c_str());
    ::unlink((top + "info/" + trashName + ".trashinfo").c_str());

    EXPECT_EQ(content, "on tmpfs");
    EXPECT_EQ(InfoWithoutDate(infoText), "[Trash Info]\nPath=" + PercentEncodePath(relative) + "\n");
    EXPECT_FALSE(Exists(shm / "odd name"));
    EXPECT_EQ(test::ReadTree(files()), Tree{});
    EXPECT_TRUE(topMade);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Within a run the trash keeps what it found for a folder and a file system. What it keeps
// must never send an item where a fresh look would not: names go on counting, a trash emptied
// meanwhile is made again, and after the run every item is decided afresh.
TEST_F(TrashTest, KeptDecisionsPutEveryItemWhereAFreshLookWould) {
    trash.KeepDecisions(true);
    for (const char* folder : {"a/", "b/", "a/", "c/"}) {
        test::WriteFile(work / folder + "same.txt", folder);
        ASSERT_TRUE(trash.MoveToTrash(work / folder + "same.txt")) << folder;
    }
    EXPECT_EQ(test::ReadTree(files()),
              (Tree{{"same.txt", "a/"}, {"same.txt.2", "b/"}, {"same.txt.3", "a/"}, {"same.txt.4", "c/"}}));
    EXPECT_EQ(InfoWithoutDate(info("same.txt.4")), "[Trash Info]\nPath=" + work / "c/same.txt" + "\n");

    // Someone empties the trash, folders and all: the next item makes it again.
    std::system(("rm -rf '" + home / "data/Trash" + "'").c_str());
    test::WriteFile(work / "a/same.txt", "after emptying");
    ASSERT_TRUE(trash.MoveToTrash(work / "a/same.txt"));
    EXPECT_EQ(test::ReadTree(files()), (Tree{{"same.txt.5", "after emptying"}}))
        << "any free number will do; the count goes on";
    EXPECT_EQ(InfoWithoutDate(info("same.txt.5")), "[Trash Info]\nPath=" + work / "a/same.txt" + "\n");

    // A failing item is decided afresh, and fails as it would have.
    test::WriteFile(work / "a/x", "x");
    fs.Add({FsOp::Rename, EIO, work / "a/x", 0});
    EXPECT_EQ(trash.MoveToTrash(work / "a/x").error.value(), EIO);
    fs.Clear();
    EXPECT_EQ(test::ReadFile(work / "a/x"), "x");

    trash.KeepDecisions(false);
    test::WriteFile(work / "b/same.txt", "next run");
    ASSERT_TRUE(trash.MoveToTrash(work / "b/same.txt"));
    EXPECT_EQ(test::ReadFile(files() + "same.txt"), "next run");
}

// A move prepared ahead (its info file written by a worker) ends as an ordinary move would,
// whatever happens between the preparation and the move; no info file is left without its
// item, and nothing put in the trash meanwhile is replaced.
TEST_F(TrashTest, APreparedMoveEndsAsAnOrdinaryMoveWould) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;  // between the preparation and the move
        bool moves;                       // else the preparation is dropped unused
        Tree files;                       // afterwards (the first item took "x")
        std::vector<std::string> infos;
        int error;                        // of the move; the item stays where it fails
        bool otherDevice = false;         // the caller's look finds the item on another device
    };
    const std::string trashFolder = home / "data/Trash";
    // Any free number will do: a name prepared once counts on from there.
    const Case cases[] = {
        {"used", [] {}, true, {{"x", "x"}, {"a", "a"}}, {"a", "x"}, 0},
        {"dropped unused", [] {}, false, {{"x", "x"}}, {"x"}, 0},
        {"the name taken by an item without info",
         [&] { test::WriteFile(trashFolder + "/files/a", "someone else's"); }, true,
         {{"x", "x"}, {"a", "someone else's"}, {"a.2", "a"}}, {"a.2", "x"}, 0},
        {"the trash emptied", [&] { std::system(("rm -rf '" + trashFolder + "'").c_str()); }, true, {{"a.2", "a"}},
         {"a.2"}, 0},
        {"the rename fails", [&] { fs.Add({FsOp::Rename, EIO, work / "d/a", 0}); }, true, {{"x", "x"}}, {"x"}, EIO},
        {"the item on another device", [] {}, true, {{"x", "x"}, {"a.2", "a"}}, {"a.2", "x"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + trashFolder + "'").c_str());
        trash.KeepDecisions(true);
        test::MakeTree(work.path(), {{"d/x", "x"}, {"d/a", "a"}});
        // Only a file system whose trash a first item found is prepared for.
        EXPECT_EQ(trash.Prepare(work / "d/x", lstat(work / "d/x")), nullptr);
        ASSERT_TRUE(trash.MoveToTrash(work / "d/x"));
        std::unique_ptr<TrashPreparation> prepared = trash.Prepare(work / "d/a", lstat(work / "d/a"));
        ASSERT_NE(prepared, nullptr);
        EXPECT_TRUE(Exists(trashFolder + "/info/a.trashinfo")) << "written ahead";
        EXPECT_TRUE(Exists(work / "d/a")) << "nothing moves ahead";
        c.meanwhile();
        if (c.moves) {
            TrashOutcome outcome = TrashOutcome::DeletedForGood;
            testing::internal::CaptureStderr();
            FileInfo item = lstat(work / "d/a");
            if (c.otherDevice) ++item.device;
            FsStatus s = trash.MovePrepared(work / "d/a", item, std::move(prepared), outcome);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(s.error.value(), c.error);
            if (!c.error) {
                EXPECT_EQ(outcome, TrashOutcome::Trashed);
            }
        } else {
            prepared.reset();
        }
        fs.Clear();
        trash.KeepDecisions(false);
        EXPECT_EQ(test::ReadTree(files()), c.files);
        std::vector<std::string> infos;
        for (const auto& [name, text] : test::ReadTree(trashFolder + "/info/")) {
            infos.push_back(name.substr(0, name.size() - std::string(".trashinfo").size()));
            const std::string item = name == "x.trashinfo" ? "d/x" : "d/a";
            EXPECT_EQ(InfoWithoutDate(text), "[Trash Info]\nPath=" + work / item + "\n") << name;
        }
        EXPECT_EQ(infos, c.infos);
        EXPECT_EQ(Exists(work / "d/a"), !c.moves || c.error != 0);
        std::system(("rm -rf '" + work / "d" + "'").c_str());
    }
}

// A folder that a file system is mounted on during the run gets its own trash decision: its
// items go to that mount's trash, with paths relative to its top. A kept trash folder in a
// mount's top folder, where others may write, that has been swapped for a link since is not
// followed.
TEST_F(TrashTest, KeptDecisionsSeeAMountAndASwappedTopTrash) {
    test::WriteFile(work / "m/first", "before the mount");
    trash.KeepDecisions(true);
    ASSERT_TRUE(trash.MoveToTrash(work / "m/first"));
    EXPECT_EQ(test::ReadTree(files()), (Tree{{"first", "before the mount"}}));

    test::TmpfsMount mounted(work / "m", "size=1m");
    if (!mounted.ok()) GTEST_SKIP() << "cannot mount a tmpfs here (" << mounted.why() << ")";
    test::WriteFile(work / "m/second", "on the mount");
    ASSERT_TRUE(trash.MoveToTrash(work / "m/second"));
    const std::string own = work / "m/.Trash-" + std::to_string(::getuid()) + "/";
    EXPECT_EQ(test::ReadTree(own + "files"), (Tree{{"second", "on the mount"}}));
    EXPECT_EQ(InfoWithoutDate(test::ReadFile(own + "info/second.trashinfo")), "[Trash Info]\nPath=second\n");
    EXPECT_EQ(test::ReadTree(files()), (Tree{{"first", "before the mount"}}));

    // Another user's trick on a shared top folder: our trash renamed away, a link to theirs in
    // its place.
    test::MakeTree(work / "m/", {{"theirs/files/", ""}, {"theirs/info/", ""}});
    ASSERT_EQ(::rename(own.substr(0, own.size() - 1).c_str(), (work / "m/moved").c_str()), 0);
    ASSERT_EQ(::symlink("theirs", own.substr(0, own.size() - 1).c_str()), 0);
    test::WriteFile(work / "m/third", "not for them");
    testing::internal::CaptureStderr();
    (void)trash.MoveToTrash(work / "m/third");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::ReadTree(work / "m/theirs"), (Tree{{"files/", ""}, {"info/", ""}}));
}

}  // namespace
}  // namespace quillmar
