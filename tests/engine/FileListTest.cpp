#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "Fakes.h"
#include "FileList.h"
#include "LogEntries.h"
#include "ForwardingFileSystem.h"
#include "PosixFileSystem.h"
#include "TempTree.h"

namespace quillmar {
namespace {

using Entries = std::vector<std::string>;

// The real file system, with faults and blind spots chosen by the test: listing chosen folders
// fails, lstat of chosen paths fails, and the listing can hide every entry's type.
class FaultFileSystem final : public ForwardingFileSystem {
public:
    FaultFileSystem() : ForwardingFileSystem(m_posix) {}

    std::set<Path> failList;   // ListFolder of these paths fails with EACCES
    std::set<Path> failLstat;  // Lstat of these paths fails with EIO
    bool hideTypes = false;    // the listing reports every type as unknown
    int lstatCalls = 0;
    std::vector<Path> listed;  // folders listed, in order
    // Everything below this folder (with its separator) reports another device, as if a disk
    // were mounted there.
    Path mountedAt;
    int statCalls = 0;

    FsStatus Lstat(const Path& path, FileInfo& out) override {
        ++lstatCalls;
        if (failLstat.count(path)) return FsStatus::Fail(EIO, FsOp::Stat, path);
        return Mounted(path, ForwardingFileSystem::Lstat(path, out), out);
    }
    FsStatus Stat(const Path& path, FileInfo& out) override {
        ++statCalls;
        return Mounted(path, ForwardingFileSystem::Stat(path, out), out);
    }
    FsStatus ListFolder(const Path& folder, std::vector<DirEntry>& out) override {
        listed.push_back(folder);
        if (failList.count(folder)) return FsStatus::Fail(EACCES, FsOp::List, folder);
        FsStatus s = ForwardingFileSystem::ListFolder(folder, out);
        if (hideTypes) {
            for (DirEntry& e : out) e.type = FileType::None;
        }
        return s;
    }
    FsStatus ReadFolder(const Path& folder, FolderRead& out) override {
        listed.push_back(folder);
        if (failList.count(folder)) return FsStatus::Fail(EACCES, FsOp::List, folder);
        FsStatus s = ForwardingFileSystem::ReadFolder(folder, out);
        if (hideTypes) {
            for (DirEntry& e : out.entries) e.type = FileType::None;
        }
        return s;
    }

private:
    FsStatus Mounted(const Path& path, FsStatus s, FileInfo& out) const {
        bool below = !mountedAt.empty() && path.compare(0, mountedAt.size(), mountedAt) == 0 &&
                     path != mountedAt + "..";
        if (s && below) out.device += 1;
        return s;
    }
    PosixFileSystem m_posix;
};

// Entries relative to root, so expectations read like the tree.
Entries Relative(const FileListResult& result, const std::string& root) {
    Entries out;
    for (const std::string& e : result.entries.Paths()) {
        EXPECT_EQ(e.compare(0, root.size(), root), 0) << e;
        out.push_back(e.substr(root.size()));
    }
    return out;
}

class FileListTest : public ::testing::Test {
protected:
    Entries List(const std::string& path, const std::string& exclude, bool includeFiles = true, bool recurse = true,
                 const std::vector<OwnFolder>& own = {}) {
        m_result = BuildFileList(fs, pump, path, exclude, {.includeFiles = includeFiles, .recurse = recurse}, own);
        return Relative(m_result, tmp.path());
    }
    bool Complete() const { return m_result.complete; }

    test::TempDir tmp;
    FaultFileSystem fs;
    test::CountingPump pump;

private:
    FileListResult m_result;
};

// S holds a.txt and B; B holds b.txt and C; C holds c.txt.
class ExampleTree : public FileListTest {
protected:
    void SetUp() override { test::MakeTree(tmp.path(), {{"S/a.txt", "a"}, {"S/B/b.txt", "b"}, {"S/B/C/c.txt", "c"}}); }
};

TEST_F(ExampleTree, DepthFirstWithExcludeAndWithoutRecursion) {
    struct Case {
        std::string exclude;
        Entries want;
        int pumps;  // one per searched folder
    };
    for (const Case& c : std::vector<Case>{
             {"", {"S/B/", "S/B/C/", "S/B/C/c.txt", "S/B/b.txt", "S/a.txt"}, 3},
             {"*/C/", {"S/B/", "S/B/b.txt", "S/a.txt"}, 2},
             {".", {"S/B/", "S/a.txt"}, 1},
         }) {
        for (const std::string& path : {tmp / "S", tmp / "S/"}) {
            SCOPED_TRACE("exclude '" + c.exclude + "' path " + path);
            pump.pumps = 0;
            EXPECT_EQ(List(path, c.exclude), c.want);
            EXPECT_TRUE(Complete());
            EXPECT_EQ(pump.pumps, c.pumps);
        }
    }
    EXPECT_EQ(List(tmp / "S", "", true, false), (Entries{"S/B/", "S/a.txt"}));
    EXPECT_EQ(List(tmp / "S", "", false), (Entries{"S/B/", "S/B/C/"}));
}

TEST_F(ExampleTree, AppendsToAGivenList) {
    FileListResult into;
    BuildFileList(fs, pump, tmp / "S/B/C", "", kWholeTree, into);
    into.complete = false;
    BuildFileList(fs, pump, tmp / "S/B", "", kWholeTree, into);
    EXPECT_EQ(into.entries.Paths(),
              (Entries{tmp / "S/B/C/c.txt", tmp / "S/B/C/", tmp / "S/B/C/c.txt", tmp / "S/B/b.txt"}));
    EXPECT_FALSE(into.complete);  // never set back to true
}

TEST_F(FileListTest, ExcludeTexts) {
    test::MakeTree(tmp.path(), {{"S/a.tmp", ""},
                                {"S/a.bak", ""},
                                {"S/a.txt", ""},
                                {"S/B/x.tmp", ""},
                                {"S/B/x.bak", ""},
                                {"S/B/C/y.tmp", ""},
                                {"S/q;r/f", ""}});
    const Entries all = {"S/B/",      "S/B/C/", "S/B/C/y.tmp", "S/B/x.bak", "S/B/x.tmp", "S/q;r/",
                         "S/q;r/f",   "S/a.bak", "S/a.tmp",    "S/a.txt"};
    const Entries top = {"S/B/", "S/q;r/", "S/a.bak", "S/a.tmp", "S/a.txt"};
    struct Case {
        std::string exclude;
        Entries want;
    };
    for (const Case& c : std::vector<Case>{
             // the dot after a pattern is just one more pattern: still recursive
             {"*.tmp;.", {"S/B/", "S/B/C/", "S/B/x.bak", "S/q;r/", "S/q;r/f", "S/a.bak", "S/a.txt"}},
             {"/nr", top},
             {"/NR", top},
             {"*.bak;/Nr", {"S/B/", "S/q;r/", "S/a.tmp", "S/a.txt"}},
             {"/NoRecurse", top},
             {"*.bak; /nr ", {"S/B/", "S/q;r/", "S/a.tmp", "S/a.txt"}},
             // only a whole piece is a switch: these are patterns
             {"*/nrpe/", all},
             {"*/nr*", all},
             {"x/norecurse", all},
             {"/", top},
             {"\\", top},
             // the blank belongs to the second pattern, which then matches nothing
             {"*.tmp; *.bak", {"S/B/", "S/B/C/", "S/B/x.bak", "S/q;r/", "S/q;r/f", "S/a.bak", "S/a.txt"}},
             {"*.TMP", all},
             {"a.txt", all},
             {";;", all},
             {"*/B/?*", {"S/B/", "S/q;r/", "S/q;r/f", "S/a.bak", "S/a.tmp", "S/a.txt"}},
             // a folder that matches the whole text is left out, yet searched
             {"*/q;r/", {"S/B/", "S/B/C/", "S/B/C/y.tmp", "S/B/x.bak", "S/B/x.tmp", "S/q;r/f", "S/a.bak", "S/a.tmp",
                         "S/a.txt"}},
         }) {
        SCOPED_TRACE("exclude '" + c.exclude + "'");
        EXPECT_EQ(List(tmp / "S", c.exclude), c.want);
    }
}

TEST_F(FileListTest, FilePatternFiltersButEveryFolderIsSearched) {
    test::MakeTree(tmp.path(), {{"S/a.txt", ""},
                                {"S/b.TXT", ""},
                                {"S/c.doc", ""},
                                {"S/D/E/F/deep.txt", ""},
                                {"S/D/E/F/deep.doc", ""},
                                {"S/Gc/qc4", ""},
                                {"S/Gc/HC/zc3", ""},
                                {"S/ac1", ""},
                                {"S/aC2", ""}});
    struct Case {
        std::string pattern;
        Entries want;
    };
    for (const Case& c : std::vector<Case>{
             // names ignore letter case; folder paths end in "/" and so never match "*.TXT"
             {"*.TXT", {"S/D/E/F/deep.txt", "S/a.txt", "S/b.TXT"}},
             // folders are compared in the exclude language (case matters), files by name
             {"*C?", {"S/Gc/HC/", "S/Gc/HC/zc3", "S/Gc/qc4", "S/aC2", "S/ac1"}},
             {"*", {"S/D/", "S/D/E/", "S/D/E/F/", "S/D/E/F/deep.doc", "S/D/E/F/deep.txt", "S/Gc/", "S/Gc/HC/",
                    "S/Gc/HC/zc3", "S/Gc/qc4", "S/a.txt", "S/aC2", "S/ac1", "S/b.TXT", "S/c.doc"}},
         }) {
        SCOPED_TRACE("pattern '" + c.pattern + "'");
        EXPECT_EQ(List(tmp / "S/" + c.pattern, ""), c.want);
    }
    // A folder is tried on the pattern by its path below the pattern's folder, never by the
    // folders above it.
    test::MakeTree(tmp.path(), {{"S/tmpdata/work/a.txt", ""},
                                {"S/tmpdata/work/keep/b.doc", ""},
                                {"S/tmpdata/work/x.tmp", ""},
                                {"S/tmpdata/work/old-tmp/c.txt", ""}});
    EXPECT_EQ(List(tmp / "S/tmpdata/work/*tmp*", ""),
              (Entries{"S/tmpdata/work/old-tmp/", "S/tmpdata/work/x.tmp"}));
    EXPECT_EQ(List(tmp / "S/*.txt", "*/E/"), (Entries{"S/tmpdata/work/old-tmp/c.txt", "S/tmpdata/work/a.txt", "S/a.txt", "S/b.TXT"}));
    EXPECT_EQ(List(tmp / "S/*.txt", "."), (Entries{"S/a.txt", "S/b.TXT"}));
}

TEST_F(FileListTest, HiddenAndOddNamesAreListedByteForByte) {
    const std::vector<std::string> names = {"with blank", "new\nline", "back\\slash", "-leading", "bad\xff\xfe", ".hidden"};
    for (const std::string& n : names) test::WriteFile(tmp / "S/" + n, n);
    test::MakeTree(tmp.path(), {{"S/.hid/x", ""}, {"S/-dir/y", ""}});
    EXPECT_EQ(List(tmp / "S", ""), (Entries{"S/-dir/", "S/-dir/y", "S/.hid/", "S/.hid/x", "S/-leading", "S/.hidden",
                                           "S/back\\slash", "S/bad\xff\xfe", "S/new\nline", "S/with blank"}));
}

TEST_F(FileListTest, LinksAreListedAsFilesAndNeverFollowed) {
    test::MakeTree(tmp.path(), {{"S/B/f", ""}, {"S/B/up@", ".."}, {"S/B/self@", "."}, {"S/tofile@", "B/f"},
                                {"S/broken@", "nowhere"}});
    EXPECT_EQ(List(tmp / "S", ""), (Entries{"S/B/", "S/B/f", "S/B/self", "S/B/up", "S/broken", "S/tofile"}));
    // the top path itself may be a link to a folder
    test::MakeTree(tmp.path(), {{"T@", "S/B"}});
    EXPECT_EQ(List(tmp / "T", ""), (Entries{"T/f", "T/self", "T/up"}));
}

TEST_F(FileListTest, FifoIsNeitherListedNorOpened) {
    test::MakeTree(tmp.path(), {{"S/a", ""}, {"S/B/", ""}});
    ASSERT_EQ(::mkfifo((tmp / "S/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((tmp / "S/B/pipe").c_str(), 0644), 0);
    EXPECT_EQ(List(tmp / "S", ""), (Entries{"S/B/", "S/a"}));
    fs.hideTypes = true;  // the type then comes from lstat, which must not open it either
    EXPECT_EQ(List(tmp / "S", ""), (Entries{"S/B/", "S/a"}));
}

TEST_F(FileListTest, MissingPathOrFileGivesNothingAndIsNoFailure) {
    test::MakeTree(tmp.path(), {{"file", "x"}});
    for (const std::string& path : {tmp / "missing", tmp / "missing/*.txt", tmp / "file", std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(List(path, "").empty());
        EXPECT_TRUE(Complete());
    }
    // an empty path or a bare pattern must not become the root or the current folder
    List("", "");
    List("*", "");
    for (const Path& folder : fs.listed) EXPECT_EQ(folder.compare(0, tmp.path().size(), tmp.path()), 0) << folder;
    EXPECT_EQ(fs.listed.size(), 3u);
}

TEST_F(FileListTest, UnreadableFolderIsSkippedAndTheWalkGoesOn) {
    test::MakeTree(tmp.path(), {{"S/a", ""}, {"S/B/b", ""}, {"S/B/C/c", ""}, {"S/D/d", ""}});
    fs.failList = {tmp / "S/B/"};
    EXPECT_EQ(List(tmp / "S", ""), (Entries{"S/B/", "S/D/", "S/D/d", "S/a"}));
    EXPECT_FALSE(Complete());

    // an unreadable top folder that exists is a failure too
    fs.failList = {tmp / "S/"};
    EXPECT_TRUE(List(tmp / "S", "").empty());
    EXPECT_FALSE(Complete());
}

// A message names the first unread folders, in walk order, and counts the rest.
TEST_F(FileListTest, UnreadFoldersAreNamedAndCounted) {
    test::MakeTree(tmp.path(), {{"S/1/", ""}, {"S/2/", ""}, {"S/3/", ""}, {"S/4/", ""}, {"S/5/", ""}, {"S/6/", ""}});
    fs.failList = {tmp / "S/2/", tmp / "S/3/", tmp / "S/4/", tmp / "S/5/", tmp / "S/6/"};
    FileListResult result = BuildFileList(fs, pump, tmp / "S", "", kWholeTree);
    EXPECT_EQ(result.unread, (Entries{tmp / "S/2/", tmp / "S/3/", tmp / "S/4/"}));
    EXPECT_EQ(result.unreadCount, 5u);
    EXPECT_EQ(entry::UnreadNote(result.unread, result.unreadCount),
              " (" + tmp / "S/2/" + ", " + tmp / "S/3/" + ", " + tmp / "S/4/" + " and 2 more)");

    EXPECT_EQ(entry::UnreadNote({"/d/a/"}, 1), " (/d/a/)");
    EXPECT_EQ(entry::UnreadNote({}, 0), "");
}

TEST_F(FileListTest, TypesComeFromTheListingAndLstatOnlyWhereUnknown) {
    test::MakeTree(tmp.path(), {{"S/a", ""}, {"S/B/b", ""}, {"S/B/l@", "b"}});
    const Entries want = {"S/B/", "S/B/b", "S/B/l", "S/a"};
    EXPECT_EQ(List(tmp / "S", ""), want);
    EXPECT_EQ(fs.lstatCalls, 0);

    fs.hideTypes = true;
    EXPECT_EQ(List(tmp / "S", ""), want);
    EXPECT_EQ(fs.lstatCalls, 4);
    EXPECT_TRUE(Complete());

    // an entry whose type cannot be read is left out, and the list says it may miss entries
    fs.failLstat = {tmp / "S/B/b"};
    EXPECT_EQ(List(tmp / "S", ""), (Entries{"S/B/", "S/B/l", "S/a"}));
    EXPECT_FALSE(Complete());
}

}  // namespace
}  // namespace quillmar

namespace quillmar {
namespace {

TEST_F(FileListTest, TheSystemsFoldersAtTheTopOfADiskAreNoEntries) {
    test::MakeTree(tmp.path(), {{"D/lost+found/f", ""},
                                {"D/.Trash/1000/files/f", ""},
                                {"D/.Trash-1000/files/f", ""},
                                {"D/.Trash-/f", ""},
                                {"D/.Trash-1x/f", ""},
                                {"D/Documents/lost+found/f", ""},
                                {"D/Documents/.Trash-0/f", ""},
                                {"D/a.txt", ""}});
    test::WriteFile(tmp / "E/lost+found", "a file, not the system's folder");
    const Entries belowTop = {"D/.Trash-/",
                              "D/.Trash-/f",
                              "D/.Trash-1x/",
                              "D/.Trash-1x/f",
                              "D/Documents/",
                              "D/Documents/.Trash-0/",
                              "D/Documents/.Trash-0/f",
                              "D/Documents/lost+found/",
                              "D/Documents/lost+found/f",
                              "D/a.txt"};
    const Entries everything = {"D/.Trash/",
                                "D/.Trash/1000/",
                                "D/.Trash/1000/files/",
                                "D/.Trash/1000/files/f",
                                "D/.Trash-/",
                                "D/.Trash-/f",
                                "D/.Trash-1000/",
                                "D/.Trash-1000/files/",
                                "D/.Trash-1000/files/f",
                                "D/.Trash-1x/",
                                "D/.Trash-1x/f",
                                "D/Documents/",
                                "D/Documents/.Trash-0/",
                                "D/Documents/.Trash-0/f",
                                "D/Documents/lost+found/",
                                "D/Documents/lost+found/f",
                                "D/lost+found/",
                                "D/lost+found/f",
                                "D/a.txt"};

    // A folder that is no disk's top lists them like any other.
    EXPECT_EQ(List(tmp / "D/", ""), everything);
    fs.mountedAt = tmp / "D/";
    fs.statCalls = 0;
    EXPECT_EQ(List(tmp / "D/", ""), belowTop);
    EXPECT_EQ(fs.statCalls, 4) << "the top and Documents/ are each asked once, with their parents";
    EXPECT_EQ(List(tmp / "E/", ""), (Entries{"E/lost+found"}));
}

TEST_F(FileListTest, TheProgramsOwnFoldersAreNoEntriesButTheirNamesakesAre) {
    test::MakeTree(tmp.path(), {{"H/.local/state/Quillmar/Quillmar.log", ""},
                                {"H/.local/share/Trash/files/f", ""},
                                {"H/Music/Quillmar/song", ""},
                                {"H/Music/Trash/song", ""}});
    std::vector<OwnFolder> own;
    AddOwnFolder(fs, tmp / "H/.local/state/Quillmar/", own);
    AddOwnFolder(fs, tmp / "H/.local/share/Trash", own);
    AddOwnFolder(fs, tmp / "H/missing", own);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].name, "Quillmar");
    EXPECT_EQ(List(tmp / "H/", "", true, true, own),
              (Entries{"H/.local/", "H/.local/share/", "H/.local/state/", "H/Music/", "H/Music/Quillmar/",
                       "H/Music/Quillmar/song", "H/Music/Trash/", "H/Music/Trash/song"}));
}

}  // namespace
}  // namespace quillmar
